#pragma once

#include "Corvale/windows/PreferencesNavigation.h"
#include "CorvaleCore/runtime/Subscription.h"

#include <QWidget>

#include <map>
#include <memory>

class QToolButton;

namespace corvale {

/// The row of six tab buttons at the top of the preferences window, bound to the navigation's
/// selected tab: each button shows its tab's icon above its title; pressing one selects its tab and
/// gives it the keyboard focus; the selected tab's button is drawn checked. When the selection
/// changes from elsewhere, the newly selected tab's button takes the focus on the next turn of the
/// event loop.
///
/// Main thread only, as every widget.
class PreferencesTabBar final : public QWidget {
public:
    PreferencesTabBar(std::shared_ptr<PreferencesNavigation> navigation, QWidget* parent = nullptr);

    [[nodiscard]] QToolButton* button(PreferencesNavigation::Tab tab) const { return buttons_.at(tab); }

private:
    void select(PreferencesNavigation::Tab tab);
    void showSelection(PreferencesNavigation::Tab tab);

    const std::shared_ptr<PreferencesNavigation> navigation_;
    std::map<PreferencesNavigation::Tab, QToolButton*> buttons_;
    /// Set while a press of this bar assigns the selection, so that its echo does not move the focus.
    bool selecting_ = false;
    Subscription selection_;
};

}  // namespace corvale
