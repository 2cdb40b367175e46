/*
 * Draws a history entry as a menu row and turns clicks, keys and accessibility presses into the
 * row's action. These inputs all end in activate(), which asks menu() whether the row still
 * belongs to a menu before it triggers anything. Changes of highlight, hover, focus and picture
 * only record state and ask for a repaint; paintEvent then works out the look afresh through
 * showsHighlight(). The row is held weakly and may vanish, so its pointer is tested before use.
 */
#include "Corvale/status/HistoryMenuItemView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace corvale {

namespace {

namespace defaults = HistoryMenuItemDefaults;

/// Tells assistive technology that the view is a menu item named by its tool tip (or else its title)
/// and lets it press the item.
class HistoryMenuItemAccessible final : public QAccessibleWidget {
public:
    explicit HistoryMenuItemAccessible(HistoryMenuItemView* view) : QAccessibleWidget(view, QAccessible::MenuItem) {}

    [[nodiscard]] QString text(QAccessible::Text kind) const override {
        // The cast holds because the constructor accepts no other type of widget.
        const auto* view = static_cast<const HistoryMenuItemView*>(widget());
        if (kind == QAccessible::Name) return view->toolTip().isEmpty() ? view->title() : view->toolTip();
        return QAccessibleWidget::text(kind);
    }

    [[nodiscard]] QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& actionName) override {
        if (actionName == pressAction()) {
            static_cast<HistoryMenuItemView*>(widget())->activate();
            return;
        }
        QAccessibleWidget::doAction(actionName);
    }
};

QAccessibleInterface* historyMenuItemAccessible(const QString& className, QObject* object) {
    // Returning null leaves an object to Qt's other accessibility factories, so other widgets keep
    // their usual interfaces.
    if (className != QLatin1String(HistoryMenuItemView::staticMetaObject.className())) return nullptr;
    auto* view = qobject_cast<HistoryMenuItemView*>(object);
    return view ? new HistoryMenuItemAccessible(view) : nullptr;
}

}  // namespace

HistoryMenuItemView::HistoryMenuItemView(QAction* row, QString title, QWidget* parent)
    : QWidget(parent), row_(row), title_(std::move(title)) {
    // The factory is registered for the whole application, so the static installs it once, with
    // the first view, however many rows follow.
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(historyMenuItemAccessible);
        return true;
    }();
    Q_UNUSED(accessibleInstalled);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumSize(defaults::width, defaults::height);
    // Focus is how the menu's arrow keys reach a widget row, and how Return reaches it.
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
}

void HistoryMenuItemView::setImage(Image image) {
    image_ = std::move(image);
    update();
}

void HistoryMenuItemView::setHighlighted(bool highlighted) {
    // The menu's hovered handler sets each picture row whenever the highlight moves; rows whose
    // state stays the same skip the repaint.
    if (highlighted_ == highlighted) return;
    highlighted_ = highlighted;
    update();
}

bool HistoryMenuItemView::showsHighlight() const {
    if (highlighted_ || hovering_ || hasFocus()) return true;
    const QMenu* shownIn = menu();
    return shownIn && row_ && shownIn->activeAction() == row_;
}

// Having a menu as parent is not enough: an action that was taken out of that menu yields null. A
// non-null result also means that row_ is alive, which activate() and enterEvent() rely on.
QMenu* HistoryMenuItemView::menu() const {
    auto* shownIn = qobject_cast<QMenu*>(parentWidget());
    if (!shownIn || !row_ || !shownIn->actions().contains(row_.data())) return nullptr;
    return shownIn;
}

bool HistoryMenuItemView::activate() {
    // trigger() runs directly connected slots before it returns, and they may delete the menu. The
    // weak pointer then reads null and the closing loop does not start. No member of this view is
    // used after the trigger.
    QPointer<QMenu> shownIn = menu();
    if (!shownIn || !row_->isEnabled()) return false;
    row_->trigger();
    // Close the whole chain of menus, as choosing a standard row does.
    for (QWidget* widget = shownIn; widget; widget = widget->parentWidget()) {
        // A submenu's parents lead up to the menus it hangs from; widgets of other kinds on the
        // way are passed over.
        if (auto* menu = qobject_cast<QMenu*>(widget)) menu->hide();
    }
    return true;
}

