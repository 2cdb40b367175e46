#include "CorvaleCore/services/ApplicationHealth.h"

#include "CorvaleCore/runtime/Localization.h"

namespace corvale {

namespace {

constexpr LocalizedText needsAttentionText{"ApplicationHealthIntl", "needsAttention", "Corvale needs your attention",
                                           "ApplicationHealth: needsAttention."};
constexpr LocalizedText clipboardHistoryText{"ApplicationHealthIntl", "clipboardHistory", "Clipboard History",
                                             "ApplicationHealth: clipboardHistory."};
constexpr LocalizedText restartRequiredText{"ApplicationHealthIntl", "restartRequired",
                                            "Restart Corvale so that it can paste",
                                            "ApplicationHealth: restartRequired."};
constexpr LocalizedText copyOnlyText{"ApplicationHealthIntl", "copyOnly", "Clipboard History: pasting needs permission",
                                     "ApplicationHealth: copyOnly."};
constexpr LocalizedText onlyX11CopiesText{
    "ApplicationHealthIntl", "onlyX11Copies",
    "This desktop does not let applications watch the clipboard, so only copies made in X11 windows are kept",
    "ApplicationHealth: onlyX11Copies."};
constexpr LocalizedText pausedText{"ApplicationHealthIntl", "paused", "%1$s — %2$s",
                                   "Paused capture reason, followed by the normal application health description."};
const LocalizedTextTable table{&needsAttentionText, &clipboardHistoryText, &restartRequiredText,
                               &copyOnlyText,       &onlyX11CopiesText,    &pausedText};

}  // namespace

std::string ApplicationHealthIntl::paused(std::string_view reason, std::string_view health) {
    return localized(pausedText, {std::string(reason), std::string(health)});
}

ApplicationHealth::ApplicationHealth(const Inputs& inputs) {
    if (inputs.historyHasIssue || inputs.loginNeedsAttention || inputs.shortcutNeedsAttention) {
        badge = Badge::attention;
        description = localized(needsAttentionText);
    } else if (inputs.clipboardSeesOnlyX11Windows) {
        badge = Badge::attention;
        description = localized(onlyX11CopiesText);
    } else if (!inputs.immediatePasteEnabled || inputs.pasteGranted) {
        badge = Badge::none;
        description = localized(clipboardHistoryText);
    } else {
        badge = Badge::permissionRequired;
        description = localized(inputs.restartSuggested ? restartRequiredText : copyOnlyText);
    }
    if (inputs.capturePauseReason) {
        description = ApplicationHealthIntl::paused(inputs.capturePauseReason->message(), description);
        isCapturePaused = true;
    }
}

}  // namespace corvale
