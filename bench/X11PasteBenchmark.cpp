// What a paste from the history costs until the text is in the application: from `paste` to the
// test window (tests/paste-target) printing what it received on Control+V, on a private Xvfb
// server. The service writes the clipboard, checks that the window is in front with no modifier
// held, finds the key that types "v" and posts the keystroke; the window then reads the clipboard
// from the service's owner. The main queue runs on a virtual clock, so the figure leaves out the
// deliberate wait of one retry interval (50 ms) before the first check, which a paste adds on top.
// The floor is the same keystroke posted straight through XTest, with the clipboard already
// written: the window's part and the server's, which no paste can avoid.
#include "CorvaleCore/paste/KeySimulator.h"
#include "CorvaleCore/paste/PasteDefaults.h"
#include "CorvaleCore/paste/PasteService.h"
#include "CorvaleCore/platform/VirtualKeyboardFactory.h"
#include "CorvaleCore/platform/WorkspaceFactory.h"
#include "CorvaleCore/runtime/ManualMainQueue.h"
#include "tests/support/PasteTarget.h"
#include "tests/support/XvfbServer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>

namespace {

using namespace std::chrono_literals;
using corvale::PasteService;

/// A private display with the paste service and the test window in front.
class PasteBench {
public:
    bool open(benchmark::State& state) {
        try {
            server_ = std::make_unique<corvale::testing::XvfbServer>();
        } catch (const std::exception&) {
            state.SkipWithError("no X display: install Xvfb (package xvfb) to run the paste benchmark");
            return false;
        }
        ::setenv("DISPLAY", server_->display().c_str(), 1);
        auto workspace = corvale::openWorkspace(*queue);
        if (!workspace) return skip(state, workspace.error().message);
        workspace_ = *std::move(workspace);
        auto service = PasteService::make(queue, "CLIPBOARD", workspace_);
        if (!service) return skip(state, service.error().message);
        service_ = *std::move(service);
        target = corvale::testing::PasteTarget::start(CORVALE_PASTE_TARGET);
        if (!target) return skip(state, "the test window did not start");
        const auto inFront = [&] {
            application = workspace_->frontmostApplication();
            return application && application->processIdentifier() == target->pid();
        };
        if (!queue->runUntil(inFront, 20s)) return skip(state, "the test window did not come to the front");
        return true;
    }

    /// Pastes `text` and runs the destination check at once; true when the keystroke was sent.
    bool paste(const std::string& text) {
        std::optional<PasteService::PasteResult> result;
        const corvale::ClipboardItem item(
            corvale::Uuid::random(), corvale::Date(),
            {{{{std::string(corvale::ClipboardItem::utf8TextType), corvale::Bytes(text.begin(), text.end())}}}}, false);
        service_->paste(
            item, application, [] { return true; }, nullptr,
            [&](PasteService::PasteResult outcome) { result = outcome; });
        // The write ends on the clipboard's own thread; each destination check waits its interval.
        while (!result) {
            if (!queue->runUntil([&] { return result.has_value() || queue->scheduledCount() > 0; }, 10s)) break;
            if (!result) queue->advance(corvale::PasteDefaults::destinationRetryInterval);
        }
        return result == PasteService::PasteResult::sent;
    }

    PasteService& service() { return *service_; }

    std::shared_ptr<corvale::ManualMainQueue> queue = std::make_shared<corvale::ManualMainQueue>();
    std::optional<corvale::testing::PasteTarget> target;
    std::shared_ptr<corvale::RunningApplication> application;

private:
    bool skip(benchmark::State& state, const std::string& why) {
        state.SkipWithError(why.c_str());
        return false;
    }

    std::unique_ptr<corvale::testing::XvfbServer> server_;
    std::shared_ptr<corvale::Workspace> workspace_;
    std::shared_ptr<PasteService> service_;
};

void PasteUntilTheTextArrives(benchmark::State& state) {
    PasteBench bench;
    if (!bench.open(state)) return;
    std::uint64_t count = 0;
    for (auto _ : state) {
        const std::string text = "pasted " + std::to_string(++count);
        if (!bench.paste(text) || bench.target->nextLine(10s) != "pasted " + text) {
            state.SkipWithError("the paste did not arrive");
            return;
        }
    }
}
BENCHMARK(PasteUntilTheTextArrives)->Unit(benchmark::kMillisecond);

void KeystrokeUntilTheTextArrivesFloor(benchmark::State& state) {
    PasteBench bench;
    if (!bench.open(state)) return;
    auto keyboard = corvale::openVirtualKeyboard();
    std::optional<std::optional<std::int64_t>> written;
    if (keyboard) {
        bench.service().copyToPasteboard(
            corvale::ClipboardItem(
                corvale::Uuid::random(), corvale::Date(),
                {{{{std::string(corvale::ClipboardItem::utf8TextType), corvale::Bytes{'f', 'l', 'o', 'o', 'r'}}}}},
                false),
            [&](std::optional<std::int64_t> changeCount) { written = changeCount; });
        (void)bench.queue->runUntil([&] { return written.has_value(); }, 10s);
    }
    if (!keyboard || !written || !*written) {
        state.SkipWithError("cannot type or write the clipboard");
        return;
    }
    for (auto _ : state) {
        if (!corvale::KeySimulator::paste(**keyboard) || bench.target->nextLine(10s) != "pasted floor") {
            state.SkipWithError("the keystroke did not arrive");
            return;
        }
    }
}
BENCHMARK(KeystrokeUntilTheTextArrivesFloor)->Unit(benchmark::kMillisecond);

}  // namespace
