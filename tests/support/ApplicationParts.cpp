/*
 * Builds core objects over the doubles held by the parts, so that a test steers an object already
 * made by changing a double. The make methods share one main queue, one memory clipboard, one
 * temporary folder and one set of runners. State read from other queues sits behind the mutex of
 * the login registration or in atomics.
 */
#include "tests/support/ApplicationParts.h"

#include "CorvaleCore/capture/ApplicationActivity.h"
#include "CorvaleCore/platform/PasteboardRegistry.h"
#include "CorvaleCore/settings/PreferencesFile.h"

#include <unistd.h>

#include <string>

namespace corvale::testing {

LoginItemState::Operations ScriptedLoginRegistration::operations(std::shared_ptr<ScriptedLoginRegistration> self) {
    // Each holds the registration, so that a call still running on the login queue outlives the test.
    return {.readStatus =
                [self] {
                    std::lock_guard lock(self->mutex);
                    ++self->reads;
                    return self->status;
                },
            .change = [self](bool enable) -> Result<void> {
                std::lock_guard lock(self->mutex);
                self->changes.push_back(enable);
                // The status follows the request: after a change to true, the next readStatus
                // reports enabled and the log ends with true.
                self->status = enable ? LoginItemState::Status::enabled : LoginItemState::Status::disabled;
                return {};
            },
            .openSettings = []() -> Result<void> { return {}; }};
}

int ScriptedLoginRegistration::readCount() {
    std::lock_guard lock(mutex);
    return reads;
}

std::vector<bool> ScriptedLoginRegistration::changeLog() {
    std::lock_guard lock(mutex);
    return changes;
}

ApplicationParts::ApplicationParts(std::shared_ptr<MainQueue> mainQueue, TaskRunnerFactory runners)
    : mainQueue(std::move(mainQueue)), runners(std::move(runners)) {
    // The counter gives each instance in the process a clipboard name of its own,
    // "memory:application-0", then "memory:application-1", so that parts living side by side do
    // not share copies.
    static std::atomic<int> boards{0};
    auto opened = openPasteboard("memory:application-" + std::to_string(boards++));
    // The board stays null when opening fails or gives another kind of pasteboard; makeMonitor and
    // copy dereference it, so they need this to have succeeded.
    if (opened) board = std::dynamic_pointer_cast<MemoryPasteboard>(*opened);
}

ApplicationParts::~ApplicationParts() = default;

std::shared_ptr<SettingsStore> ApplicationParts::makeSettings() {
    return SettingsStore::make(PreferencesFile::open(preferencesPath()));
}

Result<std::shared_ptr<ClipboardMonitor>> ApplicationParts::makeMonitor(Duration interval) {
    return ClipboardMonitor::make(
        mainQueue, interval, board->name(), reader,
        [workspace = workspace] { return sampleApplicationActivity(*workspace); }, workspace);
}

std::shared_ptr<PastePermissionStore> ApplicationParts::makePermissions() {
    // The lambda shares ownership of the flag and the counter, so it stays valid after the parts
    // are gone and sees a later change of the flag. One lambda fills three roles, and a call in
    // whichever role adds one to the same count.
    auto check = [access = pasteAccess, checks = pasteAccessChecks] {
        ++*checks;
        return access->load();
    };
    return PastePermissionStore::make(
        check, check, [] {}, check);
}

std::shared_ptr<BackgroundHistoryStore> ApplicationParts::makeStore(
    BackgroundHistoryStore::Configuration configuration) {
    // The directory and the runners replace whatever the caller set.
    configuration.store.directory = historyFolder();
    configuration.runners = runners;
    return BackgroundHistoryStore::make(mainQueue, std::move(configuration));
}

std::shared_ptr<LoginItemState> ApplicationParts::makeLogin(bool requested) {
    return LoginItemState::make(mainQueue, requested, ScriptedLoginRegistration::operations(login), runners);
}

std::shared_ptr<HotKeyManager> ApplicationParts::makeHotKeys() {
    return HotKeyManager::make(*mainQueue, globalShortcuts);
}

std::shared_ptr<AppRelaunchHelper> ApplicationParts::makeRelaunchHelper() {
    return AppRelaunchHelper::make(
        {.executable = folder / "no-such-program", .oldProcess = ::getpid(), .permitFolder = folder.path()});
}

void ApplicationParts::copy(std::string_view text) {
    // Another application's copy: the memory clipboard changes as its owner does, not through a
    // write of this process.
    const std::string copied(text);
    // The provider keeps its own string, since the caller's view may have ended when a reader asks
    // for the data. Types other than UTF-8 text get nothing.
    board->provideItems({{{std::string(ClipboardItem::utf8TextType)}, [copied](std::string_view type) {
                              return type == ClipboardItem::utf8TextType ? std::optional(bytesOf(copied))
                                                                         : std::nullopt;
                          }}});
}

}  // namespace corvale::testing
