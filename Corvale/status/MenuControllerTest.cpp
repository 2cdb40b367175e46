#include "Corvale/status/HistoryMenuItemView.h"
#include "Corvale/status/HistoryRowText.h"
#include "Corvale/status/MenuController.h"
#include "CorvaleCore/runtime/ManualMainQueue.h"
#include "tests/support/ApplicationParts.h"
#include "tests/support/LocalizedTexts.h"
#include "tests/support/QtTestRegistry.h"
#include "tests/support/ScriptedUpdates.h"

#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidgetAction>

#include <functional>

using namespace corvale;
using namespace corvale::testing;
using namespace std::chrono_literals;

namespace {

// The expected wording is always the English one, so the comparisons hold only while the
// controller's texts come out in English too.
QString menuText(std::string_view key) { return QString::fromStdString(englishText("MenuControllerIntl", key)); }

/// The application's side of the menus, recording what it was asked.
class RecordingActions final : public MenuActionHandling {
public:
    // The arguments of one restore call, kept so that a test can tell a plain copy (no target,
    // paste false) from a paste into an application.
    struct Restore {
        HistoryEntry entry;
        std::shared_ptr<RunningApplication> target;
        bool paste = false;
    };

    void openHistory() override { calls.push_back("openHistory"); }
    void openPreferences() override { calls.push_back("openPreferences"); }
    void showAbout() override { calls.push_back("showAbout"); }
    // Recorded in both lists: a test that finds calls empty has thereby also ruled out a restore,
    // while restores keeps the arguments.
    void restore(const HistoryEntry& entry, std::shared_ptr<RunningApplication> target, bool paste) override {
        calls.push_back("restore");
        restores.push_back({entry, std::move(target), paste});
    }

    std::vector<std::string> calls;
    std::vector<Restore> restores;
};

/// Every file's icon is a solid red bitmap; image data is not decoded.
class RedFileIcons final : public PreviewImaging {
public:
    // Builds 40 × 24 = 960 opaque red pixels of four bytes each. The colour tells the delivered
    // picture from the symbol a row shows before it, and the 5:3 shape fills the 80 × 48 picture
    // box exactly when doubled.
    std::optional<PreviewBitmap> fileIcon(const std::filesystem::path&, double) override {
        PreviewBitmap bitmap{40, 24, {}};
        for (int pixel = 0; pixel < 40 * 24; ++pixel)
            bitmap.pixels.insert(bitmap.pixels.end(), {0xFF, 0x00, 0x00, 0xFF});
        return bitmap;
    }
    // Without thumbnails, an image entry's row can show no more than a symbol, so the tests expect
    // red pictures of file entries alone.
    std::optional<PreviewBitmap> thumbnail(ByteView, int) override { return std::nullopt; }
    std::optional<PreviewBitmap> thumbnail(const std::filesystem::path&, int) override { return std::nullopt; }
};

// Each entry gets an id of its own, so two entries with the same preview text still count as
// different ones.
HistoryEntry textEntry(std::string preview) {
    HistoryEntry entry;
    entry.id = Uuid::random();
    entry.date = Date::now();
    entry.kind = ClipboardItem::Kind::text;
    entry.preview = std::move(preview);
    entry.types = {"public.utf8-plain-text"};
    return entry;
}

// Builds on a text entry and replaces its kind and types. The result of fromPath is dereferenced
// without a check, so every path passed in must be one it accepts; the tests pass absolute paths.
HistoryEntry fileEntry(std::string preview, const std::vector<std::string>& paths) {
    HistoryEntry entry = textEntry(std::move(preview));
    entry.kind = ClipboardItem::Kind::other;
    entry.types = {"public.file-url"};
    for (const std::string& path : paths)
        entry.fileURLs.push_back(*FileUrl::fromPath(path));
    return entry;
}

HistoryEntry imageEntry(std::string preview) {
    HistoryEntry entry = textEntry(std::move(preview));
    entry.kind = ClipboardItem::Kind::image;
    entry.types = {"public.png"};
    return entry;
}

// The limits leave room for the slight colour changes of scaling and blending, so a pixel need not
// be exactly 255, 0, 0.
bool isRed(QRgb pixel) { return qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60; }

/// The rows of `menu`: "-" for a separator, else the title.
QStringList rowTitles(const QMenu* menu) {
    // Titles come back as the action stores them, with an ampersand still doubled: "first & only"
    // reads "first && only" here.
    QStringList titles;
    for (const QAction* action : menu->actions())
        titles.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return titles;
}

// Null has two causes: the row is a standard one, or its widget is of another class. The casts
// accept null, so a widget row without a widget gives null too.
HistoryMenuItemView* viewOf(QAction* row) {
    auto* widgetRow = qobject_cast<QWidgetAction*>(row);
    return widgetRow ? qobject_cast<HistoryMenuItemView*>(widgetRow->defaultWidget()) : nullptr;
}

/// A key typed on the keyboard, delivered as the window system delivers it: to the open menu's
/// focus widget, or to the menu.
void typeKey(Qt::Key key) {
    // The key goes to the popup's native window rather than to a widget, so Qt itself decides who
    // receives it, as it does for a real key press. The menu must already be showing. A failed
    // check leaves only this function, and the calling test goes on.
    QWidget* popup = QApplication::activePopupWidget();
    QVERIFY(popup);
    QTest::keyClick(popup->windowHandle(), key);
}

/// The menu controller over a real history in a temporary folder, with the application's side
/// recorded.
struct MenuFixture {
    explicit MenuFixture(MenuController::RowStyle statusRows = MenuController::RowStyle::drawn,
                         bool withUpdateCheck = false) {
        BackgroundHistoryStore::Configuration configuration;
        configuration.previewImaging = std::make_shared<RedFileIcons>();
        store = parts.makeStore(std::move(configuration));
        if (withUpdateCheck) updates = std::make_shared<ScriptedUpdates>();
        MenuController::Environment environment{
            main,
            store,
            actions,
            permissions,
            settings,
            updates,
            [this] { return frontmost; },
            [this] { ++quits; },
            [this] { ++websiteOpenings; },
        };
        controller = MenuController::make(std::move(environment), statusRows);
    }

