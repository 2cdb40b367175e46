#include "Corvale/status/MenuController.h"
#include "Corvale/status/PopupInputGrab.h"

#include "Corvale/look/SystemSymbol.h"
#include "Corvale/status/HistoryMenuItemView.h"
#include "Corvale/status/HistoryRowText.h"
#include "Corvale/status/MenuControllerIntl.h"
#include "Corvale/status/OverlayMenu.h"

#include <QCursor>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QWidgetAction>

namespace corvale {

namespace {

/// The size in points that a placeholder symbol counts as when it is fitted into a row's picture box.
constexpr double placeholderSymbolSide = 16;

QString menuText(QString text) {
    // Translations are plain text; an ampersand in one is no mnemonic.
    return text.replace(u'&', QStringLiteral("&&"));
}

bool showsPicture(const HistoryEntry& entry) {
    return !entry.fileURLs.empty() || entry.kind == ClipboardItem::Kind::image;
}

HistoryMenuItemView::Image imageOf(const HistoryPreview& preview) {
    const PreviewBitmap& bitmap = preview.bitmap;
    if (!bitmap.isValid()) return {};
    const QImage image(reinterpret_cast<const uchar*>(bitmap.pixels.data()), bitmap.width, bitmap.height,
                       bitmap.width * 4, QImage::Format_RGBA8888_Premultiplied);
    // A deep copy: the bitmap belongs to the cache.
    return {QIcon(QPixmap::fromImage(image.copy())), QSizeF(preview.displaySize.width, preview.displaySize.height)};
}

/// The picture a row starts with: the cached one, or else the symbol of a document or a photo.
HistoryMenuItemView::Image initialImage(const HistoryEntry& entry, const HistoryPreviewCache* previews,
                                        const QColor& tint) {
    if (previews) {
        if (const HistoryPreviewCache::Picture picture = previews->image(entry.id)) {
            HistoryMenuItemView::Image image = imageOf(*picture);
            if (!image.icon.isNull()) return image;
        }
    }
    const SystemSymbol symbol = entry.fileURLs.empty() ? SystemSymbol::photo : SystemSymbol::doc;
    return {systemSymbolImage(symbol, tint), QSizeF(placeholderSymbolSide, placeholderSymbolSide)};
}

/// Whether `menu`, or a menu it belongs to, is open where Qt draws it.
bool isOpenOnScreen(const QMenu& menu) {
    for (const QWidget* widget = &menu; widget; widget = widget->parentWidget()) {
        if (widget->isVisible()) return true;
    }
    return false;
}

}  // namespace

std::shared_ptr<MenuController> MenuController::make(Environment environment, RowStyle statusRows) {
    return std::shared_ptr<MenuController>(new MenuController(std::move(environment), statusRows));
}

MenuController::MenuController(Environment environment, RowStyle statusRows)
    : environment_(std::move(environment)), statusRows_(statusRows) {}

MenuController::~MenuController() {
    // The controller may be let go from within one of the menu's own actions (quitting stops the tray
    // icon), while the menu is still finishing that activation; the menu goes once it is done.
    if (statusMenu_) statusMenu_.release()->deleteLater();
}

QMenu* MenuController::statusMenu() {
    if (statusMenu_) return statusMenu_.get();
    statusMenu_ = std::make_unique<QMenu>();
    statusMenu_->setToolTipsVisible(true);
    QMenu* menu = statusMenu_.get();
    QObject::connect(menu, &QMenu::aboutToShow, menu, [weakSelf = weak_from_this(), menu] {
        if (auto self = weakSelf.lock()) self->menuNeedsUpdate(menu);
    });
    populateFullMenu(menu);
    return menu;
}

void MenuController::menuNeedsUpdate(QMenu* menu) {
    if (menu != statusMenu_.get()) return;
    environment_.permissions->refresh();
    // The submenus are children of the menu, which `clear` leaves alone; none of them is open while
    // the menu is about to show.
    const QList<QMenu*> submenus = menu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly);
    menu->clear();
    qDeleteAll(submenus);
    populateFullMenu(menu);
}

