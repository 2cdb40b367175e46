/*
 * Builds the history clean-up window and keeps its table, previews, counts and buttons in step
 * with the published history. Search text, sort order and history changes lead to refresh(), which
 * filters and sorts the entries into the model; ticks go straight to refreshSelection(), and both
 * end in refreshControls(). The ticked ids in selected_ are the one source for tick boxes, table
 * selection and preview marks. Full-text search and deletion run through commands_ and answer by
 * callback, guarded by QPointer and cancellation objects. The widgets have to exist before the
 * first refresh, so the constructor builds the layout before it subscribes.
 */
#include "Corvale/windows/HistoryCleanupView.h"

#include "Corvale/look/SystemSymbol.h"
#include "Corvale/windows/HistoryCleanupFilter.h"
#include "Corvale/windows/HistoryCleanupTexts.h"
#include "Corvale/windows/HistoryEntryPreview.h"

#include <QCollator>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>
#include <utility>

namespace corvale {

namespace T = HistoryCleanupTexts;

namespace {

/// Font sizes relative to the desktop's body font, standing for the title and callout styles.
constexpr double titleScale = 1.6;
constexpr double calloutScale = 0.95;
constexpr int problemSymbolSize = 16;
constexpr int searchSymbolSize = 16;
// Every row has this one height, so the preview frame fits with its padding above and below.
constexpr int rowHeight = HistoryEntryPreview::frameHeight + 2 * HistoryEntryPreview::verticalPadding;

/// The red of warnings, readable on light and dark backgrounds.
const QColor warningRed(215, 58, 50);

// Starting width and resize rule of one table column, applied in buildLayout().
struct ColumnWidth {
    int column;
    int width;
    QHeaderView::ResizeMode mode;
};
constexpr int itemColumnMinimumWidth = 200;
constexpr int itemColumnIdealWidth = 360;
// The user can drag the stored column, so its lower limit is enforced by the sectionResized
// handler and not by the header, whose minimum is 0 for all columns.
constexpr int storedColumnMinimumWidth = 155;
// Fixed columns keep their width, the stored column can be dragged, and the item column stretches
// over whatever the others leave, so its listed width does not last.
constexpr ColumnWidth columnWidths[] = {
    {HistoryCleanupTableModel::tickColumn, 28, QHeaderView::Fixed},
    {HistoryCleanupTableModel::previewColumn, 88, QHeaderView::Fixed},
    {HistoryCleanupTableModel::itemColumn, itemColumnIdealWidth, QHeaderView::Stretch},
    {HistoryCleanupTableModel::typeColumn, 70, QHeaderView::Fixed},
    {HistoryCleanupTableModel::storedColumn, 180, QHeaderView::Interactive},
    {HistoryCleanupTableModel::sizeColumn, 85, QHeaderView::Fixed},
};

// Multiplies the point size and keeps family and weight: a 10 point body font gives a 16 point
// title and 9.5 point callouts.
QFont scaled(const QFont& base, double scale) {
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * scale);
    return font;
}

// Labels draw their text with WindowText and buttons with ButtonText, so setting both lets one
// helper serve either kind of widget.
void setRed(QWidget* widget) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, warningRed);
    palette.setColor(QPalette::ButtonText, warningRed);
    widget->setPalette(palette);
}

// Renders the symbol for the parent's pixel ratio, so that it stays sharp on scaled screens: size
// 16 at ratio 2 asks for 32 device pixels. The label is owned by `parent`.
QLabel* symbolLabel(SystemSymbol symbol, const QColor& tint, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(systemSymbolImage(symbol, tint).pixmap(QSize(size, size), parent->devicePixelRatioF()));
    label->setFixedSize(size, size);
    return label;
}

