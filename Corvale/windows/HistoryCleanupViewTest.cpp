/*
 * Drives a HistoryCleanupView over a real BackgroundHistoryStore in a temporary folder. One
 * ManualMainQueue serves both the main queue and the store's task runners, so a search, a save or
 * a deletion stays pending until a test runs the queue. Checks made before that run look at the
 * state in between, and checks made after it look at the outcome. The tests act through child
 * widgets found by object name or through the view's own methods, then compare the view's
 * accessors, its labels and the history. Helpers turn entry ids into short names, so a table order
 * reads as a list of words.
 */
#include "Corvale/look/QtPreviewImaging.h"
#include "Corvale/windows/HistoryCleanupView.h"
#include "Corvale/windows/HistoryEntryPreview.h"
#include "CorvaleCore/history/BackgroundHistoryStore.h"
#include "CorvaleCore/runtime/ManualMainQueue.h"
#include "tests/support/LocalizedTexts.h"
#include "tests/support/QtTestRegistry.h"
#include "tests/support/TemporaryDirectory.h"

#include <QBuffer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <atomic>
#include <optional>

using namespace corvale;
using namespace corvale::testing;
using namespace std::chrono_literals;

namespace {

// Looks up the expected wording in the English text table, so a reworded label does not break the
// comparisons; only its key is fixed here.
QString text(std::string_view key) { return QString::fromStdString(englishText("HistoryCleanupViewIntl", key)); }

}  // namespace

class HistoryCleanupViewTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before a test function, and again for each data row of a data-driven one,
    // so ticks, searches and failures do not carry over. The view is built while the history is
    // still empty and learns of the four entries by watching it.
    void init() {
        queue_ = std::make_shared<ManualMainQueue>();
        folder_.emplace();
        // Shared with the commit hook below, which holds its own reference. A test flips the flag
        // while the store is already running, and the hook reads it at the next commit.
        failCommits_ = std::make_shared<std::atomic<bool>>(false);
        BackgroundHistoryStore::Configuration configuration;
        configuration.store.directory = folder_->path() / "history";
        // Both limits lie well above the handful of small entries stored here, so an entry missing
        // from the table was removed by the test and not by a limit.
        configuration.store.maxItems = 100;
        configuration.store.maxStorageBytes = 10'000'000;
        configuration.previewImaging = QtPreviewImaging::make();
        // An error returned here stands for a refused disk write; an empty result lets the commit
        // go on.
        configuration.store.beforeCommit = [fail = failCommits_]() -> Result<void> {
            if (fail->load()) return corvale::fail(corvaleError("Corvale.Storage", "The disk refused the write."));
            return {};
        };
        // Puts the store's background work on the test's own queue, so one runUntilIdle carries a
        // job through the worker and its answer back to the view.
        configuration.runners = queue_->taskRunners();
        history_ = BackgroundHistoryStore::make(queue_, std::move(configuration));
        lifecycle_ = AppRestartService::make(queue_, restartOperations());
        // The store is passed twice because it plays two parts: the published state the view
        // watches and the commands the view gives.
        view_.emplace(history_, history_, lifecycle_);
        view_->resize(1060, 520);
        // A child's isVisible is true only when its ancestors are shown too, so without this the
        // visibility checks would fail.
        view_->show();
        queue_->runUntilIdle();
        // Loading ends only once the queue has run. The entries are added after that, to a history
        // that is ready.
        QVERIFY(!history_->isLoading().value());

        // The seconds 1 to 4 give the entries distinct dates in the order they are added, so
        // newest first reads file, image, beta, alpha.
        alpha_ = add(textItem("alpha report", 1));
        // The word zebra stands on the second line, which the preview does not match, so a query
        // for it finds this entry through the text search alone.
        beta_ = add(textItem("beta notes\nthe zebra hides on the second line", 2));
        image_ = add(
            ClipboardItem(Uuid::random(), ClipboardItem::Kind::image, at(3), std::nullopt, pngBytes(), {}, {}, false));
        file_ = add(fileItem("/srv/docs/report.pdf", 4));
    }

    // The view goes first because it watches the other two and cancels its search when destroyed.
    // The queue then runs what is still pending, and the folder is removed last, when no queued
    // work can need it.
    void cleanup() {
        view_.reset();
        history_.reset();
        lifecycle_.reset();
        queue_->runUntilIdle();
        folder_.reset();
    }

    // The query is the trimmed search text; an entry matches by its stored text (once the text
    // search answered), its preview, its type name or one of its file paths, without regard to case.
    void filtersByStoredTextPreviewTypeNameAndPath_data() {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("spaces and line breaks around") << " \n alpha \t\n" << QStringList{"alpha"};
        QTest::newRow("another letter case") << "ALPHA" << QStringList{"alpha"};
        QTest::newRow("image by its type name") << "image" << QStringList{"image"};
        QTest::newRow("text entries by their type name") << "text" << QStringList{"beta", "alpha"};
        QTest::newRow("file by its type name") << "File" << QStringList{"file"};
        QTest::newRow("file by its path") << "docs/report" << QStringList{"file"};
        // Here alpha matches by its preview and the file by its path /srv/docs/report.pdf. The
        // file is newer, so it comes first.
        QTest::newRow("preview and path") << "report" << QStringList{"file", "alpha"};
        QTest::newRow("stored text only") << "zebra" << QStringList{"beta"};
        QTest::newRow("nothing") << "quokka" << QStringList{};
        // Three spaces trim to an empty query, which hides nothing.
        QTest::newRow("only spaces: everything") << "   " << QStringList{"file", "image", "beta", "alpha"};
    }
    void filtersByStoredTextPreviewTypeNameAndPath() {
        QFETCH(QString, search);
        QFETCH(QStringList, shown);
        typeSearch(search);
        QCOMPARE(view_->query(), search.trimmed().toStdString());
        // Has to come before the rows are compared: a match in the stored text joins them only
        // when the search has answered.
        QVERIFY(searchFinished());
        QCOMPARE(shownNames(), shown);
        // The label counts the rows shown, not the whole history: for "report" it says 2 although
        // four entries are stored.
        QCOMPARE(label("itemCount")->text(), QString::fromStdString(englishText("HistoryCleanupViewIntl", "itemCount",
                                                                                {std::int64_t(shown.size())})));
    }

    // Entries that match by preview, type or path appear while the text search still runs; with none,
    // the progress indicator stands in for "noResults" until the search has answered.
    void showsQuickMatchesAtOnceAndProgressWhileSearching() {
        // The queue has not run since the typing, so the search is unanswered, and no preview,
        // type name or path contains zebra. The table is therefore empty for now.
        typeSearch("zebra");
        QVERIFY(shownNames().isEmpty());
        QVERIFY(placeholderShowsProgress());
        QCOMPARE(placeholder()->findChild<QProgressBar*>()->accessibleName(), text("search"));
        QVERIFY(searchFinished());
        QCOMPARE(shownNames(), QStringList{"beta"});
        QVERIFY(!placeholder()->isVisible());

        // The answer held is still the one for zebra, so alpha can appear here only through its
        // preview.
        typeSearch("alpha");
        QVERIFY(view_->matchedQuery() != view_->query());  // still searching
        QCOMPARE(shownNames(), QStringList{"alpha"});

        typeSearch("quokka");
        QVERIFY(placeholderShowsProgress());
        QVERIFY(searchFinished());
        QVERIFY(!placeholderShowsProgress());
        QCOMPARE(placeholder()->findChild<QLabel*>()->text(), text("noResults"));
    }

    // A search that was replaced before it answered changes nothing when its answer comes.
    void theLateAnswerOfACancelledSearchIsDropped() {
        // The search for zebra is still queued when the field is emptied. An empty query needs no
        // search: the matched query is empty at once, before the queue runs.
        typeSearch("zebra");
        typeSearch("");
        QCOMPARE(view_->matchedQuery(), "");
        // Gives the replaced search its chance to answer; without this run the two checks below
        // would prove nothing.
        waitForTheWorker();
        QCOMPARE(view_->matchedQuery(), "");
        QVERIFY(view_->textMatches().empty());

        // Also when the history changes under a running search: the search starts again.
        typeSearch("zebra");
        // The entry is appended while the search for zebra is unanswered. Both ids in the result
        // show that the answer comes from a search over the changed history, since one over the
        // old entries could find beta alone.
        const Uuid zebra2 = add(textItem("one more\nzebra", 5));
        waitForTheWorker();
        QCOMPARE(view_->textMatches(), (std::set<Uuid>{beta_, zebra2}));
    }

    void selectAllWithASearchSelectsOnlyTheEntriesShown() {
        // Beta does not match "report", so its tick shows whether selecting replaces the selection
        // or adds to it. The result is alpha and file without beta: it is replaced.
        view_->toggleSelection(beta_);
        typeSearch("report");
        QVERIFY(searchFinished());
        QVERIFY(button("selectAll")->isEnabled());
        button("selectAll")->click();
        QCOMPARE(view_->selected(), (std::set<Uuid>{alpha_, file_}));
        QCOMPARE(label("selectedCount")->text(),
                 QString::fromStdString(englishText("HistoryCleanupViewIntl", "selectedCount", {std::int64_t(2)})));
        QCOMPARE(button("deleteSelected")->text(),
                 QString::fromStdString(englishText("HistoryCleanupViewIntl", "deleteSelected", {std::int64_t(2)})));
        button("selectNone")->click();
        QVERIFY(view_->selected().empty());
        QVERIFY(!button("selectNone")->isEnabled());
        QVERIFY(!button("deleteSelected")->isEnabled());

        // With no row shown there is nothing to tick, so the button is disabled although the
        // history still holds four entries.
        typeSearch("quokka");
        QVERIFY(searchFinished());
        QVERIFY(!button("selectAll")->isEnabled());
    }

    void entriesRemovedElsewhereLeaveTheSelection() {
        view_->toggleSelection(alpha_);
        view_->toggleSelection(beta_);
        view_->toggleSelection(image_);
        view_->toggleSelection(image_);  // toggled twice: not selected
        QCOMPARE(view_->selected(), (std::set<Uuid>{alpha_, beta_}));
        // Removes the entry through the history and not through the view, which hears of it as a
        // change of the items. The tick on beta has to survive that.
        history_->remove(alpha_);
        queue_->runUntilIdle();
        QVERIFY(history_->items().value().size() == 3);
        QCOMPARE(view_->selected(), std::set<Uuid>{beta_});
    }

    // A deletion the history cannot save removes the entries from the list and deselects them, and
    // warns until the next deletion or until the history's problem is gone.
    void anUnsavedDeletionWarnsUntilTheNextDeletionOrTheProblemClears() {
        // From here on commits fail, until the flag is cleared further down.
        failCommits_->store(true);
        view_->toggleSelection(alpha_);
        deleteAndWait({alpha_});
        QVERIFY(view_->deletionFailed());
        QVERIFY(label("unsavedDeletion")->isVisible());
        QVERIFY(view_->selected().empty());
        // The entry leaves the table although the deletion was not saved; the warning is what
        // tells the user about the difference.
        QVERIFY(!shownNames().contains("alpha"));
        queue_->runUntilIdle();
        QVERIFY(history_->issue().value().has_value());
        QCOMPARE(history_->issue().value()->kind, HistoryIssue::Kind::write);
        QVERIFY(widget("problemRow")->isVisible());
        QVERIFY(button("retryStorage")->isVisible());
        QVERIFY(!button("dismissWarning")->isVisible());  // only for capture problems

        // The next deletion clears the warning when it starts.
        view_->toggleSelection(beta_);
        // Clicks directly instead of calling deleteAndWait, because the checks that follow need
        // the state between the click and the answer.
        button("deleteSelected")->click();
        QVERIFY(view_->deleting());
        QVERIFY(!view_->deletionFailed());
        QCOMPARE(button("deleteSelected")->text(), text("deleting"));
        QVERIFY(!button("deleteSelected")->isEnabled());
        QVERIFY(!widget("table")->isEnabled());
        queue_->runUntilIdle();
        QVERIFY(!view_->deleting());
        // The flag is still set, so the second deletion fails too and the warning returns after
        // having been cleared at its start.
        QVERIFY(view_->deletionFailed());  // still not saved

        // Saving again clears the history's problem, and the warning with it.
        failCommits_->store(false);
        // The flag has to be cleared before this click, or the retry would meet the same refused
        // write and the problem would stay.
        button("retryStorage")->click();
        queue_->runUntilIdle();
        QVERIFY(!history_->issue().value().has_value());
        QVERIFY(!view_->deletionFailed());
        QVERIFY(!label("unsavedDeletion")->isVisible());
        QVERIFY(!widget("problemRow")->isVisible());
        QVERIFY(widget("table")->isEnabled());
    }

    void aCaptureProblemCanBeDismissedOrRetried() {
        // Reports a problem that has nothing to do with saving. Unlike the write problem in the
        // test above, it offers the dismiss button next to the retry button.
        history_->reportCaptureFailure("The clipboard was too large to keep.");
        queue_->runUntilIdle();
        QVERIFY(history_->issue().value().has_value());
        QVERIFY(widget("problemRow")->isVisible());
        QCOMPARE(label("problemMessage")->text(), QStringLiteral("The clipboard was too large to keep."));
        QVERIFY(button("retryStorage")->isVisible());
        QVERIFY(button("dismissWarning")->isVisible());
        button("dismissWarning")->click();
        queue_->runUntilIdle();
        QVERIFY(!history_->issue().value().has_value());
        QVERIFY(!widget("problemRow")->isVisible());
    }

    void theContentIsDisabledWhileARestartIsUnderWay() {
        QVERIFY(view_->isEnabled());
        // The launch operation of this test ignores its completion, so the restart stays under way
        // and user actions stay refused until terminationCancelled is called.
        lifecycle_->restart();
        queue_->runUntilIdle();
        QVERIFY(!lifecycle_->acceptsUserActions());
        QVERIFY(!view_->isEnabled());
        lifecycle_->terminationCancelled();
        queue_->runUntilIdle();
        QVERIFY(view_->isEnabled());
    }

    // Newest first at the start; the item, stored and size columns sort, the others do not; a click on
    // any cell of a row ticks or unticks it.
    void sortsByHeaderAndTogglesByClickingACell() {
        QCOMPARE(shownNames(), (QStringList{"file", "image", "beta", "alpha"}));
        auto* table = view_->findChild<QTableView*>(QStringLiteral("table"));
        QHeaderView* header = table->horizontalHeader();
        // The table is already sorted by date, newest first, so this click on the date column
        // reverses it to oldest first.
        clickHeader(header, HistoryCleanupTableModel::storedColumn);
        QCOMPARE(shownNames(), (QStringList{"alpha", "beta", "image", "file"}));
        clickHeader(header, HistoryCleanupTableModel::itemColumn);
        QCOMPARE(view_->sortOrder().front().field, HistorySortKey::Field::preview);
        // The direction that a first click on a new column gives is left open: the expected first
        // row is chosen from the header's indicator.
        QCOMPARE(shownNames().first(), header->sortIndicatorOrder() == Qt::AscendingOrder ? "alpha" : "file");
        const QStringList byPreview = shownNames();
        // A click on a column that does not sort must leave both the rows and the indicator as
        // they were, so the indicator still points at the item column.
        clickHeader(header, HistoryCleanupTableModel::typeColumn);
        QCOMPARE(shownNames(), byPreview);
        QCOMPARE(header->sortIndicatorSection(), int(HistoryCleanupTableModel::itemColumn));
        view_->setSortOrder({{HistorySortKey::Field::storageBytes, true}});
        const auto& rows = view_->rows();
        QVERIFY(std::is_sorted(rows.begin(), rows.end(),
                               [](const auto& a, const auto& b) { return a.storageBytes < b.storageBytes; }));

        // Back to newest first, because the rows below are addressed by number: 0 is the file, 1
        // the image, 2 beta and 3 alpha.
        view_->setSortOrder({{HistorySortKey::Field::date, false}});
        for (int column : {int(HistoryCleanupTableModel::tickColumn), int(HistoryCleanupTableModel::itemColumn),
                           int(HistoryCleanupTableModel::sizeColumn)}) {
            const QRect cell = table->visualRect(table->model()->index(1, column));
            QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
            QCOMPARE(view_->selected(), std::set<Uuid>{image_});
            QCOMPARE(table->model()->index(1, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
            // The tick is mirrored in the table's own row selection, which must hold this row and
            // no other.
            QVERIFY(table->selectionModel()->isRowSelected(1, {}));
            QCOMPARE(table->selectionModel()->selectedRows().size(), 1);
            // The second click unticks the row, so the next column starts again from an empty
            // selection.
            QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
            QVERIFY(view_->selected().empty());
        }
        // The space bar toggles the current row.
        table->setCurrentIndex(table->model()->index(3, HistoryCleanupTableModel::itemColumn));
        // The key goes to the table, and the current index set above decides that row 3, alpha, is
        // toggled.
        QTest::keyClick(table, Qt::Key_Space);
        QCOMPARE(view_->selected(), std::set<Uuid>{alpha_});
        QTest::keyClick(table, Qt::Key_Space);
        QVERIFY(view_->selected().empty());

        // The preview cell is a widget of its own over the table.
        const auto previews = view_->visiblePreviews();
        QCOMPARE(previews.size(), std::size_t{4});
        QCOMPARE(previews[2]->entry()->id, beta_);
        // The accessor hands out pointers to const, while a simulated click needs a mutable
        // widget. The click goes straight to the preview, so the tick shows that a click there
        // reaches the view as one on a cell does.
        QTest::mouseClick(const_cast<HistoryEntryPreview*>(previews[2]), Qt::LeftButton);
        QCOMPARE(view_->selected(), std::set<Uuid>{beta_});
    }

    void theEmptyHistorySaysSo() {
        // No search is set, so the four entries are shown and ticked; deleteAndWait compares them
        // with the expected set before it deletes.
        view_->selectAll();
        deleteAndWait({alpha_, beta_, image_, file_});
        QVERIFY(placeholder()->isVisible());
        QCOMPARE(placeholder()->findChild<QLabel*>()->text(), text("emptyHistory"));
        QVERIFY(!placeholderShowsProgress());
    }

    // Dates are numeric and show their seconds also where the locale's short forms differ; sizes are written
    // in decimal units.
    void storedDatesShowTheirSecondsAndSizesTheirUnits_data() {
        QTest::addColumn<QString>("locale");
        QTest::newRow("C") << "C";
        QTest::newRow("American English") << "en_US";
        QTest::newRow("German") << "de_DE";
    }
    void storedDatesShowTheirSecondsAndSizesTheirUnits() {
        QFETCH(QString, locale);
        // The default locale is shared by the whole process. It is kept here and restored before
        // the checks, because a failing check returns from the function at once and would leave
        // the changed locale to later tests.
        const QLocale previous;
        QLocale::setDefault(QLocale(locale));
        // 22:34:42 UTC on 14 November 2023: minutes and seconds read the same in whole-hour time zones.
        const QString date = HistoryCleanupTableModel::dateText(Date::fromUnixSeconds(1'700'001'282));
        // 1,500,000 bytes are 1.5 MB in decimal units. The check asks only for a leading 1 and the
        // unit, since the decimal separator differs: a point in English, a comma in German.
        const QString size = HistoryCleanupTableModel::sizeText(1'500'000);
        QLocale::setDefault(previous);
        QVERIFY2(date.contains(QStringLiteral(":42")), qPrintable(date));
        QVERIFY2(!date.contains(QStringLiteral("Nov")), qPrintable(date));  // numeric
        QVERIFY2(size.contains(QStringLiteral("MB")) && size.startsWith(QStringLiteral("1")), qPrintable(size));
    }

private:
    // Stands in for the platform's part of a restart, so no process is started.
    static AppRestartService::Operations restartOperations() {
        AppRestartService::Operations operations;
        operations.launch = [](const AppRestartService::LaunchCompletion&) {};  // the relauncher never starts
        operations.cancelLaunch = [] {};
        operations.armRelaunch = []() -> Result<void> { return {}; };
        return operations;
    }

    // A higher number gives a later date; whole seconds keep the order of the entries unambiguous.
    static Date at(int second) { return Date{800'000'000.0 + second}; }

    static ClipboardItem textItem(const std::string& value, int second) {
        return ClipboardItem(Uuid::random(), ClipboardItem::Kind::text, at(second), value, {}, {}, {}, false);
    }

    // Builds a file entry from its raw content, the URL's text as bytes under the file URL type.
    // No kind is passed, unlike for the text and image entries. The path must convert to a URL, as
    // the result is dereferenced unchecked.
    static ClipboardItem fileItem(const std::string& path, int second) {
        const std::string url = FileUrl::fromPath(path)->absoluteString();
        ClipboardItem::Content content{{{std::string(ClipboardItem::fileUrlType), Bytes(url.begin(), url.end())}}};
        return ClipboardItem(Uuid::random(), at(second), {content}, false);
    }

    // Encodes a real picture, so the store receives bytes that an image decoder can read. The
    // buffer has to be open for writing before the image is saved into it.
    static Bytes pngBytes() {
        QImage image(400, 100, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return Bytes(png.begin(), png.end());
    }

    // Appends the item and runs the queue until the history lists it, so callers may use the id at
    // once. Pending searches are answered by the same run. A failure aborts the program, because
    // QVERIFY returns without a value and cannot be used in a function that returns one.
    Uuid add(const ClipboardItem& item) {
        const bool appended = history_->append(item);
        queue_->runUntilIdle();
        const bool listed = std::ranges::any_of(history_->items().value(),
                                                [&](const HistoryEntry& entry) { return entry.id == item.id(); });
        if (!appended || !listed) qFatal("the history did not take an item");
        return item.id();
    }

    /// The test's name of each row, in table order.
    QStringList shownNames() const {
        // An entry that a test adds itself has no name here and appears by its preview instead.
        QStringList names;
        for (const HistoryEntry& entry : view_->rows()) {
            if (entry.id == alpha_)
                names << "alpha";
            else if (entry.id == beta_)
                names << "beta";
            else if (entry.id == image_)
                names << "image";
            else if (entry.id == file_)
                names << "file";
            else
                names << QString::fromStdString(entry.preview);
        }
        return names;
    }

    // Replaces the field's text and leaves the queue alone, so the new search is still unanswered
    // on return. A failing comparison at the end leaves only this helper: the test is marked as
    // failed but runs on.
    void typeSearch(const QString& search) {
        auto* field = view_->findChild<QLineEdit*>(QStringLiteral("search"));
        field->clear();
        // Typed key by key; text with line breaks or tabs arrives as pasted text does.
        const bool typable = std::ranges::all_of(search, [](QChar c) { return c.isPrint(); });
        // A space counts as printable, so "   " is typed key by key, while " \n alpha \t\n" is
        // inserted in one piece.
        if (typable)
            QTest::keyClicks(field, search);
        else
            field->insert(search);
        QCOMPARE(view_->searchText(), search.toStdString());
    }

    // Runs the queue, then tells whether the matches held belong to the current query. An answer
    // that was dropped, or that belongs to an earlier query, gives false.
    bool searchFinished() {
        queue_->runUntilIdle();
        return view_->matchedQuery() == view_->query();
    }

    /// Runs the main queue until every search put on the history's worker before now has answered.
    void waitForTheWorker() {
        // The probe search is queued behind the earlier ones and bypasses the view, so the view's
        // matches are not touched; what it finds is ignored. The flag is shared so that the
        // callback can still write to it if the answer comes after this function has returned.
        auto answered = std::make_shared<bool>(false);
        history_->searchText("x", std::make_shared<HistoryTextSearchCancellation>(),
                             [answered](std::set<Uuid>) { *answered = true; });
        queue_->runUntilIdle();
        QVERIFY(*answered);
    }

    // Takes the expected ticks first, so that a wrong selection is reported before anything is
    // deleted. The deletion is under way from the click until the queue has run, and both ends are
    // checked.
    void deleteAndWait(const std::set<Uuid>& expected) {
        QCOMPARE(view_->selected(), expected);
        button("deleteSelected")->click();
        QVERIFY(view_->deleting());
        queue_->runUntilIdle();
        QVERIFY(!view_->deleting());
    }

    // Aims at the middle of the section, away from its edges, where a press would start resizing
    // the column. The section has to lie within the visible part of the header.
    static void clickHeader(QHeaderView* header, int section) {
        const int x = header->sectionViewportPosition(section) + header->sectionSize(section) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    }

    QWidget* placeholder() const { return widget("placeholder"); }
    // The progress bar and the text take turns in the placeholder, so a visible bar counts only
    // while the label is hidden.
    bool placeholderShowsProgress() const {
        return placeholder()->isVisible() && placeholder()->findChild<QProgressBar*>()->isVisible() &&
               !placeholder()->findChild<QLabel*>()->isVisible();
    }
    // The lookups rest on the object names that the view gives its children. A name that matches
    // nothing yields null, which the callers dereference without a check.
    QWidget* widget(const char* name) const { return view_->findChild<QWidget*>(QString::fromLatin1(name)); }
    QLabel* label(const char* name) const { return view_->findChild<QLabel*>(QString::fromLatin1(name)); }
    QPushButton* button(const char* name) const { return view_->findChild<QPushButton*>(QString::fromLatin1(name)); }

    std::shared_ptr<ManualMainQueue> queue_;
    // Optional, as is the view, so that init can build a fresh one and cleanup can destroy it at a
    // chosen point in the order.
    std::optional<TemporaryDirectory> folder_;
    std::shared_ptr<std::atomic<bool>> failCommits_;
    std::shared_ptr<BackgroundHistoryStore> history_;
    std::shared_ptr<AppRestartService> lifecycle_;
    std::optional<HistoryCleanupView> view_;
    Uuid alpha_, beta_, image_, file_;
};

CORVALE_REGISTER_QTEST(HistoryCleanupViewTest);

#include "HistoryCleanupViewTest.moc"
