/*
 * Turns localised texts into Qt strings and builds the labels and rows of the preferences pages. A
 * caller makes a label first and may then recolour it as secondary or as an error. Each widget
 * made here belongs to the parent it is given.
 */
#include "Corvale/windows/PreferencesStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>

namespace corvale::PreferencesStyle {

QString text(const LocalizedText& localizedText) { return QString::fromStdString(localized(localizedText)); }

QString text(const LocalizedText& localizedText, std::initializer_list<TextArgument> arguments) {
    return QString::fromStdString(localized(localizedText, arguments));
}

QFont scaledFont(const QFont& base, double scale, bool bold) {
    QFont font = base;
    // A font sized in pixels reports a point size of -1 and is scaled in pixels instead: 13 at
    // 0.85 gives 11.
    if (base.pointSizeF() > 0) {
        font.setPointSizeF(base.pointSizeF() * scale);
    } else {
        font.setPixelSize(qMax(1, qRound(base.pixelSize() * scale)));
    }
    if (bold) font.setBold(true);
    return font;
}

QLabel* makeLabel(const QString& text, QWidget* parent, double scale, bool wraps) {
    auto* label = new QLabel(text, parent);
    if (scale != 1.0) label->setFont(scaledFont(label->font(), scale));
    label->setWordWrap(wraps);
    // Keeps a text containing tags from being drawn as rich text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

void makeSecondary(QLabel* label) { label->setForegroundRole(QPalette::PlaceholderText); }

void makeError(QLabel* label) {
    // Changes the role a label draws with by default; after makeSecondary() the label draws with
    // another one and stays dimmed.
    QPalette palette = label->palette();
    // A red that reads on light and dark palettes.
    palette.setColor(QPalette::WindowText, QColor(0xd7, 0x3a, 0x32));
    label->setPalette(palette);
}

QWidget* makeRow(QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    return row;
}

// The cast is unchecked, so the row must come from makeRow().
QHBoxLayout* rowLayout(QWidget* row) { return static_cast<QHBoxLayout*>(row->layout()); }

}  // namespace corvale::PreferencesStyle
