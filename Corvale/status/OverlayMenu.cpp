#include "Corvale/status/OverlayMenu.h"

#include "CorvaleCore/platform/OverlaySurfaceFactory.h"
#include "CorvaleCore/platform/VirtualKeyboard.h"
#include "CorvaleCore/runtime/AppLogger.h"

#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

namespace corvale::OverlayMenu {

namespace {

/// The Linux input codes of the pointer's buttons.
constexpr std::uint32_t leftButton = 0x110;
constexpr std::uint32_t rightButton = 0x111;
constexpr std::uint32_t middleButton = 0x112;

Qt::MouseButton qtButtonOf(std::uint32_t button) {
    switch (button) {
        case leftButton:
            return Qt::LeftButton;
        case rightButton:
            return Qt::RightButton;
        case middleButton:
            return Qt::MiddleButton;
        default:
            return Qt::NoButton;
    }
}

/// The menu on its overlay while it runs.
struct Showing {
    QPointer<QMenu> menu;
    std::shared_ptr<OverlaySurface> overlay;
    QSize output;
    int scale = 1;
    std::optional<QPointF> pointer;
    Qt::MouseButtons buttons;
    Qt::KeyboardModifiers modifiers;
    /// Where the menu's top left corner is on the output.
    QPoint origin;
    bool placed = false;
    bool placedAtPointer = false;
    bool renderPending = false;

    /// At the pointer where its place is known, else in the middle; within the output either way.
    void place() {
        if (!menu || output.isEmpty() || placedAtPointer) return;
        const QSize size = menu->size();
        QPoint wanted;
        if (pointer) {
            wanted = pointer->toPoint();
            placedAtPointer = true;
        } else if (!placed) {
            wanted = QPoint((output.width() - size.width()) / 2, (output.height() - size.height()) / 3);
        } else {
            return;
        }
        origin = QPoint(std::clamp(wanted.x(), 0, std::max(0, output.width() - size.width())),
                        std::clamp(wanted.y(), 0, std::max(0, output.height() - size.height())));
        placed = true;
    }

    void render() {
        renderPending = false;
        if (!menu || !overlay || output.isEmpty() || !menu->isVisible()) return;
        place();
        QImage image(menu->size() * scale, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::transparent);
        menu->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
        const auto* bits = image.constBits();
        overlay->show(OverlayImage{.width = image.width(),
                                   .height = image.height(),
                                   .stride = static_cast<int>(image.bytesPerLine()),
                                   .pixels = Bytes(bits, bits + image.sizeInBytes())},
                      origin.x(), origin.y());
    }

    /// Draws again on the next turn of the event loop, once for whatever changed meanwhile.
    void renderSoon(const std::shared_ptr<Showing>& self) {
        if (std::exchange(renderPending, true)) return;
        QTimer::singleShot(0, menu, [weak = std::weak_ptr<Showing>(self)] {
            if (auto showing = weak.lock()) showing->render();
        });
    }

    [[nodiscard]] QPointF local() const { return pointer ? *pointer - QPointF(origin) : QPointF(-1, -1); }

    [[nodiscard]] bool pointerIsOverMenu() const {
        return menu && pointer && QRectF(QPointF(origin), QSizeF(menu->size())).contains(*pointer);
    }

