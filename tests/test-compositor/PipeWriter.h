#pragma once

#include "CorvaleCore/runtime/FileDescriptor.h"

#include <wayland-server-core.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace corvale::testcompositor {

/// One step of what the compositor does with a reader's pipe.
struct WriteStep {
    enum class Kind { write, writeForever, pause, call };

    static WriteStep write(std::string bytes) { return {Kind::write, std::move(bytes), {}, {}}; }
    /// Writes `bytes` over and over, as fast as the reader takes them, until it leaves.
    static WriteStep writeForever(std::string bytes) { return {Kind::writeForever, std::move(bytes), {}, {}}; }
    static WriteStep pause(std::chrono::milliseconds duration) { return {Kind::pause, {}, duration, {}}; }
    static WriteStep call(std::function<void()> action) { return {Kind::call, {}, {}, std::move(action)}; }

    Kind kind;
    std::string bytes;
    std::chrono::milliseconds duration;
    std::function<void()> action;
};

class PipeWriters;

/// Works through its steps on one pipe without ever blocking the event loop: writes wait for the
/// pipe to take more, pauses run on a timer. Once the reader has left, the writes are skipped but the
/// pauses and calls still run, so what the source does to the selection does not depend on the
/// reader. The pipe closes after the last step. The first step runs once the loop is idle, never
/// inside the client request that asked for the data, since a call may change the selection.
class PipeWriter {
public:
    PipeWriter(PipeWriters& owner, wl_event_loop* loop, FileDescriptor pipe, std::vector<WriteStep> steps);
    ~PipeWriter();
    PipeWriter(const PipeWriter&) = delete;
    PipeWriter& operator=(const PipeWriter&) = delete;

private:
    enum class Progress { done, waiting };

    static void onStart(void* data);
    static int onPipe(int descriptor, std::uint32_t mask, void* data);
    static int onTimer(void* data);

    /// Runs the steps until one has to wait; the writer is gone once the last has run.
    void proceed();
    [[nodiscard]] bool writing() const;
    [[nodiscard]] Progress write(const WriteStep& step);
    void next();
    void dropPipe();

    PipeWriters& owner_;
    FileDescriptor pipe_;
    std::vector<WriteStep> steps_;
    std::size_t step_ = 0;
    std::size_t written_ = 0;  // of the current step's bytes
    wl_event_source* start_ = nullptr;
    wl_event_source* pipeWatch_ = nullptr;
    wl_event_source* timer_ = nullptr;
};

/// The pipes being written, each until its writer is done. A writer outlives the source that started
/// it, so a replaced source can still finish what it began.
class PipeWriters {
public:
    explicit PipeWriters(wl_event_loop* loop) : loop_(loop) {}

    void start(FileDescriptor pipe, std::vector<WriteStep> steps);

private:
    friend class PipeWriter;
    void finished(PipeWriter* writer);

    wl_event_loop* loop_;
    std::list<std::unique_ptr<PipeWriter>> writers_;
};

}  // namespace corvale::testcompositor
