// One clipboard read through the capture helper from an xclip owner on a private Xvfb server: a
// small text, and a 20 MB image that travels through INCR. And the floor of a small-text read: the
// helper started for one read next to `xclip -o` reading the same text from the same owner, wall and
// CPU time of the reading process.
#include "bench/ChildProcessCost.h"

#include "CorvaleCore/capture/CaptureDefaults.h"
#include "CorvaleCore/capture/CaptureHelperLocation.h"
#include "CorvaleCore/capture/ClipboardCaptureProcess.h"
#include "CorvaleCore/capture/ClipboardMonitor.h"
#include "CorvaleCore/platform/ChildProcess.h"
#include "CorvaleCore/platform/PasteboardRegistry.h"
#include "CorvaleCore/runtime/AtomicFile.h"
#include "CorvaleCore/runtime/ManualMainQueue.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/XvfbServer.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <thread>

namespace {

/// Points DISPLAY at a private server, started once; false when none can be started. The
/// benchmarks never touch the clipboard of the desktop they run on.
bool privateDisplay() {
    static const bool started = [] {
        try {
            static auto server = std::make_unique<corvale::testing::XvfbServer>();
            ::setenv("DISPLAY", server->display().c_str(), 1);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }();
    return started;
}

/// Puts `data` on CLIPBOARD under `target` from an xclip owner that lives as long as the object.
std::optional<corvale::ChildProcess> offerWithXclip(const corvale::Bytes& data, const std::string& target,
                                                    const std::filesystem::path& file) {
    if (!corvale::writeFileAtomically(file, data, 0600)) return std::nullopt;
    auto board = corvale::openPasteboard("CLIPBOARD");
    if (!board) return std::nullopt;
    const std::int64_t before = (*board)->changeCount();
    auto owner = corvale::ChildProcess::spawn(
        "/bin/sh", {"-c", "exec xclip -quiet -selection clipboard -t \"$0\" -i \"$1\"", target, file.string()});
    if (!owner) return std::nullopt;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((*board)->changeCount() == before) {
        if (std::chrono::steady_clock::now() > limit) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return *std::move(owner);
}

void captureFromXclip(benchmark::State& state, const corvale::Bytes& data, const std::string& target) {
    if (!privateDisplay()) {
        state.SkipWithError("no X display: install Xvfb (package xvfb) to run the X11 capture benchmarks");
        return;
    }
    char folderTemplate[] = "/tmp/corvale-bench.XXXXXX";
    const std::filesystem::path folder = ::mkdtemp(folderTemplate);
    {
        const auto owner = offerWithXclip(data, target, folder / "data");
        if (!owner) {
            state.SkipWithError("xclip could not take the clipboard (package xclip)");
        } else {
            auto board = *corvale::openPasteboard("CLIPBOARD");
            const auto request = corvale::ClipboardReadRequest::make("CLIPBOARD", board->changeCount(), false,
                                                                     corvale::CaptureDefaults::payloadByteLimit, false);
            auto runner = corvale::ClipboardCaptureProcess::make();
            for (auto _ : state) {
                std::promise<bool> done;
                runner->read(request, [&](auto result) { done.set_value(result && result->item.has_value()); });
                if (!done.get_future().get()) state.SkipWithError("the read failed");
            }
            state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
        }
    }
    std::filesystem::remove_all(folder);
}

void CaptureSmallTextFromX11(benchmark::State& state) {
    captureFromXclip(state, corvale::bytesOf("A small piece of copied text."), "UTF8_STRING");
}
BENCHMARK(CaptureSmallTextFromX11)->Unit(benchmark::kMillisecond)->UseRealTime();

void CaptureTwentyMegabyteImageFromX11(benchmark::State& state) {
    corvale::Bytes image(20'000'000);
    for (std::size_t index = 0; index < image.size(); ++index)
        image[index] = static_cast<std::uint8_t>(index * 131);
    captureFromXclip(state, image, "image/png");
}
BENCHMARK(CaptureTwentyMegabyteImageFromX11)->Unit(benchmark::kMillisecond)->UseRealTime();

const corvale::Bytes smallText = corvale::bytesOf("A small piece of copied text.");

/// Runs `reader` once per iteration against a small text that an xclip owner offers as UTF8_STRING.
template <typename Reader>
void readSmallTextFromXclip(benchmark::State& state, Reader reader) {
    if (!privateDisplay()) {
        state.SkipWithError("no X display: install Xvfb (package xvfb) to run the X11 capture benchmarks");
        return;
    }
    char folderTemplate[] = "/tmp/corvale-bench.XXXXXX";
    const std::filesystem::path folder = ::mkdtemp(folderTemplate);
    {
        const auto owner = offerWithXclip(smallText, "UTF8_STRING", folder / "data");
        if (!owner) {
            state.SkipWithError("xclip could not take the clipboard (package xclip)");
        } else {
            corvale::bench::measureWithChildren(state, [&] {
                if (!reader()) state.SkipWithError("the read failed");
            });
        }
    }
    std::filesystem::remove_all(folder);
}

void ReadSmallTextWithXclip(benchmark::State& state) {
    readSmallTextFromXclip(state, [] {
        return corvale::testing::runToEnd("/usr/bin/xclip", {"-o", "-selection", "clipboard"}).output ==
               corvale::stringOf(smallText);
    });
}
BENCHMARK(ReadSmallTextWithXclip)->Unit(benchmark::kMillisecond)->UseRealTime();

void ReadSmallTextWithCaptureHelper(benchmark::State& state) {
    const std::string helper = corvale::defaultCaptureHelperPath().string();
    readSmallTextFromXclip(state, [&] {
        auto board = *corvale::openPasteboard("CLIPBOARD");
        const auto request = corvale::ClipboardReadRequest::make("CLIPBOARD", board->changeCount(), false,
                                                                 corvale::CaptureDefaults::payloadByteLimit, false);
        const auto outcome = corvale::testing::runToEnd(helper, {request.commandLineArgument()});
        const auto result = corvale::ClipboardReadResult::decodePropertyList(corvale::bytesOf(outcome.output));
        return result && result->item && result->item->text() == corvale::stringOf(smallText);
    });
}
BENCHMARK(ReadSmallTextWithCaptureHelper)->Unit(benchmark::kMillisecond)->UseRealTime();

/// From the moment another application's copy is on the clipboard to the moment the monitor
/// delivers it. The main queue is only pumped, never advanced, so the poll timer (0.5 s) never fires:
/// what is measured is the capture, started by the clipboard's own report of the change. The floor
/// beside it is `ReadSmallTextWithCaptureHelper`.
void CopyToDeliveryThroughTheMonitor(benchmark::State& state) {
    if (!privateDisplay()) {
        state.SkipWithError("no X display: install Xvfb (package xvfb) to run the X11 capture benchmarks");
        return;
    }
    auto queue = std::make_shared<corvale::ManualMainQueue>();
    auto monitor =
        corvale::ClipboardMonitor::make(queue, corvale::Duration(corvale::CaptureDefaults::pollInterval), "CLIPBOARD");
    if (!monitor) {
        state.SkipWithError("the monitor could not be made");
        return;
    }
    std::vector<std::string> delivered;
    (*monitor)->setOnNewContent([&](const std::optional<corvale::ClipboardItem>& item) {
        if (item) delivered.push_back(item->text().value_or(""));
    });
    (*monitor)->start();
    int copy = 0;
    for (auto _ : state) {
        const std::string text = "copy " + std::to_string(++copy);
        // xclip returns once it owns the clipboard, then serves it from the background.
        (void)corvale::testing::runToEnd("/bin/sh",
                                         {"-c", "printf %s \"$0\" | xclip -selection clipboard -i >/dev/null", text});
        const auto copied = std::chrono::steady_clock::now();
        if (!queue->runUntil([&] { return !delivered.empty() && delivered.back() == text; },
                             std::chrono::seconds(10))) {
            state.SkipWithError("the copy was not delivered");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - copied).count());
    }
    (*monitor)->stop();
}
BENCHMARK(CopyToDeliveryThroughTheMonitor)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
