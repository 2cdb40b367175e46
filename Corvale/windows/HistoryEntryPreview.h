#pragma once

#include "Corvale/look/SystemSymbol.h"
#include "CorvaleCore/history/HistoryPreviewCache.h"
#include "CorvaleCore/model/HistoryRecord.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace corvale {

/// The picture of one history entry in a frame of 80 × 48 points: the entry's thumbnail or file icon
/// from the preview cache, scaled to fit, or while there is none a symbol for its kind. Showing an
/// entry takes the cached picture at once and asks the cache for one only for image and file
/// entries; an answer that arrives after the widget has moved on to another entry is dropped, so a
/// reused widget never shows another entry's picture. A click calls `onClicked`.
///
/// Main thread only, as every widget. Works without a cache (no pictures, only symbols).
class HistoryEntryPreview final : public QWidget {
    Q_OBJECT

public:
    static constexpr int frameWidth = 80;
    static constexpr int frameHeight = 48;
    static constexpr int verticalPadding = 2;
    static constexpr int symbolSize = 18;

    explicit HistoryEntryPreview(std::shared_ptr<HistoryPreviewCache> cache, QWidget* parent = nullptr);

    /// Shows `entry`: unless it is the entry already shown, takes its cached picture and, for an
    /// image or file entry, requests one.
    void setEntry(const HistoryEntry& entry);

    [[nodiscard]] const std::optional<HistoryEntry>& entry() const { return entry_; }
    [[nodiscard]] const std::optional<Uuid>& requestedID() const { return requestedID_; }
    [[nodiscard]] const HistoryPreviewCache::Picture& image() const { return image_; }

    /// The symbol shown while there is no picture: "photo" for an image, "doc" for files, else
    /// "text.alignleft".
    [[nodiscard]] static SystemSymbol placeholderSymbol(const HistoryEntry& entry);
    /// The accessibility label of an entry's preview.
    [[nodiscard]] static QString description(const HistoryEntry& entry);

    /// Called on a click, the space bar, or the default action of assistive technologies, which
    /// read the preview as a button.
    std::function<void()> onClicked;

    /// Whether the entry is ticked, for assistive technologies.
    void setMarkedSelected(bool marked);
    [[nodiscard]] bool isMarkedSelected() const { return markedSelected_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    const std::shared_ptr<HistoryPreviewCache> cache_;
    std::optional<HistoryEntry> entry_;
    std::optional<Uuid> requestedID_;
    HistoryPreviewCache::Picture image_;
    bool markedSelected_ = false;
};

}  // namespace corvale
