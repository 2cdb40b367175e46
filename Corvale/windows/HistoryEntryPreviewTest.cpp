/*
 * Checks the preview widget of a single history entry: the symbol it falls back to, the picture it
 * requests, the late answer it drops and the click it reports. Pictures come from the preview
 * cache of a real BackgroundHistoryStore, whose work runs on a ManualMainQueue. A requested
 * picture therefore arrives when a test runs the queue, which lets a test change the entry in
 * between. The symbol and click tests need no picture: one builds bare entries, the other passes
 * no cache.
 */
#include "Corvale/look/QtPreviewImaging.h"
#include "Corvale/windows/HistoryEntryPreview.h"
#include "CorvaleCore/history/BackgroundHistoryStore.h"
#include "CorvaleCore/runtime/ManualMainQueue.h"
#include "tests/support/LocalizedTexts.h"
#include "tests/support/QtTestRegistry.h"
#include "tests/support/TemporaryDirectory.h"

#include <QAccessible>
#include <QBuffer>
#include <QImage>
#include <QTest>

#include <optional>

using namespace corvale;
using namespace corvale::testing;
using namespace std::chrono_literals;

class HistoryEntryPreviewTest : public QObject {
    Q_OBJECT

private slots:
    // Starts from a loaded history with one text and one image entry, the two cases that differ in
    // whether a picture is requested.
    void init() {
        queue_ = std::make_shared<ManualMainQueue>();
        folder_.emplace();
        BackgroundHistoryStore::Configuration configuration;
        configuration.store.directory = folder_->path() / "history";
        configuration.store.maxStorageBytes = 10'000'000;
        configuration.previewImaging = QtPreviewImaging::make();
        configuration.runners = queue_->taskRunners();
        history_ = BackgroundHistoryStore::make(queue_, std::move(configuration));
        queue_->runUntilIdle();
        QVERIFY(!history_->isLoading().value());
        text_ = add(ClipboardItem(Uuid::random(), ClipboardItem::Kind::text, Date::now(), std::string("hello"), {}, {},
                                  {}, false));
        image_ = add(
            ClipboardItem(Uuid::random(), ClipboardItem::Kind::image, Date::now(), std::nullopt, png(), {}, {}, false));
    }

    void cleanup() {
        // The queue runs once more after the store is released, so work still pending ends before
        // its folder is removed.
        history_.reset();
        queue_->runUntilIdle();
        folder_.reset();
    }

