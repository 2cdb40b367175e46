/*
 * Builds the selection sources that the compositor plays itself. Each source filters requests by
 * MIME type and passes an accepted pipe to its own serve step, which either holds the pipe or
 * turns a script into write steps for the shared PipeWriters. From then on the writer owns pipe
 * and steps, so a step may replace the very source that started it. Scripts that change the
 * selection do so through the server, by generation.
 */
#include "tests/test-compositor/OwnSources.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>
#include <vector>

namespace corvale::testcompositor {

namespace {

using namespace std::chrono_literals;

const std::string plainText = "text/plain;charset=utf-8";
// Copies plainText during static initialisation, so it must stay below it in this file.
const std::vector<std::string> hostileMimeTypes{plainText, "text/html"};

constexpr std::size_t endlessChunkBytes = 64 * 1024;
constexpr std::size_t earlyCloseWrittenBytes = 1000;  // of the 2000 it would have
constexpr auto slowWriterPause = 200ms;
const std::string slowPayload = "original text";
constexpr std::size_t slowFirstBytes = 4;

/// Offers `mimeTypes`; a request for any other type gets an empty pipe.
class OwnSource : public SelectionSource {
public:
    explicit OwnSource(std::vector<std::string> mimeTypes) : mimeTypes_(std::move(mimeTypes)) {}

    [[nodiscard]] const std::vector<std::string>& mimeTypes() const final { return mimeTypes_; }
    void send(const std::string& mimeType, FileDescriptor pipe) final {
        if (std::ranges::find(mimeTypes_, mimeType) != mimeTypes_.end()) serve(std::move(pipe));
    }

protected:
    // Called just for an offered type; the override takes ownership of the pipe and decides when
    // it closes.
    virtual void serve(FileDescriptor pipe) = 0;

private:
    std::vector<std::string> mimeTypes_;
};

/// Holds every pipe it is given, unwritten, for as long as it is the selection.
class SilentSource final : public OwnSource {
public:
    using OwnSource::OwnSource;

private:
    void serve(FileDescriptor pipe) override { held_.push_back(std::move(pipe)); }

    // Grows by one for each accepted request; destroying the source releases them together.
    std::vector<FileDescriptor> held_;
};

/// Hands every pipe to a writer, with the steps that its script gives at the time of the request.
class ScriptedSource final : public OwnSource {
public:
    using Script = std::function<std::vector<WriteStep>()>;

    ScriptedSource(std::vector<std::string> mimeTypes, PipeWriters& writers, Script script)
        : OwnSource(std::move(mimeTypes)), writers_(writers), script_(std::move(script)) {}

private:
    // The script runs anew for each request, so readers never share steps or progress.
    void serve(FileDescriptor pipe) override { writers_.start(std::move(pipe), script_()); }

    PipeWriters& writers_;
    Script script_;
};

}  // namespace

std::unique_ptr<SelectionSource> OwnSources::text(std::string text) {
    // The text is copied into the steps for each request, so the source can be read repeatedly. An
    // empty text closes the pipe with nothing written.
    return std::make_unique<ScriptedSource>(std::vector{plainText}, writers_,
                                            [text = std::move(text)] { return std::vector{WriteStep::write(text)}; });
}

std::unique_ptr<SelectionSource> OwnSources::hostile(std::string_view mode) {
    if (mode == "silent") return std::make_unique<SilentSource>(hostileMimeTypes);
    if (mode == "endless")
        return std::make_unique<ScriptedSource>(hostileMimeTypes, writers_, [] {
            // The writer starts the chunk again once it is fully written; at 16 writes per wakeup,
            // that is at most 1 MiB before other clients get a turn.
            return std::vector{WriteStep::writeForever(std::string(endlessChunkBytes, 'x'))};
        });
    if (mode == "early-close") return earlyClose();
    if (mode == "replace-during-read") return replaceDuringRead();
    return nullptr;
}

std::unique_ptr<SelectionSource> OwnSources::earlyClose() {
    return std::make_unique<ScriptedSource>(hostileMimeTypes, writers_, [this] {
        // Taken at the request, so that the source empties the selection only while it still is it.
        const auto generation = server_.generation(SelectionKind::regular);
        return std::vector{WriteStep::write(std::string(earlyCloseWrittenBytes, 'x')),
                           WriteStep::call([this, generation] {
                               // Runs after the script has returned, hence the capture by value.
                               // The pipe is still open here, as the writer closes it after its
                               // last step.
                               server_.replaceSelection(SelectionKind::regular, generation, nullptr);
                           })};
    });
}

std::unique_ptr<SelectionSource> OwnSources::replaceDuringRead() {
    return std::make_unique<ScriptedSource>(hostileMimeTypes, writers_, [this] {
        const auto generation = server_.generation(SelectionKind::regular);
        // The 13 bytes are split as "orig" and "inal text", with the replacement 200 ms after the
        // first part and 200 ms before the second.
        return std::vector{WriteStep::write(slowPayload.substr(0, slowFirstBytes)), WriteStep::pause(slowWriterPause),
                           WriteStep::call([this, generation] {
                               server_.replaceSelection(SelectionKind::regular, generation, text("replacement"));
                           }),
                           WriteStep::pause(slowWriterPause), WriteStep::write(slowPayload.substr(slowFirstBytes))};
    });
}

}  // namespace corvale::testcompositor
