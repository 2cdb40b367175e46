/*
 * Exercises the page that lists ignored applications, using real widgets and a real settings store
 * kept in a temporary directory. Apart from the layout arithmetic, a test starts a Session, opens
 * a store on its preferences file and builds a view on both. It then drives the page with
 * synthetic clicks, keys and drops, or changes the store directly. Results are checked on the
 * rows, in the store and, where saving matters, in a second store opened on the same file. The
 * Session has to come first, because it points the XDG folders at the test's own directory and
 * must outlive the store and view.
 */
#include "Corvale/windows/IgnoredApplicationChooser.h"
#include "Corvale/windows/IgnoredApplicationRow.h"
#include "Corvale/windows/IgnoredApplicationsLayout.h"
#include "Corvale/windows/IgnoredApplicationsView.h"
#include "Corvale/windows/PreferencesHelpButton.h"
#include "CorvaleCore/platform/xdg/DesktopEntryCatalog.h"
#include "CorvaleCore/settings/SettingsStore.h"
#include "tests/support/FileTrees.h"
#include "tests/support/LocalizedTexts.h"
#include "tests/support/QtTestRegistry.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TemporaryDirectory.h"

#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <filesystem>

using namespace corvale;
using namespace corvale::testing;
namespace fs = std::filesystem;

namespace {

using Rules = std::vector<IgnoredApplication>;
using Condition = IgnoredApplication::Condition;

// Gives the text of a small desktop entry. `extra` lands after the last line of the same group, so
// it must consist of whole lines with their own line breaks, such as "Icon=/tmp/a.png\n".
std::string entryText(const std::string& name, const std::string& extra = {}) {
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=true\n" + extra;
}

QString qString(const fs::path& path) { return QString::fromStdString(path.string()); }

// A user's session: its data folders with installed applications, and its preferences file.
struct Session {
    // Declared first because the paths below are built from it in declaration order. For the same
    // reason it is destroyed last, after the two scoped variables.
    TemporaryDirectory root;
    fs::path home = root / "home-data";
    fs::path system = root / "system-data";
    fs::path preferences = root / "config" / "preferences.json";
    // Both variables are set, so that a catalog following the XDG rules looks in the test's
    // folders and not at what is installed on the machine running the test.
    ScopedEnvironmentVariable dataHome{"XDG_DATA_HOME", home.string()};
    ScopedEnvironmentVariable dataDirs{"XDG_DATA_DIRS", system.string()};

    // Takes a path relative to the session's root, creates the folders above it and returns the
    // full path. An installed application therefore goes under "system-data/applications/".
    fs::path write(const fs::path& relative, const std::string& content) const {
        const fs::path path = root / relative;
        fs::create_directories(path.parent_path());
        writeFile(path, content);
        return path;
    }

    // Each call makes a separate store on the same preferences file. Two stores of one session
    // thus share only what has been written to disk.
    [[nodiscard]] std::shared_ptr<SettingsStore> openStore() const {
        return SettingsStore::make(PreferencesFile::open(preferences));
    }

    // What a later start of the application reads.
    [[nodiscard]] Rules storedRules(const std::shared_ptr<SettingsStore>& store) const {
        // The flush must come before the second store is opened. The rules are read back from the
        // file, so a change still waiting to be written would be missing from the result.
        store->flush();
        return openStore()->ignoredApplications().value();
    }
};

// Plays a whole drag on `target`, first the enter and then the drop, since Qt hands a drop only to
// a widget that accepted the drag. sendEvent() returns after the handlers have run, so the MIME
// data can live on the stack and `accepted` is final when this returns.
void drop(QWidget* target, const QList<QUrl>& urls, bool& accepted) {
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Cleared beforehand, so that a true result can only come from a handler that took the drop.
    // If the enter was refused, it stays false.
    dropped.setAccepted(false);
    QApplication::sendEvent(target, &dropped);
    accepted = dropped.isAccepted();
}

// Collects the names in row order, so comparing the result checks the order of the rows as well as
// their content.
QStringList rowNames(const IgnoredApplicationsView& view) {
    QStringList names;
    for (const IgnoredApplicationRow* row : view.rows())
        names << row->nameLabel()->text();
    return names;
}

/// A store of twelve rules, more than the page's list shows at a modest height.
std::shared_ptr<SettingsStore> storeWithTwelveRules(Session& session) {
    const auto store = session.openStore();
    Rules rules;
    for (int index = 0; index < 12; ++index)
        rules.emplace_back("org.example.App" + std::to_string(index), "App " + std::to_string(index));
    // The identifiers run from org.example.App0 to org.example.App11, all different, so none can
    // be taken for a duplicate and the list really has twelve rows.
    store->addIgnoredApplications(rules);
    return store;
}

}  // namespace

