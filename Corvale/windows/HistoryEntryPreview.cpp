/*
 * Shows one history entry as a small picture or symbol and reports activation through a single
 * callback. Setting an entry takes what the cache already has, repaints, and may request a picture
 * whose answer is matched against the entry then shown. Painting uses the picture if there is a
 * valid one and the symbol otherwise. Mouse, keyboard and assistive technologies all end in the
 * same callback; the widget does not change its tick itself but is told about it.
 */
#include "Corvale/windows/HistoryEntryPreview.h"

#include "CorvaleCore/runtime/Localization.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <utility>

namespace corvale {

namespace {

constexpr LocalizedText previewDescriptionText{"HistoryEntryPreviewIntl", "previewDescription", "Preview of “%s”",
                                               "HistoryEntryPreview: previewDescription. Arguments: preview."};
const LocalizedTextTable texts{&previewDescriptionText};

/// The preview as assistive technologies see it: a button, selected when its entry is ticked, whose
/// press toggles the tick.
class AccessiblePreview final : public QAccessibleWidget {
public:
    explicit AccessiblePreview(HistoryEntryPreview* preview) : QAccessibleWidget(preview, QAccessible::Button) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        // Read from the widget at each query, so the tick has no second copy that could fall out
        // of step.
        state.selected = preview()->isMarkedSelected();
        return state;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        if (action == pressAction() && preview()->onClicked) preview()->onClicked();
    }

private:
    HistoryEntryPreview* preview() const { return static_cast<HistoryEntryPreview*>(widget()); }
};

// Qt asks installed factories by class name, here with the namespace. Null for other classes
// leaves them to the remaining factories.
QAccessibleInterface* accessiblePreview(const QString& className, QObject* object) {
    if (className == QLatin1String("corvale::HistoryEntryPreview"))
        return new AccessiblePreview(static_cast<HistoryEntryPreview*>(object));
    return nullptr;
}

}  // namespace

HistoryEntryPreview::HistoryEntryPreview(std::shared_ptr<HistoryPreviewCache> cache, QWidget* parent)
    : QWidget(parent), cache_(std::move(cache)) {
    // A static local is initialised once, so the factory is installed with the first preview and
    // not again for each further one.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessiblePreview);
        return true;
    }();
    (void)factoryInstalled;
    // With the padding above and below, the widget is 80 by 52.
    setFixedSize(frameWidth, frameHeight + 2 * verticalPadding);
    setFocusPolicy(Qt::NoFocus);
}

void HistoryEntryPreview::setEntry(const HistoryEntry& entry) {
    // Compared before entry_ is overwritten. The same id still refreshes the stored entry and its
    // accessible name, but neither repaints nor asks for the picture again.
    const bool sameEntry = entry_ && entry_->id == entry.id;
    entry_ = entry;
    setAccessibleName(description(entry));
    if (sameEntry) return;

    // Set even when no request follows, so that a pending answer for the previous entry no longer
    // matches and is dropped.
    requestedID_ = entry.id;
    image_ = cache_ ? cache_->image(entry.id) : nullptr;
    update();
    if (!cache_ || (entry.kind != ClipboardItem::Kind::image && entry.fileURLs.empty())) return;
    // The guarded pointer covers a widget destroyed before the answer, the id a widget that has
    // since been given another entry.
    cache_->request(entry,
                    [self = QPointer<HistoryEntryPreview>(this), id = entry.id](HistoryPreviewCache::Picture picture) {
                        if (!self || self->requestedID_ != id) return;  // moved on to another entry meanwhile
                        self->image_ = std::move(picture);
                        self->update();
                    });
}

void HistoryEntryPreview::setMarkedSelected(bool marked) {
    // exchange returns the old value, so setting the same state again sends no event.
    if (std::exchange(markedSelected_, marked) == marked) return;
    QAccessible::State changed;
    // In this event the flag says which state changed, not its new value; readers then ask state()
    // for that.
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

SystemSymbol HistoryEntryPreview::placeholderSymbol(const HistoryEntry& entry) {
    if (entry.kind == ClipboardItem::Kind::image) return SystemSymbol::photo;
    if (!entry.fileURLs.empty()) return SystemSymbol::doc;
    return SystemSymbol::textAlignleft;
}

QString HistoryEntryPreview::description(const HistoryEntry& entry) {
    return QString::fromStdString(localized(previewDescriptionText, {entry.preview}));
}

void HistoryEntryPreview::paintEvent(QPaintEvent*) {
    if (!entry_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect frame(0, verticalPadding, frameWidth, frameHeight);
    if (image_ && image_->bitmap.isValid()) {
        const PreviewBitmap& bitmap = image_->bitmap;
        // The image only wraps the bitmap's pixels, four bytes each, without copying; image_ keeps
        // them alive while painting.
        const QImage picture(reinterpret_cast<const uchar*>(bitmap.pixels.data()), bitmap.width, bitmap.height,
                             bitmap.width * 4, QImage::Format_RGBA8888_Premultiplied);
        // Fitted into the frame at the picture's own proportions.
        const QSizeF shown = QSizeF(image_->displaySize.width, image_->displaySize.height)
                                 .scaled(QSizeF(frame.size()), Qt::KeepAspectRatio);
        // A 400 by 100 picture is limited by its width and drawn 80 by 20; a smaller one is
        // enlarged to fit.
        const QRectF target(frame.center().x() + 0.5 - shown.width() / 2, frame.center().y() + 0.5 - shown.height() / 2,
                            shown.width(), shown.height());
        painter.drawImage(target, picture);
        return;
    }
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    // QRect rounds the centre down, here to (39, 25), hence the added 1: the 18-point symbol
    // starts at (31, 17) and is centred on (40, 26).
    const QRect symbol(frame.center().x() + 1 - symbolSize / 2, frame.center().y() + 1 - symbolSize / 2, symbolSize,
                       symbolSize);
    systemSymbolImage(placeholderSymbol(*entry_), secondary).paint(&painter, symbol);
}

void HistoryEntryPreview::mouseReleaseEvent(QMouseEvent* event) {
    // Dragging off the widget before letting go does not count as a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClicked) {
        onClicked();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void HistoryEntryPreview::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) && onClicked) {
        onClicked();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace corvale
