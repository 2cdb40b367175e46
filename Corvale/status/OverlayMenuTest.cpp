#include "Corvale/status/OverlayMenu.h"

#include "CorvaleCore/platform/VirtualKeyboard.h"
#include "tests/support/QtTestRegistry.h"

#include <QTest>

#include <xkbcommon/xkbcommon-keysyms.h>

using namespace corvale;

class OverlayMenuTest : public QObject {
    Q_OBJECT

private slots:
    // The keys a menu acts on by their keysym, whatever they type; others by their character.
    void keysReachTheMenuAsQtNamesThem_data() {
        QTest::addColumn<uint>("keysym");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("key");
        QTest::newRow("down") << uint(XKB_KEY_Down) << QString() << int(Qt::Key_Down);
        QTest::newRow("keypad up") << uint(XKB_KEY_KP_Up) << QString() << int(Qt::Key_Up);
        QTest::newRow("return, which types a line break")
            << uint(XKB_KEY_Return) << QStringLiteral("\r") << int(Qt::Key_Return);
        QTest::newRow("keypad enter") << uint(XKB_KEY_KP_Enter) << QStringLiteral("\r") << int(Qt::Key_Enter);
        QTest::newRow("escape") << uint(XKB_KEY_Escape) << QStringLiteral("\x1b") << int(Qt::Key_Escape);
        QTest::newRow("page down") << uint(XKB_KEY_Page_Down) << QString() << int(Qt::Key_PageDown);
        QTest::newRow("shift tab") << uint(XKB_KEY_ISO_Left_Tab) << QString() << int(Qt::Key_Backtab);
        QTest::newRow("space") << uint(XKB_KEY_space) << QStringLiteral(" ") << int(Qt::Key_Space);
        QTest::newRow("a letter by its capital") << uint(XKB_KEY_v) << QStringLiteral("v") << int(Qt::Key_V);
        QTest::newRow("a digit") << uint(XKB_KEY_3) << QStringLiteral("3") << int(Qt::Key_3);
        QTest::newRow("a letter of another script")
            << uint(XKB_KEY_Cyrillic_em) << QStringLiteral("м") << int(QChar(0x041C).unicode());
        QTest::newRow("a modifier types nothing") << uint(XKB_KEY_Shift_L) << QString() << int(Qt::Key_unknown);
    }
    void keysReachTheMenuAsQtNamesThem() {
        QFETCH(uint, keysym);
        QFETCH(QString, text);
        QFETCH(int, key);
        QCOMPARE(int(OverlayMenu::qtKeyOf(keysym, text.toStdString())), key);
    }

    void modifiersKeepTheirMeaning() {
        QCOMPARE(OverlayMenu::qtModifiersOf(0), Qt::KeyboardModifiers());
        QCOMPARE(OverlayMenu::qtModifiersOf(KeyboardModifier::shift | KeyboardModifier::super),
                 Qt::KeyboardModifiers(Qt::ShiftModifier | Qt::MetaModifier));
        QCOMPARE(OverlayMenu::qtModifiersOf(KeyboardModifier::control | KeyboardModifier::alt),
                 Qt::KeyboardModifiers(Qt::ControlModifier | Qt::AltModifier));
    }
};

CORVALE_REGISTER_QTEST(OverlayMenuTest);

#include "OverlayMenuTest.moc"
