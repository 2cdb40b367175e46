// The tray icon as the application shows it, with the health and the update flag given on the
// command line, for the display tests of the icon in a real tray. The settings and the history live
// in a temporary folder. It runs until killed.
//
//   corvale-tray-icon-peer [attention | permission] [paused] [update]
//
// Exit status: 1 no display.

#include "Corvale/shell/QtMainQueue.h"
#include "Corvale/status/StatusItemController.h"
#include "tests/support/ApplicationParts.h"

#include <QApplication>
#include <QSystemTrayIcon>

#include <set>
#include <string>

using namespace corvale;

namespace {

/// An update check whose answer is fixed.
class FixedUpdates final : public UpdateChecking {
public:
    explicit FixedUpdates(bool available) : available_(available) {}
    void start() override {}
    void stop() override {}
    [[nodiscard]] const Observable<bool>& isUpdateAvailable() const override { return available_; }
    [[nodiscard]] bool checksForUpdates() const override { return true; }

private:
    Observable<bool> available_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) return 1;
    const std::set<std::string> flags(argv + 1, argv + argc);

    ApplicationHealth health{ApplicationHealth::Inputs{}};
    health.description = "Tray icon peer";
    health.isCapturePaused = flags.contains("paused");
    if (flags.contains("attention")) health.badge = ApplicationHealth::Badge::attention;
    if (flags.contains("permission")) health.badge = ApplicationHealth::Badge::permissionRequired;

    const auto mainQueue = QtMainQueue::make();
    testing::ApplicationParts parts(mainQueue);
    const auto controller = StatusItemController::make({
        .menu = {.mainQueue = mainQueue,
                 .store = parts.makeStore({}),
                 .actions = {},
                 .permissions = parts.makePermissions(),
                 .settings = parts.makeSettings(),
                 .updates = std::make_shared<FixedUpdates>(flags.contains("update")),
                 .frontmostApplication = [] { return nullptr; },
                 .quit = [] { QCoreApplication::quit(); },
                 .openUpdateWebsite = [] {}},
        .health = std::make_shared<Observable<ApplicationHealth>>(health),
        .statusRows = statusMenuRowStyle(),
    });
    controller->start({});
    return QApplication::exec();
}
