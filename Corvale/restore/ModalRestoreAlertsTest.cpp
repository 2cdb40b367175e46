/*
 * Shows the real alert box and answers it from a timer. The presenter blocks in the box's own
 * event loop, so answerNextAlert has to be called first; its timer then fires inside that loop,
 * copies what the box shows into a SeenAlert and clicks a button. The click ends the loop, and the
 * test checks both the copy and the index the presenter returned.
 */
#include "Corvale/restore/ModalRestoreAlerts.h"
#include "tests/support/QtTestRegistry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <optional>

using namespace corvale;

namespace {

/// What an alert showed; its buttons from left to right.
struct SeenAlert {
    QString text;
    QString informativeText;
    QStringList buttons;
    /// Each button's title, role and whether it is the default, in the order they were added.
    QStringList roles;
    bool applicationModal = false;
};

/// Answers the next alert that opens with the button titled `answer` (the first button when none
/// is), remembering what it showed.
void answerNextAlert(std::optional<SeenAlert>& seen, const QString& answer) {
    // Owned by the application, as it must outlive this function, which returns before the alert
    // opens.
    auto* poller = new QTimer(qApp);
    QObject::connect(poller, &QTimer::timeout, poller, [poller, &seen, answer] {
        auto* alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // No message box is up yet, so the timer stays active and looks again at the next tick.
        if (!alert) return;
        // Copied while the box is open: it is a local of the presenter and is gone once the
        // presenter returns.
        seen =
            SeenAlert{alert->text(), alert->informativeText(), {}, {}, alert->windowModality() == Qt::ApplicationModal};
        QList<QAbstractButton*> shown = alert->buttons();
        // The layout places buttons by role, so the horizontal position gives the order on screen.
        std::sort(shown.begin(), shown.end(),
                  [](const QAbstractButton* left, const QAbstractButton* right) { return left->x() < right->x(); });
        // Stays null when no title matches, which makes the click below fall back to the first
        // button.
        QAbstractButton* chosen = nullptr;
        for (QAbstractButton* button : shown) {
            seen->buttons << button->text();
            if (button->text() == answer) chosen = button;
        }
        for (QAbstractButton* button : alert->buttons()) {
            const QMessageBox::ButtonRole role = alert->buttonRole(button);
            // An accept button titled "OK" that is also the default becomes "OK:accept:default".
            seen->roles << button->text() +
                               (role == QMessageBox::AcceptRole        ? ":accept"
                                : role == QMessageBox::DestructiveRole ? ":destructive"
                                                                       : ":other") +
                               (alert->defaultButton() == button ? ":default" : "");
        }
        // Deferred because this code runs inside the timer's own signal; deleting it directly
        // would destroy the lambda while it executes.
        poller->deleteLater();
        (chosen ? chosen : alert->buttons().front())->click();
    });
    poller->start(10);
}

}  // namespace

class ModalRestoreAlertsTest : public QObject {
    Q_OBJECT

private slots:
    void theChosenButtonIsAnswered_data() {
        QTest::addColumn<QString>("clicked");
        QTest::addColumn<int>("answer");
        QTest::newRow("the first button") << "OK" << 0;
        QTest::newRow("the second button") << "Remove" << 1;
    }
    void theChosenButtonIsAnswered() {
        QFETCH(QString, clicked);
        QFETCH(int, answer);
        std::optional<SeenAlert> seen;
        // Must precede the presenter, which returns only after a button was clicked.
        answerNextAlert(seen, clicked);
        const std::size_t answered = modalRestoreAlerts()({.message = "Not loaded.",
                                                           .informativeText = "The file is missing.",
                                                           .buttons = {"OK", "Remove"},
                                                           .destructiveButton = 1});
        QVERIFY(seen.has_value());
        QCOMPARE(seen->text, "Not loaded.");
        QCOMPARE(seen->informativeText, "The file is missing.");
        QVERIFY(seen->applicationModal);
        QCOMPARE(seen->buttons.size(), qsizetype{2});
        // The desktop's layout orders them by their roles; the destructive one is never the default.
        QCOMPARE(seen->roles, QStringList({"OK:accept:default", "Remove:destructive"}));
        // The answer is the index in the list handed over, wherever the layout put the button:
        // "Remove" gives 1.
        QCOMPARE(answered, static_cast<std::size_t>(answer));
    }

    void withoutButtonsTheAlertHasTheDefaultOne() {
        std::optional<SeenAlert> seen;
        answerNextAlert(seen, QString());
        const std::size_t answer = modalRestoreAlerts()({.message = "Not restored.",
                                                         .informativeText = "Try again.",
                                                         .buttons = {},
                                                         .destructiveButton = std::nullopt});
        QVERIFY(seen.has_value());
        QCOMPARE(seen->buttons.size(), qsizetype{1});
        // The box then shows a standard OK button that is not in the presenter's own list, so its
        // search finds no match and it returns 0.
        QCOMPARE(answer, std::size_t{0});
    }
};

CORVALE_REGISTER_QTEST(ModalRestoreAlertsTest);

#include "ModalRestoreAlertsTest.moc"
