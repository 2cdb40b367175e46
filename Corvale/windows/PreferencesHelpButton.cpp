/*
 * Draws the question-mark button and the popup it opens. The button keeps the title and content,
 * and each opening builds a new popup from them, so replaced content appears at the next opening.
 * Closing deletes the popup, and the button's guarded pointer then becomes null by itself. A press
 * outside is handled by the popup first, which decides whether the press goes on to the widget
 * beneath; the button's toggle depends on that decision to close the help without reopening it.
 */
#include "Corvale/windows/PreferencesHelpButton.h"

#include "Corvale/look/SystemSymbol.h"
#include "Corvale/windows/PreferencesStyle.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace corvale {

namespace {

// Padding on both sides leaves at most 320 - 2 * 20 = 280 for the wrapped texts.
constexpr int popoverWidth = 320;
constexpr int popoverPadding = 20;
constexpr int popoverSpacing = 12;
constexpr int sectionSpacing = 6;
constexpr int symbolSize = 16;

using PreferencesStyle::makeLabel;

// The section has no margins of its own, so its texts line up with the plain paragraphs, and its
// inner spacing of 6 keeps a title closer to its text than to its neighbours.
QWidget* sectionWidget(const PreferencesHelpItem& item, QWidget* parent) {
    auto* section = new QWidget(parent);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(sectionSpacing);
    QLabel* title = makeLabel(item.title, section, PreferencesStyle::subheadlineScale, true);
    // The label's font is already scaled, so the factor is 1.0 and only bold is added. Passing the
    // sub-headline scale again would shrink it twice, to about 0.85.
    title->setFont(PreferencesStyle::scaledFont(title->font(), 1.0, true));
    column->addWidget(title);
    column->addWidget(makeLabel(item.text, section, PreferencesStyle::calloutScale, true));
    return section;
}

}  // namespace

PreferencesHelpPopover::PreferencesHelpPopover(const QString& title, const std::vector<PreferencesHelpItem>& content,
                                               QWidget* parent)
    : QFrame(parent, Qt::Popup) {
    // Without this, each opening would leave another closed popup behind as a child of the button.
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    setFixedWidth(popoverWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(popoverPadding, popoverPadding, popoverPadding, popoverPadding);
    column->setSpacing(popoverSpacing);
    QLabel* headline = makeLabel(title, this, PreferencesStyle::headlineScale, true);
    headline->setFont(PreferencesStyle::scaledFont(headline->font(), 1.0, true));
    column->addWidget(headline);
    for (const PreferencesHelpItem& item : content) {
        switch (item.kind) {
            case PreferencesHelpItem::Kind::section:
                column->addWidget(sectionWidget(item, this));
                break;
            case PreferencesHelpItem::Kind::text:
                column->addWidget(makeLabel(item.text, this, PreferencesStyle::calloutScale, true));
                break;
            case PreferencesHelpItem::Kind::note: {
                QLabel* note = makeLabel(item.text, this, PreferencesStyle::calloutScale, true);
                PreferencesStyle::makeSecondary(note);
                column->addWidget(note);
                break;
            }
            case PreferencesHelpItem::Kind::divider: {
                auto* line = new QFrame(this);
                line->setFrameShape(QFrame::HLine);
                line->setFrameShadow(QFrame::Sunken);
                column->addWidget(line);
                break;
            }
        }
    }
}

void PreferencesHelpPopover::mousePressEvent(QMouseEvent* event) {
    // A click outside closes the popover and then reaches what it was aimed at, except when it was
    // aimed at the help button itself, which would open the popover again.
    const auto* anchor = parentWidget();
    // Both are compared in the button's own coordinates. A popup without a parent has no anchor,
    // so its outside presses are passed on.
    const bool onAnchor = anchor && anchor->rect().contains(anchor->mapFromGlobal(event->globalPosition().toPoint()));
    // Has to be set before the base class handles the press, since that is where the popup closes.
    setAttribute(Qt::WA_NoMouseReplay, onAnchor);
    QFrame::mousePressEvent(event);
}

void PreferencesHelpPopover::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        close();
        return;
    }
    QFrame::keyPressEvent(event);
}

PreferencesHelpButton::PreferencesHelpButton(QString title, std::vector<PreferencesHelpItem> content, QWidget* parent)
    : QToolButton(parent), title_(std::move(title)), content_(std::move(content)) {
    setAutoRaise(true);
    setIcon(systemSymbolImage(SystemSymbol::questionmarkCircle, palette().color(QPalette::ButtonText)));
    setIconSize(QSize(symbolSize, symbolSize));
    setToolTip(title_);
    setAccessibleName(title_);
    // Tool buttons take focus by Tab alone by default; this adds focus by click.
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QToolButton::clicked, this, &PreferencesHelpButton::toggleHelp);
}

void PreferencesHelpButton::toggleHelp() {
    // A closed popup may still await deletion, so visibility is tested as well as the pointer, and
    // a new popup can then replace it.
    if (isShowingHelp()) {
        popover_->close();
        return;
    }
    popover_ = new PreferencesHelpPopover(title_, content_, this);
    // Wrapped to the full height of its texts at its fixed width.
    popover_->resize(popoverWidth, popover_->layout()->totalHeightForWidth(popoverWidth));
    // A popup is a window of its own, positioned in screen coordinates: its top left corner goes
    // to the button's bottom left.
    popover_->move(mapToGlobal(QPoint(0, height())));
    popover_->show();
}

}  // namespace corvale
