#pragma once

#include "Corvale/windows/HistoryCleanupTableModel.h"
#include "Corvale/windows/HistorySearchIdentity.h"
#include "CorvaleCore/history/HistoryCommands.h"
#include "CorvaleCore/history/HistoryTextSearchCancellation.h"
#include "CorvaleCore/history/PublishedHistory.h"
#include "CorvaleCore/runtime/Subscription.h"
#include "CorvaleCore/services/AppRestartService.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;

namespace corvale {

class HistoryEntryPreview;

/// The history window's content: the whole history in a table that the user searches (by preview,
/// type name, file path and, through the history's text search, inside the stored texts), ticks and
/// deletes from, with the history's problem and what can be done about it. It watches the history's
/// items, issue and loading state and the restart service, and is disabled while the application
/// does not accept user actions.
///
/// A new query or a changed history starts a new text search and cancels the one before; the
/// answer of a cancelled search is dropped. Its state lives as long as the widget.
///
/// Main thread only, as every widget.
class HistoryCleanupView final : public QWidget {
public:
    static constexpr int padding = 20;
    static constexpr int spacing = 12;
    static constexpr QSize minimumContentSize{900, 360};

    HistoryCleanupView(std::shared_ptr<PublishedHistory> history, std::shared_ptr<HistoryCommands> commands,
                       std::shared_ptr<AppRestartService> lifecycle, QWidget* parent = nullptr);
    /// Cancels the running text search.
    ~HistoryCleanupView() override;

    // View state.
    [[nodiscard]] const std::set<Uuid>& selected() const { return selected_; }
    [[nodiscard]] const std::string& searchText() const { return searchText_; }
    [[nodiscard]] const std::set<Uuid>& textMatches() const { return textMatches_; }
    [[nodiscard]] const std::string& matchedQuery() const { return matchedQuery_; }
    [[nodiscard]] bool deleting() const { return deleting_; }
    [[nodiscard]] bool deletionFailed() const { return deletionFailed_; }
    [[nodiscard]] const std::vector<HistorySortKey>& sortOrder() const { return sortOrder_; }

    /// The search field's text without white space and line breaks at both ends.
    [[nodiscard]] std::string query() const;
    /// The entries that match the query, in the history's order.
    [[nodiscard]] std::vector<HistoryEntry> filteredItems() const;
    /// The table's rows: `filteredItems` in `sortOrder`.
    [[nodiscard]] const std::vector<HistoryEntry>& rows() const { return model_->rows(); }
    [[nodiscard]] static std::string typeName(const HistoryEntry& entry);

    /// Ticks the entry, or unticks it when it is ticked.
    void toggleSelection(const Uuid& id);
    /// Sets the search field's text (as typing does).
    void setSearchText(const std::string& text);
    void setSortOrder(std::vector<HistorySortKey> sortOrder);
    /// Ticks every entry shown.
    void selectAll();
    void selectNone();
    /// Deletes the ticked entries.
    void deleteSelected();

    /// The preview widgets laid over the visible rows' preview cells, in row order.
    [[nodiscard]] std::vector<const HistoryEntryPreview*> visiblePreviews() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLayout();
    void observe();

    /// Starts a new text search when the query or the history's entries changed.
    void updateTextSearch();
    void searchFinished(const std::shared_ptr<HistoryTextSearchCancellation>& cancellation, std::set<Uuid> matches,
                        std::string query);
    void historyItemsChanged();
    /// Brings the table and the controls up to date with the state.
    void refresh();
    /// Only the ticks and the controls: the rows stay.
    void refreshSelection();
    void refreshControls();
    void layoutPreviews();

    const std::shared_ptr<PublishedHistory> history_;
    const std::shared_ptr<HistoryCommands> commands_;
    const std::shared_ptr<AppRestartService> lifecycle_;

    std::set<Uuid> selected_;
    std::string searchText_;
    std::set<Uuid> textMatches_;
    std::string matchedQuery_;
    bool deleting_ = false;
    bool deletionFailed_ = false;
    std::vector<HistorySortKey> sortOrder_{HistorySortKey{HistorySortKey::Field::date, false}};

    std::optional<HistorySearchIdentity> searchIdentity_;
    std::shared_ptr<HistoryTextSearchCancellation> searchCancellation_;

    HistoryCleanupTableModel* model_ = nullptr;
    QLabel* itemCountLabel_ = nullptr;
    QLabel* selectedCountLabel_ = nullptr;
    QWidget* problemRow_ = nullptr;
    QLabel* problemMessage_ = nullptr;
    QPushButton* dismissWarningButton_ = nullptr;
    QPushButton* retryStorageButton_ = nullptr;
    QLabel* unsavedDeletionLabel_ = nullptr;
    QWidget* searchRow_ = nullptr;
    QLineEdit* searchField_ = nullptr;
    QTableView* table_ = nullptr;
    QWidget* placeholder_ = nullptr;
    QProgressBar* placeholderProgress_ = nullptr;
    QLabel* placeholderLabel_ = nullptr;
    QPushButton* selectAllButton_ = nullptr;
    QPushButton* selectNoneButton_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
    std::vector<HistoryEntryPreview*> previews_;

    std::vector<Subscription> subscriptions_;
};

}  // namespace corvale
