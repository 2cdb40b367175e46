/*
 * Serves history entries to a Qt table view as a flat table, formatting dates, sizes and type
 * names when data() is asked for them. Rows and selection come from outside through setRows() and
 * setSelected(), which tell the view what changed. Sorting goes the other way: sort() turns the
 * chosen column into a key and hands it to onSort, leaving rows_ as it is until setRows() is
 * called again.
 */
#include "Corvale/windows/HistoryCleanupTableModel.h"

#include "Corvale/windows/HistoryCleanupFilter.h"
#include "Corvale/windows/HistoryCleanupTexts.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QLocale>

namespace corvale {

namespace {

// Seconds become milliseconds, so 1.5 gives 1500; the cast drops what is left below a millisecond.
QDateTime dateTime(Date date) {
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(date.unixSeconds() * 1000.0));
}

QFont tabularDigitsFont() {
    QFont font = QGuiApplication::font();
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
    // Font features can be set from Qt 6.7 on; with older versions the application font is used as
    // it is.
    font.setFeature(QFont::Tag("tnum"), 1);
#endif
    return font;
}

}  // namespace

HistoryCleanupTableModel::HistoryCleanupTableModel(QObject* parent)
    : QAbstractTableModel(parent), numberFont_(tabularDigitsFont()) {}

void HistoryCleanupTableModel::setRows(std::vector<HistoryEntry> rows) {
    // A reset makes views drop their selection and current item, so equal rows leave the view
    // alone.
    if (rows == rows_) return;
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

void HistoryCleanupTableModel::setSelected(std::set<Uuid> selected) {
    // After the swap selected holds the old set and selected_ the new one, so data() already gives
    // the new state when a view reacts to the signal. From {a, b} to {b, c}, the rows a and c are
    // signalled and b is skipped.
    std::swap(selected_, selected);
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        const Uuid& id = rows_[row].id;
        if (selected.contains(id) == selected_.contains(id)) continue;
        const int changed = static_cast<int>(row);
        emit dataChanged(index(changed, 0), index(changed, columnCount_ - 1));
    }
}

int HistoryCleanupTableModel::column(HistorySortKey::Field field) {
    switch (field) {
        case HistorySortKey::Field::preview:
            return itemColumn;
        case HistorySortKey::Field::date:
            return storedColumn;
        case HistorySortKey::Field::storageBytes:
            return sizeColumn;
    }
    return storedColumn;
}

QString HistoryCleanupTableModel::dateText(Date date) {
    const QLocale locale;
    const QDateTime time = dateTime(date);
    // The short time with its seconds, where the locale's short form leaves them out.
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    // Turns "HH:mm" into "HH:mm:ss"; a format that has an s already is left alone, so seconds do
    // not appear twice.
    if (!timeFormat.contains(QLatin1Char('s'))) timeFormat.replace(QStringLiteral("mm"), QStringLiteral("mm:ss"));
    // The short date in numbers; where the locale names the month there (the "C" locale), ISO 8601.
    QString dateFormat = locale.dateFormat(QLocale::ShortFormat);
    // Three Ms or more stand for a month name, so "MMMM" is caught as well.
    if (dateFormat.contains(QStringLiteral("MMM"))) dateFormat = QStringLiteral("yyyy-MM-dd");
    return locale.toString(time.date(), dateFormat) + QStringLiteral(" ") + locale.toString(time.time(), timeFormat);
}

QString HistoryCleanupTableModel::completeDateText(Date date) {
    return QLocale().toString(dateTime(date), QLocale::LongFormat);
}

QString HistoryCleanupTableModel::sizeText(std::int64_t bytes) {
    // One decimal and steps of 1000: 1500000 bytes read as 1.5 MB in an English locale.
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

int HistoryCleanupTableModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells of a flat table have no child rows.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int HistoryCleanupTableModel::columnCount(const QModelIndex& parent) const {
    // columnCount_ is the last enumerator and so equals the number of columns before it, 6; a new
    // column must go above it.
    return parent.isValid() ? 0 : columnCount_;
}

QVariant HistoryCleanupTableModel::data(const QModelIndex& index, int role) const {
    // Checked before entry(), whose at() throws for a row past the end.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const HistoryEntry& row = entry(index.row());
    const bool isSelected = selected_.contains(row.id);
    switch (index.column()) {
        case tickColumn:
            if (role == Qt::CheckStateRole) return isSelected ? Qt::Checked : Qt::Unchecked;
            if (role == Qt::AccessibleTextRole)
                return HistoryCleanupTexts::qText(HistoryCleanupTexts::selectItem, row.preview);
            return {};
        case previewColumn:
            return {};  // drawn by the preview widgets laid over the column
        case itemColumn:
            if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return QString::fromStdString(row.preview);
            return {};
        case typeColumn:
            if (role == Qt::DisplayRole) return QString::fromStdString(HistoryCleanupFilter::typeName(row));
            return {};
        case storedColumn:
            if (role == Qt::DisplayRole) return dateText(row.date);
            if (role == Qt::ToolTipRole) return completeDateText(row.date);
            if (role == Qt::FontRole) return numberFont_;
            return {};
        case sizeColumn:
            if (role == Qt::DisplayRole) return sizeText(row.storageBytes);
            if (role == Qt::FontRole) return numberFont_;
            if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
            return {};
        default:
            return {};
    }
}

QVariant HistoryCleanupTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
        case previewColumn:
            return HistoryCleanupTexts::qText(HistoryCleanupTexts::previewColumn);
        case itemColumn:
            return HistoryCleanupTexts::qText(HistoryCleanupTexts::itemColumn);
        case typeColumn:
            return HistoryCleanupTexts::qText(HistoryCleanupTexts::typeColumn);
        case storedColumn:
            return HistoryCleanupTexts::qText(HistoryCleanupTexts::storedColumn);
        case sizeColumn:
            return HistoryCleanupTexts::qText(HistoryCleanupTexts::sizeColumn);
        // The tick column ends up here and has an empty header.
        default:
            return {};
    }
}

Qt::ItemFlags HistoryCleanupTableModel::flags(const QModelIndex& index) const {
    // Not user-checkable: a click anywhere in a row toggles it once, through the view. Selectable so
    // that the view can mark the ticked rows; the table lets the user select nothing itself.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void HistoryCleanupTableModel::sort(int column, Qt::SortOrder order) {
    const bool ascending = order == Qt::AscendingOrder;
    std::optional<HistorySortKey::Field> field;
    if (column == itemColumn) field = HistorySortKey::Field::preview;
    if (column == storedColumn) field = HistorySortKey::Field::date;
    if (column == sizeColumn) field = HistorySortKey::Field::storageBytes;
    // A column without a sort key leaves field empty and the call does nothing, as it does with no
    // onSort set. Sorting by size upwards passes storageBytes with ascending true.
    if (field && onSort) onSort(HistorySortKey{*field, ascending});
}

}  // namespace corvale