    void symbolStandsForTheKindWhileThereIsNoPicture_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("files");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("text") << int(ClipboardItem::Kind::text) << 0 << "text.alignleft";
        QTest::newRow("other") << int(ClipboardItem::Kind::other) << 0 << "text.alignleft";
        QTest::newRow("image") << int(ClipboardItem::Kind::image) << 0 << "photo";
        QTest::newRow("one file") << int(ClipboardItem::Kind::other) << 1 << "doc";
        // The kind is text here, yet the expected symbol is that of a document: file URLs take
        // precedence over the kind.
        QTest::newRow("files") << int(ClipboardItem::Kind::text) << 2 << "doc";
    }
    void symbolStandsForTheKindWhileThereIsNoPicture() {
        QFETCH(int, kind);
        QFETCH(int, files);
        QFETCH(QString, symbol);
        HistoryEntry entry;
        entry.kind = static_cast<ClipboardItem::Kind>(kind);
        for (int file = 0; file < files; ++file)
            entry.fileURLs.push_back(*FileUrl::fromPath("/srv/file" + std::to_string(file)));
        QCOMPARE(QString::fromUtf8(rawValue(HistoryEntryPreview::placeholderSymbol(entry)).data()), symbol);
    }

    // An image entry shows its thumbnail once made; a text entry asks for none.
    void anImageEntryShowsItsPicture() {
        HistoryEntryPreview preview(history_->previews());
        // The height is the frame plus the padding above and below: 48 + 2 × 2 = 52.
        QCOMPARE(preview.size(), QSize(80, 52));
        preview.setEntry(entry(image_));
        // The request is noted by setEntry itself, before the queue has run and while there is no
        // picture yet.
        QCOMPARE(preview.requestedID(), std::optional<Uuid>(image_));
        QCOMPARE(preview.accessibleName(),
                 QString::fromStdString(
                     englishText("HistoryEntryPreviewIntl", "previewDescription", {entry(image_).preview})));
        queue_->runUntilIdle();
        QVERIFY(preview.image() != nullptr);
        // The 400 × 100 source is scaled by 0.4 on both sides, which keeps its proportions of 4 to
        // 1.
        QCOMPARE(QSize(preview.image()->bitmap.width, preview.image()->bitmap.height), QSize(160, 40));

        preview.setEntry(entry(text_));
        QVERIFY(!preview.image());
        queue_->runUntilIdle();
        QVERIFY(!preview.image());
        // The cache holds nothing for the text entry even after the queue ran, so no picture was
        // made for it.
        QVERIFY(!history_->previews()->image(text_));

        preview.setEntry(entry(image_));  // cached now: shown at once
        // The queue has not run since setEntry, so this picture can only have come from the cache.
        QVERIFY(preview.image() != nullptr);
    }

    // A preview that moved on to another entry before the picture came does not show it.
    void aLateAnswerForAnotherEntryIsDropped() {
        HistoryEntryPreview preview(history_->previews());
        preview.setEntry(entry(image_));
        // Follows without running the queue, so the image's request is still unanswered when the
        // widget moves on.
        preview.setEntry(entry(text_));
        queue_->runUntilIdle();
        // The picture was made and cached all the same. Only the widget ignores it, which makes
        // the empty image below a result of the drop and not of a missing answer.
        QVERIFY(history_->previews()->image(image_) != nullptr);
        queue_->runUntilIdle();
        QCOMPARE(preview.requestedID(), std::optional<Uuid>(text_));
        QVERIFY(!preview.image());
    }

    // A click and the default action of assistive technologies, which read a button, both call back.
    void clickingOrPressingCallsBack() {
        // Built without a cache: clicks, the name and the accessible state have to work with the
        // symbol alone.
        HistoryEntryPreview preview(nullptr);
        preview.setEntry(entry(text_));
        int clicks = 0;
        preview.onClicked = [&] { ++clicks; };
        QTest::mouseClick(&preview, Qt::LeftButton);
        QCOMPARE(clicks, 1);
        QVERIFY(!preview.image());

        // The interface belongs to Qt, so it is not deleted here.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&preview);
        QVERIFY(accessible != nullptr);
        QCOMPARE(accessible->role(), QAccessible::Button);
        QCOMPARE(accessible->text(QAccessible::Name), HistoryEntryPreview::description(entry(text_)));
        QVERIFY(!accessible->state().selected);
        preview.setMarkedSelected(true);
        // The same interface object reports the new state, as state() is asked again after the
        // change.
        QVERIFY(accessible->state().selected);
        QAccessibleActionInterface* actions = accessible->actionInterface();
        QVERIFY(actions != nullptr);
        actions->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(clicks, 2);
    }

private:
    static Bytes png() {
        QImage image(400, 100, QImage::Format_RGB32);
        image.fill(Qt::magenta);
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return Bytes(data.begin(), data.end());
    }

    // Runs the queue until the entry is listed, so that entry() can find it afterwards. Aborts on
    // failure, because QVERIFY cannot be used in a function that returns a value.
    Uuid add(const ClipboardItem& item) {
        const bool appended = history_->append(item);
        queue_->runUntilIdle();
        if (!appended || !contains(item.id())) qFatal("the history did not take an item");
        return item.id();
    }

    bool contains(const Uuid& id) const {
        return std::ranges::any_of(history_->items().value(),
                                   [&](const HistoryEntry& entry) { return entry.id == id; });
    }

    // Returns a copy of the listed entry, or a default one for an unknown id. The ids used here
    // come from add, which has already made sure that they are listed.
    HistoryEntry entry(const Uuid& id) const {
        for (const HistoryEntry& entry : history_->items().value())
            if (entry.id == id) return entry;
        return {};
    }

    std::shared_ptr<ManualMainQueue> queue_;
    std::optional<TemporaryDirectory> folder_;
    std::shared_ptr<BackgroundHistoryStore> history_;
    Uuid text_, image_;
};

CORVALE_REGISTER_QTEST(HistoryEntryPreviewTest);

#include "HistoryEntryPreviewTest.moc"
