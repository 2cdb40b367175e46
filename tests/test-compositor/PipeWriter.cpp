#include "tests/test-compositor/PipeWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

namespace corvale::testcompositor {

namespace {

// Enough for one wakeup: a reader that takes everything at once still lets other clients in.
constexpr int writesPerWakeup = 16;

}  // namespace

PipeWriter::PipeWriter(PipeWriters& owner, wl_event_loop* loop, FileDescriptor pipe, std::vector<WriteStep> steps)
    : owner_(owner), pipe_(std::move(pipe)), steps_(std::move(steps)) {
    ::fcntl(pipe_.get(), F_SETFL, ::fcntl(pipe_.get(), F_GETFL) | O_NONBLOCK);
    // Watched for nothing until a write has to wait; a reader that leaves is still reported.
    pipeWatch_ = wl_event_loop_add_fd(loop, pipe_.get(), 0, &PipeWriter::onPipe, this);
    timer_ = wl_event_loop_add_timer(loop, &PipeWriter::onTimer, this);
    start_ = wl_event_loop_add_idle(loop, &PipeWriter::onStart, this);
}

PipeWriter::~PipeWriter() {
    if (start_) wl_event_source_remove(start_);
    if (pipeWatch_) wl_event_source_remove(pipeWatch_);
    if (timer_) wl_event_source_remove(timer_);
}

void PipeWriter::proceed() {
    while (step_ < steps_.size()) {
        const WriteStep& step = steps_[step_];
        switch (step.kind) {
            case WriteStep::Kind::call:
                step.action();
                break;
            case WriteStep::Kind::pause:
                if (!timer_) break;
                if (pipeWatch_) wl_event_source_fd_update(pipeWatch_, 0);
                // A timer of 0 ms would be disarmed instead.
                wl_event_source_timer_update(timer_, std::max(1, static_cast<int>(step.duration.count())));
                return;
            case WriteStep::Kind::write:
            case WriteStep::Kind::writeForever:
                if (write(step) == Progress::waiting) {
                    wl_event_source_fd_update(pipeWatch_, WL_EVENT_WRITABLE);
                    return;
                }
                break;
        }
        next();
    }
    owner_.finished(this);
}

void PipeWriter::onStart(void* data) {
    auto* writer = static_cast<PipeWriter*>(data);
    writer->start_ = nullptr;  // the loop removes an idle source once it has run
    writer->proceed();
}

int PipeWriter::onPipe(int, std::uint32_t mask, void* data) {
    auto* writer = static_cast<PipeWriter*>(data);
    if (writer->writing()) {
        writer->proceed();
    } else if (mask & (WL_EVENT_ERROR | WL_EVENT_HANGUP)) {
        writer->dropPipe();  // the reader left during a pause
    }
    return 0;
}

int PipeWriter::onTimer(void* data) {
    auto* writer = static_cast<PipeWriter*>(data);
    writer->next();
    writer->proceed();
    return 0;
}

bool PipeWriter::writing() const {
    return step_ < steps_.size() &&
           (steps_[step_].kind == WriteStep::Kind::write || steps_[step_].kind == WriteStep::Kind::writeForever);
}

PipeWriter::Progress PipeWriter::write(const WriteStep& step) {
    for (int round = 0; round < writesPerWakeup; ++round) {
        if (!pipe_) return Progress::done;
        const std::string_view rest = std::string_view(step.bytes).substr(written_);
        if (rest.empty()) return Progress::done;
        const ssize_t count = ::write(pipe_.get(), rest.data(), rest.size());
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && errno == EAGAIN && pipeWatch_) return Progress::waiting;
        if (count < 0) {
            dropPipe();  // the reader left (EPIPE), or the descriptor cannot be waited for
            return Progress::done;
        }
        written_ += static_cast<std::size_t>(count);
        if (step.kind == WriteStep::Kind::writeForever && written_ == step.bytes.size()) written_ = 0;
    }
    if (pipeWatch_) return Progress::waiting;
    dropPipe();  // no pipe: nothing to wait for
    return Progress::done;
}

void PipeWriter::next() {
    ++step_;
    written_ = 0;
}

void PipeWriter::dropPipe() {
    // The event source holds a copy of the descriptor: the reader sees the end only once both close.
    if (pipeWatch_) wl_event_source_remove(pipeWatch_);
    pipeWatch_ = nullptr;
    pipe_.reset();
}

void PipeWriters::start(FileDescriptor pipe, std::vector<WriteStep> steps) {
    writers_.push_back(std::make_unique<PipeWriter>(*this, loop_, std::move(pipe), std::move(steps)));
}

void PipeWriters::finished(PipeWriter* writer) {
    writers_.remove_if([writer](const std::unique_ptr<PipeWriter>& candidate) { return candidate.get() == writer; });
}

}  // namespace corvale::testcompositor