// Qt Test runs each private slot as a test of its own, and a slot ending in _data supplies the
// table for the slot of the same name. The class has no fields, so tests share nothing through it
// and can run in any order.
class IgnoredApplicationsViewTest : public QObject {
    Q_OBJECT

private slots:
    // The expected heights follow from a row of 44: five rows give 220, which is also the least
    // the list asks for when there is room.
    void listHeight_data() {
        QTest::addColumn<int>("rowCount");
        QTest::addColumn<int>("maximumHeight");
        QTest::addColumn<int>("listHeight");
        // Header and footer are 30 points each here; with the two gaps they reserve 84.
        QTest::newRow("no rules: room for five") << 0 << 1000 << 220;
        QTest::newRow("three rules: still five") << 3 << 1000 << 220;
        // 7 * 44 = 308, above the minimum of 220 and well below the 1000 - 84 = 916 available, so
        // the list takes exactly what its rows need.
        QTest::newRow("seven rules grow the list") << 7 << 1000 << 308;
        // Twelve rows would need 12 * 44 = 528, but the window leaves only 384 - 84 = 300, and the
        // smaller number wins.
        QTest::newRow("twelve rules in a short window scroll") << 12 << 384 << 300;
        // 50 - 84 is negative, so the list height has to stop at 0. Here the minimum of five rows
        // gives way as well.
        QTest::newRow("window smaller than header and footer") << 2 << 50 << 0;
    }
    void listHeight() {
        QFETCH(int, rowCount);
        QFETCH(int, maximumHeight);
        QFETCH(int, listHeight);
        const IgnoredApplicationsLayout layout{rowCount, maximumHeight};
        QCOMPARE(layout.listHeight(30, 30), listHeight);
        // The total is the sum of its parts even when the maximum is too small: in the last row of
        // the table it is 30 + 0 + 30 + 24 = 84, although the maximum is 50.
        QCOMPARE(layout.height(30, 30), 30 + listHeight + 30 + 24);
    }

    void emptyListShowsItsTextAndRoomForFiveRows() {
        Session session;
        IgnoredApplicationsView view(session.openStore(), 1000, std::make_shared<DesktopEntryCatalog>());
        // isVisible() is true only when the widget's ancestors are shown too, hence the show().
        // Tests that leave the page hidden ask isVisibleTo(&view) instead.
        view.show();
        auto* empty = view.findChild<QLabel*>(QStringLiteral("empty"));
        QVERIFY(empty != nullptr);
        QVERIFY(empty->isVisible());
        QCOMPARE(empty->text(), QString::fromStdString(englishText("IgnoredApplicationsViewIntl", "empty")));
        QCOMPARE(view.listArea()->height(), 220);
        QVERIFY(view.rows().empty());
    }