/// Whether `a` comes before `b` by the first key of `order` that tells them apart.
bool ordered(const HistoryEntry& a, const HistoryEntry& b, const std::vector<HistorySortKey>& order,
             const QCollatorSortKey* previewA, const QCollatorSortKey* previewB) {
    // Later keys count only while the earlier ones tie. The preview keys may be null as long as
    // `order` has no preview field, which sorted() sees to.
    for (const HistorySortKey& key : order) {
        int comparison = 0;
        switch (key.field) {
            case HistorySortKey::Field::preview:
                comparison = previewA->compare(*previewB);
                break;
            case HistorySortKey::Field::date:
                comparison = a.date < b.date ? -1 : (b.date < a.date ? 1 : 0);
                break;
            case HistorySortKey::Field::storageBytes:
                comparison = a.storageBytes < b.storageBytes ? -1 : (b.storageBytes < a.storageBytes ? 1 : 0);
                break;
        }
        // A descending key flips the test instead of negating the result, so ties never count as
        // "before" in either direction, as a sort needs. With dates descending, a newer `a` gives
        // 1 and comes first.
        if (comparison != 0) return key.ascending ? comparison < 0 : comparison > 0;
    }
    return false;
}

// Sorts positions rather than entries, so that the collation keys, stored by original position,
// stay matched to their entries. Entries that tie on every key keep their incoming order; an empty
// `order` leaves the list as it is.
std::vector<HistoryEntry> sorted(std::vector<HistoryEntry> entries, const std::vector<HistorySortKey>& order) {
    if (order.empty() || entries.size() < 2) return entries;
    const bool byPreview = std::ranges::any_of(
        order, [](const HistorySortKey& key) { return key.field == HistorySortKey::Field::preview; });
    // Collation keys made once per entry: comparing them is cheap, collating texts is not.
    std::vector<QCollatorSortKey> previewKeys;
    if (byPreview) {
        // The "C" locale collates by code point, capitals first; English collation reads as users expect.
        const QLocale locale = QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale();
        QCollator collator(locale);
        // Runs of digits compare as numbers, so "file 2" comes before "file 10".
        collator.setNumericMode(true);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        previewKeys.reserve(entries.size());
        for (const HistoryEntry& entry : entries)
            previewKeys.push_back(collator.sortKey(QString::fromStdString(entry.preview)));
    }
    std::vector<std::size_t> positions(entries.size());
    std::iota(positions.begin(), positions.end(), std::size_t{0});
    // The comparison reads `entries` throughout, so nothing may be moved out of it until the sort
    // is done.
    std::ranges::stable_sort(positions, [&](std::size_t a, std::size_t b) {
        return ordered(entries[a], entries[b], order, byPreview ? &previewKeys[a] : nullptr,
                       byPreview ? &previewKeys[b] : nullptr);
    });
    std::vector<HistoryEntry> result;
    result.reserve(entries.size());
    // Each position occurs exactly once, so each entry is moved once. Positions {2, 0, 1} put the
    // third entry first, then the first and the second.
    for (std::size_t position : positions)
        result.push_back(std::move(entries[position]));
    return result;
}

}  // namespace

// The subscriptions come last because their handlers write to the labels, buttons and table that
// buildLayout() creates.
HistoryCleanupView::HistoryCleanupView(std::shared_ptr<PublishedHistory> history,
                                       std::shared_ptr<HistoryCommands> commands,
                                       std::shared_ptr<AppRestartService> lifecycle, QWidget* parent)
    : QWidget(parent), history_(std::move(history)), commands_(std::move(commands)), lifecycle_(std::move(lifecycle)) {
    setMinimumSize(minimumContentSize);
    buildLayout();
    observe();
}

HistoryCleanupView::~HistoryCleanupView() {
    // Ends the subscriptions first, so that no history change calls into a view that is being
    // taken apart.
    subscriptions_.clear();
    if (searchCancellation_) searchCancellation_->cancel();
    // The table goes first, while this object is whole: its last signals reach handlers that read the
    // members, which would be gone by the time the base class deletes the children.
    QTableView* table = std::exchange(table_, nullptr);
    HistoryCleanupTableModel* model = std::exchange(model_, nullptr);
    // Only the pointers are dropped here; the preview widgets are children of the viewport and are
    // deleted with the table.
    previews_.clear();
    delete table;
    delete model;
}

