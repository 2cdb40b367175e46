#pragma once

#include "CorvaleCore/runtime/Subscription.h"
#include "CorvaleCore/settings/Setting.h"

#include <QLineEdit>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace corvale {

/// A whole-number field bound to one integer setting: it shows the setting as it is, in the user's
/// locale without grouping separators, and on commit (Return or leaving the field) writes the
/// entered number clamped into the setting's range first, so that 0 or a negative entry is stored as
/// the smallest allowed value. An empty or unreadable entry changes nothing and shows the setting
/// again. 70 points wide, no visible label.
///
/// The setting's owner must outlive the field. Main thread only, as every widget.
class PreferencesNumberField final : public QLineEdit {
public:
    using Clamp = std::function<std::int64_t(std::int64_t)>;

    PreferencesNumberField(std::shared_ptr<void> settingOwner, Setting<std::int64_t>& setting, Clamp clamp,
                           const QString& placeholder, const QString& accessibleName, QWidget* parent = nullptr);

    /// Writes the entered number, clamped, to the setting.
    void commit();

    /// The number in `text`, read in the user's locale or as plain digits; nothing when it is none.
    [[nodiscard]] static std::optional<std::int64_t> parse(const QString& text);
    /// `value` as the field shows it.
    [[nodiscard]] static QString format(std::int64_t value);

private:
    void display(std::int64_t value);

    const std::shared_ptr<void> settingOwner_;
    Setting<std::int64_t>& setting_;
    const Clamp clamp_;
    Subscription observation_;
};

}  // namespace corvale