    // Popups are closed one at a time until none is left, since closing one may make the menu
    // beneath it the active popup.
    ~MenuFixture() {
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        // The history's folder goes with the fixture; the load must not find it gone.
        (void)finishLoading();
    }

    [[nodiscard]] bool finishLoading() {
        main->runUntilIdle();
        return !store->isLoading().value();
    }

    /// Shows `entries` as the history, newest first.
    void setHistory(const std::vector<HistoryEntry>& entries) {
        // The preview store learns which ids to keep before the entries are set, so pictures of
        // earlier entries are already dropped when the new list appears.
        std::unordered_set<Uuid> ids;
        for (const HistoryEntry& entry : entries)
            ids.insert(entry.id);
        store->previews()->retainOnly(ids);
        store->items().set(entries);
    }

    /// The history submenu of the status menu, which is opened (and rebuilt) first.
    QMenu* openHistorySubmenu() {
        // popup() returns at once, unlike exec(), and makes the status menu emit aboutToShow,
        // which rebuilds it. The submenu is looked up only after that, because the rebuilt menu is
        // the one to look at. Only the status menu is shown; the submenu itself stays closed
        // unless a test pops it up. Null means that no row has a submenu.
        QMenu* menu = controller->statusMenu();
        menu->popup(QPoint(0, 0));
        for (QAction* action : menu->actions()) {
            if (action->menu()) return action->menu();
        }
        return nullptr;
    }

    /// Shows the quick menu and runs `inside` while it is open; closes it afterwards if `inside` did
    /// not.
    void withQuickMenu(const std::function<void(QMenu*)>& inside) {
        // showQuickMenu does not return while the menu is open, so the work is queued first and
        // runs inside the menu's own event loop. The captured references stay valid because this
        // function waits for that loop to end. If no menu opened, `inside` is never run, so a test
        // must check something that only `inside` can set. Afterwards the pointer is compared with
        // the active popup before it is used, as `inside` may already have closed the menu.
        QTimer::singleShot(0, [&] {
            auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (popup) inside(popup);
            if (QApplication::activePopupWidget() == popup && popup) popup->close();
        });
        controller->showQuickMenu();
    }

    std::shared_ptr<ManualMainQueue> main = std::make_shared<ManualMainQueue>();
    ApplicationParts parts{main, main->taskRunners()};
    std::shared_ptr<SettingsStore> settings = parts.makeSettings();
    std::shared_ptr<PastePermissionStore> permissions = parts.makePermissions();
    std::shared_ptr<BackgroundHistoryStore> store;
    std::shared_ptr<RecordingActions> actions = std::make_shared<RecordingActions>();
    std::shared_ptr<ScriptedUpdates> updates;
    std::shared_ptr<RunningApplication> frontmost = std::make_shared<ScriptedApplication>("org.example.Editor", 4242);
    int websiteOpenings = 0;
    int quits = 0;
    std::shared_ptr<MenuController> controller;
};

}  // namespace