// Creates the widgets from top to bottom and connects them. Texts, visibility and enabled states
// that depend on the history are left to refreshControls(), which first runs through the sorting
// set up at the end.
void HistoryCleanupView::buildLayout() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(spacing);
    const QColor secondary = palette().color(QPalette::PlaceholderText);

    // Header.
    auto* header = new QHBoxLayout();
    auto* title = new QLabel(T::qText(T::title), this);
    QFont titleFont = scaled(font(), titleScale);
    titleFont.setBold(true);
    title->setFont(titleFont);
    header->addWidget(title);
    header->addSpacing(spacing);
    itemCountLabel_ = new QLabel(this);
    itemCountLabel_->setObjectName(QStringLiteral("itemCount"));
    itemCountLabel_->setForegroundRole(QPalette::PlaceholderText);
    header->addWidget(itemCountLabel_, 0, Qt::AlignBaseline);
    selectedCountLabel_ = new QLabel(this);
    selectedCountLabel_->setObjectName(QStringLiteral("selectedCount"));
    selectedCountLabel_->setForegroundRole(QPalette::PlaceholderText);
    header->addWidget(selectedCountLabel_, 0, Qt::AlignBaseline);
    header->addStretch();
    column->addLayout(header);

    // Problem row.
    problemRow_ = new QWidget(this);
    problemRow_->setObjectName(QStringLiteral("problemRow"));
    auto* problem = new QHBoxLayout(problemRow_);
    problem->setContentsMargins(0, 0, 0, 0);
    problem->addWidget(
        symbolLabel(SystemSymbol::exclamationmarkCircleFill, warningRed, problemSymbolSize, problemRow_));
    problemMessage_ = new QLabel(problemRow_);
    problemMessage_->setObjectName(QStringLiteral("problemMessage"));
    problemMessage_->setFont(scaled(font(), calloutScale));
    problemMessage_->setWordWrap(true);
    setRed(problemMessage_);
    problem->addWidget(problemMessage_, 1);
    dismissWarningButton_ = new QPushButton(T::qText(T::dismissWarning), problemRow_);
    dismissWarningButton_->setObjectName(QStringLiteral("dismissWarning"));
    // The click only sends the command. The row goes away when the published issue changes and
    // refreshControls() runs again.
    connect(dismissWarningButton_, &QPushButton::clicked, this, [this] { commands_->acknowledgeCaptureFailure(); });
    problem->addWidget(dismissWarningButton_);
    retryStorageButton_ = new QPushButton(T::qText(T::retryStorage), problemRow_);
    retryStorageButton_->setObjectName(QStringLiteral("retryStorage"));
    connect(retryStorageButton_, &QPushButton::clicked, this, [this] { commands_->retryPersistence(); });
    problem->addWidget(retryStorageButton_);
    column->addWidget(problemRow_);

    // The warning of a deletion that was not saved.
    unsavedDeletionLabel_ = new QLabel(T::qText(T::unsavedDeletion), this);
    unsavedDeletionLabel_->setObjectName(QStringLiteral("unsavedDeletion"));
    unsavedDeletionLabel_->setFont(scaled(font(), calloutScale));
    unsavedDeletionLabel_->setWordWrap(true);
    setRed(unsavedDeletionLabel_);
    column->addWidget(unsavedDeletionLabel_);

    // Search row.
    searchRow_ = new QWidget(this);
    auto* search = new QHBoxLayout(searchRow_);
    search->setContentsMargins(0, 0, 0, 0);
    search->addWidget(symbolLabel(SystemSymbol::magnifyingglass, secondary, searchSymbolSize, searchRow_));
    searchField_ = new QLineEdit(searchRow_);
    searchField_->setObjectName(QStringLiteral("search"));
    searchField_->setPlaceholderText(T::qText(T::search));
    searchField_->setAccessibleName(T::qText(T::search));
    searchField_->setClearButtonEnabled(true);
    // The search state is brought up to date before the rows are filtered: for an emptied field
    // updateTextSearch() drops the old matches at once, and refresh() then shows the whole
    // history.
    connect(searchField_, &QLineEdit::textChanged, this, [this](const QString& text) {
        searchText_ = text.toStdString();
        updateTextSearch();
        refresh();
    });
    search->addWidget(searchField_, 1);
    column->addWidget(searchRow_);

    // The table.
    model_ = new HistoryCleanupTableModel(this);
    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("table"));
    table_->setModel(model_);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setTextElideMode(Qt::ElideRight);
    table_->setWordWrap(false);
    table_->setShowGrid(false);
    table_->setAlternatingRowColors(true);
    table_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(rowHeight);
    QHeaderView* columns = table_->horizontalHeader();
    // The style's own minimum could be wider than the tick column's 28 pixels, so it is lifted
    // before the widths are set.
    columns->setMinimumSectionSize(0);
    columns->setStretchLastSection(false);
    columns->setHighlightSections(false);
    for (const ColumnWidth& width : columnWidths) {
        columns->setSectionResizeMode(width.column, width.mode);
        columns->resizeSection(width.column, width.width);
    }
    // The sum of the smallest column widths, 200 + 155 + 28 + 88 + 70 + 85 = 626 pixels. The last
    // four repeat the fixed widths in columnWidths and have to change with them.
    table_->setMinimumWidth(itemColumnMinimumWidth + storedColumnMinimumWidth + 28 + 88 + 70 + 85);
    // Dragging the stored column to 120 sets it back to 155, which emits this signal again; that
    // second call passes the check, so the recursion stops there. The previews are placed by hand
    // and have to follow each change of width.
    connect(columns, &QHeaderView::sectionResized, this, [this, columns](int section, int, int size) {
        if (section == HistoryCleanupTableModel::storedColumn && size < storedColumnMinimumWidth)
            columns->resizeSection(section, storedColumnMinimumWidth);
        layoutPreviews();
    });
    // A click anywhere in a row toggles its tick, not just one on the tick box. The preview
    // widgets cover part of their cells and report their own clicks through onClicked.
    connect(table_, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) toggleSelection(model_->entry(index.row()).id);
    });
    // Scrolling brings other rows into view, so the pooled preview widgets have to be moved and
    // given new entries.
    connect(table_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { layoutPreviews(); });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { layoutPreviews(); });
    // Two filters are needed because the viewport receives the resize events while key presses go
    // to the table itself.
    table_->viewport()->installEventFilter(this);
    table_->installEventFilter(this);
    column->addWidget(table_, 1);

    // The placeholder over the table.
    placeholder_ = new QWidget(table_);
    placeholder_->setObjectName(QStringLiteral("placeholder"));
    placeholder_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* centred = new QVBoxLayout(placeholder_);
    centred->addStretch();
    placeholderProgress_ = new QProgressBar(placeholder_);
    // A range from 0 to 0 makes the bar a busy indicator without a percentage.
    placeholderProgress_->setRange(0, 0);
    placeholderProgress_->setTextVisible(false);
    placeholderProgress_->setFixedWidth(160);
    centred->addWidget(placeholderProgress_, 0, Qt::AlignHCenter);
    placeholderLabel_ = new QLabel(placeholder_);
    placeholderLabel_->setForegroundRole(QPalette::PlaceholderText);
    placeholderLabel_->setAlignment(Qt::AlignCenter);
    centred->addWidget(placeholderLabel_, 0, Qt::AlignHCenter);
    centred->addStretch();

    // Bottom row.
    auto* bottom = new QHBoxLayout();
    selectAllButton_ = new QPushButton(T::qText(T::selectAll), this);
    selectAllButton_->setObjectName(QStringLiteral("selectAll"));
    connect(selectAllButton_, &QPushButton::clicked, this, [this] { selectAll(); });
    bottom->addWidget(selectAllButton_);
    selectNoneButton_ = new QPushButton(T::qText(T::selectNone), this);
    selectNoneButton_->setObjectName(QStringLiteral("selectNone"));
    connect(selectNoneButton_, &QPushButton::clicked, this, [this] { selectNone(); });
    bottom->addWidget(selectNoneButton_);
    bottom->addStretch();
    deleteButton_ = new QPushButton(this);
    deleteButton_->setObjectName(QStringLiteral("deleteSelected"));
    setRed(deleteButton_);  // destructive
    connect(deleteButton_, &QPushButton::clicked, this, [this] { deleteSelected(); });
    bottom->addWidget(deleteButton_);
    column->addLayout(bottom);

    // Last: enabling the sorting asks for an order at once, which refreshes every part above.
    model_->onSort = [this](HistorySortKey key) { setSortOrder({key}); };
    // Enabling the sorting sorts by the column the indicator is on, so it is set first; this makes
    // the newest entries come first at the start.
    columns->setSortIndicator(HistoryCleanupTableModel::storedColumn, Qt::DescendingOrder);
    table_->setSortingEnabled(true);
    // Only three columns sort; a click on another keeps the indicator where the order is.
    connect(columns, &QHeaderView::sortIndicatorChanged, this, [this, columns](int section, Qt::SortOrder) {
        if (sortOrder_.empty()) return;
        const HistorySortKey& current = sortOrder_.front();
        const int sortColumn = HistoryCleanupTableModel::column(current.field);
        if (section != sortColumn)
            columns->setSortIndicator(sortColumn, current.ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    });
}

