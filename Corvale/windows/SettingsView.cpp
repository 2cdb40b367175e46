/*
 * Shows the page of the selected tab under the tab bar in one scrolling column and reports the
 * column's height. A newly selected tab reaches showTab, which discards the old page, has makePage
 * build the next and posts a LayoutRequest to the column. The event filter catches that request,
 * and measure then updates tabBarHeight_, holds the column at its full height and calls
 * onContentHeightChange. The window's height limit travels the other way, less tabBarHeight_, to
 * the exclusions page.
 */
#include "Corvale/windows/SettingsView.h"

#include "Corvale/windows/GeneralPreferencesPage.h"
#include "Corvale/windows/HistoryPreferencesPage.h"
#include "Corvale/windows/IgnoredApplicationsView.h"
#include "Corvale/windows/PermissionPreferencesPage.h"
#include "Corvale/windows/PreferencesTabBar.h"
#include "Corvale/windows/ShortcutPreferencesPage.h"
#include "Corvale/windows/StoragePreferencesPage.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace corvale {

namespace {

using Tab = PreferencesNavigation::Tab;

constexpr int tabBarSidePadding = 20;
constexpr int tabBarTopPadding = 12;
constexpr int tabBarBottomPadding = 8;

}  // namespace

SettingsView::SettingsView(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)) {
    setMinimumWidth(columnWidth);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scrollArea_ = new QScrollArea(this);
    scrollArea_->setFrameShape(QFrame::NoFrame);
    scrollArea_->setWidgetResizable(true);
    scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scrollArea_);

    column_ = new QWidget;
    // Never compressed: a page taller than the area scrolls.
    column_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    columnLayout_ = new QVBoxLayout(column_);
    columnLayout_->setContentsMargins(0, 0, 0, 0);
    columnLayout_->setSpacing(0);
    tabBarHolder_ = new QWidget(column_);
    auto* tabBarPadding = new QVBoxLayout(tabBarHolder_);
    tabBarPadding->setContentsMargins(tabBarSidePadding, tabBarTopPadding, tabBarSidePadding, tabBarBottomPadding);
    tabBar_ = new PreferencesTabBar(dependencies_.navigation, tabBarHolder_);
    tabBarPadding->addWidget(tabBar_);
    columnLayout_->addWidget(tabBarHolder_);
    // Takes up spare height at the bottom. With the tab bar at index 0 and the stretch last,
    // showTab can insert each page at index 1, between the two.
    columnLayout_->addStretch(1);
    scrollArea_->setWidget(column_);
    column_->installEventFilter(this);

    // Subscribed after the widgets are built, because the callbacks use the column and its layout,
    // and one may run as soon as it is registered.
    observations_.push_back(dependencies_.restartService->phase().subscribe(
        [this](AppRestartService::Phase) { column_->setEnabled(dependencies_.restartService->acceptsUserActions()); }));
    observations_.push_back(dependencies_.navigation->selectedTab().subscribe([this](Tab tab) { showTab(tab); }));
    observations_.push_back(
        dependencies_.windowLayout->maximumContentHeight().subscribe([this](double) { limitExclusionsPage(); }));
    // The first measurement, also for a window that waits for it before it shows.
    QCoreApplication::postEvent(column_, new QEvent(QEvent::LayoutRequest));
}

SettingsView::~SettingsView() {
    // The pages observe the stores until they go; they go before the subscriptions here.
    column_->removeEventFilter(this);
}

// Wrapped texts grow taller as they get narrower, so the height is taken at the fixed 560, not at
// the current width; a scroll bar that narrows the column does not change what is reported.
int SettingsView::contentHeight() const {
    if (columnLayout_->hasHeightForWidth()) return columnLayout_->totalHeightForWidth(columnWidth);
    return columnLayout_->totalSizeHint().height();
}

void SettingsView::showTab(Tab tab) {
    if (shownTab_ == tab) return;
    // No recording outlives its page.
    if (shownTab_) dependencies_.recorder->cancel();
    shownTab_ = tab;
    if (page_) {
        // Later: the page may be replaced from inside one of its own buttons.
        page_->hide();
        // Out of the layout at once, although deleted later, so that the next measurement does not
        // count the old page beside the new one.
        columnLayout_->removeWidget(page_);
        page_->deleteLater();
        page_ = nullptr;
    }
    if (std::unique_ptr<QWidget> page = makePage(tab)) {
        // Fixed holds a page at its own height and leaves the rest to the stretch. The exclusions
        // page keeps its own policy, as limitExclusionsPage bounds it.
        if (tab != Tab::exclusions) page->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        page_ = page.release();
        columnLayout_->insertWidget(1, page_);
        // Shown now rather than on a later turn, so that it counts in the next measurement.
        page_->show();
        limitExclusionsPage();
    }
    QCoreApplication::postEvent(column_, new QEvent(QEvent::LayoutRequest));
}

