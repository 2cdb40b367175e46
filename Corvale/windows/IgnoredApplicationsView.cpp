/*
 * Shows the store's rules as rows and sends the user's edits back to the store. Data runs in a
 * circle: a row, the chooser or a drop calls the store, and the subscription brings the new rules
 * to `showRules`, which updates or rebuilds the rows. Adding has two ways in, `chooseApplications`
 * and `dropEvent`, which share one error message under the list. Whatever changes the height of a
 * part, such as new rules, an error text or a new width, ends in `updateListHeight`. The parts
 * must exist before the subscriptions start, because their callbacks use them.
 */
#include "Corvale/windows/IgnoredApplicationsView.h"

#include "Corvale/look/SystemSymbol.h"
#include "Corvale/windows/ApplicationIcon.h"
#include "Corvale/windows/IgnoredApplicationRow.h"
#include "Corvale/windows/IgnoredApplicationsLayout.h"
#include "Corvale/windows/IgnoredApplicationsViewIntl.h"
#include "Corvale/windows/PreferencesHelpButton.h"
#include "CorvaleCore/platform/xdg/DesktopEntryCatalog.h"
#include "CorvaleCore/settings/SettingsStore.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace corvale {

namespace fs = std::filesystem;

namespace {

constexpr int padding = 20;
constexpr double captionScale = 0.85;

QFont scaled(const QFont& base, double scale) {
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * scale);
    return font;
}

// A wrapped text needs more height the narrower it gets, and `sizeHint` knows nothing of the real
// width. Widgets whose height does not depend on the width fall back to the hint.
int heightAt(const QWidget* widget, int width) {
    return widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
}

// The rules of dropped URLs; a URL that names no local file gives no rule, like a file that is no
// application.
IgnoredApplicationPicker::Selection<std::vector<IgnoredApplication>> droppedApplications(
    const QList<QUrl>& urls, const std::vector<fs::path>& dataFolders) {
    std::vector<fs::path> files;
    for (const QUrl& url : urls) {
        // The first URL that is not a local file ends the whole drop, even if valid files came
        // before it. The error names it without folder and last extension: a path ending in
        // "org.demo.desktop" gives "org.demo".
        if (!url.isLocalFile()) {
            return tl::unexpected(IgnoredApplicationPicker::SelectionError{
                IgnoredApplicationPicker::SelectionError::Kind::invalidApplication,
                QFileInfo(url.path()).completeBaseName().toStdString()});
        }
        // Encodes the name as the file system spells it, so that names with non-ASCII letters
        // still find their file.
        files.emplace_back(QFile::encodeName(url.toLocalFile()).toStdString());
    }
    return IgnoredApplicationPicker::applications(files, dataFolders);
}

}  // namespace