void HistoryCleanupView::observe() {
    subscriptions_.push_back(
        history_->items().subscribe([this](const std::vector<HistoryEntry>&) { historyItemsChanged(); }));
    // Once the history reports no issue, the warning about an unsaved deletion is out of date too
    // and goes with it.
    subscriptions_.push_back(history_->issue().subscribe([this](const std::optional<HistoryIssue>& issue) {
        if (!issue) deletionFailed_ = false;
        refreshControls();
    }));
    subscriptions_.push_back(history_->isLoading().subscribe([this](bool) { refreshControls(); }));
    if (lifecycle_) {
        // The whole view accepts input only while the phase is running. Without a lifecycle
        // service it stays enabled.
        subscriptions_.push_back(lifecycle_->phase().subscribe(
            [this](AppRestartService::Phase phase) { setEnabled(phase == AppRestartService::Phase::running); }));
    }
}

std::string HistoryCleanupView::query() const { return HistoryCleanupFilter::query(searchText_); }

// The matches are passed with the query they were found for, so that results of an earlier query
// are not applied to the current one.
std::vector<HistoryEntry> HistoryCleanupView::filteredItems() const {
    return HistoryCleanupFilter::filteredItems(history_->items().value(), query(), matchedQuery_, textMatches_);
}

std::string HistoryCleanupView::typeName(const HistoryEntry& entry) { return HistoryCleanupFilter::typeName(entry); }