void MenuController::populateFullMenu(QMenu* menu) {
    if (environment_.updates && environment_.updates->isUpdateAvailable().value()) {
        addFixedRow(menu, menuText(MenuControllerIntl::newVersionAvailable()), &MenuController::openUpdateWebsite);
        menu->addSeparator();
    }
    auto* history = new QMenu(menuText(MenuControllerIntl::clipboardHistory()), menu);
    history->setToolTipsVisible(true);
    addHistoryRows(history, EntryChoice::copy, statusRows_);
    menu->addMenu(history);
    addFixedRow(menu, menuText(MenuControllerIntl::manageHistory()), &MenuController::openHistory);
    menu->addSeparator();
    addFixedRow(menu, menuText(MenuControllerIntl::preferences()), &MenuController::openPreferences);
    addFixedRow(menu, menuText(MenuControllerIntl::about()), &MenuController::showAbout);
    menu->addSeparator();
    addFixedRow(menu, menuText(MenuControllerIntl::quit()), &MenuController::quit);
}

QAction* MenuController::addFixedRow(QMenu* menu, const QString& title, void (MenuController::*action)()) {
    QAction* row = menu->addAction(title);
    QObject::connect(row, &QAction::triggered, row, [weakSelf = weak_from_this(), action] {
        if (auto self = weakSelf.lock()) ((*self).*action)();
    });
    return row;
}

void MenuController::addHistoryRows(QMenu* menu, EntryChoice choice, RowStyle style) {
    const std::vector<HistoryEntry>& entries = environment_.store->items().value();
    if (entries.empty()) {
        const QString empty = environment_.store->isLoading().value() ? MenuControllerIntl::loadingHistory()
                              : choice == EntryChoice::copy           ? MenuControllerIntl::emptyHistory()
                                                                      : MenuControllerIntl::emptyClipboardHistory();
        menu->addAction(menuText(empty))->setEnabled(false);
        if (environment_.store->isLoading().value()) fillInOnceLoaded(menu, choice, style);
        return;
    }
    watchHighlight(menu);
    for (const HistoryEntry& entry : entries)
        addEntryRow(menu, entry, choice, style);
}

void MenuController::fillInOnceLoaded(QMenu* menu, EntryChoice choice, RowStyle style) {
    // A menu opened while the history loads would otherwise offer nothing until it is opened again.
    auto loaded = std::make_shared<Subscription>();
    *loaded = environment_.store->isLoading().subscribe(
        [weakSelf = weak_from_this(), menu = QPointer<QMenu>(menu), choice, style](bool loading) {
            const auto self = weakSelf.lock();
            // Only while it still shows the one row that says the history is loading.
            if (loading || !self || !menu || menu->actions().size() != 1 || menu->actions().front()->isEnabled())
                return;
            // A closed menu that Qt draws is rebuilt when it opens; filling it now would keep a row
            // object per entry for nothing. Whether a tray host shows an exported menu is not known.
            if (style == RowStyle::drawn && !isOpenOnScreen(*menu)) return;
            menu->clear();
            self->addHistoryRows(menu, choice, style);
        });
    // The observation ends with the menu at the latest.
    QObject::connect(menu, &QObject::destroyed, [loaded] { loaded->reset(); });
}

void MenuController::addEntryRow(QMenu* menu, const HistoryEntry& entry, EntryChoice choice, RowStyle style) {
    const bool wantsPicture = !environment_.settings->useStandardHistoryMenus().value() && showsPicture(entry);
    const std::shared_ptr<HistoryPreviewCache>& previews = environment_.store->previews();
    HistoryMenuItemView::Image image;
    if (wantsPicture) image = initialImage(entry, previews.get(), menu->palette().color(QPalette::WindowText));
    const bool hasImage = !image.icon.isNull();
    const QString toolTip = historyRowToolTip(entry, environment_.settings->showContentTypes().value());

    QAction* row = nullptr;
    HistoryMenuItemView* view = nullptr;
    if (hasImage && style == RowStyle::drawn) {
        auto* widgetRow = new QWidgetAction(menu);
        view = new HistoryMenuItemView(widgetRow, QString::fromStdString(entry.preview));
        view->setImage(image);
        view->setToolTip(toolTip);
        widgetRow->setDefaultWidget(view);
        row = widgetRow;
    } else {
        row = new QAction(menu);
        if (hasImage) row->setIcon(image.icon);
    }
    row->setText(menuRowTitle(entry.preview));
    row->setToolTip(toolTip);
    QObject::connect(row, &QAction::triggered, row, [weakSelf = weak_from_this(), entry, choice] {
        if (auto self = weakSelf.lock()) self->choose(entry, choice);
    });
    menu->addAction(row);

    if (!hasImage || !previews) return;
    // The picture may arrive while the menu is open; a row that is gone by then is left alone.
    previews->request(entry, [row = QPointer<QAction>(row),
                              view = QPointer<HistoryMenuItemView>(view)](HistoryPreviewCache::Picture picture) {
        if (!picture || !row) return;
        HistoryMenuItemView::Image arrived = imageOf(*picture);
        if (arrived.icon.isNull()) return;
        row->setIcon(arrived.icon);
        if (view) view->setImage(std::move(arrived));
    });
}