class MenuControllerTest : public QObject {
    Q_OBJECT

private slots:
    void statusMenuHasItsFixedRowsInOrder() {
        struct Case {
            const char* name;
            bool updateCheck;
            bool updateAvailable;
        };
        const QStringList fixedRows{menuText("clipboardHistory"),
                                    menuText("manageHistory"),
                                    "-",
                                    menuText("preferences"),
                                    menuText("about"),
                                    "-",
                                    menuText("quit")};
        for (const Case& c :
             {Case{"no update check", false, false}, Case{"no update", true, false}, Case{"an update", true, true}}) {
            MenuFixture fixture(MenuController::RowStyle::drawn, c.updateCheck);
            if (fixture.updates) fixture.updates->available.set(c.updateAvailable);
            QMenu* menu = fixture.controller->statusMenu();
            QStringList expected = fixedRows;
            if (c.updateAvailable) expected = QStringList{menuText("newVersionAvailable"), "-"} + fixedRows;
            QVERIFY2(rowTitles(menu) == expected, c.name);

            // Each fixed row does its one thing.
            const QList<QAction*> rows = menu->actions();
            const qsizetype first = c.updateAvailable ? 2 : 0;
            rows[first + 1]->trigger();
            rows[first + 3]->trigger();
            rows[first + 4]->trigger();
            QCOMPARE(fixture.actions->calls, (std::vector<std::string>{"openHistory", "openPreferences", "showAbout"}));
            QCOMPARE(fixture.quits, 0);
            rows[first + 6]->trigger();
            QCOMPARE(fixture.quits, 1);
            QCOMPARE(fixture.websiteOpenings, 0);
            if (c.updateAvailable) {
                rows[0]->trigger();
                QCOMPARE(fixture.websiteOpenings, 1);
            }
            QVERIFY(fixture.actions->restores.empty());
        }
    }

    // A menu opened while the history loads shows it once it has loaded, without being reopened.
    void anOpenMenuFillsInOnceTheHistoryHasLoaded() {
        MenuFixture fixture;
        // The same menu pointer is read before and after loading, so the new title must have been
        // put into the open menu, not into a rebuilt one.
        QMenu* history = fixture.openHistorySubmenu();
        QCOMPARE(rowTitles(history), QStringList{menuText("loadingHistory")});
        QVERIFY(fixture.finishLoading());
        QCOMPARE(rowTitles(history), QStringList{menuText("emptyHistory")});

        // The titles are copied while the quick menu is open. Should loading fail there, the check
        // leaves only the lambda, the list stays empty, and the comparison after it fails the
        // test.
        QStringList quickRows;
        MenuFixture quick;
        quick.withQuickMenu([&](QMenu* menu) {
            QVERIFY(quick.finishLoading());
            quickRows = rowTitles(menu);
        });
        QCOMPARE(quickRows, QStringList{menuText("emptyClipboardHistory")});
    }

    // A closed menu that Qt draws waits for its next opening, which rebuilds it: filled at once, a long
    // history would hold a row object per entry from the start on. An exported menu may be showing.
    void aClosedMenuIsFilledInOnlyWhereItMayBeShowing() {
        const struct {
            MenuController::RowStyle style;
            QString rowAfterLoading;
        } cases[] = {
            {MenuController::RowStyle::drawn, menuText("loadingHistory")},
            {MenuController::RowStyle::exported, menuText("emptyHistory")},
        };
        for (const auto& c : cases) {
            MenuFixture fixture(c.style);
            QMenu* history = nullptr;
            // Reads the rows without popping the menu up, so aboutToShow is not emitted and the
            // submenu stays as it was first built.
            for (QAction* action : fixture.controller->statusMenu()->actions()) {
                if (action->menu()) history = action->menu();
            }
            QVERIFY(history);
            QCOMPARE(rowTitles(history), QStringList{menuText("loadingHistory")});
            QVERIFY(fixture.finishLoading());
            // Lets everything still waiting run, so that a loading row that remains was left there
            // on purpose and is not merely late. Opening the menu afterwards brings both styles to
            // the same row.
            fixture.main->runUntilIdle();
            QCOMPARE(rowTitles(history), QStringList{c.rowAfterLoading});
            QCOMPARE(rowTitles(fixture.openHistorySubmenu()), QStringList{menuText("emptyHistory")});
        }
    }

    void emptyHistorySaysWhetherItIsStillLoading() {
        MenuFixture fixture;
        // Returns the titles together with whether each row is enabled: the one row of an empty or
        // loading history must not be choosable.
        const auto quickRows = [&] {
            QStringList titles;
            std::vector<bool> enabled;
            fixture.withQuickMenu([&](QMenu* menu) {
                titles = rowTitles(menu);
                for (QAction* action : menu->actions())
                    enabled.push_back(action->isEnabled());
            });
            return std::pair(titles, enabled);
        };

        QMenu* history = fixture.openHistorySubmenu();
        QCOMPARE(rowTitles(history), QStringList{menuText("loadingHistory")});
        QVERIFY(!history->actions().front()->isEnabled());
        QCOMPARE(quickRows(), std::pair(QStringList{menuText("loadingHistory")}, std::vector<bool>{false}));

        // Hidden first, because only a menu that is not showing emits aboutToShow when it is
        // popped up again, and that rebuilds its rows.
        fixture.controller->statusMenu()->hide();
        QVERIFY(fixture.finishLoading());
        history = fixture.openHistorySubmenu();
        QCOMPARE(rowTitles(history), QStringList{menuText("emptyHistory")});
        QVERIFY(!history->actions().front()->isEnabled());
        QCOMPARE(quickRows(), std::pair(QStringList{menuText("emptyClipboardHistory")}, std::vector<bool>{false}));
        fixture.main->runUntilIdle();
        QVERIFY(fixture.actions->calls.empty());
    }

