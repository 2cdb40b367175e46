/*
 * Watches the application for palette changes and mends a placeholder colour that would sink into
 * the window. keepPlaceholderTextReadable applies the mending once, then hands the same function
 * to observePaletteChanges, whose event filter lives as long as the returned subscription.
 */
#include "Corvale/look/DesktopPalette.h"

#include <QApplication>
#include <QEvent>

#include <array>
#include <memory>

namespace corvale {

namespace {

/// Calls a function each time the application's palette changes, for as long as it lives.
class PaletteChangeFilter final : public QObject {
public:
    explicit PaletteChangeFilter(std::function<void()> changed) : changed_(std::move(changed)) {
        // Needs no counterpart: Qt drops a filter when the filter object is destroyed.
        QCoreApplication::instance()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // A filter on the application object sees the events of other objects too, so `watched`
        // picks out the application's own. Returning false lets each event go on.
        if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange) changed_();
        return false;
    }

private:
    std::function<void()> changed_;
};

/// `colour` as it shows laid over `background`.
QColor over(const QColor& colour, const QColor& background) {
    // Black at alpha 128 of 255 over a channel of 42 gives 42 * (1 - 0.502), about 21.
    const double alpha = colour.alphaF();
    return QColor::fromRgbF(static_cast<float>(colour.redF() * alpha + background.redF() * (1 - alpha)),
                            static_cast<float>(colour.greenF() * alpha + background.greenF() * (1 - alpha)),
                            static_cast<float>(colour.blueF() * alpha + background.blueF() * (1 - alpha)));
}

bool isLighter(const QColor& colour, const QColor& than) { return colour.lightnessF() > than.lightnessF(); }

}  // namespace

Subscription observePaletteChanges(std::function<void()> changed) {
    if (!QCoreApplication::instance()) return {};
    auto filter = std::make_shared<PaletteChangeFilter>(std::move(changed));
    // The subscription holds the only reference to the filter, so ending it destroys the filter.
    return Subscription([filter = std::move(filter)]() mutable { filter.reset(); });
}

QPalette withReadablePlaceholderText(QPalette palette) {
    constexpr std::array<QPalette::ColorGroup, 3> groups{QPalette::Active, QPalette::Inactive, QPalette::Disabled};
    for (const QPalette::ColorGroup group : groups) {
        const QColor window = palette.color(group, QPalette::Window);
        const QColor text = palette.color(group, QPalette::Text);
        const QColor shown = over(palette.color(group, QPalette::PlaceholderText), window);
        // Equal lightness is tested apart because isLighter is strict: with dark text, a
        // placeholder as light as the window would count as lying on the text's side.
        if (shown.lightnessF() != window.lightnessF() && isLighter(shown, window) == isLighter(text, window)) continue;
        QColor placeholder = text;
        placeholder.setAlpha(128);
        palette.setColor(group, QPalette::PlaceholderText, placeholder);
    }
    return palette;
}

Subscription keepPlaceholderTextReadable() {
    const auto apply = [] {
        const QPalette current = QApplication::palette();
        const QPalette readable = withReadablePlaceholderText(current);
        // Setting the palette announces a change again, which then finds nothing to mend.
        if (readable != current) QApplication::setPalette(readable);
    };
    apply();
    return observePaletteChanges(apply);
}

}  // namespace corvale
