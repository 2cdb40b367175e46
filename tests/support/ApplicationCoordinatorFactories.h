#pragma once

// For the application's tests only: it reaches into the Qt application.
#include "Corvale/shell/AppCoordinator.h"
#include "tests/support/ApplicationParts.h"

#include <functional>
#include <string>

namespace corvale::testing {

/// The coordinator's factories over `parts`; `made` hears the name of each object as it is made.
/// No activation observer, no termination request and no parts outside the shell.
inline AppCoordinator::Factories coordinatorFactories(ApplicationParts& parts,
                                                      std::function<void(const std::string&)> made = {}) {
    const auto note = [made = std::move(made)](const std::string& name) {
        if (made) made(name);
    };
    AppCoordinator::Factories factories;
    factories.settings = [&parts, note] {
        note("settings");
        return parts.makeSettings();
    };
    factories.clipboardMonitor = [&parts, note](Duration interval) {
        note("clipboardMonitor");
        return parts.makeMonitor(interval);
    };
    factories.permissions = [&parts, note] {
        note("permissions");
        return parts.makePermissions();
    };
    factories.store = [&parts, note](BackgroundHistoryStore::Configuration configuration) {
        note("store");
        return parts.makeStore(std::move(configuration));
    };
    factories.login = [&parts, note](bool requested) {
        note("login");
        return parts.makeLogin(requested);
    };
    factories.hotKeys = [&parts, note] {
        note("hotKeys");
        return parts.makeHotKeys();
    };
    factories.relaunchHelper = [&parts, note] {
        note("relaunchHelper");
        return parts.makeRelaunchHelper();
    };
    return factories;
}

}  // namespace corvale::testing
