#pragma once

#include "CorvaleCore/settings/MenubarIcon.h"

#include <QIcon>
#include <QString>

namespace corvale {

/// The tray icon that the user chose, as a template (shapes only, tinted where it is drawn, see
/// TemplateIcon) 18 points square, with the text that describes it to assistive technologies.
struct MenubarIconImage {
    QIcon shape;
    QString accessibleDescription;
};

/// The chosen icon's artwork; the paperclip, which has none, and any artwork that cannot be loaded
/// fall back on the paperclip or clipboard symbol. Main thread only, as every use of Qt's icons.
[[nodiscard]] MenubarIconImage menubarIconImage(MenubarIcon icon);

}  // namespace corvale
