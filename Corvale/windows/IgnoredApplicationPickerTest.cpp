/*
 * Tests how desktop files become ignore rules and how the chooser dialog delivers them. Tests
 * build a throwaway desktop of a user's and a system's data folder, write entries into it, and
 * then call the picker functions directly or drive an `IgnoredApplicationChooser` over a catalogue
 * with simulated keys and clicks. The environment variables that name the folders must be set
 * before the catalogue is made, so `Desktop` comes first in each test. Chooser tests collect the
 * result through a completion that writes to local variables, which therefore have to outlive the
 * dialog.
 */
#include "Corvale/windows/IgnoredApplicationChooser.h"
#include "Corvale/windows/IgnoredApplicationPicker.h"
#include "CorvaleCore/platform/xdg/DesktopEntryCatalog.h"
#include "tests/support/Eventually.h"
#include "tests/support/FileTrees.h"
#include "tests/support/LocalizedTexts.h"
#include "tests/support/QtTestRegistry.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TemporaryDirectory.h"

#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <optional>

using namespace corvale;
using namespace corvale::testing;
namespace fs = std::filesystem;

namespace {

// `name` goes into the file unescaped, so a test can pass desktop-entry escapes or broken bytes
// straight to the parser. Lines in `extra` must bring their own newline.
std::string entryText(const std::string& name, const std::string& extra = {}) {
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=true\n" + extra;
}

// A desktop with a user's and a system's data folder, named by XDG_DATA_HOME and XDG_DATA_DIRS as
// a session names them.
struct Desktop {
    // Declared first because the initialisers below build on it. Members are destroyed in reverse
    // order, so the environment variables end before the directory does.
    TemporaryDirectory root;
    // Only a path so far: neither data folder is created until a test writes into it, which the
    // start-folder test relies on.
    fs::path home = root / "home-data";
    fs::path system = root / "system-data";
    ScopedEnvironmentVariable dataHome{"XDG_DATA_HOME", home.string()};
    ScopedEnvironmentVariable dataDirs{"XDG_DATA_DIRS", system.string()};

    // The user's folder must come first: `startFolder` treats the front element as the user's own
    // and tries it last.
    [[nodiscard]] std::vector<fs::path> folders() const { return {home, system}; }

    // Creates the parent folders too, so writing an entry below `system-data/applications/` also
    // makes that folder exist for `startFolder`.
    fs::path write(const fs::path& relative, const std::string& content) const {
        const fs::path path = root / relative;
        fs::create_directories(path.parent_path());
        writeFile(path, content);
        return path;
    }
};

using Rules = std::vector<IgnoredApplication>;
using Outcome = IgnoredApplicationPicker::Selection<Rules>;

// `count()` includes hidden rows, so these are skipped to get what the user sees after filtering.
QStringList shownNames(const QListWidget* list) {
    QStringList names;
    for (int row = 0; row < list->count(); ++row) {
        if (!list->item(row)->isHidden()) names << list->item(row)->text();
    }
    return names;
}

}  // namespace

