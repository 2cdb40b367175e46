#pragma once

#include <QIcon>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QWidget>

class QAction;
class QMenu;

namespace corvale {

namespace HistoryMenuItemDefaults {
/// The row's size in points; it grows with the menu's width.
inline constexpr int width = 460;
inline constexpr int height = 52;
/// The highlight: the row inset by these lengths, with this corner radius.
inline constexpr double highlightInsetX = 5;
inline constexpr double highlightInsetY = 1;
inline constexpr double highlightRadius = 5;
/// The picture's box: from x, y, this wide, and the row's height less twice y.
inline constexpr double imageX = 12;
inline constexpr double imageY = 2;
inline constexpr double imageWidth = 80;
/// Where the text starts with and without a picture, and the margin it keeps on the right.
inline constexpr double textXWithImage = 104;
inline constexpr double textXWithoutImage = 16;
inline constexpr double textRightMargin = 14;
/// The size of the menu font that the row writes in, in points.
inline constexpr int fontPixelSize = 13;
}  // namespace HistoryMenuItemDefaults

/// The row of a file or image entry in a menu that Qt draws: a picture beside the entry's title, which
/// highlights like the menu's own rows. It is the widget of its row's `QWidgetAction`, which owns it.
/// A click, Return, Enter or Space, and the accessibility press action perform the row's action and
/// close the menus; the arrow keys pass to the menu, which moves on to the next row.
///
/// Main thread only.
class HistoryMenuItemView final : public QWidget {
    Q_OBJECT

public:
    /// The picture and the size in points that it is fitted into the picture box by.
    struct Image {
        QIcon icon;
        QSizeF size;
    };

    /// The view of `row`, which it holds weakly, showing `title`.
    HistoryMenuItemView(QAction* row, QString title, QWidget* parent = nullptr);

    [[nodiscard]] QAction* row() const { return row_; }
    [[nodiscard]] const QString& title() const { return title_; }
    [[nodiscard]] const Image& image() const { return image_; }
    void setImage(Image image);

    /// Set while the menu highlights the row.
    void setHighlighted(bool highlighted);
    [[nodiscard]] bool isHighlighted() const { return highlighted_; }
    [[nodiscard]] bool isHovering() const { return hovering_; }
    /// Whether it draws itself highlighted: set so, under the pointer, or the menu's active row.
    [[nodiscard]] bool showsHighlight() const;

    /// Performs the row's action, then closes its menu and the menus it hangs from. False, doing
    /// nothing, when the row is gone, disabled or in no menu.
    bool activate();

    [[nodiscard]] QSize sizeHint() const override;

    /// The font of the row's text.
    [[nodiscard]] static QFont textFont();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    /// The menu that shows the row, when the row is one of its actions.
    [[nodiscard]] QMenu* menu() const;

    QPointer<QAction> row_;
    QString title_;
    Image image_;
    bool highlighted_ = false;
    bool hovering_ = false;
};

}  // namespace corvale
