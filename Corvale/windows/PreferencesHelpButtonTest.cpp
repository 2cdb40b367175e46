/*
 * Opens and closes the help of a button in a real window and checks what the popover shows. Every
 * test starts from a new window with a closed popover, whose content has one piece of each kind.
 * Closing is tried by Escape, by toggling again and by a click outside, each time judged by what
 * the button reports.
 */
#include "Corvale/windows/PreferencesHelpButton.h"

#include "tests/support/QtTestRegistry.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace corvale;

class PreferencesHelpButtonTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        window_ = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(window_.get());
        // One item of each kind, so that a single popover runs through every case of the content
        // switch.
        button_ = new PreferencesHelpButton(
            QStringLiteral("Keep copies"),
            {PreferencesHelpItem::section(QStringLiteral("When off"), QStringLiteral("Only the location.")),
             PreferencesHelpItem::divider(), PreferencesHelpItem::paragraph(QStringLiteral("A paragraph.")),
             PreferencesHelpItem::note(QStringLiteral("Links are followed."))},
            window_.get());
        other_ = new QPushButton(QStringLiteral("Elsewhere"), window_.get());
        column->addWidget(button_);
        column->addWidget(other_);
        window_->resize(400, 300);
        window_->show();
        // Mouse clicks and popups need a window that is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }
    // Destroys the button too, along with a popover that a test left open.
    void cleanup() { window_.reset(); }

    void theButtonIsNamedAfterItsTitle() {
        QCOMPARE(button_->toolTip(), QStringLiteral("Keep copies"));
        QCOMPARE(button_->accessibleName(), QStringLiteral("Keep copies"));
        QVERIFY(!button_->icon().isNull());
        QVERIFY(button_->autoRaise());
        QVERIFY(!button_->isShowingHelp());
    }

    // The popover shows the title first, in bold, then the content in order, 320 points wide with
    // 20 points of padding and 12 between the pieces, every text wrapped.
    void pressingShowsTheHelpInAPopover() {
        QTest::mouseClick(button_, Qt::LeftButton);
        QVERIFY(button_->isShowingHelp());
        PreferencesHelpPopover* popover = button_->popover();
        QVERIFY(popover);
        QVERIFY(popover->windowFlags() & Qt::Popup);
        QCOMPARE(popover->width(), 320);
        QCOMPARE(popover->layout()->contentsMargins(), QMargins(20, 20, 20, 20));
        QCOMPARE(popover->layout()->spacing(), 12);
        QStringList texts;
        // The search includes nested widgets, so the two labels inside the section's own widget
        // are found between the headline and the paragraph.
        for (const QLabel* label : popover->findChildren<QLabel*>()) {
            texts << label->text();
            QVERIFY(label->wordWrap());
        }
        // Five labels come from four items: the headline, two for the section, one each for the
        // paragraph and the note, and none for the divider.
        QCOMPARE(texts, (QStringList{QStringLiteral("Keep copies"), QStringLiteral("When off"),
                                     QStringLiteral("Only the location."), QStringLiteral("A paragraph."),
                                     QStringLiteral("Links are followed.")}));
        const auto labels = popover->findChildren<QLabel*>();
        // The first two labels are the headline and the section's title. The third is the
        // section's text, which stays in normal weight.
        QVERIFY(labels[0]->font().bold());
        QVERIFY(labels[1]->font().bold());
        QVERIFY(!labels[2]->font().bold());
        // QLabel derives from QFrame, so the search for frames finds the labels too: 6 frames less
        // 5 labels leaves 1.
        QCOMPARE(popover->findChildren<QFrame*>().size() - labels.size(), 1);  // the divider
    }

    void escapeClosesThePopover() {
        QTest::mouseClick(button_, Qt::LeftButton);
        // A guarded pointer, because the popover deletes itself after closing.
        QPointer<PreferencesHelpPopover> popover = button_->popover();
        QVERIFY(popover);
        QTest::keyClick(popover.data(), Qt::Key_Escape);
        QVERIFY(!button_->isShowingHelp());
        QCOMPARE(button_->popover(), nullptr);
    }

    // Pressing the button again closes the popover instead of opening a second one.
    void pressingAgainCloses() {
        // Toggles directly instead of clicking, since an open popup would receive the mouse press
        // before the button does.
        button_->toggleHelp();
        QVERIFY(button_->isShowingHelp());
        button_->toggleHelp();
        QVERIFY(!button_->isShowingHelp());
        // A closed popover is deleted by a posted event and remains a child of the button until
        // then, so events are run before the children are counted.
        QCoreApplication::processEvents();
        QCOMPARE(button_->findChildren<PreferencesHelpPopover*>().size(), 0);
    }

    // A click outside closes the popover.
    void aClickOutsideCloses() {
        QTest::mouseClick(button_, Qt::LeftButton);
        PreferencesHelpPopover* popover = button_->popover();
        QVERIFY(popover);
        // Given in the popover's own coordinates, 20 beyond its right and bottom edges. The button
        // lies above the popover, so this point is not on it either.
        const QPoint outside(popover->width() + 20, popover->height() + 20);
        // Sent to the popover itself, as an open popup also receives the presses made outside it.
        QTest::mouseClick(popover, Qt::LeftButton, {}, outside);
        QVERIFY(!button_->isShowingHelp());
    }

private:
    std::unique_ptr<QWidget> window_;
    // Both widgets belong to the window, so these pointers are valid only between init() and
    // cleanup().
    PreferencesHelpButton* button_ = nullptr;
    QPushButton* other_ = nullptr;
};

CORVALE_REGISTER_QTEST(PreferencesHelpButtonTest);

#include "PreferencesHelpButtonTest.moc"