// erase() returns how many ids it removed; 0 means the id was not ticked, so it is added.
void HistoryCleanupView::toggleSelection(const Uuid& id) {
    if (!selected_.erase(id)) selected_.insert(id);
    refreshSelection();
}

// Goes through the field, so that its textChanged handler does the searching and refreshing.
// Setting the same text again emits nothing and changes nothing.
void HistoryCleanupView::setSearchText(const std::string& text) { searchField_->setText(QString::fromStdString(text)); }

void HistoryCleanupView::setSortOrder(std::vector<HistorySortKey> sortOrder) {
    sortOrder_ = std::move(sortOrder);
    if (!sortOrder_.empty()) {
        const HistorySortKey& first = sortOrder_.front();
        // Moving the indicator would otherwise emit sortIndicatorChanged, and the table would
        // answer by asking the model to sort, which leads back here. The header shows just the
        // first key; further keys only break ties.
        const QSignalBlocker blocker(table_->horizontalHeader());
        table_->horizontalHeader()->setSortIndicator(HistoryCleanupTableModel::column(first.field),
                                                     first.ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    }
    refresh();
}

// Ticks exactly the rows shown. Ticks on entries that the search hides are dropped by the clear,
// whereas toggling and searching keep them.
void HistoryCleanupView::selectAll() {
    selected_.clear();
    for (const HistoryEntry& entry : model_->rows())
        selected_.insert(entry.id);
    refreshSelection();
}

void HistoryCleanupView::selectNone() {
    selected_.clear();
    refreshSelection();
}

void HistoryCleanupView::deleteSelected() {
    // One deletion at a time; with nothing ticked there is nothing to ask for.
    if (selected_.empty() || deleting_) return;
    deleting_ = true;
    deletionFailed_ = false;
    // A copy, because selected_ can shrink through historyItemsChanged() before the answer comes.
    // The ids ticked include entries that the current search does not show.
    std::set<Uuid> requested = selected_;
    // The view may be gone when the answer comes, which the QPointer detects. The requested ids
    // lose their ticks whether or not the deletion was saved; a failure shows only in the warning
    // label.
    commands_->remove(requested, [self = QPointer<HistoryCleanupView>(this), requested](bool saved) {
        if (!self) return;
        self->deleting_ = false;
        self->deletionFailed_ = !saved;
        for (const Uuid& id : requested)
            self->selected_.erase(id);
        self->refreshSelection();
    });
    // Shows the deleting state: the search row, table and buttons are disabled until the callback
    // clears deleting_.
    refreshSelection();
}

void HistoryCleanupView::historyItemsChanged() {
    const std::vector<HistoryEntry>& items = history_->items().value();
    std::set<Uuid> existing;
    for (const HistoryEntry& entry : items)
        existing.insert(entry.id);
    // Ids of entries that left the history are dropped, so the selected count and the next
    // deletion refer only to entries that still exist.
    std::erase_if(selected_, [&](const Uuid& id) { return !existing.contains(id); });
    updateTextSearch();
    refresh();
}

// Starts a full-text search when the trimmed query or the list of entry ids has changed. Adding a
// space at the end of the query changes neither, so a running search goes on.
void HistoryCleanupView::updateTextSearch() {
    HistorySearchIdentity identity{query(), {}};
    const std::vector<HistoryEntry>& items = history_->items().value();
    identity.entries.reserve(items.size());
    for (const HistoryEntry& entry : items)
        identity.entries.push_back(entry.id);
    if (searchIdentity_ == identity) return;
    searchIdentity_ = identity;

    // The old search is cancelled before its token is replaced, so that searchFinished() can turn
    // away its answer even if it comes after the new one.
    if (searchCancellation_) searchCancellation_->cancel();
    searchCancellation_.reset();
    if (identity.query.empty()) {
        textMatches_.clear();
        // An empty query needs no search and counts as answered at once, so no progress is shown
        // for it.
        matchedQuery_ = identity.query;
        return;
    }
    auto cancellation = std::make_shared<HistoryTextSearchCancellation>();
    searchCancellation_ = cancellation;
    // The previous matches stay in place until the answer comes. If only the entries changed, they
    // still belong to this query and keep their rows shown in the meantime.
    commands_->searchText(
        identity.query, cancellation,
        [self = QPointer<HistoryCleanupView>(this), cancellation, query = identity.query](std::set<Uuid> matches) {
            if (self) self->searchFinished(cancellation, std::move(matches), query);
        });
}

void HistoryCleanupView::searchFinished(const std::shared_ptr<HistoryTextSearchCancellation>& cancellation,
                                        std::set<Uuid> matches, std::string query) {
    // A cancelled search may have stopped half-way: its answer is never shown.
    if (cancellation->isCancelled()) return;
    // The token is released only if it is still the current one.
    if (searchCancellation_ == cancellation) searchCancellation_.reset();
    textMatches_ = std::move(matches);
    // Matches and query are set together, as the filter uses the matches only when matchedQuery_
    // equals the current query.
    matchedQuery_ = std::move(query);
    refresh();
}

void HistoryCleanupView::refresh() {
    // The rows come first, because refreshSelection() turns the ticked ids into row numbers of the
    // model.
    model_->setRows(sorted(filteredItems(), sortOrder_));
    refreshSelection();
    // setRows() resets the model only when the rows differ, so the previews are placed here for
    // the case without a reset.
    layoutPreviews();
}

void HistoryCleanupView::refreshSelection() {
    model_->setSelected(selected_);
    // The table's own selection mirrors the ticks, so that ticked rows read as selected, also to
    // assistive technologies; the user cannot select rows in any other way.
    QItemSelection rows;
    const auto& shown = model_->rows();
    // Neighbouring ticked rows are joined into one range: with rows 0, 1 and 3 ticked, the ranges
    // are 0 to 1 and 3 to 3. Each range spans all columns.
    for (std::size_t first = 0; first < shown.size();) {
        if (!selected_.contains(shown[first].id)) {
            ++first;
            continue;
        }
        std::size_t last = first;
        while (last + 1 < shown.size() && selected_.contains(shown[last + 1].id))
            ++last;
        rows.select(model_->index(static_cast<int>(first), 0),
                    model_->index(static_cast<int>(last), HistoryCleanupTableModel::columnCount_ - 1));
        first = last + 1;
    }
    // Replaces the former selection as a whole; an empty `rows` clears it.
    table_->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);
    for (HistoryEntryPreview* preview : previews_)
        preview->setMarkedSelected(preview->entry() && selected_.contains(preview->entry()->id));
    refreshControls();
}