    // Twelve rules in a page whose maximum leaves less than their height: the page fills its
    // maximum exactly, padding included, and the list scrolls; with room to spare, all rows show.
    void manyRulesScrollWithinTheMaximum() {
        Session session;
        const auto store = storeWithTwelveRules(session);
        IgnoredApplicationsView view(store, 420, std::make_shared<DesktopEntryCatalog>());
        view.resize(560, view.sizeHint().height());
        view.show();
        // Lets the pending show and layout events run. The scroll bar gets its range from the
        // layout, so its maximum means nothing before this.
        QCoreApplication::processEvents();
        QCOMPARE(view.sizeHint().height(), 420);
        // All twelve rows need 12 * 44 = 528, more than the whole page's 420, so the list must be
        // shorter than its content.
        QVERIFY(view.listArea()->height() < 12 * IgnoredApplicationsLayout::rowHeight);
        QVERIFY(view.listArea()->verticalScrollBar()->maximum() > 0);

        // The heights are compared right after this call, with no events processed in between, so
        // the new maximum has to take effect before the call returns. The list then stops at 528
        // and the page does not stretch to 2000.
        view.setMaximumPageHeight(2000);
        QCOMPARE(view.listArea()->height(), 12 * IgnoredApplicationsLayout::rowHeight);
        QVERIFY(view.sizeHint().height() < 2000);
    }

    // Where the desktop does not tell which application is in front, the header says so, and the
    // page with its longer header still keeps to its maximum.
    void aDesktopThatHidesTheFrontApplicationIsNamedWithinTheMaximum() {
        Session session;
        const auto store = storeWithTwelveRules(session);
        IgnoredApplicationsView told(store, 420, std::make_shared<DesktopEntryCatalog>(), true);
        // With the front application known, the note does not exist at all, so callers have to
        // check the pointer before using it.
        QCOMPARE(told.frontUnknownNote(), nullptr);

        IgnoredApplicationsView view(store, 420, std::make_shared<DesktopEntryCatalog>(), false);
        view.resize(560, view.sizeHint().height());
        view.show();
        QCoreApplication::processEvents();
        QVERIFY(view.frontUnknownNote() != nullptr);
        QVERIFY(view.frontUnknownNote()->isVisible());
        QCOMPARE(view.frontUnknownNote()->text(),
                 QString::fromStdString(englishText("IgnoredApplicationsViewIntl", "frontApplicationUnknown")));
        // Measured as the preferences window measures its pages: the wrapped note at their width.
        QVERIFY(view.hasHeightForWidth());
        QCOMPARE(view.heightForWidth(560), 420);
        // Both pages have the same maximum and the same rules, so the room for the note has to
        // come out of the list.
        QVERIFY(view.listArea()->height() < told.listArea()->height());
    }

    // Each row names its application, shows its identifier and condition, and carries the
    // accessible labels of its controls.
    void rowsShowTheRules() {
        Session session;
        const auto store = session.openStore();
        // The second rule covers two special cases. Its name holds a line break, which the row
        // must show as a space, and its condition is left out, which the picker must show as
        // "foreground".
        store->addIgnoredApplications({IgnoredApplication("org.example.Vault", "Vault", Condition::running),
                                       IgnoredApplication("b", "Beta\nTwo Lines")});
        IgnoredApplicationsView view(store, 1000, std::make_shared<DesktopEntryCatalog>());
        QCOMPARE(rowNames(view), (QStringList{"Vault", "Beta Two Lines"}));
        const IgnoredApplicationRow* vault = view.rows().front();
        QCOMPARE(vault->identifierLabel()->text(), QStringLiteral("org.example.Vault"));
        // Compares the item's data and not its visible text, so the check does not depend on how
        // the conditions are worded.
        QCOMPARE(vault->conditionPicker()->currentData().toString(), QStringLiteral("running"));
        QCOMPARE(view.rows().back()->conditionPicker()->currentData().toString(), QStringLiteral("foreground"));
        QCOMPARE(
            vault->conditionPicker()->accessibleName(),
            QString::fromStdString(englishText("IgnoredApplicationsViewIntl", "conditionForApplication", {"Vault"})));
        const QString remove =
            QString::fromStdString(englishText("IgnoredApplicationsViewIntl", "removeApplication", {"Vault"}));
        QCOMPARE(vault->removeButton()->toolTip(), remove);
        QCOMPARE(vault->removeButton()->accessibleName(), remove);
        QVERIFY(!view.findChild<QLabel*>(QStringLiteral("empty"))->isVisibleTo(&view));
    }

