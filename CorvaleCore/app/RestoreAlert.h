#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvale {

/// A modal alert of the restore controller, with its texts already localised.
struct RestoreAlert {
    std::string message;
    std::string informativeText;
    /// The buttons; none gives the single default button. The first is the safe answer, the default
    /// for Return and Escape.
    std::vector<std::string> buttons;
    /// The index of the button whose answer destroys something (removes an entry): never the
    /// default, and placed where the desktop puts such buttons.
    std::optional<std::size_t> destructiveButton;

    bool operator==(const RestoreAlert&) const = default;
};

/// Shows an alert and returns once the user answered it, with the index of the chosen button (0 for
/// the default button, and when the alert was dismissed otherwise). Main thread only.
using RestoreAlertPresenter = std::function<std::size_t(const RestoreAlert& alert)>;

}  // namespace corvale