QSize HistoryMenuItemView::sizeHint() const { return {defaults::width, defaults::height}; }

QFont HistoryMenuItemView::textFont() {
    QFont font = QApplication::font("QMenu");
    font.setPixelSize(defaults::fontPixelSize);
    return font;
}

void HistoryMenuItemView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const double w = width();
    const double h = height();

    QColor textColour = palette().color(QPalette::WindowText);
    if (showsHighlight()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette().color(QPalette::Highlight));
        painter.drawRoundedRect(QRectF(0, 0, w, h)
                                    .adjusted(defaults::highlightInsetX, defaults::highlightInsetY,
                                              -defaults::highlightInsetX, -defaults::highlightInsetY),
                                defaults::highlightRadius, defaults::highlightRadius);
        textColour = palette().color(QPalette::HighlightedText);
    }

    const bool hasImage = !image_.icon.isNull();
    if (hasImage) {
        const double boxHeight = h - 2 * defaults::imageY;
        // The smaller ratio keeps the whole picture inside the box. At height 52 the box is 80 by
        // 48, so a 160 by 120 picture scales by min(0.5, 0.4) to 64 by 48. A 16 by 16 symbol grows
        // threefold to 48 by 48. The lower bound of 1 keeps an empty size from dividing by zero.
        const double scale = std::min(defaults::imageWidth / std::max(image_.size.width(), 1.0),
                                      boxHeight / std::max(image_.size.height(), 1.0));
        const QSizeF drawn = image_.size * scale;
        const QRectF target(defaults::imageX, defaults::imageY + (boxHeight - drawn.height()) / 2, drawn.width(),
                            drawn.height());
        // The pixmap is requested for the screen's pixel ratio and its rect counts device pixels,
        // while the target counts logical ones. Passing the full rect as source maps the whole
        // pixmap onto the target.
        const QPixmap pixmap = image_.icon.pixmap(target.size().toSize(), devicePixelRatioF());
        painter.drawPixmap(target, pixmap, QRectF(pixmap.rect()));
    }

    const QFont font = textFont();
    const QFontMetricsF metrics(font);
    // Measured from fixed letters instead of the title, so that titles share one vertical
    // position.
    const double lineHeight = std::ceil(metrics.size(Qt::TextSingleLine, QStringLiteral("Ag")).height());
    const double x = hasImage ? defaults::textXWithImage : defaults::textXWithoutImage;
    // At the minimum width of 460 the text gets 342 with a picture and 430 without.
    const QRectF textBox(x, (h - lineHeight) / 2, std::max(0.0, w - x - defaults::textRightMargin), lineHeight);
    painter.setFont(font);
    painter.setPen(textColour);
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     metrics.elidedText(title_, Qt::ElideRight, textBox.width()));
}

void HistoryMenuItemView::enterEvent(QEnterEvent* event) {
    hovering_ = true;
    // The menu follows the pointer onto this row, so that the row it highlighted before lets go and
    // the arrow keys go on from here.
    if (QMenu* shownIn = menu()) shownIn->setActiveAction(row_);
    update();
    QWidget::enterEvent(event);
}

void HistoryMenuItemView::leaveEvent(QEvent* event) {
    hovering_ = false;
    update();
    QWidget::leaveEvent(event);
}

void HistoryMenuItemView::mouseReleaseEvent(QMouseEvent* event) {
    // The release reaches this widget even when the pointer was dragged off it, so the position
    // test lets a press be abandoned by leaving the row.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        activate();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void HistoryMenuItemView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // The key counts as handled even when activate() refuses, so a disabled row does not
            // pass it to the menu.
            activate();
            return;
        default:
            // Arrows, Escape and the rest are the menu's.
            event->ignore();
    }
}

// showsHighlight() counts focus, so gaining or losing it changes the look and needs a repaint.
void HistoryMenuItemView::focusInEvent(QFocusEvent* event) {
    update();
    QWidget::focusInEvent(event);
}

void HistoryMenuItemView::focusOutEvent(QFocusEvent* event) {
    update();
    QWidget::focusOutEvent(event);
}

}  // namespace corvale
