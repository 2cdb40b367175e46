/*
 * Lays out a picture, a name, a version line and a description once, in the constructor, and
 * changes none of them later. Plain texts go from their localized constants through `text` into
 * the labels; the version line goes through `versionString`, which fills in its two arguments. The
 * labels are children of the view and are deleted with it.
 */
#include "Corvale/windows/AboutView.h"

#include "Corvale/look/ImageAsset.h"
#include "CorvaleCore/runtime/Localization.h"

#include <QLabel>
#include <QVBoxLayout>

namespace corvale {

namespace {

constexpr std::string_view tableName = "AboutViewIntl";
constexpr LocalizedText appIconText{tableName, "appIcon", "Corvale’s mascot, a cheerful clipboard",
                                    "AboutView: appIcon."};
constexpr LocalizedText appNameText{tableName, "appName", "Corvale", "AboutView: appName."};
constexpr LocalizedText descriptionText{
    tableName, "description",
    "Corvale keeps a history of what you copy and puts any earlier item back on the clipboard, from the "
    "tray or from a menu at the pointer.",
    "AboutView: description."};
constexpr LocalizedText versionText{tableName, "version", "Version %1$s (%2$s)",
                                    "AboutView: version. Arguments: version, build."};
const LocalizedTextTable texts{&appIconText, &appNameText, &descriptionText, &versionText};

constexpr int frameWidth = 360;
constexpr int frameHeight = 240;
constexpr int spacing = 12;
constexpr int pictureSize = 72;
constexpr int descriptionPadding = 24;
/// Font sizes relative to the desktop's body font, standing for the title, caption and callout styles.
constexpr double titleScale = 1.4;
constexpr double captionScale = 0.85;
constexpr double calloutScale = 0.95;

QString text(const LocalizedText& localizedText) { return QString::fromStdString(localized(localizedText)); }

// `base` needs a size in points, since `pointSizeF` is -1 for a font sized in pixels. A 10-point
// base scaled by 1.4 gives 14 points.
QFont scaled(const QFont& base, double scale) {
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * scale);
    return font;
}

}  // namespace

AboutView::AboutView(QWidget* parent) : QWidget(parent) {
    setFixedSize(frameWidth, frameHeight);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(spacing);
    // Shares the spare height with the stretch at the end, which keeps the column centred
    // vertically.
    column->addStretch();

    auto* picture = new QLabel(this);
    // Asks for a picture that suits the screen's density: at a ratio of 2, the 72 points call for
    // 144 pixels.
    picture->setPixmap(image(ImageAsset::aboutMascot).pixmap(QSize(pictureSize, pictureSize), devicePixelRatioF()));
    picture->setFixedSize(pictureSize, pictureSize);
    picture->setAccessibleName(text(appIconText));
    column->addWidget(picture, 0, Qt::AlignHCenter);

    auto* name = new QLabel(text(appNameText), this);
    QFont nameFont = scaled(font(), titleScale);
    nameFont.setBold(true);
    name->setFont(nameFont);
    column->addWidget(name, 0, Qt::AlignHCenter);

    auto* version = new QLabel(versionString(), this);
    version->setFont(scaled(font(), captionScale));
    version->setForegroundRole(QPalette::PlaceholderText);
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(version, 0, Qt::AlignHCenter);

    auto* description = new QLabel(text(descriptionText), this);
    description->setFont(scaled(font(), calloutScale));
    description->setAlignment(Qt::AlignHCenter);
    description->setWordWrap(true);
    description->setContentsMargins(descriptionPadding, 0, descriptionPadding, 0);
    // Added without an alignment, so the label gets the column's full width to wrap in.
    column->addWidget(description);
    column->addStretch();
}

QString AboutView::versionString(std::string_view version, std::string_view build) {
    // The arguments stand in the order version, build: an empty version with build "7" gives
    // "Version 1.0 (7)" in English.
    return QString::fromStdString(localized(
        versionText, {std::string(version.empty() ? "1.0" : version), std::string(build.empty() ? "1" : build)}));
}

QString AboutView::versionString() { return versionString(CORVALE_VERSION, CORVALE_BUILD); }

}  // namespace corvale
