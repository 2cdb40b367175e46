#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace corvale {

/// A modal alert of the restore controller, with its texts already localised.
struct RestoreAlert {
    std::string message;
    std::string informativeText;
    /// The buttons in their order; none gives the single default button.
    std::vector<std::string> buttons;

    bool operator==(const RestoreAlert&) const = default;
};

/// Shows an alert and returns once the user answered it, with the index of the chosen button (0 for
/// the default button, and when the alert was dismissed otherwise). Main thread only.
using RestoreAlertPresenter = std::function<std::size_t(const RestoreAlert& alert)>;

}  // namespace corvale