IgnoredApplicationsView::IgnoredApplicationsView(std::shared_ptr<SettingsStore> store, int maximumHeight,
                                                 std::shared_ptr<DesktopEntryCatalog> catalog,
                                                 bool desktopTellsFrontApplication, QWidget* parent)
    : QWidget(parent), store_(std::move(store)), catalog_(std::move(catalog)), maximumHeight_(maximumHeight) {
    setAcceptDrops(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(IgnoredApplicationsLayout::spacing);

    header_ = makeHeader(desktopTellsFrontApplication);
    column->addWidget(header_);

    listArea_ = new QScrollArea(this);
    listArea_->setObjectName(QStringLiteral("ignoredApplicationList"));
    // The holder follows the width of the viewport, so long names are cut there; without this the
    // rows would keep their own width, with no horizontal scroll bar to reach the rest.
    listArea_->setWidgetResizable(true);
    listArea_->setFrameShape(QFrame::StyledPanel);
    listArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* rowsHolder = new QWidget(listArea_);
    rowsLayout_ = new QVBoxLayout(rowsHolder);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    empty_ = new QLabel(IgnoredApplicationsViewIntl::empty(), rowsHolder);
    empty_->setObjectName(QStringLiteral("empty"));
    empty_->setForegroundRole(QPalette::PlaceholderText);
    rowsLayout_->addWidget(empty_, 0, Qt::AlignLeft | Qt::AlignTop);
    // Stays the last item of the layout: `showRules` inserts each row just before it, after the
    // "empty" label.
    rowsLayout_->addStretch();
    listArea_->setWidget(rowsHolder);
    column->addWidget(listArea_);

    footer_ = makeFooter();
    column->addWidget(footer_);

    // Comes after the header, list and footer are built, because `showRules` fills the list and
    // measures the other two.
    rulesSubscription_ = store_->ignoredApplications().subscribe(
        [this](const std::vector<IgnoredApplication>& rules) { showRules(rules); });
    if (catalog_) {
        // Icons follow the installed applications; the catalogue calls on its own queue.
        catalogChanges_ = catalog_->observeIndexChanges([this] {
            // Widgets may only be touched on their own thread, so the work is queued there. With
            // the page as context, a call still waiting when the page is destroyed is dropped.
            QMetaObject::invokeMethod(
                this, [this] { refreshIcons(); }, Qt::QueuedConnection);
        });
    }
    updateListHeight();
}

IgnoredApplicationsView::~IgnoredApplicationsView() {
    // Both callbacks capture the page, so they are ended before its members and child widgets go.
    catalogChanges_.reset();
    rulesSubscription_.reset();
}

QWidget* IgnoredApplicationsView::makeHeader(bool desktopTellsFrontApplication) {
    auto* header = new QWidget(this);
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout();
    column->addLayout(row);
    auto* title = new QLabel(IgnoredApplicationsViewIntl::title(), header);
    QFont headline = font();
    headline.setBold(true);
    title->setFont(headline);
    row->addWidget(title);
    row->addStretch();
    help_ = new PreferencesHelpButton(IgnoredApplicationsViewIntl::title(),
                                      {PreferencesHelpItem::paragraph(IgnoredApplicationsViewIntl::help()),
                                       PreferencesHelpItem::note(IgnoredApplicationsViewIntl::dropApplications())},
                                      header);
    help_->setObjectName(QStringLiteral("help"));
    row->addWidget(help_);
    // Where the desktop does tell, the note is never created and `frontUnknownNote` returns null.
    if (!desktopTellsFrontApplication) {
        frontUnknownNote_ = new QLabel(IgnoredApplicationsViewIntl::frontApplicationUnknown(), header);
        frontUnknownNote_->setObjectName(QStringLiteral("frontApplicationUnknown"));
        frontUnknownNote_->setFont(scaled(font(), captionScale));
        frontUnknownNote_->setWordWrap(true);
        frontUnknownNote_->setForegroundRole(QPalette::PlaceholderText);
        column->addWidget(frontUnknownNote_);
    }
    // Gives the help button its first icon, so it has to follow the creation of `help_`.
    setDropTargeted(false);
    return header;
}

QWidget* IgnoredApplicationsView::makeFooter() {
    auto* footer = new QWidget(this);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    add_ = new QPushButton(systemSymbolImage(SystemSymbol::plus, palette().color(QPalette::ButtonText)),
                           IgnoredApplicationsViewIntl::add(), footer);
    add_->setObjectName(QStringLiteral("add"));
    add_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(add_, 0, Qt::AlignLeft);
    error_ = new QLabel(footer);
    error_->setObjectName(QStringLiteral("selectionError"));
    error_->setFont(scaled(font(), captionScale));
    error_->setWordWrap(true);
    QPalette red = error_->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    error_->setPalette(red);
    error_->hide();
    row->addWidget(error_, 1);
    connect(add_, &QPushButton::clicked, this, [this] { chooseApplications(); });
    return footer;
}

// Takes a full list each time and finds out itself how much must change. `rules_` is replaced
// first, since `updateListHeight` counts it and `refreshIcons` pairs it with `rows_` by position.
void IgnoredApplicationsView::showRules(const std::vector<IgnoredApplication>& rules) {
    rules_ = rules;
    // Compares length, ids and order. Rows a, b against rules a, b are kept, while a, b, c or b, a
    // rebuilds the list.
    const auto sameRows = std::ranges::equal(
        rows_, rules,
        [](const IgnoredApplicationRow* row, const IgnoredApplication& rule) { return row->ruleId() == rule.id(); });
    if (sameRows) {
        // A changed condition or name: the rows stay, so that the picker the user is working with
        // is not pulled from under them.
        for (std::size_t index = 0; index < rules.size(); ++index)
            rows_[index]->display(rules[index]);
    } else {
        for (IgnoredApplicationRow* row : rows_) {
            // The row lives on until the event loop deletes it; hidden, it takes no space in the
            // layout beside the new rows.
            row->hide();
            // Later: this may run inside a signal of the row's own remove button.
            row->deleteLater();
        }
        rows_.clear();
        // One snapshot of the index serves all the rows and is kept alive by this pointer; without
        // a catalogue it is null.
        const std::shared_ptr<const DesktopEntryIndex> index = catalog_ ? catalog_->index() : nullptr;
        const QColor tint = palette().color(QPalette::PlaceholderText);
        QWidget* holder = listArea_->widget();
        for (const IgnoredApplication& rule : rules) {
            // A copy for the callbacks: `rule` refers to an element of the caller's list, which
            // need not outlive this call, while the row does.
            const std::string bundleIdentifier = rule.bundleIdentifier();
            auto* row = new IgnoredApplicationRow(
                rule, applicationIcon(index.get(), bundleIdentifier, tint),
                [this, bundleIdentifier](IgnoredApplication::Condition condition) {
                    store_->setIgnoredApplicationCondition(condition, bundleIdentifier);
                },
                [this, bundleIdentifier] { store_->removeIgnoredApplication(bundleIdentifier); }, holder);
            // Before the stretch, which keeps the rows at the top.
            rowsLayout_->insertWidget(rowsLayout_->count() - 1, row);
            rows_.push_back(row);
        }
    }
    empty_->setVisible(rules.empty());
    updateListHeight();
}

// Replaces only the images, so an open picker or the scroll position is not disturbed.
void IgnoredApplicationsView::refreshIcons() {
    if (!catalog_) return;
    const std::shared_ptr<const DesktopEntryIndex> index = catalog_->index();
    const QColor tint = palette().color(QPalette::PlaceholderText);
    for (std::size_t position = 0; position < rows_.size() && position < rules_.size(); ++position)
        rows_[position]->setIcon(applicationIcon(index.get(), rules_[position].bundleIdentifier(), tint));
}

void IgnoredApplicationsView::setMaximumPageHeight(int maximumHeight) {
    // A negative limit counts as 0.
    maximumHeight_ = std::max(0, maximumHeight);
    updateListHeight();
}

// Measures header and footer at the present width and gives the list its share. For example, a
// limit of 500 leaves 460 inside the padding; a header of 30, a footer of 40 and two gaps of 12
// leave 366. Three rows get the room of five, 220, while ten rows would need 440 and so get 366
// and scroll.
void IgnoredApplicationsView::updateListHeight() {
    const int contentWidth = std::max(0, width() - 2 * padding);
    // The padding is part of the page, so the three parts share what it leaves.
    const IgnoredApplicationsLayout layout{static_cast<int>(rules_.size()), std::max(0, maximumHeight_ - 2 * padding)};
    listArea_->setFixedHeight(layout.listHeight(heightAt(header_, contentWidth), heightAt(footer_, contentWidth)));
}

void IgnoredApplicationsView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The error text wraps, so the footer's height depends on the width.
    updateListHeight();
}

