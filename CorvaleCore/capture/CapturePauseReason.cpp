/*
 * Turns a pause rule into its user-facing sentence: the rule's condition picks one of two texts,
 * and the localization lookup puts the application's name in place of %1$s.
 */
#include "CorvaleCore/capture/CapturePauseReason.h"

#include "CorvaleCore/runtime/Localization.h"

namespace corvale {

namespace {

constexpr LocalizedText runningText{"CapturePauseReasonIntl", "running",
                                    "Clipboard history is paused while %1$s is running.",
                                    "CapturePauseReasonIntl: running."};
constexpr LocalizedText foregroundText{"CapturePauseReasonIntl", "foreground",
                                       "Clipboard history is paused while %1$s is in front.",
                                       "CapturePauseReasonIntl: foreground."};
// The table holds addresses, so the texts must live as long as it does; at namespace scope they
// last for the whole program.
const LocalizedTextTable table{&runningText, &foregroundText};

}  // namespace

std::string CapturePauseReasonIntl::running(std::string_view application) {
    // The name is passed as an argument, not joined into the pattern, so a name that itself
    // contains "%1$s" is shown unchanged.
    return localized(runningText, {std::string(application)});
}

std::string CapturePauseReasonIntl::foreground(std::string_view application) {
    return localized(foregroundText, {std::string(application)});
}

std::string CapturePauseReason::message() const {
    if (application.condition() == IgnoredApplication::Condition::running) {
        return CapturePauseReasonIntl::running(application.name());
    }
    return CapturePauseReasonIntl::foreground(application.name());
}

}  // namespace corvale
