#pragma once

#include "CorvaleCore/runtime/Localization.h"

#include <QFont>
#include <QString>

#include <initializer_list>

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QWidget;

namespace corvale::PreferencesStyle {

// The look shared by the preferences pages: text styles as scales of the desktop's body font,
// secondary and error colours, and rows. Sizes are device-independent pixels. Main thread only.

/// Font sizes relative to the desktop's body font, standing for the headline, sub-headline, callout
/// and caption styles.
inline constexpr double headlineScale = 1.1;
inline constexpr double subheadlineScale = 0.92;
inline constexpr double calloutScale = 0.95;
inline constexpr double captionScale = 0.85;
/// The width of the pages' number fields.
inline constexpr int numberFieldWidth = 70;
/// The space between the controls of one page.
inline constexpr int rowSpacing = 10;

[[nodiscard]] QString text(const LocalizedText& localizedText);
[[nodiscard]] QString text(const LocalizedText& localizedText, std::initializer_list<TextArgument> arguments);

[[nodiscard]] QFont scaledFont(const QFont& base, double scale, bool bold = false);

/// A label in `scale` of the body font, wrapped to its full height when `wraps`.
[[nodiscard]] QLabel* makeLabel(const QString& text, QWidget* parent, double scale = 1.0, bool wraps = false);
/// Draws the label in the secondary (dimmed) style.
void makeSecondary(QLabel* label);
/// Draws the label in red, as the error texts are.
void makeError(QLabel* label);

/// A widget holding one horizontal row without margins, so that the row can be shown and hidden
/// as a whole; the row's layout is its `layout()`.
[[nodiscard]] QWidget* makeRow(QWidget* parent);
[[nodiscard]] QHBoxLayout* rowLayout(QWidget* row);

}  // namespace corvale::PreferencesStyle
