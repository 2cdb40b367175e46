#pragma once

#include "CorvaleCore/runtime/Subscription.h"

#include <QPalette>

#include <functional>

namespace corvale {

/// How the application follows the desktop's palette. Main thread only, as every use of Qt's
/// palettes.

/// Calls `changed` each time the application's palette changes, until the subscription ends.
/// Nothing is observed before the application object exists.
[[nodiscard]] Subscription observePaletteChanges(std::function<void()> changed);

/// `palette` with a readable placeholder colour, the colour of secondary texts and symbols. Qt's
/// built-in desktop themes hand over a dark palette with the light palette's placeholder (black at
/// half strength), which draws them dark on dark. In each colour group where the placeholder, laid
/// over the window, is not on the text's side of the window's lightness, it becomes the text at half
/// strength, as Qt makes it; this also mends it back when the desktop turns light again. Any other
/// palette comes back unchanged.
[[nodiscard]] QPalette withReadablePlaceholderText(QPalette palette);

/// Gives the application palette a readable placeholder colour now and after each change of it,
/// until the subscription ends.
[[nodiscard]] Subscription keepPlaceholderTextReadable();

}  // namespace corvale