    void statusMenuIsRebuiltWhenItOpensButNotWhileOpen() {
        MenuFixture fixture;
        QVERIFY(fixture.finishLoading());
        const HistoryEntry first = textEntry("first & only");
        fixture.setHistory({first});
        QMenu* menu = fixture.controller->statusMenu();
        // Counted after statusMenu() has built the menu, so an increase can only come from the
        // opening that follows.
        const int checksBefore = fixture.parts.pasteAccessChecks->load();

        QMenu* history = fixture.openHistorySubmenu();
        QVERIFY(fixture.parts.pasteAccessChecks->load() > checksBefore);
        // The ampersand is shown, not taken for a mnemonic.
        QCOMPARE(rowTitles(history), QStringList{"first && only"});

        // A history that changes while the menu is open shows at the next opening, however long.
        std::vector<HistoryEntry> many;
        // With 150 entries the test also shows that the submenu lists every one in order and does
        // not stop at some maximum.
        QStringList manyTitles;
        for (int index = 0; index < 150; ++index) {
            many.push_back(textEntry("entry " + std::to_string(index)));
            manyTitles.append(QString("entry %1").arg(index));
        }
        fixture.setHistory(many);
        QCOMPARE(rowTitles(history), QStringList{"first && only"});
        menu->hide();
        QCOMPARE(rowTitles(fixture.openHistorySubmenu()), manyTitles);
    }

    void choosingInTheStatusMenuNeverPastes() {
        MenuFixture fixture;
        QVERIFY(fixture.finishLoading());
        // Both conditions for pasting are met here. The same settings make the quick menu paste,
        // so a copy without a target can only be due to the menu used.
        fixture.settings->immediatelyPasteFromGlobalMenu().set(true);
        fixture.parts.pasteAccess->store(true);
        const HistoryEntry newest = textEntry("newest");
        const HistoryEntry older = fileEntry("older.txt", {"/tmp/older.txt"});
        fixture.setHistory({newest, older});

        QMenu* history = fixture.openHistorySubmenu();
        // Chooses the second row, so that a controller which always restored the newest entry
        // would fail. The restore is expected at once, without a turn of the main queue.
        history->actions()[1]->trigger();
        QCOMPARE(fixture.actions->restores.size(), std::size_t{1});
        QCOMPARE(fixture.actions->restores[0].entry, older);
        QVERIFY(!fixture.actions->restores[0].paste);
        QVERIFY(!fixture.actions->restores[0].target);
    }

    void rowsGetPicturesAndCustomViewsOnlyWhereTheyBelong() {
        struct Case {
            const char* name;
            HistoryEntry entry;
            bool standardMenus;
            MenuController::RowStyle style;
            bool icon;
            bool customView;
        };
        using Style = MenuController::RowStyle;
        // Text rows are plain in both styles. File and image rows get a custom view where Qt draws
        // the menu and an icon where it is exported. With standard menus switched on they get
        // neither, whatever the style.
        const Case cases[] = {
            {"text, drawn", textEntry("words"), false, Style::drawn, false, false},
            {"text, exported", textEntry("words"), false, Style::exported, false, false},
            {"image, drawn", imageEntry("Image 20 × 10"), false, Style::drawn, false, true},
            {"file, drawn", fileEntry("a.txt", {"/tmp/a.txt"}), false, Style::drawn, false, true},
            {"file, exported", fileEntry("a.txt", {"/tmp/a.txt"}), false, Style::exported, true, false},
            {"image, exported", imageEntry("Image 20 × 10"), false, Style::exported, true, false},
            {"file, standard menus", fileEntry("a.txt", {"/tmp/a.txt"}), true, Style::drawn, false, false},
            {"image, standard menus", imageEntry("Image 20 × 10"), true, Style::exported, false, false},
        };
        for (const Case& c : cases) {
            MenuFixture fixture(c.style);
            QVERIFY(fixture.finishLoading());
            fixture.settings->useStandardHistoryMenus().set(c.standardMenus);
            fixture.setHistory({c.entry});
            QAction* row = fixture.openHistorySubmenu()->actions().front();
            // Checked straight after opening, without running the main queue, so this is the icon
            // the row was built with. A drawn row has none at this point, as its view shows the
            // symbol.
            QVERIFY2(!row->icon().isNull() == c.icon, c.name);
            QVERIFY2((viewOf(row) != nullptr) == c.customView, c.name);
            // Catches a widget row whose widget is not the expected view, which the check above
            // would take for a standard row.
            QVERIFY2(qobject_cast<QWidgetAction*>(row) == nullptr || c.customView, c.name);
            // Every row has its tool tip: the title, then the date it was stored.
            const QStringList tip = row->toolTip().split('\n');
            QVERIFY2(tip.size() == 2 && tip[0] == QString::fromStdString(c.entry.preview), c.name);
            QVERIFY2(tip[1] == QString::fromStdString(englishText("MenuControllerIntl", "stored",
                                                                  {storedDateText(c.entry.date).toStdString()})),
                     c.name);
            // The view is a widget with a tool tip of its own, so it has to carry the same text as
            // its action.
            if (auto* view = viewOf(row)) QCOMPARE(view->toolTip(), row->toolTip());
            fixture.controller->statusMenu()->hide();
        }
    }

