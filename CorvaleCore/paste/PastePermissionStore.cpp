/*
 * Keeps two observable answers about posting key events up to date by calling injected checks.
 * Construction and `refresh` apply the same rule: a restart is suggested only when access is
 * denied and the trust check still says yes. `requestPermissions` builds on `refresh`, reading
 * before and after the request.
 */
#include "CorvaleCore/paste/PastePermissionStore.h"

#include "CorvaleCore/paste/KeySimulator.h"

namespace corvale {

namespace {

// An unchanged answer never reaches `set`, so repeated refreshes stay silent.
void assignIfChanged(Observable<bool>& property, bool value) {
    if (property.value() != value) property.set(value);
}

}  // namespace

std::shared_ptr<PastePermissionStore> PastePermissionStore::make(std::shared_ptr<VirtualKeyboard> keyboard) {
    // The check shares ownership of the keyboard, which therefore lives as long as the store does.
    Check canPost = [keyboard = std::move(keyboard)] {
        return keyboard != nullptr && KeySimulator::ensureAccessibility(*keyboard);
    };
    return make(
        canPost, canPost, [] {}, canPost);
}

std::shared_ptr<PastePermissionStore> PastePermissionStore::make(Check checkAccess, Check requestAccess,
                                                                 Action openSettings, Check checkAccessibilityTrust) {
    return std::shared_ptr<PastePermissionStore>(new PastePermissionStore(
        std::move(checkAccess), std::move(requestAccess), std::move(openSettings), std::move(checkAccessibilityTrust)));
}

PastePermissionStore::PastePermissionStore(Check checkAccess, Check requestAccess, Action openSettings,
                                           Check checkAccessibilityTrust)
    : checkAccess_(std::move(checkAccess)),
      requestAccess_(std::move(requestAccess)),
      openSettings_(std::move(openSettings)),
      checkAccessibilityTrust_(std::move(checkAccessibilityTrust)) {
    // Set directly, as nobody can have subscribed yet. The second line reads the first one's
    // result, so the order matters.
    isGranted_.set(checkAccess_());
    restartSuggested_.set(isGranted_.value() ? false : checkAccessibilityTrust_());
}

void PastePermissionStore::refresh() {
    const bool granted = checkAccess_();
    assignIfChanged(isGranted_, granted);
    assignIfChanged(restartSuggested_, granted ? false : checkAccessibilityTrust_());
}

void PastePermissionStore::refreshAfterReturning() { refresh(); }

void PastePermissionStore::requestPermissions() {
    // The stored answer may be out of date; reading it again avoids a needless request.
    refresh();
    if (isGranted_.value()) return;
    (void)requestAccess_();  // asks; the answer is read again below
    refresh();
    if (!isGranted_.value()) openSettings_();
}

}  // namespace corvale