void IgnoredApplicationsView::chooseApplications() {
    if (chooser_ != nullptr) return;
    setSelectionError(std::nullopt);
    add_->setEnabled(false);
    // The answer comes through a callback that may run after the page is gone; the guarded pointer
    // is then null and the answer is dropped.
    QPointer<IgnoredApplicationsView> view(this);
    chooser_ = IgnoredApplicationPicker::chooseApplications(
        catalog_, this, [view](IgnoredApplicationPicker::Selection<std::vector<IgnoredApplication>> selection) {
            if (view == nullptr) return;
            // Done before the result is looked at, so that "add" works again after a failure as
            // well.
            view->chooser_ = nullptr;
            view->add_->setEnabled(true);
            if (!selection) {
                view->setSelectionError(QString::fromStdString(selection.error().localizedDescription()));
                return;
            }
            // Repeats of listed applications are dropped by the store.
            view->store_->addIgnoredApplications(*selection);
        });
}

// Keeps the message for `selectionError` and shows it in the footer; nothing clears and hides it.
// The text changes the footer's height, so the list is measured again.
void IgnoredApplicationsView::setSelectionError(std::optional<QString> message) {
    selectionError_ = std::move(message);
    error_->setText(selectionError_.value_or(QString()));
    error_->setVisible(selectionError_.has_value());
    updateListHeight();
}

void IgnoredApplicationsView::setDropTargeted(bool targeted) {
    isDropTargeted_ = targeted;
    const QColor tint = palette().color(targeted ? QPalette::Highlight : QPalette::PlaceholderText);
    help_->setIcon(systemSymbolImage(SystemSymbol::questionmarkCircle, tint));
    update();
}

void IgnoredApplicationsView::dragEnterEvent(QDragEnterEvent* event) {
    // Refusing a drag without URLs here means that no move or drop of it follows, which is why
    // `dragMoveEvent` accepts without checking.
    if (!event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setDropTargeted(true);
}

void IgnoredApplicationsView::dragMoveEvent(QDragMoveEvent* event) {
    // The whole page is the target, the rows and the list included.
    event->acceptProposedAction();
}

void IgnoredApplicationsView::dragLeaveEvent(QDragLeaveEvent* event) {
    QWidget::dragLeaveEvent(event);
    setDropTargeted(false);
}

void IgnoredApplicationsView::dropEvent(QDropEvent* event) {
    // A drop is not followed by a leave event, so the highlight is taken back here, whatever
    // becomes of the drop.
    setDropTargeted(false);
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty()) {
        event->ignore();
        return;
    }
    // Drops work without a catalogue too; the default folders stand in for its own.
    const std::vector<fs::path> dataFolders =
        catalog_ ? catalog_->dataFolders() : DesktopEntryCatalog::defaultDataFolders();
    auto dropped = droppedApplications(urls, dataFolders);
    // One bad file fails the whole drop: the store is not called, the message names the file, and
    // the drag's source is told that the drop was not taken.
    if (!dropped) {
        setSelectionError(QString::fromStdString(dropped.error().localizedDescription()));
        event->ignore();
        return;
    }
    store_->addIgnoredApplications(*dropped);
    setSelectionError(std::nullopt);
    event->acceptProposedAction();
}

void IgnoredApplicationsView::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (!isDropTargeted_) return;
    // Shows where a drop lands: the whole page.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    // The 2-point pen is centred on the line, so the outline is moved in by 1 on each side; at the
    // very edge, half of its width would be cut off.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
}

}  // namespace corvale
