#include "Corvale/status/MenuControllerIntl.h"
#include "Corvale/status/StatusItemController.h"
#include "Corvale/updates/UpdateChecker.h"
#include "CorvaleCore/runtime/ManualMainQueue.h"
#include "tests/support/ApplicationParts.h"
#include "tests/support/QtTestRegistry.h"
#include "tests/support/qt/LoopbackHttpServer.h"

#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>

using namespace corvale;
using namespace corvale::testing;

/// The update check as the application wires it to the tray: the real checker asks a loopback
/// website, and what it finds reaches the icon's badge and the status menu.
class StatusItemUpdateTest : public QObject {
    Q_OBJECT

private slots:
    void aNewerVersionOnTheWebsiteShowsTheBadgeAndTheMenuRow() {
        const auto queue = std::make_shared<ManualMainQueue>();
        ApplicationParts parts(queue);
        const auto settings = parts.makeSettings();
        const auto store = parts.makeStore({});
        LoopbackHttpServer server;
        server.respondWith({.body = R"({"latestVersion": "99.0"})"});
        const auto checker = UpdateChecker::make({
            .settings = settings,
            .mainQueue = queue,
            .observeWake = [](std::function<void()>) { return Subscription(); },
            .manifest = server.url(QStringLiteral("/release.json")),
            .currentVersion = "1.4",
        });
        const auto controller = StatusItemController::make({
            .menu = {.mainQueue = queue,
                     .store = store,
                     .actions = {},
                     .permissions = parts.makePermissions(),
                     .settings = settings,
                     .updates = checker,
                     .frontmostApplication = [] { return nullptr; },
                     .quit = [] {},
                     .openUpdateWebsite = [] {}},
            .health = std::make_shared<Observable<ApplicationHealth>>(ApplicationHealth{ApplicationHealth::Inputs{}}),
            .statusRows = MenuController::RowStyle::drawn,
        });
        checker->start();
        controller->start({});
        const QString newVersion = MenuControllerIntl::newVersionAvailable();
        // The status menu's first row as the menu opens: it is filled then.
        const auto firstRow = [&] {
            QMenu* menu = controller->menu()->statusMenu();
            emit menu->aboutToShow();
            return menu->actions().isEmpty() ? QString() : menu->actions().front()->text();
        };
        QVERIFY(!controller->badges().showsUpdate);
        QVERIFY(firstRow() != newVersion);

        settings->automaticallyCheckForUpdates().set(true);
        // The answer arrives through Qt's event loop, the badge on a later turn of the main queue.
        QTRY_VERIFY_WITH_TIMEOUT((queue->runUntilIdle(), controller->badges().showsUpdate), 5000);
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(firstRow(), newVersion);
        QVERIFY(controller->trayIcon()->toolTip().contains(newVersion));

        controller->stop();
        checker->stop();
        queue->runUntilIdle();
    }
};

CORVALE_REGISTER_QTEST(StatusItemUpdateTest);
#include "StatusItemUpdateTest.moc"
