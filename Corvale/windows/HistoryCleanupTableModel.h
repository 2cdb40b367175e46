#pragma once

#include "CorvaleCore/model/HistoryRecord.h"
#include "CorvaleCore/runtime/Date.h"
#include "CorvaleCore/runtime/Uuid.h"

#include <QAbstractTableModel>
#include <QFont>

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

namespace corvale {

/// What the history table sorts its rows by.
struct HistorySortKey {
    enum class Field { preview, date, storageBytes };

    Field field = Field::date;
    bool ascending = false;

    bool operator==(const HistorySortKey&) const = default;
};

/// The rows of the history window's table: one per shown entry, in six columns (tick box, preview,
/// item, type, stored, size). It holds a copy of the rows and of the selection that the view gives
/// it; sorting is the view's, which it asks through `onSort`. Main thread only.
class HistoryCleanupTableModel final : public QAbstractTableModel {
public:
    enum Column { tickColumn, previewColumn, itemColumn, typeColumn, storedColumn, sizeColumn, columnCount_ };

    explicit HistoryCleanupTableModel(QObject* parent = nullptr);

    /// Replaces the rows; the table is reset only when the rows differ.
    void setRows(std::vector<HistoryEntry> rows);
    /// Repaints the tick boxes whose membership changed.
    void setSelected(std::set<Uuid> selected);

    [[nodiscard]] const std::vector<HistoryEntry>& rows() const { return rows_; }
    [[nodiscard]] const HistoryEntry& entry(int row) const { return rows_.at(static_cast<std::size_t>(row)); }

    /// Called when the user asks for an order by a header; columns that do not sort are ignored.
    std::function<void(HistorySortKey)> onSort;
    /// The column that shows `field`.
    [[nodiscard]] static int column(HistorySortKey::Field field);

    /// The numeric date and time of a row, and its complete form for the tool tip.
    [[nodiscard]] static QString dateText(Date date);
    [[nodiscard]] static QString completeDateText(Date date);
    /// `bytes` as file sizes are written, in decimal units.
    [[nodiscard]] static QString sizeText(std::int64_t bytes);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order) override;

private:
    std::vector<HistoryEntry> rows_;
    std::set<Uuid> selected_;
    /// Digits of equal width where the font has them.
    QFont numberFont_;
};

}  // namespace corvale
