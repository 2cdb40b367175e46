/*
 * Lays out what the settings pages have in common: a bold header above a framed panel, whose
 * column form() hands to the derived page. Rows and buttons go into that one column, so the order
 * of the calls is the order on screen.
 */
#include "Corvale/windows/PreferencesFormPage.h"

#include "Corvale/windows/PreferencesStyle.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvale {

namespace {

constexpr int horizontalMargin = 20;
constexpr int bottomMargin = 20;
constexpr int headerSpacing = 6;
constexpr int formPadding = 14;

}  // namespace

PreferencesFormPage::PreferencesFormPage(const QString& title, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(horizontalMargin, 0, horizontalMargin, bottomMargin);
    column->setSpacing(headerSpacing);
    header_ = PreferencesStyle::makeLabel(title, this);
    header_->setFont(PreferencesStyle::scaledFont(header_->font(), 1.0, true));
    column->addWidget(header_);
    // The grouped form: a rounded panel without a background of its own.
    auto* panel = new QFrame(this);
    panel->setFrameShape(QFrame::StyledPanel);
    form_ = new QVBoxLayout(panel);
    form_->setContentsMargins(formPadding, formPadding, formPadding, formPadding);
    form_->setSpacing(PreferencesStyle::rowSpacing);
    column->addWidget(panel);
}

QPushButton* PreferencesFormPage::addButton(const QString& title) {
    // The page is only the first parent: adding the button to the form's layout moves it into the
    // panel. As it is not auto-default, Enter in a dialog does not press it by accident.
    auto* button = new QPushButton(title, this);
    button->setAutoDefault(false);
    form_->addWidget(button, 0, Qt::AlignLeft);
    return button;
}

}  // namespace corvale
