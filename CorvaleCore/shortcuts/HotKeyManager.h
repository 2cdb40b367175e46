#pragma once

#include "CorvaleCore/platform/GlobalShortcuts.h"
#include "CorvaleCore/runtime/MainQueue.h"
#include "CorvaleCore/runtime/SerialOperations.h"
#include "CorvaleCore/runtime/TaskRunner.h"
#include "CorvaleCore/shortcuts/HotKeyRegistering.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

namespace corvale {

/// Registers global shortcuts with the desktop's global-shortcut facility, receives their presses
/// and runs the trigger registered for each. It refuses shortcuts that are invalid, that another of
/// its own registrations uses, or that the desktop keeps for itself, and reports every failure of the
/// facility as a `HotKeyError`. While a capture handler is set, presses go to it instead of the
/// triggers. Registering under an id that is taken replaces that registration, and a registration
/// that changes only the display text or the trigger keeps its grab. A release that fails keeps its
/// handle, which `unregisterAll` releases again.
///
/// Main thread: every call, every completion and every press (the facility delivers them through
/// the main queue). Registrations, unregistrations and `unregisterAll` are carried out one at a time
/// in the order of the calls, each once the facility has answered the one before, so every rule
/// applies to the registrations the earlier calls left; a press runs the trigger of the registration
/// in effect when it arrives. Each registration's completion is posted to the main queue exactly
/// once, also for the refusals that need no display (so never from inside the call), unless the
/// manager is destroyed first. Destroying the manager removes the press handler, which releases
/// every grab, including one answered later.
class HotKeyManager final : public HotKeyRegistering, public std::enable_shared_from_this<HotKeyManager> {
public:
    /// The signature carried by the presses of this manager's grabs.
    static constexpr std::string_view signature = "CRVL";

    /// A manager of the desktop's global shortcuts (`openGlobalShortcuts`, talking to the display on a
    /// runner from `runners`); completions and presses come through `mainQueue`, which must outlive
    /// the manager.
    [[nodiscard]] static std::shared_ptr<HotKeyManager> make(MainQueue& mainQueue,
                                                             TaskRunnerFactory runners = serialQueues());

    /// A manager of `shortcuts`, whose first registration gets the event id `firstEventId`.
    [[nodiscard]] static std::shared_ptr<HotKeyManager> make(MainQueue& mainQueue,
                                                             std::shared_ptr<GlobalShortcuts> shortcuts,
                                                             std::uint32_t firstEventId = 1);

    ~HotKeyManager() override;
    HotKeyManager(const HotKeyManager&) = delete;
    HotKeyManager& operator=(const HotKeyManager&) = delete;

    [[nodiscard]] const CaptureHandler& captureHandler() const override { return captureHandler_; }
    void setCaptureHandler(CaptureHandler handler) override { captureHandler_ = std::move(handler); }

    /// In this order: an invalid hot key gives `invalid`, a combination registered under another id
    /// `conflict`, a combination the desktop reserves `systemConflict`; a press handler that cannot
    /// be installed gives `eventHandler`. The same combination under the same id only takes the new
    /// display text and trigger. Otherwise the combination is grabbed with the next event id (1 after
    /// 4294967295, never 0): a refused grab gives `registration`, and the grab of a replaced
    /// registration that cannot be released gives `unregistration` (the new grab is released again).
    void registerHotKey(std::uint32_t id, const HotKey& hotKey, Trigger trigger, Completion completion) override;
    void unregister(std::uint32_t id) override;
    /// Also releases the handles of failed releases once more, ignoring the results, and removes the
    /// press handler.
    void unregisterAll() override;

    /// The modifier mask of a key combination (`KeyCombinationModifier`): the sum of the modifiers' bits.
    [[nodiscard]] static std::uint32_t carbonModifiers(const HotKey::Modifiers& modifiers);

    /// The first four characters of `text` packed big-endian into 32 bits, each as the low 8 bits of
    /// its Unicode scalar: "CRVL" is 0x4352564C.
    [[nodiscard]] static std::uint32_t fourCharCode(std::string_view text);

    /// The event id the next grab gets.
    [[nodiscard]] std::uint32_t nextEventId() const { return nextEventId_; }

    /// How many handles wait for a second release after theirs failed.
    [[nodiscard]] std::size_t orphanedHandleCount() const { return orphanedHandles_.size(); }

    /// Whether a call is still being carried out or waiting for its turn.
    [[nodiscard]] bool busy() const { return operations_.busy(); }

private:
    struct Registration {
        ShortcutGrabHandle handle;
        std::uint32_t eventId;
        HotKey hotKey;
        Trigger trigger;
    };

    HotKeyManager(MainQueue& mainQueue, std::shared_ptr<GlobalShortcuts> shortcuts, std::uint32_t firstEventId);

    // The operations, each ending with `done`.
    void registerNow(std::uint32_t id, const HotKey& hotKey, Trigger trigger, const Completion& completion,
                     const Task& done);
    void grabNow(std::uint32_t id, const HotKey& hotKey, Trigger trigger, const Completion& completion,
                 const Task& done);
    /// Puts the granted `registration` under `id`, releasing the grab it replaces.
    void replace(std::uint32_t id, Registration registration, const Completion& completion, const Task& done);
    void unregisterNow(std::uint32_t id, const Task& done);
    void unregisterAllNow(const Task& done);
    /// Releases each handle in turn, keeping those that fail, then calls `then` (the manager lives
    /// then: a release answered after the manager is gone calls nothing).
    void releaseOrKeep(std::vector<ShortcutGrabHandle> handles, Task then);
    void installPressHandler(GlobalShortcuts::StatusCompletion completion);
    void answer(const Completion& completion, HotKeyResult<void> result);
    void handlePress(ShortcutEventId event);
    void handleHotKey(std::uint32_t eventId);

    MainQueue& mainQueue_;
    const std::shared_ptr<GlobalShortcuts> shortcuts_;
    CaptureHandler captureHandler_;
    std::map<std::uint32_t, Registration> registrations_;
    std::vector<ShortcutGrabHandle> orphanedHandles_;
    std::uint32_t nextEventId_;
    bool pressHandlerInstalled_ = false;
    /// Set from the installation on, until the handler is removed: what the destructor must undo.
    bool pressHandlerRequested_ = false;
    SerialOperations operations_;
};

}  // namespace corvale
