/*
 * Runs one top-level window and keeps its height in step with its content and its screen. A
 * reported height is stored first and applied on a later queue turn, while screen signals
 * recompute the content limit and reapply the stored height at once. A first showing of a fitting
 * window goes through a chain of queued layout passes that ends in `showInFront`; other showings
 * go there directly. The geometry rules come from `FittedWindowLayout`, and this code measures the
 * window and applies the result. Queued steps and signal handlers hold the controller weakly, so
 * none of them keeps it alive.
 */
#include "Corvale/shell/HostedWindowController.h"

#include "CorvaleCore/runtime/WeakCallback.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

namespace corvale {

namespace {

/// How many more layout passes a first showing waits for the content's height.
constexpr int firstPresentationLayoutPasses = 3;

/// Tells the controller that its window is about to close.
class CloseWatcher : public QObject {
public:
    // The window is the parent and so deletes the watcher, which is why the caller keeps no
    // pointer to it.
    CloseWatcher(QWidget* window, std::function<void()> onClose) : QObject(window), onClose_(std::move(onClose)) {
        window->installEventFilter(this);
    }

    // The callback runs before the window handles the event, so the window is still visible then.
    // The base class returns false, which lets the close go on.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close) onClose_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onClose_;
};

}  // namespace

std::shared_ptr<HostedWindowController> HostedWindowController::make(std::shared_ptr<MainQueue> mainQueue,
                                                                     const QString& title, QSize size, bool resizable,
                                                                     bool fitsContent,
                                                                     std::shared_ptr<FittedWindowLayout> contentLayout,
                                                                     std::unique_ptr<QWidget> content) {
    // The constructor is private, so `make_shared` cannot reach it. The shared pointer has to
    // exist before `observeWindow`, because `weak_from_this` is empty during construction.
    auto controller = std::shared_ptr<HostedWindowController>(
        new HostedWindowController(std::move(mainQueue), resizable, fitsContent, std::move(contentLayout)));
    QWidget& window = *controller->window_;
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                            Qt::WindowMinimizeButtonHint;
    if (resizable) flags |= Qt::WindowMaximizeButtonHint;
    window.setWindowFlags(flags);
    window.setWindowTitle(title);
    // The widget's own size is the area below the decoration, which the desktop draws around it.
    if (resizable) {
        window.resize(size);
    } else {
        window.setFixedSize(size);
    }
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    // The window's height follows `fitContentHeight` only; the content does not drive it.
    if (fitsContent) layout->setSizeConstraint(QLayout::SetNoConstraint);
    // The layout hands the widget to the window as its child, so ownership passes from the
    // `unique_ptr` to Qt. A null content leaves the area empty.
    if (content) layout->addWidget(content.release());
    controller->observeWindow();
    controller->updateContentLimit();
    return controller;
}

HostedWindowController::HostedWindowController(std::shared_ptr<MainQueue> mainQueue, bool resizable, bool fitsContent,
                                               std::shared_ptr<FittedWindowLayout> contentLayout)
    : mainQueue_(std::move(mainQueue)),
      resizable_(resizable),
      fitsContent_(fitsContent),
      contentLayout_(std::move(contentLayout)),
      window_(std::make_unique<QWidget>()) {}

// Defined here because the header only forward-declares `QWidget`, and deleting the window needs
// the complete type.
HostedWindowController::~HostedWindowController() = default;

void HostedWindowController::observeWindow() {
    QWidget* window = window_.get();
    new CloseWatcher(window, weakCallback(weak_from_this(), &HostedWindowController::windowWillClose));
    // Takes no arguments, so that it fits every signal it is connected to.
    const auto changed = [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->screenParametersChanged();
    };
    // The platform window exists from here on, so that its screen can be followed before it shows.
    window->winId();
    // `windowHandle()` is null until `winId()` has created the platform window. With `window` as
    // the context object, this and the connections below end when the window is destroyed.
    QObject::connect(window->windowHandle(), &QWindow::screenChanged, window, changed);
    // Every screen is followed, not just the window's own, so no connection has to move with the
    // window; a signal from another screen merely recomputes the same values.
    const auto followScreen = [window, changed](QScreen* screen) {
        QObject::connect(screen, &QScreen::availableGeometryChanged, window, changed);
    };
    for (QScreen* screen : QGuiApplication::screens())
        followScreen(screen);
    auto* application = qGuiApp;
    QObject::connect(application, &QGuiApplication::screenAdded, window, [followScreen, changed](QScreen* screen) {
        followScreen(screen);
        changed();
    });
    QObject::connect(application, &QGuiApplication::screenRemoved, window, changed);
    QObject::connect(application, &QGuiApplication::primaryScreenChanged, window, changed);
}

void HostedWindowController::setMinimumContentSize(QSize size) { window_->setMinimumSize(size); }

bool HostedWindowController::isOpen() const { return window_->isVisible(); }

void HostedWindowController::present() {
    if (fitsContent_ && !hasPresented_) {
        // The queued chain already under way will show the window, so a second request must not
        // start another.
        if (preparingFirstPresentation_) return;
        preparingFirstPresentation_ = true;
        layOutContent();
        finishFirstPresentation(firstPresentationLayoutPasses);
        return;
    }
    showInFront();
}

// The height is looked for before passes are counted. Starting with 3, turns one to three each lay
// out and queue the next step, and the fourth shows the window even without a height.
void HostedWindowController::finishFirstPresentation(int remainingLayoutPasses) {
    mainQueue_->post(weakCallback(weak_from_this(), [remainingLayoutPasses](HostedWindowController& self) {
        if (self.requestedContentHeight_) {
            self.applyContentHeight(*self.requestedContentHeight_);
            self.showInFront();
        } else if (remainingLayoutPasses > 0) {
            self.layOutContent();
            self.finishFirstPresentation(remainingLayoutPasses - 1);
        } else {
            self.showInFront();
        }
    }));
}

void HostedWindowController::layOutContent() {
    // Polishing applies style and fonts, which change size hints, before the hidden window is laid
    // out. The null receiver below delivers pending layout requests to all objects, so nested
    // widgets settle too.
    window_->ensurePolished();
    if (QLayout* layout = window_->layout()) layout->activate();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

void HostedWindowController::showInFront() {
    preparingFirstPresentation_ = false;
    hasPresented_ = true;
    if (QScreen* screen = currentScreen()) {
        const QRect area = screen->availableGeometry();
        const QSize frame = window_->frameGeometry().size();
        // `move` places the frame's corner, so the frame size is centred, not the content size: a
        // frame 360 by 268 in an area of 1000 by 800 at the origin goes to (320, 266).
        window_->move(area.left() + (area.width() - frame.width()) / 2,
                      area.top() + (area.height() - frame.height()) / 2);
    }
    // Clears only the minimised bit, so a maximised window comes back maximised.
    if (window_->isMinimized()) window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void HostedWindowController::fitContentHeight(double height) {
    if (!FittedWindowLayout::isApplicableContentHeight(height)) return;
    requestedContentHeight_ = height;
    mainQueue_->post(weakCallback(weak_from_this(), [height](HostedWindowController& self) {
        // Reports of 300 and then 350 in one turn queue two tasks; the first finds 350 stored and
        // does nothing.
        if (self.requestedContentHeight_ == height) self.applyContentHeight(height);
    }));
}

void HostedWindowController::applyContentHeight(double height) {
    const double decoration = chrome();
    std::optional<QRectF> availableArea;
    if (QScreen* screen = currentScreen()) availableArea = QRectF(screen->availableGeometry());
    const auto fitted = FittedWindowLayout::fittedFrame(QRectF(window_->frameGeometry()), height, decoration,
                                                        availableArea, contentLayout_ != nullptr);
    if (!fitted) return;
    // The fitted height is that of the frame, while Qt sizes the area below the decoration.
    // Rounding is off by at most 0.5, which is within the tolerance, so reapplying 300.4 to a
    // window of 300 changes nothing.
    const int contentHeight = qRound(fitted->height() - decoration);
    if (resizable_) {
        window_->resize(window_->width(), contentHeight);
    } else {
        // A fixed-size window has equal minimum and maximum heights that would hold back a plain
        // `resize`, so both are moved together.
        window_->setFixedHeight(contentHeight);
    }
    window_->move(qRound(fitted->left()), qRound(fitted->top()));
}

void HostedWindowController::windowWillClose() {
    if (onClose_) onClose_();
}

void HostedWindowController::screenParametersChanged() {
    updateContentLimit();
    // Applied directly instead of through the queue; the stored height is the content's full wish,
    // so a window cut down on a small screen can grow again on a larger one.
    if (requestedContentHeight_) applyContentHeight(*requestedContentHeight_);
}

void HostedWindowController::updateContentLimit() {
    if (!contentLayout_) return;
    std::optional<double> availableHeight;
    if (QScreen* screen = currentScreen()) availableHeight = screen->availableGeometry().height();
    contentLayout_->publishMaximumContentHeight(FittedWindowLayout::contentLimit(availableHeight, chrome()));
}

double HostedWindowController::chrome() const { return window_->frameGeometry().height() - window_->height(); }

// Null when there is no screen at all, so callers check the result.
QScreen* HostedWindowController::currentScreen() const {
    if (QScreen* screen = window_->screen()) return screen;
    return QGuiApplication::primaryScreen();
}

}  // namespace corvale