void HistoryCleanupView::refreshControls() {
    // Counts the rows left by the search, while the selected count below also includes ticked
    // entries that are not shown.
    const std::size_t shown = model_->rows().size();
    itemCountLabel_->setText(T::qText(T::itemCount, static_cast<std::int64_t>(shown)));
    selectedCountLabel_->setText(T::qText(T::selectedCount, static_cast<std::int64_t>(selected_.size())));

    const std::optional<HistoryIssue>& issue = history_->issue().value();
    problemRow_->setVisible(issue.has_value());
    if (issue) problemMessage_->setText(QString::fromStdString(issue->message));
    // Dismissing is offered only for capture issues; the retry button stays for any issue as long
    // as the row is shown.
    dismissWarningButton_->setVisible(issue && issue->kind == HistoryIssue::Kind::capture);
    unsavedDeletionLabel_->setVisible(deletionFailed_);

    searchRow_->setEnabled(!deleting_);
    table_->setEnabled(!deleting_);

    // The placeholder: loading, an empty history, a search still running, or nothing found.
    const bool loading = history_->isLoading().value();
    const std::string currentQuery = query();
    std::optional<LocalizedText> message;
    bool progress = false;
    // The order of the cases matters: while loading, an empty list does not yet mean an empty
    // history, and an empty history is not reported as a search without results.
    if (loading) {
        progress = true;
        message = T::loading;
    } else if (history_->items().value().empty()) {
        message = T::emptyHistory;
    } else if (shown == 0) {
        // The current query has no answer yet as long as it differs from matchedQuery_, so the bar
        // is shown without text instead of claiming that nothing was found.
        if (!currentQuery.empty() && currentQuery != matchedQuery_)
            progress = true;
        else
            message = T::noResults;
    }
    placeholder_->setVisible(progress || message);
    placeholderProgress_->setVisible(progress);
    placeholderProgress_->setAccessibleName(loading ? T::qText(T::loading) : T::qText(T::search));
    placeholderLabel_->setVisible(message.has_value());
    if (message) placeholderLabel_->setText(T::qText(*message));
    placeholder_->setGeometry(table_->rect());

    selectAllButton_->setEnabled(shown > 0 && !deleting_);
    selectNoneButton_->setEnabled(!selected_.empty() && !deleting_);
    deleteButton_->setText(deleting_ ? T::qText(T::deleting)
                                     : T::qText(T::deleteSelected, static_cast<std::int64_t>(selected_.size())));
    deleteButton_->setEnabled(!selected_.empty() && !deleting_);
}

