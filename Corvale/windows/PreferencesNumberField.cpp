/*
 * Keeps a line edit and one integer setting in step in both directions. Committing takes the text
 * through parse(), the clamp and the setting, then shows what is stored. The subscription brings
 * in changes made elsewhere, except over text still being typed.
 */
#include "Corvale/windows/PreferencesNumberField.h"

#include "Corvale/windows/PreferencesStyle.h"

#include <QLocale>
#include <QRegularExpressionValidator>

namespace corvale {

namespace {

/// Enough digits for every limit, few enough that no entry overflows.
constexpr int maximumDigits = 9;

}  // namespace

PreferencesNumberField::PreferencesNumberField(std::shared_ptr<void> settingOwner, Setting<std::int64_t>& setting,
                                               Clamp clamp, const QString& placeholder, const QString& accessibleName,
                                               QWidget* parent)
    : QLineEdit(parent), settingOwner_(std::move(settingOwner)), setting_(setting), clamp_(std::move(clamp)) {
    setFixedWidth(PreferencesStyle::numberFieldWidth);
    setAlignment(Qt::AlignRight);
    setPlaceholderText(placeholder);
    setAccessibleName(accessibleName);
    // Digits and a leading minus only: a negative entry is read and then clamped, never refused.
    setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?\\d{0,%1}").arg(maximumDigits)), this));
    connect(this, &QLineEdit::editingFinished, this, &PreferencesNumberField::commit);
    observation_ = setting_.subscribe([this](std::int64_t value) {
        // The text being typed is the user's until it is committed.
        if (!hasFocus() || !isModified()) display(value);
    });
}

void PreferencesNumberField::commit() {
    // An empty text and a lone minus pass the validator but hold no number, so the setting stays
    // as it is.
    if (const std::optional<std::int64_t> entered = parse(text())) {
        const std::int64_t clamped = clamp_(*entered);
        // Cleared before the write, so that a notification arriving during set() may redraw the
        // field even while it has the focus.
        setModified(false);
        if (clamped != setting_.value()) setting_.set(clamped);
    }
    setModified(false);
    // Needed even when set() was skipped: with 1 stored, typing 0 clamps to 1, writes nothing, and
    // the text must still go back to 1.
    display(setting_.value());
}

std::optional<std::int64_t> PreferencesNumberField::parse(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    bool ok = false;
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    qlonglong value = locale.toLongLong(trimmed, &ok);
    if (!ok) value = trimmed.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return static_cast<std::int64_t>(value);
}

QString PreferencesNumberField::format(std::int64_t value) {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(static_cast<qlonglong>(value));
}

void PreferencesNumberField::display(std::int64_t value) {
    const QString shown = format(value);
    // setText() moves the cursor and clears the undo history, so an equal text is left alone.
    if (text() != shown) setText(shown);
}

}  // namespace corvale
