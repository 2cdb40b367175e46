/*
 * Builds one row of widgets for a rule and turns the user's input into calls. The constructor
 * creates the widgets once and fills them through `display` and `setIcon`, which can be called
 * again later to update the row in place. Input goes the other way: the picker and the remove
 * button run the two callbacks given at construction. The row keeps no copy of the rule except its
 * id, so a caller can tell whether a row still belongs to a rule.
 */
#include "Corvale/windows/IgnoredApplicationRow.h"

#include "Corvale/look/SystemSymbol.h"
#include "Corvale/windows/IgnoredApplicationsLayout.h"
#include "Corvale/windows/IgnoredApplicationsViewIntl.h"
#include "CorvaleCore/runtime/UnicodeText.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace corvale {

namespace {

constexpr int iconSize = 32;
constexpr int pickerWidth = 180;
constexpr double captionScale = 0.85;

QString qString(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

IgnoredApplicationRow::IgnoredApplicationRow(const IgnoredApplication& rule, const QIcon& icon,
                                             ConditionChosen onConditionChosen, std::function<void()> onRemove,
                                             QWidget* parent)
    : QWidget(parent), ruleId_(rule.id()) {
    setObjectName(QStringLiteral("ignoredApplicationRow"));
    setFixedHeight(IgnoredApplicationsLayout::rowHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);

    icon_ = new QLabel(this);
    icon_->setFixedSize(iconSize, iconSize);
    // Decoration: the name beside it says the same.
    icon_->setAccessibleName(QString());
    icon_->setFocusPolicy(Qt::NoFocus);
    row->addWidget(icon_);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(0);
    name_ = new QLabel(this);
    // Long names are cut rather than widening the page; the tool tip shows them whole.
    name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    identifier_ = new QLabel(this);
    identifier_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont caption = font();
    caption.setPointSizeF(caption.pointSizeF() * captionScale);
    identifier_->setFont(caption);
    identifier_->setForegroundRole(QPalette::PlaceholderText);
    texts->addWidget(name_);
    texts->addWidget(identifier_);
    // The only stretch in the row: icon and picker have fixed widths, so the texts take what is
    // left. Their labels ignore their own width hint and depend on it.
    row->addLayout(texts, 1);

    condition_ = new QComboBox(this);
    condition_->setFixedWidth(pickerWidth);
    condition_->setAccessibleDescription(IgnoredApplicationsViewIntl::condition());
    // Each entry carries the condition's raw value as data, so a choice is read back without
    // relying on the translated text or the position.
    condition_->addItem(IgnoredApplicationsViewIntl::foreground(),
                        qString(std::string(IgnoredApplication::rawValue(IgnoredApplication::Condition::foreground))));
    condition_->addItem(IgnoredApplicationsViewIntl::running(),
                        qString(std::string(IgnoredApplication::rawValue(IgnoredApplication::Condition::running))));
    row->addWidget(condition_);

    remove_ = new QToolButton(this);
    remove_->setAutoRaise(true);
    remove_->setIcon(systemSymbolImage(SystemSymbol::minusCircle, palette().color(QPalette::WindowText)));
    row->addWidget(remove_);

    display(rule);
    setIcon(icon);

    // `activated` comes only from the user, also when the current entry is chosen again; setting
    // the index from code does not raise it.
    connect(condition_, &QComboBox::activated, this, [this, chosen = std::move(onConditionChosen)](int index) {
        const auto condition =
            IgnoredApplication::conditionFromRawValue(condition_->itemData(index).toString().toStdString());
        // Data that names no condition gives an empty optional and reports nothing.
        if (condition) chosen(*condition);
    });
    connect(remove_, &QToolButton::clicked, this, [removed = std::move(onRemove)] { removed(); });
}

void IgnoredApplicationRow::display(const IgnoredApplication& rule) {
    // One line in a row of fixed height, whatever a desktop file put into the name.
    const QString name = qString(newlinesReplacedBySpaces(rule.name()));
    name_->setText(name);
    name_->setToolTip(name);
    identifier_->setText(qString(rule.bundleIdentifier()));
    identifier_->setToolTip(qString(rule.bundleIdentifier()));
    condition_->setAccessibleName(IgnoredApplicationsViewIntl::conditionForApplication(rule.name()));
    remove_->setToolTip(IgnoredApplicationsViewIntl::removeApplication(rule.name()));
    remove_->setAccessibleName(IgnoredApplicationsViewIntl::removeApplication(rule.name()));
    // Blocks the picker's signals until the method returns, so showing a rule is not taken for a
    // change. `findData` gives -1 for a value not in the list, which leaves the picker without a
    // selection.
    const QSignalBlocker blocker(condition_);
    condition_->setCurrentIndex(
        condition_->findData(qString(std::string(IgnoredApplication::rawValue(rule.condition())))));
}

void IgnoredApplicationRow::setIcon(const QIcon& icon) {
    // The size is in points: at a pixel ratio of 2 the 32-point icon is asked for with 64 pixels a
    // side, which keeps it sharp.
    icon_->setPixmap(icon.pixmap(QSize(iconSize, iconSize), devicePixelRatioF()));
}

}  // namespace corvale
