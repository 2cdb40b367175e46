/*
 * Works the Shortcuts page through its buttons and key presses, and through the stores and the
 * desktop binding beneath it, then reads its labels and what is hidden. init puts a new page into
 * the window of new parts for each test, while the binding and the count of opened dialogs belong
 * to the test object and live through all tests. A key press ends or refuses a recording at once,
 * but an accepted shortcut is read from the settings after the queue has run. One test alone shows
 * the window, so the others ask isHidden, which also answers for a window that is not on the
 * screen.
 */
#include "Corvale/windows/ShortcutPreferencesPage.h"

#include "Corvale/windows/HotKeyRecorderSection.h"
#include "CorvaleCore/platform/GlobalShortcuts.h"
#include "tests/support/LocalizedTexts.h"
#include "tests/support/QtTestRegistry.h"
#include "tests/support/qt/PreferencesParts.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <optional>

using namespace corvale;
using namespace corvale::testing;

namespace {

QString recorderText(std::string_view key) {
    return QString::fromStdString(englishText("HotKeyRecorderSectionIntl", key));
}

}  // namespace

class ShortcutPreferencesPageTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        parts_.emplace();
        // The page takes a copy of desktopShortcuts_, but the copy shares the same observable, so
        // a test steers the page through binding_. The window is the parent and deletes the page,
        // which leaves page_ dangling from cleanup until the next init.
        page_ = new ShortcutPreferencesPage(parts_->settings, parts_->permissions, parts_->shortcuts, parts_->recorder,
                                            ImmediatePasteControl::Typing::possible, desktopShortcuts_,
                                            parts_->window.get());
        parts_->window->layout()->addWidget(page_);
    }
    void cleanup() { parts_.reset(); }

    // While the paste shortcut is recorded its button prompts and the hint shows; the menu's
    // section stays as it was.
    void recordingChangesOnlyItsOwnSection() {
        HotKeyRecorderSection* menu = page_->menuSection();
        HotKeyRecorderSection* paste = page_->pasteSection();
        // Taken before the press, so the comparison further down proves that the menu's label did
        // not change.
        const QString menuLabel = QString::fromStdString(parts_->settings->menuHotKey().value().displayString);
        QCOMPARE(menu->button()->text(), menuLabel);
        QCOMPARE(paste->button()->text(),
                 QString::fromStdString(parts_->settings->pasteHotKey().value().displayString));
        QCOMPARE(paste->button()->toolTip(), recorderText("recordHelp"));
        QVERIFY(paste->button()->minimumWidth() >= 90);
        // isVisible would be false for every widget here, since the window is not shown. isHidden
        // tells whether the hint itself was hidden.
        QVERIFY(paste->cancelHint()->isHidden());

        QTest::mouseClick(paste->button(), Qt::LeftButton);
        QCOMPARE(paste->button()->text(), recorderText("recordPrompt"));
        QVERIFY(!paste->cancelHint()->isHidden());
        QCOMPARE(paste->cancelHint()->text(), recorderText("cancelHint"));
        QCOMPARE(menu->button()->text(), menuLabel);
        QVERIFY(menu->cancelHint()->isHidden());

        // Pressing again cancels.
        QTest::mouseClick(paste->button(), Qt::LeftButton);
        QCOMPARE(parts_->shortcuts->recordingAction().value(), std::nullopt);
        QVERIFY(paste->cancelHint()->isHidden());
    }

    // A key pressed in the window while recording becomes the shortcut; the key does not reach the
    // widget that has the focus.
    void theRecorderTakesTheWindowsKeyPresses() {
        HotKeyRecorderSection* paste = page_->pasteSection();
        QTest::mouseClick(paste->button(), Qt::LeftButton);
        int clicks = 0;
        // Connected after the press that starts the recording, so that one is not counted. Space
        // normally presses a focused button, so a count of 0 shows that the recorder took the key
        // before the button could.
        connect(paste->button(), &QPushButton::clicked, this, [&clicks] { ++clicks; });
        QTest::keyClick(paste->button(), Qt::Key_Control);  // a modifier alone only begins a combination
        QCOMPARE(parts_->shortcuts->recordingAction().value(), std::optional(ShortcutAction::pastePrevious));
        QTest::keyClick(paste->button(), Qt::Key_Space, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(clicks, 0);
        // The recording is over as soon as the combination is complete, before the desktop has
        // answered.
        QCOMPARE(parts_->shortcuts->recordingAction().value(), std::nullopt);
        parts_->queue->runUntilIdle();  // the desktop's answer
        const HotKey& recorded = parts_->settings->pasteHotKey().value();
        QCOMPARE(recorded.keyCode, 49);
        // Qt's Alt modifier is stored as option, and Control as control.
        QCOMPARE(recorded.modifiers, (HotKey::Modifiers{HotKey::Modifier::control, HotKey::Modifier::option}));
        QCOMPARE(paste->button()->text(), QString::fromStdString(recorded.displayString));
        QVERIFY(paste->cancelHint()->isHidden());
        QVERIFY(paste->errorLabel()->isHidden());
    }

    void escapeCancelsTheRecording() {
        // A copy, not a reference into the store, so the comparison below is with the value from
        // before the recording.
        const HotKey before = parts_->settings->menuHotKey().value();
        QTest::mouseClick(page_->menuSection()->button(), Qt::LeftButton);
        // Escape without a modifier ends the recording and is not tried as a combination, so no
        // error is expected and the button goes back to its old label.
        QTest::keyClick(page_->menuSection()->button(), Qt::Key_Escape);
        QCOMPARE(parts_->shortcuts->recordingAction().value(), std::nullopt);
        QVERIFY(!parts_->recorder->isMonitoring());
        QCOMPARE(parts_->settings->menuHotKey().value(), before);
        QCOMPARE(page_->menuSection()->button()->text(), QString::fromStdString(before.displayString));
    }

    // A refused combination keeps the old one and shows why, in a text that names the shortcut.
    void aRefusedCombinationShowsItsError() {
        const HotKey before = parts_->settings->menuHotKey().value();
        HotKeyRecorderSection* menu = page_->menuSection();
        QTest::mouseClick(menu->button(), Qt::LeftButton);
        QTest::keyClick(menu->button(), Qt::Key_K);  // no modifier
        QCOMPARE(parts_->settings->menuHotKey().value(), before);
        // The queue is not run here: a key without a modifier must be refused right at the key
        // press.
        const std::optional<std::string> error = parts_->shortcuts->error(ShortcutAction::menu);
        QVERIFY(error.has_value());
        QVERIFY(!menu->errorLabel()->isHidden());
        QVERIFY(menu->errorLabel()->wordWrap());
        QCOMPARE(menu->errorLabel()->text(), QString::fromStdString(*error));
        // The visible label carries the bare error, as it stands in its own section. The
        // accessible name adds the shortcut's title, so the text makes sense when it is read out
        // by itself.
        QCOMPARE(menu->errorLabel()->accessibleName().toStdString(),
                 englishText("HotKeyRecorderSectionIntl", "shortcutError", {title(ShortcutAction::menu), *error}));
    }

    // The paste shortcut is titled after what it does; the note on the permission shows while
    // immediate paste is on without it.
    void thePasteSectionFollowsImmediatePaste() {
        parts_->settings->immediatelyPasteFromGlobalMenu().set(true);
        QCOMPARE(page_->pasteSection()->titleLabel()->text(),
                 QString::fromStdString(title(ShortcutAction::pastePrevious, true)));
        QCOMPARE(page_->menuSection()->titleLabel()->text(), QString::fromStdString(title(ShortcutAction::menu)));
        // The paste access is not granted at the start, so switching immediate paste on is enough
        // to bring up the note.
        QVERIFY(!page_->accessibilityRequired()->isHidden());

        *parts_->parts->pasteAccess = true;
        // The changed access reaches the page by way of the permission store: refresh reads it
        // again, and the page follows isGranted.
        parts_->permissions->refresh();
        QVERIFY(page_->accessibilityRequired()->isHidden());

        *parts_->parts->pasteAccess = false;
        parts_->permissions->refresh();
        // The permission is missing again by now, so the note can be hidden at the end for one
        // reason alone, the switch being off.
        parts_->settings->immediatelyPasteFromGlobalMenu().set(false);
        QCOMPARE(page_->pasteSection()->titleLabel()->text(),
                 QString::fromStdString(title(ShortcutAction::pastePrevious, false)));
        // If both titles were the same text, the title checks above would pass whatever the page
        // did.
        QVERIFY(title(ShortcutAction::pastePrevious, false) != title(ShortcutAction::pastePrevious, true));
        QVERIFY(page_->accessibilityRequired()->isHidden());
    }

    // Where the desktop binds the shortcuts, the page says how, and offers only what works there.
    void theDesktopsOwnBindingIsShown() {
        using Method = DesktopShortcutBinding::Method;
        // Relies on binding_ still holding its default value, so a test placed before this one
        // must not leave another binding behind.
        QVERIFY(page_->desktopBinding()->isHidden());  // Corvale's own key grabs
        QVERIFY(page_->configureInDesktop()->isHidden());

        // Just the menu has a trigger, so the text must hold both its keys and the noTrigger words
        // for the paste shortcut.
        binding_->set({.method = Method::portal,
                       .boundTriggers = {{ShortcutAction::menu, "Meta+Alt+M"}},
                       .portalCanConfigure = false,
                       .desktopIsSway = false});
        QVERIFY(!page_->desktopBinding()->isHidden());
        const QString described = page_->desktopBinding()->text();
        QVERIFY2(described.contains(QStringLiteral("Meta+Alt+M")), qPrintable(described));
        QVERIFY(described.contains(shortcutText("noTrigger")));
        QVERIFY(described.contains(shortcutText("changeInDesktopSettings")));
        QVERIFY(page_->configureInDesktop()->isHidden());
        // The page hides the row, not the line inside it, so the question goes to the parent; the
        // line's own isHidden would stay false.
        QVERIFY(page_->configurationLine()->parentWidget()->isHidden());

        binding_->set(
            {.method = Method::portal, .boundTriggers = {}, .portalCanConfigure = true, .desktopIsSway = false});
        QVERIFY(!page_->desktopBinding()->text().contains(shortcutText("changeInDesktopSettings")));
        QVERIFY(!page_->configureInDesktop()->isHidden());
        // click() emits the signal without the window being shown, and the configure callback
        // raises the count from 0 to 1.
        page_->configureInDesktop()->click();
        QCOMPARE(configurations_, 1);

        binding_->set({.method = Method::desktopSettings,
                       .boundTriggers = {},
                       .portalCanConfigure = false,
                       .desktopIsSway = false});
        QCOMPARE(page_->desktopBinding()->text(), shortcutText("bindInDesktopSettings"));
        QVERIFY(page_->configurationLine()->parentWidget()->isHidden());
        QVERIFY(page_->configureInDesktop()->isHidden());

        // On sway: the line for the recorded menu shortcut, which follows a new recording.
        binding_->set({.method = Method::desktopSettings,
                       .boundTriggers = {},
                       .portalCanConfigure = false,
                       .desktopIsSway = true});
        QCOMPARE(page_->desktopBinding()->text(), shortcutText("bindInSwayConfiguration"));
        QVERIFY(!page_->configurationLine()->parentWidget()->isHidden());
        QCOMPARE(page_->configurationLine()->text(), QStringLiteral("bindsym Mod4+Shift+v exec corvale menu"));
        page_->copyConfigurationLine()->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("bindsym Mod4+Shift+v exec corvale menu"));
        // The display string is left empty on purpose of the case: the line is made from the key
        // and its modifiers, so option and space give Mod1+space. No other call is needed, as the
        // page observes the menu shortcut.
        parts_->settings->menuHotKey().set(HotKey{KeyCodes::space, {HotKey::Modifier::option}, ""});
        QCOMPARE(page_->configurationLine()->text(), QStringLiteral("bindsym Mod1+space exec corvale menu"));
    }

    // Hiding the window ends a recording: its keys no longer reach the recorder.
    void hidingTheWindowCancelsTheRecording() {
        // Hiding a window that was never shown would change nothing, so it is shown first.
        parts_->window->show();
        QTest::mouseClick(page_->menuSection()->button(), Qt::LeftButton);
        QVERIFY(parts_->recorder->isMonitoring());
        parts_->window->hide();
        QCOMPARE(parts_->shortcuts->recordingAction().value(), std::nullopt);
        QVERIFY(!parts_->recorder->isMonitoring());
        // Checks the source of the keys as well: the recorder must have taken its handlers off,
        // not just stopped reacting to them.
        QVERIFY(!parts_->keys->hasHandlers());
    }

private:
    static QString shortcutText(std::string_view key) {
        return QString::fromStdString(englishText("ShortcutPreferencesPageIntl", key));
    }

    std::optional<PreferencesParts> parts_;
    // Must stay declared before desktopShortcuts_: members are initialised in the order of their
    // declaration, and desktopShortcuts_ copies this pointer. The value is not reset between
    // tests, so the page of a later test starts with the binding set last.
    const std::shared_ptr<Observable<DesktopShortcutBinding>> binding_ =
        std::make_shared<Observable<DesktopShortcutBinding>>(DesktopShortcutBinding{});
    int configurations_ = 0;
    const DesktopShortcuts desktopShortcuts_{binding_, [this] { ++configurations_; }};
    ShortcutPreferencesPage* page_ = nullptr;
};

CORVALE_REGISTER_QTEST(ShortcutPreferencesPageTest);

#include "ShortcutPreferencesPageTest.moc"