    // A rule whose application is installed shows that application's icon.
    void rowsShowInstalledIcons() {
        Session session;
        // A plain red picture lets a single pixel tell the application's own icon from whatever a
        // row shows without one.
        QImage red(32, 32, QImage::Format_ARGB32);
        red.fill(Qt::red);
        const fs::path picture = session.root / "vault.png";
        QVERIFY(red.save(qString(picture)));
        // The file name without ".desktop" is what the rule's identifier is matched against, here
        // org.example.Vault.
        session.write("system-data/applications/org.example.Vault.desktop",
                      entryText("Vault", "Icon=" + picture.string() + "\n"));
        // The entry must be on disk before checkedIndex() runs. Its result is dropped: the call is
        // made for what it leaves in the catalog, which the view then uses for its icons.
        const auto catalog = std::make_shared<DesktopEntryCatalog>();
        (void)catalog->checkedIndex();
        const auto store = session.openStore();
        // The first identifier differs from the file name in case only, so finding its icon shows
        // that case is ignored. No entry exists for "x".
        store->addIgnoredApplications({IgnoredApplication("ORG.example.vault", "Vault"), IgnoredApplication("x", "X")});
        IgnoredApplicationsView view(store, 1000, catalog);
        // Takes the first label among the row's children to be the icon, so it depends on the row
        // creating that label before its other ones.
        const auto iconOf = [&](std::size_t row) {
            return view.rows()[row]->findChildren<QLabel*>().front()->pixmap().toImage();
        };
        // Pixel (16, 16) exists only in a picture of at least 17 by 17. Outside the image
        // pixelColor() gives an invalid colour, which would fail here but pass as "not red" on the
        // next line.
        QCOMPARE(iconOf(0).pixelColor(16, 16), QColor(Qt::red));
        QVERIFY(iconOf(1).pixelColor(16, 16) != QColor(Qt::red));
    }

    // Choosing "running" in one row changes that rule alone, and the preferences hold it at once.
    void choosingAConditionChangesOnlyThatRule() {
        Session session;
        const auto store = session.openStore();
        store->addIgnoredApplications(
            {IgnoredApplication("a", "Alpha"), IgnoredApplication("b", "Beta"), IgnoredApplication("c", "Gamma")});
        IgnoredApplicationsView view(store, 1000, std::make_shared<DesktopEntryCatalog>());
        // The pointer is kept to find out later whether the same row object survived the change,
        // or was replaced by a new one with the same content.
        IgnoredApplicationRow* beta = view.rows()[1];
        // Down moves the closed picker one entry on, from "foreground" to "running", so the test
        // depends on the order of the picker's entries.
        QTest::keyClick(beta->conditionPicker(), Qt::Key_Down);
        const Rules expected{IgnoredApplication("a", "Alpha"), IgnoredApplication("b", "Beta", Condition::running),
                             IgnoredApplication("c", "Gamma")};
        QCOMPARE(store->ignoredApplications().value(), expected);
        QCOMPARE(session.storedRules(store), expected);
        // The row the user is working with stays.
        QCOMPARE(view.rows()[1], beta);
        // Reached only if the comparison above held, as QCOMPARE leaves the test on failure.
        // `beta` is therefore known to be a row of the view when it is read.
        QCOMPARE(beta->conditionPicker()->currentData().toString(), QStringLiteral("running"));
    }

