#pragma once

#include "CorvaleCore/capture/IgnoredApplication.h"

#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QToolButton;

namespace corvale {

/// One rule of the ignored-applications list, 44 points high: the application's icon, its name
/// above its identifier, a picker of the condition and a remove button. Shows what it is given and
/// reports the user's choices; it changes no rule itself. Main thread.
class IgnoredApplicationRow final : public QWidget {
public:
    using ConditionChosen = std::function<void(IgnoredApplication::Condition condition)>;

    IgnoredApplicationRow(const IgnoredApplication& rule, const QIcon& icon, ConditionChosen onConditionChosen,
                          std::function<void()> onRemove, QWidget* parent = nullptr);

    /// The identity of the rule shown.
    [[nodiscard]] const std::string& ruleId() const { return ruleId_; }

    /// Shows `rule` (of the same identity) without reporting a choice.
    void display(const IgnoredApplication& rule);
    void setIcon(const QIcon& icon);

    [[nodiscard]] QComboBox* conditionPicker() const { return condition_; }
    [[nodiscard]] QToolButton* removeButton() const { return remove_; }
    [[nodiscard]] QLabel* nameLabel() const { return name_; }
    [[nodiscard]] QLabel* identifierLabel() const { return identifier_; }

private:
    std::string ruleId_;
    QLabel* icon_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* identifier_ = nullptr;
    QComboBox* condition_ = nullptr;
    QToolButton* remove_ = nullptr;
};

}  // namespace corvale
