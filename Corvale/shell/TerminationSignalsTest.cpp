/*
 * Raises real signals in the test process and checks that they reach the callback through the
 * event loop, and that the handlers come and go with the instance.
 */
#include "Corvale/shell/TerminationSignals.h"
#include "tests/support/QtTestRegistry.h"

#include <QTest>

#include <csignal>
#include <vector>

using namespace corvale;

class TerminationSignalsTest : public QObject {
    Q_OBJECT

private slots:
    void eachSignalReachesTheEventLoop() {
        std::vector<int> received;
        auto installed = TerminationSignals::install([&](int signalNumber) { received.push_back(signalNumber); });
        QVERIFY(installed.has_value());
        // raise() returns only after the handler has run, so all three bytes are in the pipe, in
        // this order, before the next check.
        for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP})
            QCOMPARE(::raise(signalNumber), 0);
        QVERIFY(received.empty());  // the handler only wrote to the pipe
        QTRY_COMPARE(received, (std::vector<int>{SIGTERM, SIGINT, SIGHUP}));
    }

    void onlyOneInstanceAtATimeAndDefaultsComeBack() {
        auto first = TerminationSignals::install([](int) {});
        QVERIFY(first.has_value());
        QVERIFY(!TerminationSignals::install([](int) {}).has_value());
        // Destroys the instance inside the result, which restores the defaults and makes room for
        // another install().
        first->reset();

        struct sigaction current {};
        QCOMPARE(::sigaction(SIGTERM, nullptr, &current), 0);
        QVERIFY(current.sa_handler == SIG_DFL);
        QVERIFY(TerminationSignals::install([](int) {}).has_value());
    }
};

CORVALE_REGISTER_QTEST(TerminationSignalsTest);

#include "TerminationSignalsTest.moc"