    void removeButtonRemovesTheRule() {
        Session session;
        const auto store = session.openStore();
        store->addIgnoredApplications({IgnoredApplication("a", "Alpha"), IgnoredApplication("b", "Beta")});
        IgnoredApplicationsView view(store, 1000, std::make_shared<DesktopEntryCatalog>());
        // The row to be removed is the one whose button is being clicked, so it must not be
        // destroyed while the click is still being handled.
        QTest::mouseClick(view.rows()[0]->removeButton(), Qt::LeftButton);
        const Rules expected{IgnoredApplication("b", "Beta")};
        QCOMPARE(store->ignoredApplications().value(), expected);
        QCOMPARE(session.storedRules(store), expected);
        QCOMPARE(rowNames(view), QStringList{"Beta"});
        // Without a running event loop, objects given up with deleteLater() would linger.
        // Destroying them now makes the second click meet the page as a user would, with the old
        // row gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Row 0 is now Beta. Removing the last rule has to bring the text of the empty list back.
        QTest::mouseClick(view.rows()[0]->removeButton(), Qt::LeftButton);
        QVERIFY(store->ignoredApplications().value().empty());
        QVERIFY(view.findChild<QLabel*>(QStringLiteral("empty"))->isVisibleTo(&view));
    }

    // The help names the page and tells that desktop files can be dropped on it.
    void helpExplainsThePage() {
        Session session;
        IgnoredApplicationsView view(session.openStore(), 1000, std::make_shared<DesktopEntryCatalog>());
        view.show();
        auto* help = view.findChild<PreferencesHelpButton*>(QStringLiteral("help"));
        QCOMPARE(help->toolTip(), QString::fromStdString(englishText("IgnoredApplicationsViewIntl", "title")));
        QTest::mouseClick(help, Qt::LeftButton);
        QWidget* popup = help->popover();
        QVERIFY(popup != nullptr);
        QVERIFY(popup->isVisible());
        QStringList texts;
        // The labels are compared as a complete list, so a missing, additional or reordered
        // paragraph fails the test.
        for (const QLabel* label : popup->findChildren<QLabel*>())
            texts << label->text();
        QCOMPARE(texts,
                 (QStringList{QString::fromStdString(englishText("IgnoredApplicationsViewIntl", "title")),
                              QString::fromStdString(englishText("IgnoredApplicationsViewIntl", "help")),
                              QString::fromStdString(englishText("IgnoredApplicationsViewIntl", "dropApplications"))}));
        popup->close();
    }

    // A change of the rules made elsewhere (another page, a second window) redraws the list.
    void followsChangesMadeElsewhere() {
        Session session;
        const auto store = session.openStore();
        IgnoredApplicationsView view(store, 1000, std::make_shared<DesktopEntryCatalog>());
        // The store is changed behind the view's back, and the rows are read at once. The view
        // must therefore follow within the call and not on a later event.
        store->addIgnoredApplications({IgnoredApplication("a", "Alpha")});
        QCOMPARE(rowNames(view), QStringList{"Alpha"});
        // "A" has to find the rule stored as "a". The row is fetched anew afterwards, because a
        // redraw may have replaced it.
        store->setIgnoredApplicationCondition(Condition::running, "A");
        QCOMPARE(view.rows()[0]->conditionPicker()->currentData().toString(), QStringLiteral("running"));
    }

