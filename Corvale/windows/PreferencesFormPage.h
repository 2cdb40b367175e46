#pragma once

#include "CorvaleCore/runtime/Subscription.h"

#include <QWidget>

#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace corvale {

/// What the five settings pages share: one form section headed by the page's title, and the
/// observations that redraw the page from the observed objects on every change, so that a page
/// always shows the current settings and service states.
///
/// Main thread only, as every widget.
class PreferencesFormPage : public QWidget {
public:
    PreferencesFormPage(const QString& title, QWidget* parent);

    [[nodiscard]] QLabel* header() const { return header_; }

protected:
    /// The form's column, which the page fills with its rows in order.
    [[nodiscard]] QVBoxLayout* form() const { return form_; }

    /// Redraws the page whenever `property` is assigned, and at once.
    template <typename Property>
    void observe(Property& property) {
        observations_.push_back(property.subscribe([this](const auto&) { refresh(); }));
    }

    /// Shows, hides, enables and labels the page's controls after the observed objects.
    virtual void refresh() {}

    /// A push button added to the form, at its natural width.
    [[nodiscard]] QPushButton* addButton(const QString& title);

private:
    QLabel* header_;
    QVBoxLayout* form_;
    std::vector<Subscription> observations_;
};

}  // namespace corvale
