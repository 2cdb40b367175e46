#pragma once

#include "CorvaleCore/app/AppComponents.h"
#include "CorvaleCore/runtime/Observable.h"

namespace corvale::testing {

/// An update check that never asks anyone: the test sets its answer in `available`. Test thread only.
class ScriptedUpdates final : public UpdateChecking {
public:
    void start() override {}
    void stop() override {}
    [[nodiscard]] const Observable<bool>& isUpdateAvailable() const override { return available; }
    [[nodiscard]] bool checksForUpdates() const override { return true; }

    Observable<bool> available{false};
};

}  // namespace corvale::testing
