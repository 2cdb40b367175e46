/*
 * Checks keyDownEvent, which turns a QKeyEvent into an optional KeyDownEvent, against a table of
 * key presses. Each row gives the Qt key, modifiers, native code and repeat flag to build a press
 * from, and the position, characters and modifier names expected back. The test function runs once
 * per row and ends early for rows that expect no event.
 */
#include "Corvale/windows/KeyDownTranslation.h"

#include "CorvaleCore/shortcuts/HotKey.h"
#include "tests/support/QtTestRegistry.h"

#include <QKeyEvent>
#include <QTest>

using namespace corvale;

class KeyDownTranslationTest : public QObject {
    Q_OBJECT

private slots:
    void translatesKeyPresses_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<uint>("nativeCode");
        QTest::addColumn<bool>("repeat");
        QTest::addColumn<int>("position");  // -1: no event
        QTest::addColumn<QString>("characters");
        // Names have to be listed in the order of HotKey::allModifiers, because the lists are
        // compared element by element.
        QTest::addColumn<QStringList>("held");
        // The native key code wins over the character: the V position on a layout that types Z there.
        QTest::newRow("native position") << int(Qt::Key_Z) << int(Qt::ControlModifier) << 55u << false << 9 << "z"
                                         << QStringList{"control"};
        // A native code of 0 stands for none, so the position has to come from the Qt key.
        QTest::newRow("no native code") << int(Qt::Key_K) << int(Qt::NoModifier) << 0u << false << 40 << "k"
                                        << QStringList{};
        // Meta is expected back as command and Alt as option. Key_V without a native code gives
        // position 9, the same as native code 55 in the first row.
        QTest::newRow("all modifiers") << int(Qt::Key_V)
                                       << int(Qt::MetaModifier | Qt::AltModifier | Qt::ControlModifier |
                                              Qt::ShiftModifier)
                                       << 0u << false << 9 << "v"
                                       << QStringList{"command", "option", "control", "shift"};
        QTest::newRow("escape") << int(Qt::Key_Escape) << int(Qt::NoModifier) << 0u << false << 53 << ""
                                << QStringList{};
        QTest::newRow("F1") << int(Qt::Key_F1) << int(Qt::AltModifier) << 0u << false << 122 << ""
                            << QStringList{"option"};
        QTest::newRow("native F1") << int(Qt::Key_F1) << int(Qt::NoModifier) << 67u << false << 122 << ""
                                   << QStringList{};
        QTest::newRow("repeat") << int(Qt::Key_Space) << int(Qt::ControlModifier) << 0u << true << 49 << " "
                                << QStringList{"control"};
        // A modifier key pressed by itself yields no event, even though it has a native code and
        // its own modifier flag is set.
        QTest::newRow("modifier alone") << int(Qt::Key_Control) << int(Qt::ControlModifier) << 37u << false << -1 << ""
                                        << QStringList{};
        QTest::newRow("super alone") << int(Qt::Key_Super_L) << int(Qt::MetaModifier) << 133u << false << -1 << ""
                                     << QStringList{};
        QTest::newRow("no position") << int(Qt::Key_LaunchMail) << int(Qt::NoModifier) << 0u << false << -1 << ""
                                     << QStringList{};
    }
    void translatesKeyPresses() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(uint, nativeCode);
        QFETCH(bool, repeat);
        QFETCH(int, position);
        QFETCH(QString, characters);
        QFETCH(QStringList, held);
        // The native code is passed as the scan code, while the native virtual key and native
        // modifiers stay 0. The event's text is empty, so expected characters such as "z" cannot
        // come from it.
        const QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), nativeCode, 0, 0, QString(),
                              repeat);
        const std::optional<KeyDownEvent> translated = keyDownEvent(event);
        if (position < 0) {
            QVERIFY(!translated);
            return;
        }
        QVERIFY(translated);
        QCOMPARE(int(translated->keyCode), position);
        QCOMPARE(translated->isRepeat, repeat);
        // Missing characters and an empty string compare alike here, so rows that expect "" accept
        // both.
        QCOMPARE(QString::fromStdString(translated->charactersIgnoringModifiers.value_or("")), characters);
        QStringList flags;
        // Turns the flag bits back into names, so that a failure shows which modifier differs.
        for (const HotKey::Modifier modifier : HotKey::allModifiers) {
            if (translated->modifierFlags & HotKey::eventFlag(modifier))
                flags << QString::fromUtf8(HotKey::rawValue(modifier));
        }
        QCOMPARE(flags, held);
    }
};

CORVALE_REGISTER_QTEST(KeyDownTranslationTest);

#include "KeyDownTranslationTest.moc"
