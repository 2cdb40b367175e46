#pragma once

#include "CorvaleCore/capture/ClipboardMonitor.h"
#include "CorvaleCore/history/BackgroundHistoryStore.h"
#include "CorvaleCore/paste/PastePermissionStore.h"
#include "CorvaleCore/platform/MemoryPasteboard.h"
#include "CorvaleCore/runtime/MainQueue.h"
#include "CorvaleCore/runtime/TaskRunner.h"
#include "CorvaleCore/services/AppRelaunchHelper.h"
#include "CorvaleCore/services/LoginItemState.h"
#include "CorvaleCore/settings/SettingsStore.h"
#include "CorvaleCore/shortcuts/HotKeyManager.h"
#include "tests/support/ScriptedClipboardReader.h"
#include "tests/support/ScriptedGlobalShortcuts.h"
#include "tests/support/ScriptedWorkspace.h"
#include "tests/support/TemporaryDirectory.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace corvale::testing {

/// The autostart registration as the test sets it; read and changed on the login item's queue.
struct ScriptedLoginRegistration {
    std::mutex mutex;
    LoginItemState::Status status = LoginItemState::Status::disabled;
    std::vector<bool> changes;
    int reads = 0;

    [[nodiscard]] static LoginItemState::Operations operations(std::shared_ptr<ScriptedLoginRegistration> self);
    [[nodiscard]] int readCount();
    [[nodiscard]] std::vector<bool> changeLog();
};

/// The core objects of the running application over doubles that the test drives: a memory
/// clipboard read by a scripted reader, a scripted workspace and global shortcuts, a paste permission
/// and an autostart registration the test sets, and the preferences and the history in a temporary
/// folder. The objects run on the main queue the test gives; the history and the login item also on
/// worker queues made by `runners`: threads of their own, or a manual main queue's runners, which run
/// when the test pumps.
class ApplicationParts {
public:
    explicit ApplicationParts(std::shared_ptr<MainQueue> mainQueue, TaskRunnerFactory runners = serialQueues());
    ~ApplicationParts();

    [[nodiscard]] std::shared_ptr<SettingsStore> makeSettings();
    [[nodiscard]] Result<std::shared_ptr<ClipboardMonitor>> makeMonitor(Duration interval);
    [[nodiscard]] std::shared_ptr<PastePermissionStore> makePermissions();
    /// The history in the temporary folder (`historyFolder`), with the given settings otherwise.
    [[nodiscard]] std::shared_ptr<BackgroundHistoryStore> makeStore(
        BackgroundHistoryStore::Configuration configuration);
    [[nodiscard]] std::shared_ptr<LoginItemState> makeLogin(bool requested);
    [[nodiscard]] std::shared_ptr<HotKeyManager> makeHotKeys();
    /// A relauncher whose program does not exist, so that scheduling fails without starting a shell.
    [[nodiscard]] std::shared_ptr<AppRelaunchHelper> makeRelaunchHelper();

    /// Another application copies `text`.
    void copy(std::string_view text);

    [[nodiscard]] std::filesystem::path historyFolder() const { return folder / "history"; }
    [[nodiscard]] std::filesystem::path preferencesPath() const { return folder / "config" / "preferences.json"; }

    const std::shared_ptr<MainQueue> mainQueue;
    const TaskRunnerFactory runners;
    TemporaryDirectory folder;
    std::shared_ptr<MemoryPasteboard> board;
    std::shared_ptr<ScriptedClipboardReader> reader = std::make_shared<ScriptedClipboardReader>();
    std::shared_ptr<ScriptedWorkspace> workspace = std::make_shared<ScriptedWorkspace>();
    std::shared_ptr<ScriptedGlobalShortcuts> globalShortcuts = std::make_shared<ScriptedGlobalShortcuts>(*mainQueue);
    std::shared_ptr<ScriptedLoginRegistration> login = std::make_shared<ScriptedLoginRegistration>();
    /// Whether posting the paste keystroke is allowed, and how often that was asked.
    std::shared_ptr<std::atomic<bool>> pasteAccess = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<int>> pasteAccessChecks = std::make_shared<std::atomic<int>>(0);
};

}  // namespace corvale::testing