    // Drops: all files must be applications, or nothing is added and the first other file is named.
    void dropsAddApplicationsOrNothing_data() {
        // `names` holds the rows expected after the drop, starting with the rule listed
        // beforehand. `refused` is the file name in the error message, and an empty one means that
        // no error may show.
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("refused");
        QTest::newRow("two applications") << QStringList{"apps/vault.desktop", "apps/editor.desktop"} << true
                                          << QStringList{"Listed", "Vault", "Editor"} << QString();
        // The document sits between two applications, so this row also proves that Vault, which
        // comes before it, is not added. The message gives the name without its extension.
        QTest::newRow("application and a document")
            << QStringList{"apps/vault.desktop", "docs/Report.pdf", "apps/editor.desktop"} << false
            << QStringList{"Listed"} << "Report";
        // Adds nothing and still counts as accepted. The rule keeps its old name "Listed",
        // although the dropped entry is called "Listed Again".
        QTest::newRow("listed already, identifier in another case")
            << QStringList{"apps/org.example.LISTED.desktop"} << true << QStringList{"Listed"} << QString();
        // The only refusal without a message, as there is no file to name.
        QTest::newRow("no files") << QStringList{} << false << QStringList{"Listed"} << QString();
        // A desktop entry behind a web address is refused like a document, and its name is taken
        // from the end of the address.
        QTest::newRow("not a local file")
            << QStringList{"https://example.org/tools/vault.desktop"} << false << QStringList{"Listed"} << "vault";
    }
    void dropsAddApplicationsOrNothing() {
        QFETCH(QStringList, files);
        QFETCH(bool, accepted);
        QFETCH(QStringList, names);
        QFETCH(QString, refused);
        Session session;
        session.write("apps/vault.desktop", entryText("Vault"));
        session.write("apps/editor.desktop", entryText("Editor"));
        session.write("apps/org.example.LISTED.desktop", entryText("Listed Again"));
        session.write("docs/Report.pdf", "%PDF-1.4");
        const auto store = session.openStore();
        store->addIgnoredApplications({IgnoredApplication("org.example.listed", "Listed")});
        IgnoredApplicationsView view(store, 1000, std::make_shared<DesktopEntryCatalog>());

        QList<QUrl> urls;
        // The table can hold only relative paths, since the session's directory does not exist
        // until the test runs. Web addresses are passed on as they are.
        for (const QString& file : files)
            urls << (file.startsWith("https:") ? QUrl(file)
                                               : QUrl::fromLocalFile(qString(session.root / file.toStdString())));
        bool wasAccepted = false;
        drop(&view, urls, wasAccepted);
        QCOMPARE(wasAccepted, accepted);
        // The mark that a hovering drag sets has to be gone after every drop, accepted or refused.
        QVERIFY(!view.isDropTargeted());
        QCOMPARE(rowNames(view), names);
        // Comparing the number of saved rules shows that a refused drop left nothing in the file
        // and that a repeated application was not saved twice.
        QCOMPARE(static_cast<qsizetype>(session.storedRules(store).size()), names.size());
        if (refused.isEmpty()) {
            QCOMPARE(view.selectionError(), std::nullopt);
        } else {
            const QString message = QString::fromStdString(
                englishText("IgnoredApplicationPickerIntl", "invalidApplication", {refused.toStdString()}));
            QCOMPARE(view.selectionError(), std::optional<QString>(message));
            const auto* error = view.findChild<QLabel*>(QStringLiteral("selectionError"));
            QVERIFY(error->isVisibleTo(&view));
            QCOMPARE(error->text(), message);
        }
    }