    void quickMenuAlwaysDrawsCustomRows() {
        MenuFixture fixture(MenuController::RowStyle::exported);
        QVERIFY(fixture.finishLoading());
        fixture.setHistory({textEntry("words"), fileEntry("a.txt", {"/tmp/a.txt"})});
        bool custom = false;
        // The file row must have a view and the text row none, even though this controller exports
        // its status menu. The rows checked after that come from the same controller, so the
        // choice is made per menu.
        fixture.withQuickMenu([&](QMenu* menu) { custom = viewOf(menu->actions()[1]) && !viewOf(menu->actions()[0]); });
        QVERIFY(custom);
        const QMenu* history = fixture.openHistorySubmenu();
        for (QAction* action : history->actions())
            QVERIFY(!qobject_cast<QWidgetAction*>(action));
    }

    void filePictureReplacesTheSymbolWhileTheMenuIsOpen() {
        for (const auto style : {MenuController::RowStyle::drawn, MenuController::RowStyle::exported}) {
            MenuFixture fixture(style);
            QVERIFY(fixture.finishLoading());
            fixture.setHistory({fileEntry("report.odt", {"/tmp/report.odt"})});
            QMenu* history = fixture.openHistorySubmenu();
            history->popup(QPoint(10, 10));
            QAction* row = history->actions().front();
            const auto iconIsRed = [&] { return isRed(row->icon().pixmap(QSize(16, 16)).toImage().pixel(8, 8)); };
            HistoryMenuItemView* view = viewOf(row);
            if (view) {
                // The document symbol at once, fitted into the picture box.
                QCOMPARE(view->image().size, QSizeF(16, 16));
                QVERIFY(!isRed(view->grab().toImage().pixel(52, 26)));
            } else {
                QVERIFY(!row->icon().isNull());
                QVERIFY(!iconIsRed());
            }
            fixture.main->runUntilIdle();
            QVERIFY(iconIsRed());
            QVERIFY(history->isVisible());
            if (view) {
                QCOMPARE(view->image().size, QSizeF(80, 48));
                QVERIFY(isRed(view->grab().toImage().pixel(52, 26)));
            }
        }
    }

    void contentTypeLineNamesDistinctKnownMimeTypes() {
        struct Case {
            const char* name;
            HistoryEntry entry;
            QString line;
        };
        // None of these types has a MIME type to show: they are markers or formats of the desktop,
        // so the line must come out empty.
        HistoryEntry markersOnly = textEntry("secret");
        markersOnly.types = {"SAVE_TARGETS", "org.corvale.Corvale.clipboard-origin", "org.nspasteboard.ConcealedType",
                             "x-special/gnome-copied-files"};
        // Six types yield three names. "public.html" and "text/html" both mean text/html, which is
        // listed once, and the unknown format and the origin marker are left out.
        HistoryEntry rich = textEntry("rich");
        rich.types = {"application/x-unheard-of-format",
                      "org.corvale.Corvale.clipboard-origin",
                      "public.html",
                      "public.rtf",
                      "public.utf8-plain-text",
                      "text/html"};
        HistoryEntry picture = imageEntry("Image");
        picture.types = {"image/jpeg", "public.png"};
        // In the sorted case, b.png and c.PNG share image/png because the extension's case does
        // not matter, and a.pdf comes first by the name of its type, not by its place in the list.
        // For files, the stored type "public.file-url" adds nothing.
        const Case cases[] = {
            {"same extension twice", fileEntry("a.txt", {"/tmp/a.txt", "/srv/b.txt"}), "text/plain"},
            {"files sorted", fileEntry("b.png", {"/tmp/b.png", "/tmp/a.pdf", "/tmp/c.PNG"}),
             "application/pdf, image/png"},
            {"unknown extension and folder",
             fileEntry("x", {"/tmp/x.zz-unknown", "/tmp/folder/", "/tmp/zq-no-extension"}), ""},
            {"file names decide, not stored types", fileEntry("a.txt", {"/tmp/a.txt"}), "text/plain"},
            {"types without mime type", markersOnly, ""},
            {"stored types", rich, "application/rtf, text/html, text/plain"},
            {"image types", picture, "image/jpeg, image/png"},
        };
        for (const Case& c : cases) {
            QVERIFY2(contentTypeLine(c.entry) == c.line, qPrintable(QString(c.name) + ": " + contentTypeLine(c.entry)));
            // The tool tip has the line only when asked for and when there is one.
            const QStringList withTypes = historyRowToolTip(c.entry, true).split('\n');
            // Title and date make two lines, and the types add a third only when there are any; an
            // empty line is never appended.
            QCOMPARE(withTypes.size(), c.line.isEmpty() ? 2 : 3);
            if (!c.line.isEmpty()) QCOMPARE(withTypes.back(), c.line);
            QCOMPARE(historyRowToolTip(c.entry, false).split('\n').size(), 2);
        }
    }

