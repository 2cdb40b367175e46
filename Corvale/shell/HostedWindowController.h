#pragma once

#include "Corvale/look/FittedWindowLayout.h"
#include "CorvaleCore/runtime/MainQueue.h"

#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QScreen;
class QWidget;

namespace corvale {

/// One application window: a top-level window with a title that hosts one content widget in the
/// area below the desktop's decoration. Closing hides it; the same window and content come back on
/// the next `present`. A window that fits its content (`fitsContent`) takes the height its content
/// reports through `fitContentHeight`, up to a limit derived from its screen, and publishes the
/// content limit to its `contentLayout`; it is first shown only once the content had a chance to
/// report a height, so it never appears at a wrong size.
///
/// Sizes are device-independent pixels standing for points. Deferred steps run on later turns of
/// the main queue and do nothing once the controller is gone. Main thread only.
class HostedWindowController : public std::enable_shared_from_this<HostedWindowController> {
public:
    /// Creates the window (not shown) with the content area `size`; `contentLayout` is only for a
    /// window that fits its content, and receives the content limit at once.
    [[nodiscard]] static std::shared_ptr<HostedWindowController> make(std::shared_ptr<MainQueue> mainQueue,
                                                                      const QString& title, QSize size, bool resizable,
                                                                      bool fitsContent,
                                                                      std::shared_ptr<FittedWindowLayout> contentLayout,
                                                                      std::unique_ptr<QWidget> content);
    ~HostedWindowController();

    HostedWindowController(const HostedWindowController&) = delete;
    HostedWindowController& operator=(const HostedWindowController&) = delete;

    /// Shows the window centred on its screen, in front and active. A window that fits its content
    /// and was never shown waits for its content's height first, at most for 3 further layout passes
    /// (each on the next turn of the main queue), and is then shown anyway at its created size.
    void present();

    /// Records the height the content needs and resizes the window to it on the next turn of the
    /// main queue, unless a later height arrived meanwhile. Heights that are not finite or not
    /// greater than 0 are ignored.
    void fitContentHeight(double height);

    /// Called when the window is about to close.
    void setOnClose(std::function<void()> onClose) { onClose_ = std::move(onClose); }

    /// The smallest size of the content area the user may resize a resizable window to.
    void setMinimumContentSize(QSize size);

    [[nodiscard]] QWidget& window() const { return *window_; }
    /// Shown or minimised.
    [[nodiscard]] bool isOpen() const;
    [[nodiscard]] bool hasPresented() const { return hasPresented_; }
    [[nodiscard]] bool isPreparingFirstPresentation() const { return preparingFirstPresentation_; }
    [[nodiscard]] std::optional<double> requestedContentHeight() const { return requestedContentHeight_; }

private:
    HostedWindowController(std::shared_ptr<MainQueue> mainQueue, bool resizable, bool fitsContent,
                           std::shared_ptr<FittedWindowLayout> contentLayout);

    void observeWindow();
    void windowWillClose();
    void screenParametersChanged();
    void updateContentLimit();
    void applyContentHeight(double height);
    void finishFirstPresentation(int remainingLayoutPasses);
    void layOutContent();
    void showInFront();
    [[nodiscard]] double chrome() const;
    [[nodiscard]] QScreen* currentScreen() const;

    const std::shared_ptr<MainQueue> mainQueue_;
    const bool resizable_;
    const bool fitsContent_;
    const std::shared_ptr<FittedWindowLayout> contentLayout_;
    std::unique_ptr<QWidget> window_;
    std::optional<double> requestedContentHeight_;
    bool preparingFirstPresentation_ = false;
    bool hasPresented_ = false;
    std::function<void()> onClose_;
};

}  // namespace corvale