std::unique_ptr<QWidget> SettingsView::makePage(Tab tab) {
    const Dependencies& parts = dependencies_;
    // Holds the navigation weakly, so a page's callback does not keep it alive and does nothing
    // once it is gone.
    const auto select = [navigation = std::weak_ptr<PreferencesNavigation>(parts.navigation)](Tab target) {
        return [navigation, target] {
            if (auto shared = navigation.lock()) shared->selectedTab().set(target);
        };
    };
    // On Wayland nothing is granted: a compositor without a virtual keyboard lets no application type.
    const bool typingImpossible = parts.desktop.keystrokes == DesktopAbilities::Keystrokes::waylandVirtualKeyboard &&
                                  !(parts.permissions && parts.permissions->isGranted().value());
    // Worked out once for each page built: a permission granted later counts only when the page is
    // built again. Any keystroke method but the Wayland keyboard gives possible, even without
    // permission.
    const auto typing = typingImpossible ? ImmediatePasteControl::Typing::impossibleOnThisDesktop
                                         : ImmediatePasteControl::Typing::possible;
    switch (tab) {
        case Tab::general:
            return std::make_unique<GeneralPreferencesPage>(parts.store, parts.login, select(Tab::permissions), typing,
                                                            parts.desktop.checksForUpdates
                                                                ? GeneralPreferencesPage::Updates::checkedByCorvale
                                                                : GeneralPreferencesPage::Updates::byTheDistribution);
        case Tab::exclusions:
            return std::make_unique<IgnoredApplicationsView>(parts.store, exclusionsPageLimit(), parts.applications,
                                                             parts.desktop.tellsFrontApplication);
        case Tab::history:
            return std::make_unique<HistoryPreferencesPage>(parts.store, parts.history, parts.historyCommands,
                                                            parts.openHistory);
        case Tab::storage:
            return std::make_unique<StoragePreferencesPage>(parts.store);
        case Tab::shortcuts:
            return std::make_unique<ShortcutPreferencesPage>(parts.store, parts.permissions, parts.shortcuts,
                                                             parts.recorder, typing, parts.desktopShortcuts);
        case Tab::permissions:
            return std::make_unique<PermissionPreferencesPage>(parts.store, parts.permissions, parts.restartService,
                                                               parts.recorder, select(Tab::general),
                                                               parts.desktop.keystrokes);
    }
    return nullptr;
}

// A limit of 700.5 with a tab bar of 52 gives 648; a limit of 40 gives 0 instead of -12. Rounding
// down keeps page and tab bar together within the limit.
int SettingsView::exclusionsPageLimit() const {
    const double limit = dependencies_.windowLayout->maximumContentHeight().value() - tabBarHeight_;
    return static_cast<int>(std::max(0.0, std::floor(limit)));
}

// The cast holds because makePage builds an IgnoredApplicationsView for this tab; another page
// class there needs a change here.
void SettingsView::limitExclusionsPage() {
    if (!page_ || shownTab_ != Tab::exclusions) return;
    static_cast<IgnoredApplicationsView*>(page_.data())->setMaximumPageHeight(exclusionsPageLimit());
}

bool SettingsView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == column_) {
        if (event->type() == QEvent::LayoutRequest) measure();
        // A scroll bar that comes or goes changes the width the texts wrap to.
        if (event->type() == QEvent::Resize) keepColumnUncompressed();
    }
    return QWidget::eventFilter(watched, event);
}

// Uses the real width once the column is visible and 560 before that. If a scroll bar narrows the
// column to 545, texts may wrap to another line and the minimum height grows. An equal height is
// not set again, so that layout requests can come to rest.
void SettingsView::keepColumnUncompressed() {
    const int width = column_->width() > 0 && column_->isVisible() ? column_->width() : columnWidth;
    const int height = columnLayout_->hasHeightForWidth() ? columnLayout_->totalHeightForWidth(width)
                                                          : columnLayout_->totalSizeHint().height();
    // Explicit, because the size hint of wrapped texts assumes a width of their own choosing.
    if (column_->minimumHeight() != height) column_->setMinimumHeight(height);
}

void SettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    dependencies_.permissions->refresh();
    dependencies_.login->refresh();
    QCoreApplication::postEvent(column_, new QEvent(QEvent::LayoutRequest));
}

void SettingsView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    dependencies_.recorder->cancel();
}

// The tab bar comes first, because its height lowers the limit of the exclusions page, which can
// change the height reported below. tabBarHeight_ starts at 0, so until the first measurement that
// page is given the window's whole limit.
void SettingsView::measure() {
    const int tabBarHeight = tabBarHolder_->sizeHint().height();
    if (tabBarHeight != tabBarHeight_) {
        tabBarHeight_ = tabBarHeight;
        limitExclusionsPage();
    }
    keepColumnUncompressed();
    const int height = contentHeight();
    // Every measurement is reported, also an unchanged one: the window may not have been there to
    // hear the last.
    if (height <= 0) return;
    if (dependencies_.onContentHeightChange) dependencies_.onContentHeightChange(static_cast<double>(height));
}

}  // namespace corvale