    void storedDateHasNumericDateAndTimeWithSeconds() {
        // Starts from local time and goes through seconds since 1970, so the expected clock time
        // is the same in whatever time zone the test runs.
        const QDateTime local(QDate(2026, 3, 4), QTime(13, 5, 9));
        const Date date = Date::fromUnixSeconds(static_cast<double>(local.toSecsSinceEpoch()));
        QCOMPARE(storedDateText(date, QLocale(QLocale::German, QLocale::Germany)), QString("04.03.26 13:05:09"));
        const QString american = storedDateText(date, QLocale(QLocale::English, QLocale::UnitedStates));
        // Only the start and the "PM" are compared, because the space between them depends on Qt's
        // locale data: it may be an ordinary or a narrow no-break space.
        QVERIFY2(american.startsWith("3/4/26 1:05:09") && american.contains("PM"), qPrintable(american));
        QVERIFY2(!american.contains("UTC") && !american.contains("GMT") && !american.contains("("),
                 qPrintable(american));
    }

    void quickMenuClosedWithoutChoiceDoesNothing() {
        MenuFixture fixture;
        QVERIFY(fixture.finishLoading());
        fixture.setHistory({textEntry("one"), fileEntry("two.txt", {"/tmp/two.txt"})});
        fixture.withQuickMenu([](QMenu* menu) {
            typeKey(Qt::Key_Escape);
            Q_UNUSED(menu);
        });
        QVERIFY(!fixture.controller->selectedQuickItem());
        // A choice is acted on one turn later, so the queue has to run before the absence of calls
        // proves anything.
        fixture.main->runUntilIdle();
        QVERIFY(fixture.actions->calls.empty());
    }

    void quickMenuChoicePastesOnlyWhenAskedAndAllowed() {
        struct Case {
            const char* name;
            bool immediatePaste;
            bool granted;
            bool pastes;
        };
        // Pasting needs both the setting and the permission; each of the other two cases lacks one
        // of them. The entry is restored in all three, so a refused paste still leaves it on the
        // clipboard.
        for (const Case& c : {Case{"asked and allowed", true, true, true}, Case{"not allowed", true, false, false},
                              Case{"not asked", false, true, false}}) {
            MenuFixture fixture;
            QVERIFY(fixture.finishLoading());
            fixture.settings->immediatelyPasteFromGlobalMenu().set(c.immediatePaste);
            fixture.parts.pasteAccess->store(c.granted);
            const HistoryEntry chosen = textEntry("chosen");
            fixture.setHistory({textEntry("newest"), chosen});
            fixture.withQuickMenu([](QMenu* menu) { menu->actions()[1]->trigger(); });
            // Acted on after the menu has gone, on the next turn of the main queue.
            QVERIFY2(fixture.actions->calls.empty(), c.name);
            // The selection exists only while the menu is open; by now the choice has been handed
            // on and the member is empty again.
            QVERIFY(!fixture.controller->selectedQuickItem());
            fixture.main->runUntilIdle();
            QVERIFY2(fixture.actions->restores.size() == 1, c.name);
            const RecordingActions::Restore& restore = fixture.actions->restores[0];
            QVERIFY2(restore.entry == chosen, c.name);
            QVERIFY2(restore.paste == c.pastes, c.name);
            // Without a paste there is no target either, although an application was in front.
            QVERIFY2(restore.target == (c.pastes ? fixture.frontmost : nullptr), c.name);
        }
    }