// Places one preview widget over each visible row and reuses the widgets on scrolling, so their
// number follows the height of the viewport and not the length of the history. The pool grows when
// needed and does not shrink.
void HistoryCleanupView::layoutPreviews() {
    if (!table_ || !model_) return;
    QWidget* viewport = table_->viewport();
    if (!viewport->isVisible() || viewport->height() <= 0) {
        // Not on screen: no row is visible yet.
        for (HistoryEntryPreview* preview : previews_)
            preview->hide();
        return;
    }
    const int rows = model_->rowCount();
    // rowAt() gives -1 where there is no row. With three rows that end above the bottom edge,
    // `last` becomes 2; without rows the loop does not run.
    int first = rows == 0 ? -1 : table_->rowAt(0);
    int last = rows == 0 ? -1 : table_->rowAt(viewport->height() - 1);
    if (first < 0) first = 0;
    if (last < 0) last = rows - 1;
    std::size_t used = 0;
    for (int row = first; row <= last && rows > 0; ++row, ++used) {
        if (used == previews_.size()) {
            auto* preview = new HistoryEntryPreview(history_->previews(), viewport);
            // Captures the widget and not the entry, because the same widget shows other rows
            // later; the entry is looked up at the time of the click.
            preview->onClicked = [this, preview] {
                if (preview->entry() && table_->isEnabled()) toggleSelection(preview->entry()->id);
            };
            previews_.push_back(preview);
        }
        HistoryEntryPreview* preview = previews_[used];
        // The cell's rectangle is in viewport coordinates, which are also those of the previews as
        // children of the viewport, so it centres them without conversion.
        const QRect cell = table_->visualRect(model_->index(row, HistoryCleanupTableModel::previewColumn));
        preview->move(cell.x() + (cell.width() - preview->width()) / 2,
                      cell.y() + (cell.height() - preview->height()) / 2);
        preview->setEntry(model_->entry(row));
        preview->setMarkedSelected(selected_.contains(model_->entry(row).id));
        preview->show();
    }
    // Widgets left over from a taller viewport or a longer list are hidden and kept for later.
    for (std::size_t unused = used; unused < previews_.size(); ++unused)
        previews_[unused]->hide();
}

std::vector<const HistoryEntryPreview*> HistoryCleanupView::visiblePreviews() const {
    std::vector<const HistoryEntryPreview*> shown;
    // Asks for isHidden() rather than isVisible(), so a preview that was placed and shown counts
    // even while a parent is not visible.
    for (const HistoryEntryPreview* preview : previews_)
        if (!preview->isHidden()) shown.push_back(preview);
    return shown;
}

bool HistoryCleanupView::eventFilter(QObject* watched, QEvent* event) {
    if (!table_) return QWidget::eventFilter(watched, event);
    if (watched == table_->viewport() && event->type() == QEvent::Resize) {
        placeholder_->setGeometry(table_->rect());
        layoutPreviews();
    }
    // The space bar ticks or unticks the current row, as a click does.
    if (watched == table_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space && table_->currentIndex().isValid()) {
        toggleSelection(model_->entry(table_->currentIndex().row()).id);
        // The key press is used up here, so the table does not handle it as well.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace corvale