    void sendMouse(QEvent::Type type, Qt::MouseButton button) {
        if (!menu) return;
        QMouseEvent event(type, local(), pointer.value_or(QPointF()), button, buttons, modifiers);
        QCoreApplication::sendEvent(menu, &event);
    }
};

/// Draws the menu again whenever its rows change or it asks to be repainted.
class RenderWhenChanged final : public QObject {
public:
    RenderWhenChanged(std::shared_ptr<Showing> showing, QObject* parent)
        : QObject(parent), showing_(std::move(showing)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::ActionAdded:
            case QEvent::ActionChanged:
            case QEvent::ActionRemoved:
            case QEvent::LayoutRequest:
            case QEvent::Resize:
            case QEvent::UpdateRequest:
            case QEvent::Show:
                showing_->renderSoon(showing_);
                break;
            default:
                break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::shared_ptr<Showing> showing_;
};

}  // namespace

bool exec(QMenu& menu, MainQueue& mainQueue) {
    const auto showing = std::make_shared<Showing>();
    showing->menu = &menu;
    const std::weak_ptr<Showing> weak = showing;
    OverlaySurface::Handlers handlers;
    handlers.resized = [weak](int width, int height, int scale) {
        auto self = weak.lock();
        if (!self) return;
        self->output = QSize(width, height);
        self->scale = scale;
        self->render();
    };
    handlers.pointerMoved = [weak](double x, double y) {
        auto self = weak.lock();
        if (!self) return;
        self->pointer = QPointF(x, y);
        if (!self->placedAtPointer) {
            // The menu goes where the pointer turns out to be, once.
            self->render();
            return;
        }
        if (self->pointerIsOverMenu()) self->sendMouse(QEvent::MouseMove, Qt::NoButton);
        self->renderSoon(self);
    };
    handlers.pointerButton = [weak](std::uint32_t button, bool pressed) {
        auto self = weak.lock();
        if (!self || !self->menu) return;
        const Qt::MouseButton qtButton = qtButtonOf(button);
        if (!self->pointerIsOverMenu()) {
            // A click beside the menu closes it, as beside a popup.
            if (pressed) self->menu->hide();
            return;
        }
        self->buttons.setFlag(qtButton, pressed);
        self->sendMouse(pressed ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, qtButton);
        self->renderSoon(self);
    };
    handlers.keyPressed = [weak](const OverlayKeyPress& press) {
        auto self = weak.lock();
        if (!self || !self->menu) return;
        self->modifiers = qtModifiersOf(press.modifiers);
        const Qt::Key key = qtKeyOf(press.keysym, press.text);
        const QString text = QString::fromStdString(press.text);
        QKeyEvent down(QEvent::KeyPress, key, self->modifiers, text);
        QCoreApplication::sendEvent(self->menu, &down);
        if (!self->menu) return;
        QKeyEvent up(QEvent::KeyRelease, key, self->modifiers, text);
        QCoreApplication::sendEvent(self->menu, &up);
        self->renderSoon(self);
    };
    handlers.dismissed = [weak] {
        auto self = weak.lock();
        if (self && self->menu) self->menu->hide();
    };

    auto overlay = openOverlaySurface(mainQueue, std::move(handlers));
    if (!overlay) {
        AppLogger::core().error("The quick menu cannot be shown over the desktop", overlay.error());
        return false;
    }
    if (!*overlay) return false;
    showing->overlay = *std::move(overlay);
    menu.setAttribute(Qt::WA_DontShowOnScreen, true);
    auto* filter = new RenderWhenChanged(showing, &menu);
    menu.installEventFilter(filter);
    // The overlay places the menu; the position Qt is given does not count.
    menu.exec(QPoint(0, 0));
    menu.removeEventFilter(filter);
    delete filter;
    showing->overlay.reset();
    menu.setAttribute(Qt::WA_DontShowOnScreen, false);
    return true;
}

Qt::Key qtKeyOf(std::uint32_t keysym, std::string_view text) {
    static const std::pair<std::uint32_t, Qt::Key> named[] = {
        {XKB_KEY_Up, Qt::Key_Up},
        {XKB_KEY_Down, Qt::Key_Down},
        {XKB_KEY_Left, Qt::Key_Left},
        {XKB_KEY_Right, Qt::Key_Right},
        {XKB_KEY_KP_Up, Qt::Key_Up},
        {XKB_KEY_KP_Down, Qt::Key_Down},
        {XKB_KEY_KP_Left, Qt::Key_Left},
        {XKB_KEY_KP_Right, Qt::Key_Right},
        {XKB_KEY_Return, Qt::Key_Return},
        {XKB_KEY_KP_Enter, Qt::Key_Enter},
        {XKB_KEY_Escape, Qt::Key_Escape},
        {XKB_KEY_Home, Qt::Key_Home},
        {XKB_KEY_End, Qt::Key_End},
        {XKB_KEY_Page_Up, Qt::Key_PageUp},
        {XKB_KEY_Page_Down, Qt::Key_PageDown},
        {XKB_KEY_Tab, Qt::Key_Tab},
        {XKB_KEY_ISO_Left_Tab, Qt::Key_Backtab},
        {XKB_KEY_BackSpace, Qt::Key_Backspace},
        {XKB_KEY_Delete, Qt::Key_Delete},
        {XKB_KEY_space, Qt::Key_Space},
    };
    for (const auto& [sym, key] : named) {
        if (sym == keysym) return key;
    }
    const QString typed = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (typed.size() != 1 || !typed.front().isPrint()) return Qt::Key_unknown;
    return static_cast<Qt::Key>(typed.front().toUpper().unicode());
}

Qt::KeyboardModifiers qtModifiersOf(std::uint32_t modifiers) {
    Qt::KeyboardModifiers qt;
    qt.setFlag(Qt::ShiftModifier, (modifiers & KeyboardModifier::shift) != 0);
    qt.setFlag(Qt::ControlModifier, (modifiers & KeyboardModifier::control) != 0);
    qt.setFlag(Qt::AltModifier, (modifiers & KeyboardModifier::alt) != 0);
    qt.setFlag(Qt::MetaModifier, (modifiers & KeyboardModifier::super) != 0);
    return qt;
}

}  // namespace corvale::OverlayMenu
