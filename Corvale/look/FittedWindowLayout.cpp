/*
 * Computes how tall a window that follows its content may be and where it then sits, and tells
 * observers of the content limit. The sizing functions are static and keep no state.
 */
#include "Corvale/look/FittedWindowLayout.h"

#include <algorithm>
#include <cmath>

namespace corvale {

std::shared_ptr<FittedWindowLayout> FittedWindowLayout::make(double maximumContentHeight) {
    // Plain new, since make_shared cannot reach the private constructor.
    return std::shared_ptr<FittedWindowLayout>(new FittedWindowLayout(maximumContentHeight));
}

void FittedWindowLayout::publishMaximumContentHeight(double height) {
    if (height != maximumContentHeight_.value()) maximumContentHeight_.set(height);
}

double FittedWindowLayout::contentLimit(std::optional<double> availableHeight, double chrome) {
    const double available = availableHeight ? WindowLayoutDefaults::fittedScreenShare * *availableHeight
                                             : WindowLayoutDefaults::heightWithoutScreen;
    // 800 available with 28 of chrome gives 720 - 28 = 692.
    return std::max(available - chrome, 0.0);
}

bool FittedWindowLayout::isApplicableContentHeight(double height) { return std::isfinite(height) && height > 0; }

std::optional<QRectF> FittedWindowLayout::fittedFrame(const QRectF& frame, double contentHeight, double chrome,
                                                      const std::optional<QRectF>& availableArea, bool limitsContent) {
    double target = contentHeight + chrome;
    if (availableArea) {
        const double share = limitsContent ? WindowLayoutDefaults::fittedScreenShare : 1.0;
        target = std::min(target, availableArea->height() * share);
    }
    // Compared after the cap, so a window already at its greatest height is left alone, position
    // included.
    if (std::abs(frame.height() - target) <= WindowLayoutDefaults::resizeTolerance) return std::nullopt;

    double top = frame.top();
    if (availableArea) {
        // Below the available top, and the bottom edge inside the available area above all.
        top = std::min(std::max(top, availableArea->top()), availableArea->top() + availableArea->height() - target);
    }
    // With a top of 100, a target of 720 and an area from 0 to 800, the top has become min(100,
    // 800 - 720) = 80.
    return QRectF(frame.left(), top, frame.width(), target);
}

}  // namespace corvale
