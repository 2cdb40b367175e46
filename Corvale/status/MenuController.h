#pragma once

#include "CorvaleCore/app/AppComponents.h"
#include "CorvaleCore/history/PublishedHistory.h"
#include "CorvaleCore/model/HistoryRecord.h"
#include "CorvaleCore/paste/PastePermissionStore.h"
#include "CorvaleCore/platform/Workspace.h"
#include "CorvaleCore/runtime/MainQueue.h"
#include "CorvaleCore/settings/SettingsStore.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QMenu;

namespace corvale {

/// The two menus through which the user reaches the history: the status menu under the tray icon,
/// whose history submenu lists every entry, newest first, and the quick menu that the menu shortcut
/// pops up at the pointer. Choosing an entry in the status menu puts it back on the clipboard;
/// choosing one in the quick menu also pastes it into the application that was in front, when the
/// settings ask for it and posting the paste keystroke is allowed.
///
/// File and image entries show a picture: where Qt draws the menu, in a `HistoryMenuItemView` row of
/// the menu's measurements; where the tray host draws it from a copy sent over D-Bus, as the icon of
/// a standard row, since no widget can travel there.
///
/// Belongs to the main thread; preview pictures and the quick menu's choice come back through the
/// main queue.
class MenuController final : public std::enable_shared_from_this<MenuController> {
public:
    /// How the status menu's rows are shown: drawn by Qt (custom rows possible) or exported over
    /// D-Bus to the tray host (standard rows only, the thumbnail as the row's icon).
    enum class RowStyle { drawn, exported };

    struct Environment {
        std::shared_ptr<MainQueue> mainQueue;
        std::shared_ptr<PublishedHistory> store;
        std::weak_ptr<MenuActionHandling> actions;
        std::shared_ptr<PastePermissionStore> permissions;
        std::shared_ptr<SettingsStore> settings;
        std::shared_ptr<UpdateChecking> updates;  // null without an update check
        std::function<std::shared_ptr<RunningApplication>()> frontmostApplication;
        std::function<void()> quit;               // runs the application's termination flow
        std::function<void()> openUpdateWebsite;  // in the desktop's browser, in the program
    };

    [[nodiscard]] static std::shared_ptr<MenuController> make(Environment environment, RowStyle statusRows);
    ~MenuController();
    MenuController(const MenuController&) = delete;
    MenuController& operator=(const MenuController&) = delete;

    /// The status menu, built on first use and rebuilt each time it is about to show (aboutToShow).
    [[nodiscard]] QMenu* statusMenu();

    /// Pops the quick menu up at the pointer (QMenu::exec at QCursor::pos(); over the desktop where
    /// a Wayland compositor lets no window take the keyboard, `OverlayMenu`), returns after it
    /// closed, and acts on the choice on the next turn of the main queue. Does nothing while a quick
    /// menu is already open.
    void showQuickMenu();

    /// The entry chosen in the quick menu while it is open.
    [[nodiscard]] const std::optional<HistoryEntry>& selectedQuickItem() const { return selectedQuickItem_; }

    // What the menus' fixed rows do.
    void openHistory();
    void openPreferences();
    void showAbout();
    void openUpdateWebsite();
    void quit();

private:
    /// What choosing an entry's row does.
    enum class EntryChoice { copy, selectForQuickMenu };

    MenuController(Environment environment, RowStyle statusRows);

    /// Before a menu shows: the status menu reads the permission again and is filled anew.
    void menuNeedsUpdate(QMenu* menu);
    void populateFullMenu(QMenu* menu);
    /// Fills `menu` with a row per entry, or with the one disabled row of an empty history.
    void addHistoryRows(QMenu* menu, EntryChoice choice, RowStyle style);
    /// Replaces the loading row of `menu` by the history's rows once it has loaded, also while the
    /// menu is open.
    void fillInOnceLoaded(QMenu* menu, EntryChoice choice, RowStyle style);
    void addEntryRow(QMenu* menu, const HistoryEntry& entry, EntryChoice choice, RowStyle style);
    QAction* addFixedRow(QMenu* menu, const QString& title, void (MenuController::*action)());
    /// Tells the custom rows of `menu` which row the menu highlights.
    void watchHighlight(QMenu* menu);
    void choose(const HistoryEntry& entry, EntryChoice choice);
    /// The quick menu's choice, acted on after the menu closed.
    void restoreQuickChoice(const HistoryEntry& entry, const std::shared_ptr<RunningApplication>& target);

    const Environment environment_;
    const RowStyle statusRows_;
    std::unique_ptr<QMenu> statusMenu_;
    std::optional<HistoryEntry> selectedQuickItem_;
    bool quickMenuOpen_ = false;
};

}  // namespace corvale
