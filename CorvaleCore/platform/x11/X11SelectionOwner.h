#pragma once

#include "CorvaleCore/platform/x11/X11ClipboardFormats.h"
#include "CorvaleCore/platform/x11/X11Connection.h"
#include "CorvaleCore/runtime/FileDescriptor.h"

#include <memory>
#include <thread>
#include <vector>

namespace corvale::x11 {

/// Owns an X11 selection and serves its targets to every reader until another client takes the
/// selection or the object goes away. Data larger than one request allows goes out through INCR,
/// to several readers at once; a reader that stops taking chunks is dropped after a while. Answers
/// TARGETS and TIMESTAMP and refuses MULTIPLE and every unknown target.
///
/// The selection is taken on the caller's thread (`start` returns once the server has made this
/// client the owner); serving runs on a thread of its own with a connection of its own, so a slow
/// reader never blocks the caller.
class X11SelectionOwner {
public:
    [[nodiscard]] static Result<std::unique_ptr<X11SelectionOwner>> start(std::string_view selection,
                                                                          std::vector<ServedTarget> targets);
    ~X11SelectionOwner();
    X11SelectionOwner(const X11SelectionOwner&) = delete;
    X11SelectionOwner& operator=(const X11SelectionOwner&) = delete;

private:
    struct Target {
        xcb_atom_t target;
        xcb_atom_t replyType;
        Bytes data;
    };
    struct IncrementalTransfer {
        xcb_window_t requestor;
        xcb_atom_t property;
        const Target* target;
        std::size_t offset;
        std::chrono::steady_clock::time_point lastProgress;
    };

    X11SelectionOwner(std::unique_ptr<X11Connection> connection, xcb_atom_t selection, xcb_timestamp_t time,
                      std::vector<Target> targets, FileDescriptor wakeUp);

    void serve();
    void answer(const xcb_selection_request_event_t& request);
    void continueTransfer(const xcb_property_notify_event_t& notify);
    void dropStalledTransfers();

    std::unique_ptr<X11Connection> connection_;
    const xcb_atom_t selection_;
    const xcb_timestamp_t time_;
    const std::vector<Target> targets_;
    const std::size_t chunkBytes_;
    std::vector<IncrementalTransfer> transfers_;
    bool ownsSelection_ = true;
    FileDescriptor wakeUp_;
    std::thread thread_;  // last: starts once everything it uses is ready
};

}  // namespace corvale::x11
