#pragma once

#include "tests/test-compositor/DataControlServer.h"
#include "tests/test-compositor/PipeWriter.h"

#include <memory>
#include <string>
#include <string_view>

namespace corvale::testcompositor {

/// The sources the compositor plays itself, with no client behind them: an honest one, and hostile
/// ones that misbehave in the ways a reader must survive. The hostile ones offer
/// "text/plain;charset=utf-8" and "text/html" and misbehave the same way on both:
///
///   silent               keeps the pipe open, never writes to it nor closes it, until the
///                        selection changes
///   endless              writes "x" as fast as the reader takes it, until the reader leaves
///   early-close          writes 1000 of its 2000 bytes "x", empties the selection, then closes the
///                        pipe: the clients hear that the source is gone before the pipe ends
///   replace-during-read  writes "orig", waits 200 ms, replaces the selection with the text
///                        "replacement", waits 200 ms, then writes the rest of
///                        "original text" and closes the pipe
class OwnSources {
public:
    OwnSources(DataControlServer& server, PipeWriters& writers) : server_(server), writers_(writers) {}

    /// Serves "text/plain;charset=utf-8" honestly.
    [[nodiscard]] std::unique_ptr<SelectionSource> text(std::string text);
    /// The hostile source called `mode`; nothing for an unknown name.
    [[nodiscard]] std::unique_ptr<SelectionSource> hostile(std::string_view mode);

private:
    [[nodiscard]] std::unique_ptr<SelectionSource> earlyClose();
    [[nodiscard]] std::unique_ptr<SelectionSource> replaceDuringRead();

    DataControlServer& server_;
    PipeWriters& writers_;
};

}  // namespace corvale::testcompositor