void MenuController::watchHighlight(QMenu* menu) {
    QObject::connect(menu, &QMenu::hovered, menu, [menu](QAction* highlighted) {
        for (QAction* action : menu->actions()) {
            auto* widgetRow = qobject_cast<QWidgetAction*>(action);
            if (!widgetRow) continue;
            if (auto* view = qobject_cast<HistoryMenuItemView*>(widgetRow->defaultWidget()))
                view->setHighlighted(action == highlighted);
        }
    });
}

void MenuController::choose(const HistoryEntry& entry, EntryChoice choice) {
    switch (choice) {
        case EntryChoice::copy:
            if (auto actions = environment_.actions.lock()) actions->restore(entry, nullptr, false);
            return;
        case EntryChoice::selectForQuickMenu:
            selectedQuickItem_ = entry;
            return;
    }
}

void MenuController::showQuickMenu() {
    if (quickMenuOpen_) return;
    // Kept alive through the menu's own event loop, in which anything may let go of it.
    const std::shared_ptr<MenuController> self = shared_from_this();
    const std::shared_ptr<RunningApplication> target =
        environment_.frontmostApplication ? environment_.frontmostApplication() : nullptr;
    environment_.permissions->refresh();
    selectedQuickItem_.reset();

    {
        QMenu quickMenu;
        quickMenu.setToolTipsVisible(true);
        addHistoryRows(&quickMenu, EntryChoice::selectForQuickMenu, RowStyle::drawn);
        quickMenuOpen_ = true;
        // Where the desktop lets no application place its menus or give them the keyboard, the
        // menu shows over the desktop instead.
        if (!OverlayMenu::exec(quickMenu, *environment_.mainQueue)) {
            holdInputWhileShown(quickMenu);
            quickMenu.exec(QCursor::pos());
        }
        quickMenuOpen_ = false;
    }

    const std::optional<HistoryEntry> chosen = std::exchange(selectedQuickItem_, std::nullopt);
    if (!chosen) return;
    environment_.mainQueue->post([weakSelf = weak_from_this(), entry = *chosen, target] {
        if (auto self = weakSelf.lock()) self->restoreQuickChoice(entry, target);
    });
}

void MenuController::restoreQuickChoice(const HistoryEntry& entry, const std::shared_ptr<RunningApplication>& target) {
    environment_.permissions->refresh();
    auto actions = environment_.actions.lock();
    if (!actions) return;
    if (environment_.settings->immediatelyPasteFromGlobalMenu().value() &&
        environment_.permissions->isGranted().value()) {
        actions->restore(entry, target, true);
    } else {
        actions->restore(entry, nullptr, false);
    }
}

void MenuController::openHistory() {
    if (auto actions = environment_.actions.lock()) actions->openHistory();
}

void MenuController::openPreferences() {
    if (auto actions = environment_.actions.lock()) actions->openPreferences();
}

void MenuController::showAbout() {
    if (auto actions = environment_.actions.lock()) actions->showAbout();
}

void MenuController::openUpdateWebsite() {
    if (environment_.openUpdateWebsite) environment_.openUpdateWebsite();
}

void MenuController::quit() {
    if (environment_.quit) environment_.quit();
}

}  // namespace corvale