// Qt Test runs each private slot as a test, except `applicationOfFile_data`, which supplies the
// rows for `applicationOfFile`. Tests share no state, since each makes its own `Desktop`.
class IgnoredApplicationPickerTest : public QObject {
    Q_OBJECT

private slots:
    // One chosen file: what makes it an application, which id and name its rule gets, and which
    // files are refused, by their name.
    void applicationOfFile_data() {
        // Values are streamed in the order of these columns and must match their types.
        // `refusedName` decides what a row expects: when it is set the file must be refused under
        // that name, otherwise `id` and `name` describe the rule.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("refusedName");
        const QByteArray vault = QByteArray::fromStdString(entryText("Vault"));
        QTest::newRow("installed") << QByteArray("system-data/applications/org.example.Vault.desktop") << vault
                                   << "org.example.Vault"
                                   << "Vault" << QString();
        // The path relative to `applications/` is `kde4/konsole.desktop`, and its folder separator
        // becomes a dash in the id.
        QTest::newRow("in a subfolder") << QByteArray("home-data/applications/kde4/konsole.desktop")
                                        << QByteArray::fromStdString(entryText("Konsole")) << "kde4-konsole"
                                        << "Konsole" << QString();
        // Relative to either `applications/` folder this path starts with "..", so the id falls
        // back to the bare file name.
        QTest::newRow("outside the data folders") << QByteArray("Downloads/org.example.Tool.desktop")
                                                  << QByteArray::fromStdString(entryText("Tool")) << "org.example.Tool"
                                                  << "Tool" << QString();
        // The doubled backslashes put the escapes `\s` and `\t` into the file. The parser turns
        // them into a space and a tab, which the rule then trims away.
        QTest::newRow("name trimmed") << QByteArray("a/trimmed.desktop")
                                      << QByteArray::fromStdString(entryText("\\s Vault\\t")) << "trimmed"
                                      << "Vault" << QString();
        QTest::newRow("blank name: the file name")
            << QByteArray("a/org.example.Blank.desktop") << QByteArray::fromStdString(entryText("\\s\\t"))
            << "org.example.Blank"
            << "org.example.Blank" << QString();
        QTest::newRow("name not UTF-8: the file name")
            << QByteArray("a/broken-name.desktop") << QByteArray::fromStdString(entryText("\xff\xfe")) << "broken-name"
            << "broken-name" << QString();
        QTest::newRow("plain document") << QByteArray("a/notes.txt") << vault << QString() << QString() << "notes";
        // The extension is compared byte by byte, so a valid entry is still refused when its file
        // ends in ".DESKTOP".
        QTest::newRow("extension in another case")
            << QByteArray("a/Vault.DESKTOP") << vault << QString() << QString() << "Vault";
        QTest::newRow("link, not application")
            << QByteArray("a/site.desktop") << QByteArray("[Desktop Entry]\nType=Link\nName=Site\nURL=x\n") << QString()
            << QString() << "site";
        QTest::newRow("hidden entry") << QByteArray("a/gone.desktop")
                                      << QByteArray::fromStdString(entryText("Gone", "Hidden=true\n")) << QString()
                                      << QString() << "gone";
        // A missing `Name` differs from a blank one: the blank name above falls back to the file
        // name, while an entry without the key is refused.
        QTest::newRow("no name") << QByteArray("a/nameless.desktop")
                                 << QByteArray("[Desktop Entry]\nType=Application\nExec=x\n") << QString() << QString()
                                 << "nameless";
        // The length is given because the content starts with a null byte, at which a plain C
        // string would end and leave the file empty.
        QTest::newRow("binary junk") << QByteArray("a/junk.desktop") << QByteArray("\0\1\2[\n=\n\xff", 8) << QString()
                                     << QString() << "junk";
        // The padding is one comment line of 2 << 20 = 2,097,152 bytes, above the 1 MiB limit. The
        // entry before it is valid, so only the size can be the reason for refusal.
        QTest::newRow("larger than a desktop file")
            << QByteArray("a/huge.desktop")
            << QByteArray::fromStdString(entryText("Huge", std::string(2 << 20, '#') + "\n")) << QString() << QString()
            << "huge";
        // The content is valid, so the file name alone causes the refusal: its byte 0xff would
        // make an id that is not UTF-8. The reported name shows that byte as U+FFFD, written here
        // as ef bf bd.
        QTest::newRow("file name not UTF-8") << QByteArray("a/bad\xff.desktop") << vault << QString() << QString()
                                             << QString::fromUtf8("bad\xef\xbf\xbd");
    }
    void applicationOfFile() {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, content);
        QFETCH(QString, id);
        QFETCH(QString, name);
        QFETCH(QString, refusedName);
        Desktop desktop;
        const fs::path path = desktop.write(file.toStdString(), content.toStdString());
        const auto chosen = IgnoredApplicationPicker::application(path, desktop.folders());
        if (!refusedName.isEmpty()) {
            QVERIFY(!chosen);
            QCOMPARE(QString::fromStdString(chosen.error().name), refusedName);
            return;
        }
        QVERIFY(chosen);
        QCOMPARE(*chosen,
                 IgnoredApplication(id.toStdString(), name.toStdString(), IgnoredApplication::Condition::foreground));
    }

    void missingFilesAndFoldersAreRefused() {
        Desktop desktop;
        // A directory whose name passes the extension check, so that refusal has to come from
        // reading it.
        fs::create_directories(desktop.root / "folder.desktop");
        for (const fs::path& path : {desktop.root / "folder.desktop", desktop.root / "missing.desktop"}) {
            const auto chosen = IgnoredApplicationPicker::application(path, desktop.folders());
            QVERIFY(!chosen);
            QCOMPARE(chosen.error().name, path.stem().string());
        }
    }

    // A selection is all or nothing: the first file that is no application is named, and no rule of
    // the selection comes back.
    void selectionFailsOnItsFirstBadFile() {
        Desktop desktop;
        const fs::path vault = desktop.write("a/vault.desktop", entryText("Vault"));
        const fs::path notes = desktop.write("a/notes.txt", "text");
        const fs::path memo = desktop.write("a/memo.odt", "text");
        const fs::path editor = desktop.write("a/editor.desktop", entryText("Editor"));

        // Both `notes` and `memo` would be refused; the loop returns at the first, so `memo` is
        // not named and the rule already made for `vault` is dropped.
        const Outcome mixed = IgnoredApplicationPicker::applications({vault, notes, memo, editor}, desktop.folders());
        QVERIFY(!mixed);
        QCOMPARE(mixed.error().name, std::string("notes"));
        QCOMPARE(QString::fromStdString(mixed.error().localizedDescription()),
                 QString::fromStdString(englishText("IgnoredApplicationPickerIntl", "invalidApplication", {"notes"})));

        const Outcome valid = IgnoredApplicationPicker::applications({editor, vault}, desktop.folders());
        QVERIFY(valid);
        // The rules keep the order of the files given, here editor before vault. The expected
        // values leave the condition out, which has to equal the `foreground` that the picker
        // sets.
        QCOMPARE(*valid, (Rules{IgnoredApplication("editor", "Editor"), IgnoredApplication("vault", "Vault")}));
    }

    void fileDialogStartsInTheSystemApplicationsFolder() {
        Desktop desktop;
        // With no `applications/` folder anywhere there is nothing to start in. The steps below
        // add the user's folder, which is then used, and after it the system's, which takes over
        // because it is tried first.
        QCOMPARE(IgnoredApplicationPicker::startFolder(desktop.folders()), std::nullopt);
        fs::create_directories(desktop.home / "applications");
        QCOMPARE(IgnoredApplicationPicker::startFolder(desktop.folders()), desktop.home / "applications");
        fs::create_directories(desktop.system / "applications");
        QCOMPARE(IgnoredApplicationPicker::startFolder(desktop.folders()), desktop.system / "applications");
    }

    // The chooser lists what menus list, by name, and searching by name or id narrows it; Return
    // adds the best match.
    void chooserListsInstalledApplicationsAndSearches() {
        Desktop desktop;
        QImage red(32, 32, QImage::Format_ARGB32);
        red.fill(Qt::red);
        const fs::path picture = desktop.root / "vault.png";
        QVERIFY(red.save(QString::fromStdString(picture.string())));
        desktop.write("system-data/applications/org.example.Vault.desktop",
                      entryText("Vault", "Icon=" + picture.string() + "\n"));
        // No theme has this icon and the archiver entry names none, yet the loop below wants an
        // icon on every row, so the chooser has to fall back to another one.
        desktop.write("system-data/applications/editor.desktop", entryText("Editor", "Icon=no-such-icon-anywhere\n"));
        desktop.write("system-data/applications/helper.desktop", entryText("Helper", "NoDisplay=true\n"));
        desktop.write("system-data/applications/site.desktop", "[Desktop Entry]\nType=Link\nName=Site\nURL=x\n");
        desktop.write("system-data/applications/removed.desktop", entryText("Removed"));
        // Has the same id as the system's `removed.desktop`. The user's folder ranks first, so
        // this hidden entry takes the installed application away.
        desktop.write("home-data/applications/removed.desktop", "[Desktop Entry]\nHidden=true\n");
        desktop.write("home-data/applications/archiver.desktop", entryText("archiver"));
        const auto catalog = std::make_shared<DesktopEntryCatalog>();
        QCOMPARE(catalog->dataFolders(), desktop.folders());
        // The four are Vault, Editor, Helper and archiver: the link and the removed entry are left
        // out. Helper counts here although `NoDisplay` keeps it off the chooser's list, which
        // shows three.
        QCOMPARE(catalog->checkedIndex()->entries().size(), std::size_t{4});

        // Declared before the chooser so that they outlive it: its destructor may still call the
        // completion, which writes to both.
        int completions = 0;
        Outcome outcome;
        IgnoredApplicationChooser chooser(catalog, [&](Outcome chosen) {
            ++completions;
            outcome = std::move(chosen);
        });
        chooser.show();
        // "archiver" before "Editor" shows that sorting ignores case, as a plain byte order would
        // put the capitals first. The list is read right after `show()`, without waiting for
        // events.
        QCOMPARE(shownNames(chooser.applicationList()), (QStringList{"archiver", "Editor", "Vault"}));
        for (int row = 0; row < chooser.applicationList()->count(); ++row)
            QVERIFY(!chooser.applicationList()->item(row)->icon().isNull());
        // Row 2 is Vault in the sorted list. A pixel in the middle of the 16 by 16 icon avoids
        // edges that scaling might blend.
        const QImage vaultIcon = chooser.applicationList()->item(2)->icon().pixmap(16, 16).toImage();
        QCOMPARE(vaultIcon.pixelColor(8, 8), QColor(Qt::red));

        // Matches the middle of "Vault" in another case, so the search is neither tied to the
        // start of the name nor to its case.
        QTest::keyClicks(chooser.searchField(), "AUL");
        QCOMPARE(shownNames(chooser.applicationList()), QStringList{"Vault"});
        // Three backspaces remove the three letters; otherwise the next text would be appended to
        // "AUL" and match nothing.
        QTest::keyClicks(chooser.searchField(), "\b\b\b");
        QTest::keyClicks(chooser.searchField(), "example");  // the id matches too
        QCOMPARE(shownNames(chooser.applicationList()), QStringList{"Vault"});
        // No row was picked with the arrow keys: the search text alone is enough for Return to add
        // its match. With an empty search Return does nothing, as the keyboard test checks.
        QTest::keyClick(chooser.searchField(), Qt::Key_Return);
        QCOMPARE(completions, 1);
        QVERIFY(outcome);
        QCOMPARE(*outcome, Rules{IgnoredApplication("org.example.Vault", "Vault")});
        QVERIFY(!chooser.isVisible());
    }

    // From the search field the arrow keys walk the list and Return adds the row reached; Escape
    // adds nothing; the completion comes once, also when the chooser is destroyed later.
    void chooserIsUsableFromTheKeyboard() {
        Desktop desktop;
        desktop.write("system-data/applications/a.desktop", entryText("Alpha"));
        desktop.write("system-data/applications/b.desktop", entryText("Beta"));
        const auto catalog = std::make_shared<DesktopEntryCatalog>();
        (void)catalog->checkedIndex();

        int completions = 0;
        Outcome outcome;
        {
            IgnoredApplicationChooser chooser(catalog, [&](Outcome chosen) {
                ++completions;
                outcome = std::move(chosen);
            });
            chooser.show();
            QTest::keyClick(chooser.searchField(), Qt::Key_Return);  // nothing chosen yet
            QCOMPARE(completions, 0);
            // The first Down reaches Alpha and the second Beta, while the keys still go to the
            // search field.
            QTest::keyClick(chooser.searchField(), Qt::Key_Down);
            QTest::keyClick(chooser.searchField(), Qt::Key_Down);
            QTest::keyClick(chooser.searchField(), Qt::Key_Return);
            QCOMPARE(completions, 1);
            QCOMPARE(outcome, Outcome(Rules{IgnoredApplication("b", "Beta")}));
        }
        // The chooser has been destroyed by now. Its destructor must not call a completion that
        // closing has already used up.
        QCOMPARE(completions, 1);

        {
            IgnoredApplicationChooser chooser(catalog, [&](Outcome chosen) {
                ++completions;
                outcome = std::move(chosen);
            });
            chooser.show();
            QTest::keyClick(chooser.searchField(), Qt::Key_Down);
            // A row is current at this point, and Escape must still give an empty list and not
            // that row.
            QTest::keyClick(chooser.searchField(), Qt::Key_Escape);
            QCOMPARE(completions, 2);
            QCOMPARE(outcome, Outcome(Rules{}));
        }
        QCOMPARE(completions, 2);

        {
            IgnoredApplicationChooser chooser(catalog, [&](Outcome chosen) {
                ++completions;
                outcome = std::move(chosen);
            });
            // Escape has already left an empty list in `outcome`, so a rule is put there to prove
            // that the destructor's call replaces it. This chooser is neither shown nor closed.
            outcome = Outcome(Rules{IgnoredApplication("x", "X")});
        }
        QCOMPARE(completions, 3);
        QCOMPARE(outcome, Outcome(Rules{}));
    }

    // Files chosen in the file dialog close the chooser with their rules or the first refusal; the
    // dialog offers desktop files from the system's applications folder.
    void chooserTakesDesktopFiles() {
        Desktop desktop;
        const fs::path vault = desktop.write("system-data/applications/vault.desktop", entryText("Vault"));
        const fs::path notes = desktop.write("Documents/notes.txt", "text");
        const auto catalog = std::make_shared<DesktopEntryCatalog>();

        Outcome outcome;
        IgnoredApplicationChooser chooser(catalog, [&](Outcome chosen) { outcome = std::move(chosen); });
        chooser.show();
        // The click has to return while the file dialog is open, so the button may not run it in a
        // blocking loop; the test would not get past this line.
        QTest::mouseClick(chooser.chooseFileButton(), Qt::LeftButton);
        // Found by object name among the chooser's children, so both the name and the parent of
        // the dialog matter here.
        auto* dialog = chooser.findChild<QFileDialog*>(QStringLiteral("desktopFileDialog"));
        QVERIFY(dialog != nullptr);
        QCOMPARE(dialog->directory().absolutePath(),
                 QString::fromStdString((desktop.system / "applications").string()));
        QVERIFY(dialog->nameFilters().join(' ').contains(QStringLiteral("*.desktop")));
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
        // Dismissing the file dialog must leave the chooser open, since `chooseFiles` below plays
        // the part of the dialog's answer and closes it.
        dialog->reject();

        chooser.chooseFiles({QString::fromStdString(vault.string()), QString::fromStdString(notes.string())});
        // `outcome` starts out as an empty list, which counts as success, so an error here also
        // proves that the completion ran.
        QVERIFY(!outcome);
        QCOMPARE(outcome.error().name, std::string("notes"));
        QVERIFY(!chooser.isVisible());
    }

    // An application installed while the chooser shows appears in it.
    void chooserFollowsTheCatalogue() {
        Desktop desktop;
        desktop.write("system-data/applications/a.desktop", entryText("Alpha"));
        const auto catalog = std::make_shared<DesktopEntryCatalog>();
        (void)catalog->checkedIndex();
        // Not shown in this test: the list is filled and follows the catalogue from construction
        // on. The completion ignores the empty list that destruction sends.
        IgnoredApplicationChooser chooser(catalog, [](Outcome) {});
        QCOMPARE(shownNames(chooser.applicationList()), QStringList{"Alpha"});
        desktop.write("home-data/applications/b.desktop", entryText("Beta"));
        catalog->reload();
        // The new entry need not be listed when `reload()` returns, so the condition is polled,
        // and events are processed on each try to let the change reach the list.
        QVERIFY(eventually([&] {
            QCoreApplication::processEvents();
            return shownNames(chooser.applicationList()) == QStringList({"Alpha", "Beta"});
        }));
    }
};

// The class is declared in a .cpp file, so the moc output has to be included after it, as the last
// line does.
CORVALE_REGISTER_QTEST(IgnoredApplicationPickerTest);

#include "IgnoredApplicationPickerTest.moc"
