// What the clipboard monitor pays on every poll to apply the pause rules: sampling the front and the
// running applications from the X11 workspace of a private Xvfb server with two application windows,
// once with no change in between (the idle poll, twice a second for the life of the application) and
// once right after the application in front changed. The floor is one X round trip on a connection
// of the benchmark's own.
#include "CorvaleCore/capture/ApplicationActivity.h"
#include "CorvaleCore/platform/WorkspaceFactory.h"
#include "CorvaleCore/runtime/ManualMainQueue.h"
#include "tests/support/XvfbServer.h"

#include <benchmark/benchmark.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

/// A private display with the workspace open on it, observed as the clipboard monitor observes it.
class ObservedWorkspace {
public:
    bool open(benchmark::State& state) {
        try {
            server_ = std::make_unique<corvale::testing::XvfbServer>();
        } catch (const std::exception&) {
            state.SkipWithError("no X display: install Xvfb (package xvfb) to run the X11 workspace benchmark");
            return false;
        }
        ::setenv("DISPLAY", server_->display().c_str(), 1);
        auto workspace = corvale::openWorkspace(queue);
        if (!workspace) {
            state.SkipWithError(workspace.error().message.c_str());
            return false;
        }
        workspace_ = *std::move(workspace);
        const auto ignore = [](const std::shared_ptr<corvale::RunningApplication>&) {};
        subscriptions_[0] = workspace_->observeActivation(ignore);
        subscriptions_[1] = workspace_->observeLaunch(ignore);
        subscriptions_[2] = workspace_->observeTermination(ignore);
        return true;
    }

    corvale::Workspace& workspace() { return *workspace_; }

    corvale::ManualMainQueue queue;

private:
    std::unique_ptr<corvale::testing::XvfbServer> server_;
    std::shared_ptr<corvale::Workspace> workspace_;
    std::array<corvale::Subscription, 3> subscriptions_;
};

/// A client of the benchmark's own that plays the window manager: two application windows, of which
/// it names one after the other as the active window.
class WindowManagerStandIn {
public:
    WindowManagerStandIn() : connection_(xcb_connect(nullptr, nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        activeWindow_ = atom("_NET_ACTIVE_WINDOW");
        const xcb_atom_t pidAtom = atom("_NET_WM_PID");
        const auto pid = static_cast<std::uint32_t>(::getpid());
        for (std::size_t index = 0; index < windows_.size(); ++index) {
            windows_[index] = xcb_generate_id(connection_);
            xcb_create_window(connection_, XCB_COPY_FROM_PARENT, windows_[index], root_, 0, 0, 100, 100, 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
            const std::string wmClass =
                index == 0 ? std::string("editor\0Editor\0", 14) : std::string("term\0Term\0", 10);
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, windows_[index], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING,
                                8, static_cast<std::uint32_t>(wmClass.size()), wmClass.data());
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, windows_[index], pidAtom, XCB_ATOM_CARDINAL, 32, 1,
                                &pid);
            xcb_map_window(connection_, windows_[index]);
        }
        roundTrip();
    }
    ~WindowManagerStandIn() { xcb_disconnect(connection_); }

    void activateNext() {
        next_ = (next_ + 1) % windows_.size();
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, root_, activeWindow_, XCB_ATOM_WINDOW, 32, 1,
                            &windows_[next_]);
        roundTrip();
    }

    void roundTrip() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

private:
    xcb_atom_t atom(std::string_view name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.data()),
            nullptr);
        const xcb_atom_t result = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return result;
    }

    xcb_connection_t* connection_;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    xcb_atom_t activeWindow_ = XCB_ATOM_NONE;
    std::array<xcb_window_t, 2> windows_{};
    std::size_t next_ = 0;
};

void SampleActivityFromTheX11Workspace(benchmark::State& state) {
    ObservedWorkspace observed;
    if (!observed.open(state)) return;
    WindowManagerStandIn windowManager;
    windowManager.activateNext();
    observed.queue.runUntil([] { return false; }, std::chrono::milliseconds(300));
    for (auto _ : state)
        benchmark::DoNotOptimize(corvale::sampleApplicationActivity(observed.workspace()));
}
BENCHMARK(SampleActivityFromTheX11Workspace)->Unit(benchmark::kMicrosecond);

void SampleActivityRightAfterTheFrontChanged(benchmark::State& state) {
    ObservedWorkspace observed;
    if (!observed.open(state)) return;
    WindowManagerStandIn windowManager;
    // Let the news of the new windows arrive and be handled first.
    observed.queue.runUntil([] { return false; }, std::chrono::milliseconds(300));
    for (auto _ : state) {
        windowManager.activateNext();
        // The watcher has seen the change once it posted its news; the sample is taken before the
        // news is handled, as a poll that comes first would take it.
        while (observed.queue.scheduledCount() == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        const Clock::time_point start = Clock::now();
        benchmark::DoNotOptimize(corvale::sampleApplicationActivity(observed.workspace()));
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        observed.queue.runUntilIdle();
    }
}
BENCHMARK(SampleActivityRightAfterTheFrontChanged)->UseManualTime()->Unit(benchmark::kMicrosecond);

void OneXRoundTripFloor(benchmark::State& state) {
    ObservedWorkspace observed;
    if (!observed.open(state)) return;
    WindowManagerStandIn client;
    for (auto _ : state)
        client.roundTrip();
}
BENCHMARK(OneXRoundTripFloor)->Unit(benchmark::kMicrosecond);

}  // namespace
