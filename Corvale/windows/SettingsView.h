#pragma once

#include "Corvale/look/FittedWindowLayout.h"
#include "Corvale/windows/DesktopAbilities.h"
#include "Corvale/windows/PreferencesNavigation.h"
#include "Corvale/windows/ShortcutPreferencesPage.h"
#include "CorvaleCore/history/HistoryCommands.h"
#include "CorvaleCore/history/PublishedHistory.h"
#include "CorvaleCore/paste/PastePermissionStore.h"
#include "CorvaleCore/runtime/Subscription.h"
#include "CorvaleCore/services/AppRestartService.h"
#include "CorvaleCore/services/LoginItemState.h"
#include "CorvaleCore/settings/SettingsStore.h"
#include "CorvaleCore/settings/ShortcutRecorder.h"
#include "CorvaleCore/settings/ShortcutSettingsStore.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace corvale {

class DesktopEntryCatalog;
class PreferencesTabBar;

/// The preferences window's content: a column 560 points wide holding the tab bar and, under it,
/// the page of the selected tab, inside a vertically scrolling area. The column measures its height
/// and reports it (rounded up to a whole point) through `onContentHeightChange`, so that the window
/// fits its page; a page taller than the window's limit scrolls. The whole content is disabled
/// while a restart is under way. Appearing reads the paste permission and the login item again; a
/// tab change and disappearing cancel a shortcut recording. A tab change replaces the page, and with
/// it the page's own state (an open help popover, a number being typed).
///
/// The exclusions page, the editor of ignored applications, is kept within the window's limit less
/// the tab bar's height.
///
/// Main thread only, as every widget.
class SettingsView final : public QWidget {
public:
    struct Dependencies {
        std::shared_ptr<SettingsStore> store;
        std::shared_ptr<PastePermissionStore> permissions;
        std::shared_ptr<ShortcutSettingsStore> shortcuts;
        std::shared_ptr<ShortcutRecorder> recorder;
        std::shared_ptr<AppRestartService> restartService;
        std::shared_ptr<PublishedHistory> history;
        std::shared_ptr<HistoryCommands> historyCommands;
        std::shared_ptr<LoginItemState> login;
        /// Opens the history window.
        std::function<void()> openHistory;
        /// Takes the measured content height, in points.
        std::function<void(double height)> onContentHeightChange;
        std::shared_ptr<PreferencesNavigation> navigation;
        std::shared_ptr<FittedWindowLayout> windowLayout;
        /// The installed applications that the exclusions page offers to ignore.
        std::shared_ptr<DesktopEntryCatalog> applications;
        /// What the desktop lets Corvale do, which the pages say where it falls short.
        DesktopAbilities desktop;
        /// How the desktop binds the global shortcuts, for the Shortcuts page.
        DesktopShortcuts desktopShortcuts;
    };

    static constexpr int columnWidth = 560;

    explicit SettingsView(Dependencies dependencies, QWidget* parent = nullptr);
    ~SettingsView() override;

    [[nodiscard]] PreferencesTabBar* tabBar() const { return tabBar_; }
    /// The page of the selected tab.
    [[nodiscard]] QWidget* page() const { return page_; }
    [[nodiscard]] QWidget* content() const { return column_; }
    [[nodiscard]] QScrollArea* scrollArea() const { return scrollArea_; }
    /// The measured height of the tab bar with its padding, in points.
    [[nodiscard]] int tabBarHeight() const { return tabBarHeight_; }
    /// The height of the whole column as last measured, in points.
    [[nodiscard]] int contentHeight() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void showTab(PreferencesNavigation::Tab tab);
    [[nodiscard]] std::unique_ptr<QWidget> makePage(PreferencesNavigation::Tab tab);
    /// The window's limit less the tab bar's height, in whole points.
    [[nodiscard]] int exclusionsPageLimit() const;
    void limitExclusionsPage();
    void measure();
    /// Keeps the column at least as tall as its content at its current width, so that the
    /// scrolling area scrolls instead of squeezing the page.
    void keepColumnUncompressed();

    const Dependencies dependencies_;
    QScrollArea* scrollArea_;
    QWidget* column_;
    QVBoxLayout* columnLayout_;
    QWidget* tabBarHolder_;
    PreferencesTabBar* tabBar_;
    QPointer<QWidget> page_;
    std::optional<PreferencesNavigation::Tab> shownTab_;
    int tabBarHeight_ = 0;
    std::vector<Subscription> observations_;
};

}  // namespace corvale
