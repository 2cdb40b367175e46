// What the clipboard monitor pays on every poll to apply the pause rules: sampling the front and the
// running applications from the X11 workspace of a private Xvfb server, with no change in between.
#include "CorvaleCore/capture/ApplicationActivity.h"
#include "CorvaleCore/platform/x11/X11Workspace.h"
#include "CorvaleCore/runtime/ManualMainQueue.h"
#include "tests/support/XvfbServer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

void SampleActivityFromTheX11Workspace(benchmark::State& state) {
    std::unique_ptr<corvale::testing::XvfbServer> server;
    try {
        server = std::make_unique<corvale::testing::XvfbServer>();
    } catch (const std::exception&) {
        state.SkipWithError("no X display: install Xvfb (package xvfb) to run the X11 workspace benchmark");
        return;
    }
    ::setenv("DISPLAY", server->display().c_str(), 1);
    corvale::ManualMainQueue queue;
    auto workspace = corvale::openX11Workspace(queue);
    if (!workspace) {
        state.SkipWithError(workspace.error().message.c_str());
        return;
    }
    // Observed as the clipboard monitor observes it.
    const auto ignore = [](const std::shared_ptr<corvale::RunningApplication>&) {};
    const corvale::Subscription activations = (*workspace)->observeActivation(ignore);
    const corvale::Subscription launches = (*workspace)->observeLaunch(ignore);
    const corvale::Subscription terminations = (*workspace)->observeTermination(ignore);
    for (auto _ : state) benchmark::DoNotOptimize(corvale::sampleApplicationActivity(**workspace));
}
BENCHMARK(SampleActivityFromTheX11Workspace)->Unit(benchmark::kMicrosecond);

}  // namespace