    // The error of a refused drop stays until a drop succeeds; a hovering drag marks the page.
    void errorStaysUntilTheNextSuccessfulDrop() {
        Session session;
        const fs::path vault = session.write("apps/vault.desktop", entryText("Vault"));
        const fs::path notes = session.write("docs/notes.txt", "text");
        IgnoredApplicationsView view(session.openStore(), 1000, std::make_shared<DesktopEntryCatalog>());
        // Starts as true, so the check below proves that the drop was refused and not merely that
        // the variable was left alone.
        bool accepted = true;
        drop(&view, {QUrl::fromLocalFile(qString(notes))}, accepted);
        QVERIFY(!accepted);
        QVERIFY(view.selectionError());

        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(qString(vault))});
        // Sent by hand because drop() always goes through to the end, while this drag has to stop
        // halfway with the page marked.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        enter.setAccepted(false);
        QApplication::sendEvent(&view, &enter);
        QVERIFY(enter.isAccepted());
        QVERIFY(view.isDropTargeted());
        QDragLeaveEvent leave;
        QApplication::sendEvent(&view, &leave);
        QVERIFY(!view.isDropTargeted());
        // Dragging a good file over the page and away again takes back the mark only; the error
        // needs a completed drop to go.
        QVERIFY(view.selectionError());

        drop(&view, {QUrl::fromLocalFile(qString(vault))}, accepted);
        QVERIFY(accepted);
        QCOMPARE(view.selectionError(), std::nullopt);
        QCOMPARE(rowNames(view), QStringList{"Vault"});
    }

    // "add" opens the chooser and stays disabled while it shows; what is chosen is added once (a
    // listed application not again), a refused file is named and adds nothing, and the next press
    // clears the message.
    void addingThroughTheChooser() {
        Session session;
        session.write("system-data/applications/org.example.Vault.desktop", entryText("Vault"));
        session.write("system-data/applications/editor.desktop", entryText("Editor"));
        const fs::path notes = session.write("docs/notes.txt", "text");
        const auto catalog = std::make_shared<DesktopEntryCatalog>();
        (void)catalog->checkedIndex();
        const auto store = session.openStore();
        // Vault is already listed, in capitals. Selecting everything in the chooser then offers
        // one known and one new application.
        store->addIgnoredApplications({IgnoredApplication("ORG.EXAMPLE.VAULT", "Vault")});
        IgnoredApplicationsView view(store, 1000, catalog);
        view.show();

        QTest::mouseClick(view.addButton(), Qt::LeftButton);
        QVERIFY(view.isChoosingApplications());
        QVERIFY(!view.addButton()->isEnabled());
        auto* chooser = dynamic_cast<IgnoredApplicationChooser*>(view.chooser());
        QVERIFY(chooser != nullptr);
        // A sheet of the page's own window.
        QCOMPARE(chooser->parentWidget(), &view);
        QCOMPARE(chooser->windowModality(), Qt::WindowModal);
        // The button is disabled, so this press must do nothing; the chooser compared next has to
        // be the very same object.
        QTest::mouseClick(view.addButton(), Qt::LeftButton);
        QCOMPARE(view.chooser(), chooser);
        chooser->applicationList()->selectAll();
        // Return in the search field confirms what is selected in the list, without the list
        // having the focus.
        QTest::keyClick(chooser->searchField(), Qt::Key_Return);
        QVERIFY(!view.isChoosingApplications());
        QVERIFY(view.addButton()->isEnabled());
        // The existing rule keeps its spelling and its place, and Editor follows it.
        const Rules expected{IgnoredApplication("ORG.EXAMPLE.VAULT", "Vault"), IgnoredApplication("editor", "Editor")};
        QCOMPARE(store->ignoredApplications().value(), expected);
        QCOMPARE(session.storedRules(store), expected);

        QTest::mouseClick(view.addButton(), Qt::LeftButton);
        // Hands the path straight to the chooser, so that no file dialog has to be operated.
        dynamic_cast<IgnoredApplicationChooser*>(view.chooser())->chooseFiles({qString(notes)});
        QCOMPARE(view.selectionError(), std::optional<QString>(QString::fromStdString(englishText(
                                            "IgnoredApplicationPickerIntl", "invalidApplication", {"notes"}))));
        QCOMPARE(store->ignoredApplications().value(), expected);

        // This press also shows that the refusal closed the chooser and enabled the button again.
        // The message goes on opening, before anything is chosen.
        QTest::mouseClick(view.addButton(), Qt::LeftButton);
        QCOMPARE(view.selectionError(), std::nullopt);
        // Escape leaves the chooser without a choice, and the rules must stay as they were.
        QTest::keyClick(dynamic_cast<IgnoredApplicationChooser*>(view.chooser())->searchField(), Qt::Key_Escape);
        QVERIFY(!view.isChoosingApplications());
        QCOMPARE(store->ignoredApplications().value(), expected);
    }
};

// The .moc include below has to stay: the class with Q_OBJECT is defined in this source file, so
// its generated code must be compiled along with it.
CORVALE_REGISTER_QTEST(IgnoredApplicationsViewTest);

#include "IgnoredApplicationsViewTest.moc"
