#pragma once

#include <QString>

#include <string_view>

namespace corvale {

/// The texts of the ignored-applications editor (table "IgnoredApplicationsViewIntl"). Main thread.
namespace IgnoredApplicationsViewIntl {

/// The page's heading, also the title of its help.
[[nodiscard]] QString title();
/// What the rules do, in the help.
[[nodiscard]] QString help();
/// That desktop files can be dropped anywhere on the page, in the help.
[[nodiscard]] QString dropApplications();
/// Under the title, where the desktop does not tell which application is in front.
[[nodiscard]] QString frontApplicationUnknown();
/// Shown in place of the list while there are no rules.
[[nodiscard]] QString empty();
/// The (hidden) label of a rule's condition picker.
[[nodiscard]] QString condition();
/// The condition option "while in front".
[[nodiscard]] QString foreground();
/// The condition option "while running".
[[nodiscard]] QString running();
/// The accessible label of the condition picker of the rule for `name`.
[[nodiscard]] QString conditionForApplication(std::string_view name);
/// The tool tip and accessible label of the remove button of the rule for `name`.
[[nodiscard]] QString removeApplication(std::string_view name);
/// The button that opens the chooser.
[[nodiscard]] QString add();

}  // namespace IgnoredApplicationsViewIntl

}  // namespace corvale
