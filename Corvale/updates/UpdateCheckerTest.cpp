#include "Corvale/updates/UpdateChecker.h"
#include "Corvale/updates/UpdateDefaults.h"
#include "CorvaleCore/runtime/ManualMainQueue.h"
#include "CorvaleCore/runtime/ObserverList.h"
#include "CorvaleCore/settings/PreferencesFile.h"
#include "tests/support/QtTestRegistry.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/qt/LoopbackHttpServer.h"

#include <QTest>

#include <memory>
#include <optional>

using namespace corvale;
using corvale::testing::LoopbackHttpServer;

namespace {

constexpr double hour = 3600;

QByteArray manifestNaming(const QByteArray& version) { return R"({"latestVersion": ")" + version + R"("})"; }

/// One checker of version 1.4 against a loopback server, on a manual main queue whose virtual time
/// is also the checker's clock.
struct Fixture {
    corvale::testing::TemporaryDirectory folder;
    std::shared_ptr<SettingsStore> settings = SettingsStore::make(PreferencesFile::open(folder / "preferences.json"));
    std::shared_ptr<ManualMainQueue> queue = std::make_shared<ManualMainQueue>();
    LoopbackHttpServer server;
    ObserverList<> wakes;
    double clockShift = 0;
    std::shared_ptr<UpdateChecker> checker;

    /// Without `manifest`, the checker asks the loopback server.
    explicit Fixture(std::optional<QUrl> manifest = std::nullopt) {
        server.respondWith({.body = manifestNaming("1.5")});
        checker = UpdateChecker::make({
            .settings = settings,
            .mainQueue = queue,
            .observeWake = [this](std::function<void()> observer) { return wakes.add(std::move(observer)); },
            .manifest = manifest.value_or(server.url(QStringLiteral("/updates/release.json"))),
            .currentVersion = "1.4",
            .now = [this] { return Date{7e8 + queue->now().count() + clockShift}; },
        });
        checker->start();
    }

    void enable(bool enabled = true) { settings->automaticallyCheckForUpdates().set(enabled); }

    /// Waits, running Qt's event loop, until the server has received `count` requests in all.
    [[nodiscard]] bool receivedRequests(qsizetype count) {
        return QTest::qWaitFor([&] { return server.requests().size() >= count; }, 5000) &&
               server.requests().size() == count;
    }

    /// Lets the network answers that are on their way arrive.
    static void settle() { QTest::qWait(100); }
};

}  // namespace

class UpdateCheckerTest : public QObject {
    Q_OBJECT

private slots:
    void theManifestLiesUnderTheWebsite() {
        QCOMPARE(UpdateDefaults::manifest(QUrl("https://example.org/corvale/")),
                 QUrl("https://example.org/corvale/release.json"));
        QCOMPARE(UpdateDefaults::manifest(QUrl("https://example.org/corvale")),
                 QUrl("https://example.org/corvale/release.json"));
        QCOMPARE(UpdateDefaults::manifest(QUrl()), QUrl());
    }

    // Switching on checks at once and asks for JSON; a newer version sets the flag, and a later
    // answer naming an older one clears it again.
    void aNewerVersionSetsTheFlag() {
        Fixture fixture;
        QVERIFY(fixture.server.requests().isEmpty());
        fixture.enable();
        QVERIFY(fixture.receivedRequests(1));
        const QByteArray request = fixture.server.requests().front();
        QVERIFY(request.startsWith("GET /updates/release.json HTTP/1.1"));
        QVERIFY(request.contains("\r\nAccept: application/json"));
        QTRY_VERIFY(fixture.checker->isUpdateAvailable().value());

        fixture.server.respondWith({.body = manifestNaming("1.4.0")});
        fixture.queue->advance(Duration(24 * hour));
        QVERIFY(fixture.receivedRequests(2));
        QTRY_VERIFY(!fixture.checker->isUpdateAvailable().value());
    }

