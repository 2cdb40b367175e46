#pragma once

#include "CorvaleCore/runtime/Observable.h"

#include <QRectF>

#include <memory>
#include <optional>

namespace corvale {

/// Sizes of windows, in device-independent pixels standing for points; frames are window frames
/// (decoration included) with y growing downwards.
namespace WindowLayoutDefaults {
/// The share of the screen's available height that a window fitted to its content may take.
inline constexpr double fittedScreenShare = 0.9;
/// The available height assumed when there is no screen at all.
inline constexpr double heightWithoutScreen = 576;
/// Height differences up to this are not worth a resize.
inline constexpr double resizeTolerance = 0.5;
}  // namespace WindowLayoutDefaults

/// The content limit of a window that grows with its content: the window publishes the tallest
/// content it can show, and the content scrolls beyond that instead of growing the window. Also
/// the rules that size such windows, as pure functions of the geometry, so that the window code
/// only measures and applies.
///
/// Main thread only: the window that owns the layout publishes, its content observes.
class FittedWindowLayout final {
public:
    [[nodiscard]] static std::shared_ptr<FittedWindowLayout> make(double maximumContentHeight);

    /// The tallest content the window can show. The owning window alone assigns it, through
    /// `publishMaximumContentHeight`.
    [[nodiscard]] Observable<double>& maximumContentHeight() { return maximumContentHeight_; }
    [[nodiscard]] const Observable<double>& maximumContentHeight() const { return maximumContentHeight_; }

    /// Assigns the limit when it differs from the current one, so observers hear only real changes.
    void publishMaximumContentHeight(double height);

    /// The content limit: the fitted share of the available height (or the height assumed without a
    /// screen) less the window's decoration, never negative.
    [[nodiscard]] static double contentLimit(std::optional<double> availableHeight, double chrome);

    /// Whether a height the content reports can be applied: finite and greater than 0.
    [[nodiscard]] static bool isApplicableContentHeight(double height);

    /// The frame that shows `contentHeight` below the decoration `chrome`: as tall as that, but no
    /// taller than the fitted share of the available height for a window with a content limit
    /// (`limitsContent`), or than the whole available height for one without, and unlimited without
    /// a screen. The top edge stays; on a screen, the frame is moved to stay inside the available
    /// area, its bottom edge first. Same left edge and width. Nothing when the height is within the
    /// tolerance of the current one.
    [[nodiscard]] static std::optional<QRectF> fittedFrame(const QRectF& frame, double contentHeight, double chrome,
                                                           const std::optional<QRectF>& availableArea,
                                                           bool limitsContent);

private:
    explicit FittedWindowLayout(double maximumContentHeight) : maximumContentHeight_(maximumContentHeight) {}

    Observable<double> maximumContentHeight_;
};

}  // namespace corvale
