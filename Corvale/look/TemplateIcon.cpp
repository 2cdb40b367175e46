/*
 * Turns any icon into a single-colour one by keeping its alpha and replacing its colour. Painting
 * and both pixmap requests pick a colour for the icon's mode, then render the stored shape through
 * one shared function that works purely in device pixels. Nothing is cached between requests, and
 * the on/off state makes no difference.
 */
#include "Corvale/look/TemplateIcon.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

namespace corvale {

namespace {

constexpr double disabledOpacity = 1.0 / 3.0;

/// Draws the shape anew for each size, so the icon stays crisp at any scale.
class TemplateIconEngine final : public QIconEngine {
public:
    TemplateIconEngine(QIcon shape, QColor tint) : shape_(std::move(shape)), tint_(std::move(tint)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        // `rect` is in logical units, so the image is rendered larger by the ratio: a 16 by 16
        // rect at ratio 2 gives 32 by 32 pixels.
        const qreal ratio = painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0;
        QImage image = tintedTemplateImage(shape_, rect.size() * ratio, colourFor(mode));
        image.setDevicePixelRatio(ratio);
        painter->drawImage(rect, image);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        return QPixmap::fromImage(tintedTemplateImage(shape_, size, colourFor(mode)));
    }

    // `size` is already in device pixels.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
        QPixmap pixmap = QPixmap::fromImage(tintedTemplateImage(shape_, size, colourFor(mode)));
        pixmap.setDevicePixelRatio(scale);
        return pixmap;
    }

    QIconEngine* clone() const override { return new TemplateIconEngine(shape_, tint_); }

    QString key() const override { return QStringLiteral("CorvaleTemplateIcon"); }

private:
    [[nodiscard]] QColor colourFor(QIcon::Mode mode) const {
        // Active and selected icons keep the full tint. The fade multiplies the tint's own alpha,
        // so 0.6 becomes 0.2.
        if (mode != QIcon::Disabled) return tint_;
        QColor faded = tint_;
        faded.setAlphaF(static_cast<float>(tint_.alphaF() * disabledOpacity));
        return faded;
    }

    QIcon shape_;
    QColor tint_;
};

}  // namespace

QImage tintedTemplateImage(const QIcon& shape, QSize pixelSize, const QColor& tint) {
    QImage image(pixelSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, which would otherwise count as coverage below.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    shape.paint(&painter, QRect(QPoint(0, 0), pixelSize));
    // Keep the shape's coverage, take the tint's colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // SourceIn scales the tint by the alpha already there: an opaque tint over a half-covered
    // pixel leaves half alpha.
    painter.fillRect(image.rect(), tint);
    return image;
}

QIcon templateIcon(const QIcon& shape, const QColor& tint) { return QIcon(new TemplateIconEngine(shape, tint)); }

}  // namespace corvale
