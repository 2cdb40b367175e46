#pragma once

#include <QString>
#include <QWidget>

#include <string_view>

namespace corvale {

/// The About window's content: the application's picture, its name, its version and build, and a
/// short description, in a column centred in a frame of 360 × 240 points. Holds no state. Main
/// thread only, as every widget.
class AboutView final : public QWidget {
public:
    explicit AboutView(QWidget* parent = nullptr);

    /// The version line for `version` and `build`; an empty version reads as "1.0" and an empty
    /// build as "1".
    [[nodiscard]] static QString versionString(std::string_view version, std::string_view build);

    /// The version line of this program, with the version and build it was built with.
    [[nodiscard]] static QString versionString();
};

}  // namespace corvale
