/*
 * Simulates global shortcuts in memory. Calls change the table of grabs at once, while their
 * answers wait in `owed_` until a task on the main queue delivers them. Grab and status answers
 * share that path, which lets `removePressHandler` rewrite everything still undelivered. `press`
 * bypasses the queue and calls the handler directly.
 */
#include "tests/support/ScriptedGlobalShortcuts.h"

#include "CorvaleCore/runtime/WeakCallback.h"

#include <algorithm>

namespace corvale::testing {

void ScriptedGlobalShortcuts::installPressHandler(PressHandler handler, StatusCompletion completion) {
    ++installCount;
    // A failed installation leaves an earlier handler in place.
    if (installStatus == GlobalShortcutStatus::success) handler_ = std::move(handler);
    answerStatus(std::move(completion), installStatus);
}

void ScriptedGlobalShortcuts::removePressHandler() {
    ++removeCount;
    handler_ = nullptr;
    grabs_.clear();
    // The posted tasks stay queued and look their answer up when they run, so changing it here is
    // enough. Answers to installs and releases are replaced too.
    for (auto& [number, owed] : owed_)
        owed.second = ShortcutGrabAnswer::failed(GlobalShortcutStatus::notListening);
}

void ScriptedGlobalShortcuts::grab(KeyCombination combination, ShortcutEventId event, GrabCompletion completion) {
    grabCalls.push_back(combination);
    // A scripted answer takes precedence over `heldElsewhere`, and its handle, if it has one, is
    // recorded as a grab.
    if (grabAnswer) {
        if (grabAnswer->handle) grabs_[*grabAnswer->handle] = {combination, event};
        answer(std::move(completion), *grabAnswer);
    } else if (std::ranges::find(heldElsewhere, combination) != heldElsewhere.end()) {
        answer(std::move(completion), ShortcutGrabAnswer::failed(GlobalShortcutStatus::heldByAnotherClient));
    } else {
        // Handles count up from 100 and are not reused after a release.
        const ShortcutGrabHandle handle = nextHandle_++;
        grabs_[handle] = {combination, event};
        answer(std::move(completion), ShortcutGrabAnswer::granted(handle));
    }
}

void ScriptedGlobalShortcuts::release(ShortcutGrabHandle handle, StatusCompletion completion) {
    releaseCalls.push_back(handle);
    if (releaseStatus != GlobalShortcutStatus::success) {
        answerStatus(std::move(completion), releaseStatus);
    } else {
        // Releasing a handle twice gives `success`, then `unknownGrab`.
        answerStatus(std::move(completion),
                     grabs_.erase(handle) == 0 ? GlobalShortcutStatus::unknownGrab : GlobalShortcutStatus::success);
    }
}

bool ScriptedGlobalShortcuts::press(KeyCombination combination) {
    if (!handler_) return false;
    for (const auto& [handle, grab] : grabs_) {
        if (grab.combination == combination) {
            // A copy, because the handler may remove or replace `handler_` while it runs.
            // Returning right afterwards avoids stepping through `grabs_`, which it may have
            // changed.
            const PressHandler handler = handler_;
            handler(grab.event);
            return true;
        }
    }
    return false;
}

void ScriptedGlobalShortcuts::answer(GrabCompletion completion, const ShortcutGrabAnswer& answer) {
    const std::uint64_t number = nextAnswer_++;
    owed_.emplace(number, std::pair(std::move(completion), answer));
    // The weak pointer is empty unless a `shared_ptr` owns this object, so tests have to create it
    // that way to get answers.
    mainQueue_.post(weakCallback(weak_from_this(), [number](ScriptedGlobalShortcuts& self) {
        const auto owed = self.owed_.find(number);
        if (owed == self.owed_.end()) return;
        auto [completion, answer] = std::move(owed->second);
        // Erased before the completion runs, so that `owedCount` no longer counts it and the
        // completion may make new calls.
        self.owed_.erase(owed);
        completion(answer);
    }));
}

void ScriptedGlobalShortcuts::answerStatus(StatusCompletion completion, std::int32_t status) {
    // Wraps the status as a failed grab answer even when it is `success`; only its status is
    // passed on.
    answer([completion = std::move(completion)](const ShortcutGrabAnswer& answer) { completion(answer.status); },
           ShortcutGrabAnswer::failed(status));
}

}  // namespace corvale::testing