    void quickMenuRowsWorkFromTheKeyboard() {
        struct Case {
            const char* name;
            std::vector<Qt::Key> keys;
            int chosen;  // -1: nothing
        };
        // Text, file, text, image: custom rows between standard ones.
        const Case cases[] = {
            {"first row", {Qt::Key_Down, Qt::Key_Return}, 0},
            {"onto a custom row", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}, 1},
            {"past a custom row", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Enter}, 2},
            {"last custom row with space", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Space}, 3},
            {"back up onto a custom row", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Return}, 1},
            {"escape from a custom row", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Escape}, -1},
        };
        for (const Case& c : cases) {
            MenuFixture fixture;
            QVERIFY(fixture.finishLoading());
            const std::vector<HistoryEntry> entries{textEntry("one"), fileEntry("two.txt", {"/tmp/two.txt"}),
                                                    textEntry("three"), imageEntry("Image 4 × 4")};
            fixture.setHistory(entries);
            QStringList highlighted;
            fixture.withQuickMenu([&](QMenu* menu) {
                for (const Qt::Key key : c.keys) {
                    // The highlight is read just before the choosing key is sent, since the menu
                    // closes on it. A custom row is asked whether it draws itself highlighted, a
                    // standard one is compared with the menu's active action. All matching titles
                    // are collected, so two rows lit at once fail the comparison as surely as
                    // none.
                    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
                        // The row about to be chosen is the one drawn highlighted.
                        for (QAction* action : menu->actions()) {
                            const HistoryMenuItemView* view = viewOf(action);
                            if (view ? view->showsHighlight() : menu->activeAction() == action)
                                highlighted.append(action->text());
                        }
                    }
                    typeKey(key);
                }
            });
            fixture.main->runUntilIdle();
            // Has to come before the checks below, which use the number as an index into the
            // entries.
            if (c.chosen < 0) {
                QVERIFY2(fixture.actions->restores.empty(), c.name);
                continue;
            }
            QVERIFY2(fixture.actions->restores.size() == 1, c.name);
            QVERIFY2(fixture.actions->restores[0].entry == entries[c.chosen], c.name);
            QVERIFY2(highlighted == QStringList{QString::fromStdString(entries[c.chosen].preview)},
                     qPrintable(QString(c.name) + ": " + highlighted.join(", ")));
        }
    }

    void clickOnCustomRowChoosesIt() {
        MenuFixture fixture;
        QVERIFY(fixture.finishLoading());
        const HistoryEntry file = fileEntry("two.txt", {"/tmp/two.txt"});
        fixture.setHistory({textEntry("one"), file});
        fixture.withQuickMenu([](QMenu* menu) {
            HistoryMenuItemView* view = viewOf(menu->actions()[1]);
            QVERIFY(view);
            // The click goes to the row's widget, not to the menu: a widget inside a menu receives
            // the mouse itself and has to trigger its action.
            QTest::mouseClick(view, Qt::LeftButton, {}, view->rect().center());
        });
        fixture.main->runUntilIdle();
        QCOMPARE(fixture.actions->restores.size(), std::size_t{1});
        QCOMPARE(fixture.actions->restores[0].entry, file);
    }

    void controllerMayBeLetGoFromWithinItsMenus() {
        // From the status menu's own activation of a row, as quitting stops the tray icon.
        MenuFixture fixture;
        QVERIFY(fixture.finishLoading());
        // A QPointer turns null when its object is deleted, so it can tell below whether the menu
        // is gone.
        QPointer<QMenu> menu = fixture.controller->statusMenu();
        menu->popup(QPoint(0, 0));
        QAction* quitRow = menu->actions().back();
        QCOMPARE(quitRow->text(), menuText("quit"));
        std::weak_ptr<MenuController> released = fixture.controller;
        // Slots run in the order they were connected, so the controller's own quit handler has
        // finished before this one releases the controller.
        QObject::connect(quitRow, &QAction::triggered, [&] { fixture.controller.reset(); });
        // A real click, not trigger(), so that the menu's own mouse handling is still on the stack
        // when the controller goes away.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(quitRow).center());
        QVERIFY(released.expired());
        // The menu cannot be deleted while it is still handling the click, so its deletion is
        // deferred. No event loop runs here that would carry it out, so the test has the pending
        // deletions delivered itself.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!menu);

        // From the quick menu's event loop: the choice then goes nowhere.
        MenuFixture quick;
        QVERIFY(quick.finishLoading());
        quick.setHistory({textEntry("one")});
        std::weak_ptr<MenuController> releasedQuick = quick.controller;
        quick.withQuickMenu([&](QMenu* open) {
            // Drops the fixture's reference while showQuickMenu is still running, then chooses a
            // row. The menu has to remain usable until its loop ends, and the queued choice must
            // do nothing once the controller is gone.
            quick.controller.reset();
            open->actions().front()->trigger();
        });
        QVERIFY(releasedQuick.expired());
        quick.main->runUntilIdle();
        QVERIFY(quick.actions->calls.empty());
    }

    void secondQuickMenuWhileOneIsOpenDoesNothing() {
        MenuFixture fixture;
        QVERIFY(fixture.finishLoading());
        const HistoryEntry entry = textEntry("one");
        fixture.setHistory({entry});
        bool stillOpen = false;
        fixture.withQuickMenu([&](QMenu* open) {
            // Should a second menu open after all, this closes it and the first one.
            QTimer::singleShot(0, [] {
                while (QWidget* popup = QApplication::activePopupWidget())
                    popup->close();
            });
            fixture.controller->showQuickMenu();
            stillOpen = open->isVisible() && QApplication::activePopupWidget() == open;
            // Chosen through the first menu after the refused call, to show that the refusal did
            // not disturb its selection.
            open->actions().front()->trigger();
        });
        QVERIFY(stillOpen);
        fixture.main->runUntilIdle();
        QCOMPARE(fixture.actions->restores.size(), std::size_t{1});
        QCOMPARE(fixture.actions->restores[0].entry, entry);
    }

    void customRowDrawsToItsMeasurements() {
        QMenu menu;
        auto* row = new QWidgetAction(&menu);
        // Eight repeats of 24 characters make 192, far too wide for the row, so the title has to
        // be shortened to fit.
        const QString title = QString("A rather long file name ").repeated(8);
        auto* view = new HistoryMenuItemView(row, title);
        row->setDefaultWidget(view);
        row->setText(title);
        menu.addAction(row);
        QImage red(40, 24, QImage::Format_ARGB32);
        red.fill(Qt::red);
        view->setImage({QIcon(QPixmap::fromImage(red)), QSizeF(80, 48)});
        view->resize(HistoryMenuItemDefaults::width, HistoryMenuItemDefaults::height);
        QCOMPARE(view->sizeHint(), QSize(460, 52));

        const QColor highlight = view->palette().color(QPalette::Highlight);
        // Allows a difference of up to 7 in each channel, so that small rounding in drawing does
        // not count as another colour.
        const auto sameColour = [](QRgb pixel, const QColor& colour) {
            return std::abs(qRed(pixel) - colour.red()) < 8 && std::abs(qGreen(pixel) - colour.green()) < 8 &&
                   std::abs(qBlue(pixel) - colour.blue()) < 8;
        };
        // Taken before the highlight is switched on. It also serves as the baseline further down:
        // a pixel that is the same in both pictures is not counted as text.
        QImage plain = view->grab().toImage();
        // The picture fills its box from x 12 to 92 and y 2 to 50.
        QVERIFY(isRed(plain.pixel(12, 26)) && isRed(plain.pixel(91, 26)) && isRed(plain.pixel(52, 2)));
        QVERIFY(!isRed(plain.pixel(11, 26)) && !isRed(plain.pixel(93, 26)) && !isRed(plain.pixel(52, 0)));
        QVERIFY(!sameColour(plain.pixel(7, 26), highlight));

        view->setHighlighted(true);
        QImage lit = view->grab().toImage();
        // Pixels 7 and 452 lie inside the highlight and 3 and 457 outside, so it is inset from
        // both edges of the 460 pixel wide row.
        QVERIFY(sameColour(lit.pixel(7, 26), highlight) && sameColour(lit.pixel(452, 26), highlight));
        QVERIFY(!sameColour(lit.pixel(3, 26), highlight) && !sameColour(lit.pixel(457, 26), highlight));
        // The elided text keeps to x 104 … W − 14; the highlight alone fills the margin.
        const QColor text = view->palette().color(QPalette::HighlightedText);
        // Counts pixels, not columns, with `to` itself excluded. A pixel counts as text if it is
        // neither highlight nor red, differs from the plain picture, and is close in brightness to
        // the highlighted text colour.
        const auto textColumns = [&](int from, int to) {
            int count = 0;
            for (int x = from; x < to; ++x) {
                // Between the highlight's rounded corners.
                for (int y = 8; y < lit.height() - 8; ++y)
                    count += !sameColour(lit.pixel(x, y), highlight) && !isRed(lit.pixel(x, y)) &&
                             lit.pixel(x, y) != plain.pixel(x, y) &&
                             std::abs(qGray(lit.pixel(x, y)) - qGray(text.rgb())) < 100;
            }
            return count;
        };
        // The text area ends at 460 − 14 = 446. The other two ranges are the gap between picture
        // and text and the margin to the right of it; a single text pixel in either fails the
        // test.
        QVERIFY(textColumns(104, 446) > 0);
        QCOMPARE(textColumns(93, 103), 0);
        QCOMPARE(textColumns(447, 455), 0);

        // Assistive technology sees a menu item named by its tool tip, and may press it.
        view->setToolTip("tip");
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(view);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::MenuItem);
        QCOMPARE(accessible->text(QAccessible::Name), QString("tip"));
        QVERIFY(accessible->actionInterface());
        QVERIFY(accessible->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        int triggered = 0;
        connect(row, &QAction::triggered, [&] { ++triggered; });
        // Pressing through the accessibility interface must trigger the row's action exactly once,
        // as a click does.
        accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(triggered, 1);
        // A disabled row refuses: activate() reports false, and the count stays at 1.
        row->setEnabled(false);
        QVERIFY(!view->activate());
        QCOMPARE(triggered, 1);
    }
};

CORVALE_REGISTER_QTEST(MenuControllerTest);

#include "MenuControllerTest.moc"