    // Answers that must leave the flag as it is: each one after a first answer that set it.
    void unusableAnswersLeaveTheFlagAlone_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("location");
        QTest::newRow("a redirect, never followed")
            << 302 << manifestNaming("1.0") << QByteArray("/updates/elsewhere.json");
        QTest::newRow("another status") << 404 << manifestNaming("1.0") << QByteArray();
        QTest::newRow("one byte over 64 KiB") << 200 << manifestNaming("1.0").leftJustified(65537, ' ') << QByteArray();
        QTest::newRow("not JSON") << 200 << QByteArray("latestVersion=1.0") << QByteArray();
        QTest::newRow("a number for the version") << 200 << QByteArray(R"({"latestVersion": 1})") << QByteArray();
        QTest::newRow("an unusable version") << 200 << manifestNaming("1.0-beta") << QByteArray();
    }
    void unusableAnswersLeaveTheFlagAlone() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, location);
        Fixture fixture;
        fixture.enable();
        QTRY_VERIFY(fixture.checker->isUpdateAvailable().value());

        LoopbackHttpServer::Response response{.status = status, .reason = "Whatever", .body = body};
        if (!location.isEmpty()) response.headers.append({"Location", location});
        fixture.server.respondWith(response);
        fixture.queue->advance(Duration(24 * hour));
        QVERIFY(fixture.receivedRequests(2));
        Fixture::settle();
        QVERIFY(fixture.receivedRequests(2));  // the redirect's target was never asked for
        QVERIFY(fixture.checker->isUpdateAvailable().value());
    }

    void aManifestOfExactly64KiBIsRead() {
        Fixture fixture;
        fixture.server.respondWith({.body = manifestNaming("2.0").leftJustified(65536, ' ')});
        fixture.enable();
        QTRY_VERIFY(fixture.checker->isUpdateAvailable().value());
    }

    void aCookieSetByTheServerIsNeverSentBack() {
        Fixture fixture;
        fixture.server.respondWith({.headers = {{"Set-Cookie", "visitor=42; Path=/"}, {"Set-Cookie", "session=abc"}},
                                    .body = manifestNaming("1.5")});
        fixture.enable();
        QTRY_VERIFY(fixture.checker->isUpdateAvailable().value());
        fixture.queue->advance(Duration(24 * hour));
        QVERIFY(fixture.receivedRequests(2));
        QVERIFY(!fixture.server.requests()[1].toLower().contains("cookie"));
    }

    // Switching off clears the flag at once; switching on again checks at once, and switching off
    // while that request is out drops it, whatever its answer.
    void switchingOffClearsTheFlagAndDropsTheAnswerInFlight() {
        Fixture fixture;
        fixture.enable();
        QTRY_VERIFY(fixture.checker->isUpdateAvailable().value());
        fixture.enable(false);
        QVERIFY(!fixture.checker->isUpdateAvailable().value());

        fixture.server.respondWith({.body = manifestNaming("3.0"), .held = true});
        fixture.enable();
        QVERIFY(fixture.receivedRequests(2));
        fixture.enable(false);
        QTest::qWait(50);
        fixture.server.answerHeld();
        Fixture::settle();
        QVERIFY(!fixture.checker->isUpdateAvailable().value());
        QCOMPARE(fixture.server.abandonedCount(), 1);
        // Nothing more is sent while switched off, however long it stays off.
        fixture.queue->advance(Duration(72 * hour));
        fixture.wakes.notify();
        Fixture::settle();
        QCOMPARE(fixture.server.requests().size(), 2);
    }

    // A wake before the day is over sends nothing and re-arms the timer for the rest of the day;
    // a wake after it checks at once.
    void aWakeChecksOnlyOnceTheDayHasPassed() {
        Fixture fixture;
        fixture.enable();
        QVERIFY(fixture.receivedRequests(1));
        QTRY_VERIFY(fixture.checker->isUpdateAvailable().value());
        fixture.queue->advance(Duration(10 * hour));
        fixture.wakes.notify();
        Fixture::settle();
        QCOMPARE(fixture.server.requests().size(), 1);
        fixture.queue->advance(Duration(14 * hour - 1));
        Fixture::settle();
        QCOMPARE(fixture.server.requests().size(), 1);
        // Each answer below turns the flag, which shows that it has arrived and nothing is in flight.
        fixture.server.respondWith({.body = manifestNaming("1.4")});
        fixture.queue->advance(Duration(1));
        QVERIFY(fixture.receivedRequests(2));
        QTRY_VERIFY(!fixture.checker->isUpdateAvailable().value());

        // The machine slept through a whole day: the wake checks at once.
        fixture.server.respondWith({.body = manifestNaming("1.5")});
        fixture.clockShift += 30 * hour;
        fixture.wakes.notify();
        QVERIFY(fixture.receivedRequests(3));
        QTRY_VERIFY(fixture.checker->isUpdateAvailable().value());
    }

    void aClockSetBackDoesNotPostponeTheCheck() {
        Fixture fixture;
        fixture.enable();
        QVERIFY(fixture.receivedRequests(1));
        QTRY_VERIFY(fixture.checker->isUpdateAvailable().value());
        fixture.clockShift -= 30 * 24 * hour;
        fixture.wakes.notify();
        QVERIFY(fixture.receivedRequests(2));
    }

    // Stopping switches the check off and stops following the setting; starting again follows it.
    void stoppingSwitchesTheCheckOffUntilStartedAgain() {
        Fixture fixture;
        fixture.enable();
        QTRY_VERIFY(fixture.checker->isUpdateAvailable().value());
        fixture.checker->stop();
        QVERIFY(!fixture.checker->isUpdateAvailable().value());
        fixture.enable(false);
        fixture.enable(true);
        fixture.queue->advance(Duration(48 * hour));
        fixture.wakes.notify();
        Fixture::settle();
        QCOMPARE(fixture.server.requests().size(), 1);

        fixture.checker->start();
        QVERIFY(fixture.receivedRequests(2));
        QTRY_VERIFY(fixture.checker->isUpdateAvailable().value());
    }

    void aBuildWithoutUpdateWebsiteNeverChecks() {
        Fixture fixture(UpdateDefaults::manifest(QUrl()));
        QVERIFY(!fixture.checker->checksForUpdates());
        fixture.enable();
        fixture.queue->advance(Duration(48 * hour));
        fixture.wakes.notify();
        Fixture::settle();
        QVERIFY(fixture.server.requests().isEmpty());
        QVERIFY(!fixture.checker->isUpdateAvailable().value());
    }
};

CORVALE_REGISTER_QTEST(UpdateCheckerTest);

#include "UpdateCheckerTest.moc"
