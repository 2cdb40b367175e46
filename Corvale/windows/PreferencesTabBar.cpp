/*
 * Builds one checkable button for each tab and keeps the checked one equal to the navigation's
 * selection. A press runs select(), which writes the tab to the navigation; the subscription then
 * calls showSelection() to redraw the checks. A change from elsewhere enters at the navigation and
 * reaches showSelection() the same way, but there it also moves the keyboard focus.
 */
#include "Corvale/windows/PreferencesTabBar.h"

#include "Corvale/windows/PreferencesStyle.h"
#include "Corvale/windows/PreferencesTexts.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

namespace corvale {

namespace {

constexpr int iconHeight = 23;
constexpr int titlePixelSize = 11;
constexpr int minimumButtonWidth = 48;
constexpr int buttonSpacing = 6;
constexpr int cornerRadius = 12;

/// Bordered buttons with rounded corners; the selected one is filled with the selection colour.
QString buttonStyle() {
    return QStringLiteral(
               "QToolButton { border: 1px solid palette(mid); border-radius: %1px; padding: 4px 6px; }"
               "QToolButton:checked { background: palette(highlight); color: palette(highlighted-text);"
               " border-color: palette(highlight); }")
        .arg(cornerRadius);
}

}  // namespace

PreferencesTabBar::PreferencesTabBar(std::shared_ptr<PreferencesNavigation> navigation, QWidget* parent)
    : QWidget(parent), navigation_(std::move(navigation)) {
    setAccessibleName(PreferencesStyle::text(PreferencesTabBarTexts::sections));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(buttonSpacing);
    // This stretch and the one after the loop share the spare width, which centres the buttons.
    row->addStretch();
    QFont titleFont = font();
    titleFont.setPixelSize(titlePixelSize);
    titleFont.setWeight(QFont::Medium);
    const QString style = buttonStyle();
    for (const PreferencesNavigation::Tab tab : PreferencesNavigation::allTabs) {
        auto* button = new QToolButton(this);
        const QString title = PreferencesNavigation::title(tab);
        button->setText(title);
        button->setToolTip(title);
        button->setAccessibleName(title);
        button->setIcon(systemSymbolImage(PreferencesNavigation::icon(tab), palette().color(QPalette::ButtonText)));
        button->setIconSize(QSize(iconHeight, iconHeight));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setFont(titleFont);
        button->setMinimumWidth(minimumButtonWidth);
        button->setCheckable(true);
        button->setFocusPolicy(Qt::StrongFocus);
        button->setStyleSheet(style);
        connect(button, &QToolButton::clicked, this, [this, tab] { select(tab); });
        row->addWidget(button);
        buttons_.emplace(tab, button);
    }
    row->addStretch();
    // Subscribed after the loop, because showSelection() looks the tab up with at(), which throws
    // when the button is not yet in the map.
    selection_ = navigation_->selectedTab().subscribe([this](PreferencesNavigation::Tab tab) { showSelection(tab); });
}

// A click has already toggled the button when this runs, so a press on the selected tab has just
// unchecked it; the last line checks it again.
void PreferencesTabBar::select(PreferencesNavigation::Tab tab) {
    QToolButton* pressed = buttons_.at(tab);
    pressed->setFocus(Qt::MouseFocusReason);
    // The flag covers the set() call alone, so it silences a notification delivered within that
    // call and not one that comes later.
    selecting_ = true;
    navigation_->selectedTab().set(tab);
    selecting_ = false;
    // Pressing the selected tab again keeps it selected.
    pressed->setChecked(true);
}

void PreferencesTabBar::showSelection(PreferencesNavigation::Tab tab) {
    // The buttons form no exclusive group, so the old one is unchecked here. setChecked() does not
    // emit clicked, so this never leads back into select().
    for (const auto& [each, button] : buttons_)
        button->setChecked(each == tab);
    if (selecting_) return;
    // After the page of the tab is in place, so that its widgets do not take the focus back.
    QTimer::singleShot(0, this, [button = QPointer<QToolButton>(buttons_.at(tab))] {
        if (button) button->setFocus(Qt::OtherFocusReason);
    });
}

}  // namespace corvale
