/*
 * Supplies the editor's texts in the user's language. Each text is a constant with the table name,
 * a key, the English wording and a note, and the public functions pass it to one of the two `text`
 * helpers, which look it up and convert the result to a `QString`. Nothing is cached here: each
 * call looks its text up again.
 */
#include "Corvale/windows/IgnoredApplicationsViewIntl.h"

#include "CorvaleCore/runtime/Localization.h"

#include <string>

namespace corvale {

namespace {

constexpr std::string_view tableName = "IgnoredApplicationsViewIntl";
constexpr LocalizedText titleText{tableName, "title", "Ignored Applications", "IgnoredApplicationsViewIntl: title."};
constexpr LocalizedText helpText{
    tableName, "help",
    "Nothing is added to the clipboard history while an application listed here is in front, or, "
    "when you choose so, as long as it is running. Use it for password managers and other "
    "applications whose clipboard contents must not be kept.",
    "IgnoredApplicationsViewIntl: help."};
constexpr LocalizedText dropApplicationsText{
    tableName, "dropApplications", "You can also drop applications’ .desktop files anywhere on this page.",
    "Hint that application .desktop files can be dropped anywhere on the exclusions page."};
// Quotes the wording of `foregroundText` and `runningText`. When one of those changes, this text
// has to change with it, or the note names options the picker does not show.
constexpr LocalizedText frontApplicationUnknownText{
    tableName, "frontApplicationUnknown",
    "This desktop does not tell applications which window is in front, so “While in front” cannot apply "
    "here. “While running” still does.",
    "IgnoredApplicationsViewIntl: frontApplicationUnknown."};
constexpr LocalizedText emptyText{tableName, "empty", "No ignored applications.",
                                  "IgnoredApplicationsViewIntl: empty."};
constexpr LocalizedText conditionText{tableName, "condition", "Ignore", "IgnoredApplicationsViewIntl: condition."};
constexpr LocalizedText foregroundText{tableName, "foreground", "While in front",
                                       "IgnoredApplicationsViewIntl: foreground."};
constexpr LocalizedText runningText{tableName, "running", "While running", "IgnoredApplicationsViewIntl: running."};
// `%1$s` stands for the first argument: the name "Demo" gives "When to ignore Demo". A translation
// may put it elsewhere in the sentence but has to keep it.
constexpr LocalizedText conditionForApplicationText{tableName, "conditionForApplication", "When to ignore %1$s",
                                                    "IgnoredApplicationsViewIntl: conditionForApplication."};
constexpr LocalizedText removeApplicationText{tableName, "removeApplication", "Stop ignoring %1$s",
                                              "IgnoredApplicationsViewIntl: removeApplication."};
constexpr LocalizedText addText{tableName, "add", "Add Application…", "IgnoredApplicationsViewIntl: add."};
// Holds the address of every constant above, which stays valid because they live as long as the
// program. A text added above needs its entry here as well.
const LocalizedTextTable texts{
    &titleText,     &helpText,       &dropApplicationsText, &frontApplicationUnknownText, &emptyText,
    &conditionText, &foregroundText, &runningText,          &conditionForApplicationText, &removeApplicationText,
    &addText};

// `fromStdString` reads UTF-8, which the curly quotes and the ellipsis in these texts rely on.
QString text(const LocalizedText& localizedText) { return QString::fromStdString(localized(localizedText)); }

// For texts with one placeholder. The argument is copied into a string for the lookup, so the
// caller's view only has to last for this call.
QString text(const LocalizedText& localizedText, std::string_view argument) {
    return QString::fromStdString(localized(localizedText, {std::string(argument)}));
}

}  // namespace

QString IgnoredApplicationsViewIntl::title() { return text(titleText); }
QString IgnoredApplicationsViewIntl::help() { return text(helpText); }
QString IgnoredApplicationsViewIntl::dropApplications() { return text(dropApplicationsText); }
QString IgnoredApplicationsViewIntl::frontApplicationUnknown() { return text(frontApplicationUnknownText); }
QString IgnoredApplicationsViewIntl::empty() { return text(emptyText); }
QString IgnoredApplicationsViewIntl::condition() { return text(conditionText); }
QString IgnoredApplicationsViewIntl::foreground() { return text(foregroundText); }
QString IgnoredApplicationsViewIntl::running() { return text(runningText); }
// The name goes into the sentence as given; shortening it or replacing its line breaks is up to
// the caller.
QString IgnoredApplicationsViewIntl::conditionForApplication(std::string_view name) {
    return text(conditionForApplicationText, name);
}
QString IgnoredApplicationsViewIntl::removeApplication(std::string_view name) {
    return text(removeApplicationText, name);
}
QString IgnoredApplicationsViewIntl::add() { return text(addText); }

}  // namespace corvale
