/*
 * Turns a hot key error into one localised sentence. Each text pairs a key with an English
 * wording, and the description picks among them by the error's kind, filling in the status where
 * the wording has a place for it. Only an invalid hot key brings its own finished message, which
 * passes through unchanged.
 */
#include "CorvaleCore/shortcuts/HotKeyError.h"

#include "CorvaleCore/platform/GlobalShortcuts.h"
#include "CorvaleCore/runtime/Localization.h"

namespace corvale {

namespace {

// The placeholder takes the first argument given to the lookup, so status 5 reads "Global
// shortcuts cannot be received (status 5)." A text with a placeholder needs its argument at the
// call below.
constexpr LocalizedText handlerFailedText{"HotKeyManagerIntl", "handlerFailed",
                                          "Global shortcuts cannot be received (status %1$d).",
                                          "HotKeyManager: handlerFailed. Arguments: status."};
constexpr LocalizedText alreadyInUseText{"HotKeyManagerIntl", "alreadyInUse",
                                         "Another application already uses this shortcut.",
                                         "HotKeyManager: alreadyInUse."};
constexpr LocalizedText registrationFailedText{"HotKeyManagerIntl", "registrationFailed",
                                               "The shortcut could not be registered (status %1$d).",
                                               "HotKeyManager: registrationFailed. Arguments: status."};
constexpr LocalizedText replacementFailedText{"HotKeyManagerIntl", "replacementFailed",
                                              "The previous shortcut could not be released (status %1$d).",
                                              "HotKeyManager: replacementFailed. Arguments: status."};
constexpr LocalizedText conflictText{"HotKeyManagerIntl", "conflict", "Corvale already uses this shortcut.",
                                     "HotKeyManager: conflict."};
constexpr LocalizedText systemConflictText{"HotKeyManagerIntl", "systemConflict",
                                           "The desktop reserves this shortcut for itself.",
                                           "HotKeyManager: systemConflict."};
constexpr LocalizedText desktopRefusedText{"HotKeyManagerIntl", "desktopRefused",
                                           "The desktop did not set up this shortcut.",
                                           "HotKeyManager: desktopRefused."};
const LocalizedTextTable table{&handlerFailedText, &alreadyInUseText,   &registrationFailedText, &replacementFailedText,
                               &conflictText,      &systemConflictText, &desktopRefusedText};

}  // namespace

std::string HotKeyError::description() const {
    // Without a default case, compilers that check switches over enums can point out a kind added
    // without a text.
    switch (kind) {
        case Kind::invalid:
            return message;
        case Kind::eventHandler:
            // The braces widen the 32-bit status to 64 bits and would reject a narrowing
            // conversion.
            return localized(handlerFailedText, {std::int64_t{status}});
        case Kind::registration:
            // This one status has a plain cause, so it gets a sentence without a number. Any other
            // refusal, such as noAnswer, falls through to the general text with its status.
            if (status == GlobalShortcutStatus::heldByAnotherClient) return localized(alreadyInUseText);
            return localized(registrationFailedText, {std::int64_t{status}});
        case Kind::unregistration:
            return localized(replacementFailedText, {std::int64_t{status}});
        case Kind::conflict:
            return localized(conflictText);
        case Kind::systemConflict:
            return localized(systemConflictText);
        case Kind::desktopRefused:
            return localized(desktopRefusedText);
    }
    // Reached only when the kind holds a value outside the enumeration.
    return message;
}

}  // namespace corvale
