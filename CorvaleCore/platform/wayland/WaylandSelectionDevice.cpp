/*
 * Watches one clipboard or primary selection through a Wayland data-control protocol and serves
 * the data this process offers there. Opening binds the protocol objects and takes in the current
 * selection on the caller's thread; after that a task runner waits on the display's socket and
 * dispatches events. Event handlers run with the mutex held, so they only update state or queue
 * tasks, and readEvents() calls the queued tasks and the change handler once the lock is released.
 * Readers on other threads take the same mutex and use the change count to notice that a selection
 * was replaced under them. Outgoing data is written by runner tasks to non-blocking pipes, so a
 * slow reader does not hold up event handling.
 */
#include "CorvaleCore/platform/wayland/WaylandSelectionDevice.h"

#include "CorvaleCore/platform/wayland/WaylandCompositor.h"
#include "CorvaleCore/platform/wayland/WaylandDataControlProtocol.h"
#include "CorvaleCore/platform/wayland/WaylandDisplay.h"
#include "CorvaleCore/runtime/AppLogger.h"
#include "CorvaleCore/runtime/DescriptorIO.h"
#include "CorvaleCore/runtime/FileDescriptor.h"
#include "CorvaleCore/runtime/WeakCallback.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <future>
#include <map>
#include <mutex>

namespace corvale::wayland {

namespace {

constexpr LocalizedText noDataControlText{
    "WaylandCompositorIntl", "noDataControl",
    "The Wayland compositor \u201c%1$s\u201d does not let applications watch the clipboard.",
    "WaylandCompositor: noDataControl. Arguments: display."};
constexpr LocalizedText noPrimarySelectionText{
    "WaylandCompositorIntl", "noPrimarySelection",
    "The Wayland compositor \u201c%1$s\u201d does not let applications watch the primary selection.",
    "WaylandCompositor: noPrimarySelection. Arguments: display."};
const LocalizedTextTable table{&noDataControlText, &noPrimarySelectionText};

/// How many of the latest selections an offer looks through to find the one it made.
constexpr std::size_t rememberedSelections = 64;

/// The room a transfer's pipe asks for, so that a source writes large data in few turns.
constexpr int transferPipeBytes = 1 << 20;

/// The room added to a transfer's buffer at least, so that it grows in few steps.
constexpr std::size_t initialBufferBytes = 65536;

struct SeatDeleter {
    void operator()(wl_seat* seat) const { wl_seat_destroy(seat); }
};

// `Protocol` supplies the proxy types, listener structs and request wrappers, so one body serves
// both the ext and the wlr variant. An instance must be owned by a shared_ptr before start() or
// offer() is called, because their tasks are built from weak_from_this().
template <typename Protocol>
class DataControlDevice final : public WaylandSelectionDevice,
                                public std::enable_shared_from_this<DataControlDevice<Protocol>> {
public:
    DataControlDevice(SelectionKind kind, std::int64_t startingCount, DisplayConnection display,
                      std::unique_ptr<wl_registry, RegistryDeleter> registry, ChangeHandler onChange)
        : kind_(kind),
          onChange_(std::move(onChange)),
          display_(std::move(display)),
          registry_(std::move(registry)),
          count_(startingCount) {}

    // Runs after a failed bind() too, when the runner, the device and the manager may still be
    // null. The proxies are destroyed here in the body because the display connection is a member
    // and goes only afterwards. Tasks still waiting in `answers_` are dropped without being
    // called.
    ~DataControlDevice() override {
        // No task runs any more once the runner has ended, so nothing below races it.
        runner_.reset();
        transfers_.clear();
        for (auto& source : sources_)
            Protocol::destroy(source->proxy);
        for (auto& [proxy, offer] : offers_)
            Protocol::destroy(proxy);
        if (current_) Protocol::destroy(current_->proxy);
        for (auto& [callback, answered] : answers_)
            wl_callback_destroy(callback);
        if (device_ != nullptr) Protocol::destroy(device_);
        if (manager_ != nullptr) Protocol::destroy(manager_);
    }

    DataControlDevice(const DataControlDevice&) = delete;
    DataControlDevice& operator=(const DataControlDevice&) = delete;

    /// Binds what `choice` names and takes in the current selection; on the opening thread.
    Result<void> bind(const DataControlChoice& choice, std::chrono::steady_clock::time_point deadline) {
        // The seat is bound at the lower of the advertised version and the one this code handles:
        // with 9 advertised and a limit of 7, it binds 7. Asking for more than the compositor
        // advertised would be a protocol error that ends the connection.
        seat_.reset(static_cast<wl_seat*>(wl_registry_bind(registry_.get(), choice.seatName, &wl_seat_interface,
                                                           std::min(choice.seatVersion, DataControlVersions::seat))));
        manager_ = static_cast<typename Protocol::Manager*>(
            wl_registry_bind(registry_.get(), choice.name, Protocol::managerInterface, choice.version));
        device_ = Protocol::deviceOf(manager_, seat_.get());
        // The listener has to be in place before the round trip dispatches anything, or the events
        // that introduce the current selection would be missed.
        Protocol::listen(device_, &deviceListener, this);
        if (!roundTrip(display_.get(), deadline)) return fail(noAnswerError());
        // Until here takeSelection() stored the selection without counting it, so the selection
        // found at opening keeps `startingCount`. Needs no lock, as the runner does not exist yet.
        opening_ = false;
        return {};
    }

    // Call once, after bind() has succeeded: from here on events are dispatched on the runner, and
    // bind() dispatches them on its own thread without the lock.
    void start(const TaskRunnerFactory& runners) {
        runner_ = runners(".clipboard");
        // The task holds the device weakly. The device owns the runner, so a strong reference kept
        // in a waiting task would keep both alive for ever.
        runner_->async(weakCallback(this->weak_from_this(), [](DataControlDevice& self) { self.waitForEvents(); }));
    }

    std::int64_t changeCount() override {
        std::lock_guard lock(mutex_);
        return count_;
    }

    // Tells two empty cases apart: nullopt means the connection is lost and nothing is known,
    // while an empty list means that there is no selection.
    std::optional<std::vector<std::string>> formats() override {
        std::lock_guard lock(mutex_);
        if (lost_) return std::nullopt;
        if (!current_) return std::vector<std::string>{};
        return current_->formats;
    }

    bool hasOwner() override {
        std::lock_guard lock(mutex_);
        return !lost_ && current_ != nullptr;
    }

    // Fetches one format of the selection that `expectedCount` names, through a pipe the owner
    // writes into. Gives `{}` when the selection changed, the format is not there, or the transfer
    // failed or stalled, and `{nullopt, true}` when the data is longer than `byteLimit`. Must not
    // be called on the runner, which has to dispatch the answer that synchronize() waits for.
    LimitedData read(std::string_view format, std::uint64_t byteLimit, std::int64_t expectedCount) override {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return {};
        const FileDescriptor readEnd(ends[0]);
        FileDescriptor writeEnd(ends[1]);
        // A larger pipe is only an optimisation; the system's limit may refuse it.
        (void)::fcntl(readEnd.get(), F_SETPIPE_SZ, transferPipeBytes);
        {
            std::lock_guard lock(mutex_);
            // Checked under the same lock as the request, so that the event thread cannot replace
            // `current_` between the check and the receive.
            if (lost_ || count_ != expectedCount || !current_ ||
                std::ranges::find(current_->formats, format) == current_->formats.end())
                return {};
            // The copy into a string gives the C interface its terminating null, which a
            // string_view does not promise.
            Protocol::receive(current_->proxy, std::string(format).c_str(), writeEnd.get());
            // Requests are only buffered until a flush. Without it the source might not hear of
            // the transfer while this thread waits on the pipe.
            wl_display_flush(display_.get());
        }
        // The source holds the only other write end, so the data ends when the source closes it.
        writeEnd.reset();

        Bytes data;
        std::size_t filled = 0;
        while (true) {
            // The deadline is renewed for each chunk, so it limits the silence between chunks and
            // not the whole transfer; large data may take longer as long as it keeps coming.
            if (!waitUntilReadable(readEnd.get(), std::chrono::steady_clock::now() + progressTimeout)) return {};
            if (changeCount() != expectedCount) return {};
            // Growing only when the buffer is full also keeps the read size above zero, so that a
            // count of 0 can only mean the end of the data.
            if (filled == data.size()) {
                // One byte past the limit tells data of exactly the limit from longer data.
                const std::uint64_t room = std::max(byteLimit, byteLimit + 1) - filled;
                // The buffer starts at 64 KiB and then doubles, capped by the room left. With a
                // limit of 100000 it grows to 65536 and then to 100001 bytes; a read that fills
                // the last byte shows that the data is too long. For the largest possible limit,
                // where adding one wraps to 0, std::max falls back to the limit itself.
                data.resize(filled + std::min<std::uint64_t>(std::max(filled, initialBufferBytes), room));
            }
            const ssize_t count = ::read(readEnd.get(), data.data() + filled, data.size() - filled);
            if (count < 0 && errno == EINTR) continue;
            if (count < 0) return {};
            if (count == 0) break;
            filled += static_cast<std::size_t>(count);
            if (filled > byteLimit) return {std::nullopt, true};
        }
        // Cuts off the unused tail, so that the result holds exactly the bytes received.
        data.resize(filled);
        // A source whose client went away also closes the pipe: only the compositor can tell.
        if (!synchronize() || changeCount() != expectedCount) return {};
        return {std::move(data), false};
    }

    // Only hands the work to the runner and returns at once. `completion` is later called there
    // with the change count of the new selection, or with nullopt once the connection is lost. An
    // empty `formats` clears the selection.
    void offer(std::vector<ServedFormat> formats, OfferCompletion completion) override {
        runner_->async(weakCallback(
            this->weak_from_this(),
            [formats = std::move(formats), completion = std::move(completion)](DataControlDevice& self) mutable {
                self.setSelection(std::move(formats), std::move(completion));
            }));
    }

private:
    // Allocated on the heap because the offer listener keeps its address: the unique_ptr moves
    // from `offers_` to `current_` while the object stays where it is.
    struct Offer {
        typename Protocol::Offer* proxy;
        std::vector<std::string> formats;
    };
    // The listener's user data, and therefore at a fixed address for as long as the proxy lives.
    // `device` leads the static handlers back to the owner.
    struct Source {
        DataControlDevice* device;
        typename Protocol::Source* proxy;
        std::vector<ServedFormat> formats;
    };
    // One write of offered data to one reader. It shares ownership of the bytes, so it can finish
    // after its source was cancelled and erased.
    struct Transfer {
        FileDescriptor pipe;
        std::shared_ptr<const Bytes> data;
        std::size_t written = 0;
        Duration lastProgress{0};
        // Declared after the descriptor, so that the wait ends before the descriptor closes.
        Subscription wait;
    };
    // `count` is what callers see and starts from `startingCount`; `sequence` numbers the
    // selections seen by this device from 0, and tells those that came after an offer from earlier
    // ones.
    struct Selection {
        std::vector<std::string> formats;
        std::int64_t count = 0;
        std::uint64_t sequence = 0;
    };

    // Any thread.

    bool isLost() {
        std::lock_guard lock(mutex_);
        return lost_;
    }

    /// Asks the compositor for an answer after everything sent so far, and waits for it for
    /// `progressTimeout` at most; whether it came, over a connection that still works.
    bool synchronize() {
        // Shared with the task because the wait may time out first: the answer can still arrive
        // later and must then find a living promise.
        auto answered = std::make_shared<std::promise<void>>();
        std::future<void> answer = answered->get_future();
        {
            std::lock_guard lock(mutex_);
            if (lost_) return false;
            askForAnswer([answered] { answered->set_value(); });
            wl_display_flush(display_.get());
        }
        // A connection lost meanwhile also ends the wait, and then nothing is sure.
        return answer.wait_for(progressTimeout) == std::future_status::ready && !isLost();
    }

    /// Under the lock, which dispatching holds too, so that the listener is in place before the
    /// answer can be dispatched. `answered` is called on the runner, outside the lock.
    void askForAnswer(Task answered) {
        wl_callback* callback = wl_display_sync(display_.get());
        wl_callback_add_listener(callback, &answerListener, this);
        answers_.emplace(callback, std::move(answered));
    }

    // The runner.

    void waitForEvents() {
        // The wait covers one wake-up, so each callback reads the events and then asks again.
        // Storing the new subscription in `wait_` keeps it for as long as the device needs it.
        wait_ = runner_->asyncWhenReadable(wl_display_get_fd(display_.get()),
                                           weakCallback(this->weak_from_this(), [](DataControlDevice& self) {
                                               self.readEvents();
                                               // A broken connection stays readable for ever.
                                               if (!self.isLost()) self.waitForEvents();
                                           }));
    }

    // Dispatches under the lock, then acts on the results without it. The mutex is not recursive,
    // so a change handler that calls changeCount(), or an answer that calls countOfSelection(),
    // would deadlock inside the locked block.
    void readEvents() {
        std::vector<Task> afterDispatch;
        bool changed = false;
        {
            std::lock_guard lock(mutex_);
            if (!readAndDispatchEvents(display_.get())) loseConnection();
            // Taken after loseConnection() had its chance to run, so that the answers it ends are
            // called in this same pass; a lost connection gets no further one.
            afterDispatch = std::exchange(afterDispatch_, {});
            changed = std::exchange(changed_, false);
        }
        // One call covers all changes of a dispatch: three new selections raise `count_` by 3 but
        // call the handler once. It comes before the queued tasks, so an offer's completion runs
        // after the handler has heard of the changes in that batch.
        if (changed && onChange_) onChange_();
        for (Task& task : afterDispatch)
            task();
    }

    /// Under the lock.
    void loseConnection() {
        // May be reached twice, from the `finished` event and then from a failed dispatch; only
        // the first call reports the loss and ends the answers. `changed_` stays as it is, so a
        // loss alone does not call the change handler.
        if (std::exchange(lost_, true)) return;
        AppLogger::core().error("The clipboard lost its connection to the Wayland compositor (error " +
                                std::to_string(wl_display_get_error(display_.get())) + ")");
        // Nothing answers any more: what waits for an answer gets its end now.
        for (auto& [callback, answered] : answers_) {
            wl_callback_destroy(callback);
            afterDispatch_.push_back(std::move(answered));
        }
        answers_.clear();
    }

    // Publishes the formats as a new selection, then asks for an answer that marks the point by
    // which the compositor must have announced it. Runs on the runner, so `sources_` needs no
    // further protection.
    void setSelection(std::vector<ServedFormat> formats, OfferCompletion completion) {
        std::unique_lock lock(mutex_);
        if (lost_) {
            // Released first, as the completion may call back into the device.
            lock.unlock();
            if (completion) completion(std::nullopt);
            return;
        }
        std::vector<std::string> names;
        typename Protocol::Source* proxy = nullptr;
        if (!formats.empty()) {
            proxy = Protocol::createSource(manager_);
            // `formats` is moved from here on, which is why the loop below reads the names from
            // the source.
            auto source = std::make_unique<Source>(Source{this, proxy, std::move(formats)});
            Protocol::listen(proxy, &sourceListener, source.get());
            // All formats have to be announced before the source is set as the selection; the
            // protocol treats a later offer as an error.
            for (const ServedFormat& format : source->formats) {
                Protocol::offer(proxy, format.name.c_str());
                names.push_back(format.name);
            }
            sources_.push_back(std::move(source));
        }
        if (kind_ == SelectionKind::regular) {
            // A null proxy, left by empty formats, clears the selection. A source that was set
            // before stays in `sources_` until its `cancelled` event arrives.
            Protocol::setSelection(device_, proxy);
        } else {
            Protocol::setPrimarySelection(device_, proxy);
        }
        // The compositor tells every device of the new selection, this one included, before it
        // answers; other clients may change the selection in between, so the offer finds its own
        // selection by its formats.
        const std::uint64_t firstSequence = nextSequence_;
        askForAnswer(weakCallback(
            this->weak_from_this(),
            [names = std::move(names), firstSequence, completion = std::move(completion)](DataControlDevice& self) {
                const std::optional<std::int64_t> count = self.countOfSelection(names, firstSequence);
                if (completion) completion(count);
            }));
        wl_display_flush(display_.get());
    }

    // Searches from the oldest selection on and returns the first that came after the offer and
    // lists the same formats in the same order. If the offer was made at sequence 7, an equal list
    // at 6 belongs to an earlier selection and is passed over. Cleared selections are recorded
    // with an empty list, so clearing is found as well.
    std::optional<std::int64_t> countOfSelection(const std::vector<std::string>& names, std::uint64_t firstSequence) {
        std::lock_guard lock(mutex_);
        if (lost_) return std::nullopt;
        for (const Selection& selection : recentSelections_) {
            if (selection.sequence >= firstSequence && selection.formats == names) return selection.count;
        }
        // Reached when no remembered selection matches, for instance because more than
        // `rememberedSelections` others followed and pushed it out.
        AppLogger::core().error("The clipboard's own change was not seen; taking the current count");
        return count_;
    }

    // Event handlers: on the runner under the lock (on the opening thread while opening).

    void introduceOffer(typename Protocol::Offer* proxy) {
        auto offer = std::make_unique<Offer>(Offer{proxy, {}});
        Protocol::listen(proxy, &offerListener, offer.get());
        offers_.emplace(proxy, std::move(offer));
    }

    // Called for both kinds, whichever one this device watches. Makes the offer current and counts
    // the change, unless the device is still opening.
    void takeSelection(SelectionKind kind, typename Protocol::Offer* proxy) {
        std::unique_ptr<Offer> offer;
        // A null proxy means that the selection was cleared. It is not in the map, so `offer`
        // stays null, and so does `current_` below.
        if (const auto found = offers_.find(proxy); found != offers_.end()) {
            offer = std::move(found->second);
            offers_.erase(found);
        }
        if (kind != kind_) {
            // Offers of the other kind are destroyed as well, or they would pile up in the
            // compositor and in `offers_`.
            if (offer) Protocol::destroy(offer->proxy);
            return;
        }
        if (current_) Protocol::destroy(current_->proxy);
        current_ = std::move(offer);
        if (opening_) return;
        // A cleared selection counts as a change too, so that readers holding the old count notice
        // it.
        ++count_;
        recentSelections_.push_back(
            {current_ ? current_->formats : std::vector<std::string>{}, count_, nextSequence_++});
        if (recentSelections_.size() > rememberedSelections) recentSelections_.pop_front();
        changed_ = true;
    }

    void serve(Source& source, const char* mimeType, int descriptor) {
        // Takes ownership first, so that each early return below closes the pipe. The reader then
        // sees the end of the data without a single byte.
        FileDescriptor pipe(descriptor);
        const auto format = std::ranges::find(source.formats, std::string_view(mimeType), &ServedFormat::name);
        if (format == source.formats.end() || transfers_.size() >= concurrentTransferLimit) return;
        // Non-blocking, since the writes happen on the runner: a reader that stops reading would
        // otherwise hold up all events. The other flags are kept.
        if (::fcntl(pipe.get(), F_SETFL, ::fcntl(pipe.get(), F_GETFL) | O_NONBLOCK) != 0) return;
        // Tasks refer to a transfer by number and not by address. Numbers are not reused, so a
        // late timer finds nothing instead of another transfer.
        const std::uint64_t number = nextTransfer_++;
        transfers_.emplace(number, Transfer{std::move(pipe), format->data, 0, runner_->now(), {}});
        // Later, on its own: the lock is held now, and writing needs none.
        runner_->async(
            weakCallback(this->weak_from_this(), [number](DataControlDevice& self) { self.continueTransfer(number); }));
        // One timer chain runs per transfer; endIfStalled() renews it while there is progress and
        // lets it lapse once the transfer is gone.
        runner_->asyncAfter(stallTimeout, weakCallback(this->weak_from_this(), [number](DataControlDevice& self) {
                                self.endIfStalled(number);
                            }));
    }

    // Writes until the pipe is full, then returns and is called again when there is room.
    // `written` carries the position across those calls.
    void continueTransfer(std::uint64_t number) {
        const auto found = transfers_.find(number);
        if (found == transfers_.end()) return;
        Transfer& transfer = found->second;
        while (transfer.written < transfer.data->size()) {
            const ssize_t count =
                writeSomeWithoutSigpipe(transfer.pipe.get(), ByteView(*transfer.data).subspan(transfer.written));
            if (count < 0 && errno == EAGAIN) {
                transfer.wait = runner_->asyncWhenWritable(
                    transfer.pipe.get(), weakCallback(this->weak_from_this(), [number](DataControlDevice& self) {
                        self.continueTransfer(number);
                    }));
                return;
            }
            // The reader went away (EPIPE) or the pipe failed: nothing more to serve.
            if (count <= 0) break;
            transfer.written += static_cast<std::size_t>(count);
            transfer.lastProgress = runner_->now();
        }
        // Closes the pipe, which is how the reader learns that the data is complete. Empty data
        // skips the loop and comes straight here.
        transfers_.erase(found);
    }

    void endIfStalled(std::uint64_t number) {
        const auto found = transfers_.find(number);
        if (found == transfers_.end()) return;
        const Duration idle = runner_->now() - found->second.lastProgress;
        if (idle >= stallTimeout) {
            transfers_.erase(found);
            return;
        }
        // Waits only for what is left of the timeout since the last write. If that write came 0.4
        // of a timeout after the start, the first check finds 0.6 idle and looks again after
        // another 0.4.
        runner_->asyncAfter(
            stallTimeout - idle,
            weakCallback(this->weak_from_this(), [number](DataControlDevice& self) { self.endIfStalled(number); }));
    }

    // The selection was replaced or cleared, so this source gets no new requests. Frees the Source
    // through which the handler was called, so the handler must not touch it afterwards. Transfers
    // already running continue with their own share of the data.
    void cancelSource(typename Protocol::Source* proxy) {
        const auto found = std::ranges::find_if(sources_, [&](const auto& source) { return source->proxy == proxy; });
        if (found == sources_.end()) return;
        Protocol::destroy(proxy);
        sources_.erase(found);
    }

    static inline const typename Protocol::DeviceListener deviceListener{
        .data_offer =
            [](void* data, typename Protocol::Device*, typename Protocol::Offer* offer) {
                static_cast<DataControlDevice*>(data)->introduceOffer(offer);
            },
        .selection =
            [](void* data, typename Protocol::Device*, typename Protocol::Offer* offer) {
                static_cast<DataControlDevice*>(data)->takeSelection(SelectionKind::regular, offer);
            },
        .finished =
            [](void* data, typename Protocol::Device*) {
                // The seat is gone; the device answers nothing any more.
                static_cast<DataControlDevice*>(data)->loseConnection();
            },
        .primary_selection =
            [](void* data, typename Protocol::Device*, typename Protocol::Offer* offer) {
                static_cast<DataControlDevice*>(data)->takeSelection(SelectionKind::primary, offer);
            },
    };

    static inline const typename Protocol::OfferListener offerListener{
        .offer = [](void* data, typename Protocol::Offer*,
                    const char* mimeType) { static_cast<Offer*>(data)->formats.emplace_back(mimeType); },
    };

    static inline const typename Protocol::SourceListener sourceListener{
        .send =
            [](void* data, typename Protocol::Source*, const char* mimeType, std::int32_t descriptor) {
                auto* source = static_cast<Source*>(data);
                source->device->serve(*source, mimeType, descriptor);
            },
        .cancelled = [](void* data,
                        typename Protocol::Source* proxy) { static_cast<Source*>(data)->device->cancelSource(proxy); },
    };

    // Runs while dispatching holds the lock, so it only moves the task to `afterDispatch_`. Each
    // callback fires once and is destroyed here.
    static inline const wl_callback_listener answerListener{
        .done =
            [](void* data, wl_callback* callback, std::uint32_t) {
                auto* self = static_cast<DataControlDevice*>(data);
                const auto found = self->answers_.find(callback);
                if (found == self->answers_.end()) return;
                self->afterDispatch_.push_back(std::move(found->second));
                self->answers_.erase(found);
                wl_callback_destroy(callback);
            },
    };

    const SelectionKind kind_;
    const ChangeHandler onChange_;
    // Members are destroyed in reverse order, so the seat and the registry go before the
    // connection they belong to.
    const DisplayConnection display_;
    const std::unique_ptr<wl_registry, RegistryDeleter> registry_;
    std::unique_ptr<wl_seat, SeatDeleter> seat_;
    typename Protocol::Manager* manager_ = nullptr;
    typename Protocol::Device* device_ = nullptr;

    /// Guards what readers on other threads see, and every use of the proxies; dispatching holds it.
    std::mutex mutex_;
    std::int64_t count_;
    bool opening_ = true;
    bool lost_ = false;
    bool changed_ = false;
    std::map<typename Protocol::Offer*, std::unique_ptr<Offer>> offers_;  // introduced, no selection yet
    std::unique_ptr<Offer> current_;
    std::deque<Selection> recentSelections_;
    std::uint64_t nextSequence_ = 0;
    // Tasks waiting for a sync answer. Each leaves the map either when its answer comes or when
    // the connection is lost, and is then run by readEvents().
    std::map<wl_callback*, Task> answers_;
    std::vector<Task> afterDispatch_;

    // The runner (and the event handlers).
    std::vector<std::unique_ptr<Source>> sources_;
    std::map<std::uint64_t, Transfer> transfers_;
    std::uint64_t nextTransfer_ = 0;
    Subscription wait_;

    // Declared last, so that it ends first, while what its tasks use is still there.
    std::unique_ptr<TaskRunner> runner_;
};

template <typename Protocol>
Result<std::shared_ptr<WaylandSelectionDevice>> openDevice(SelectionKind kind, std::int64_t startingCount,
                                                           ListedConnection connection, const DataControlChoice& choice,
                                                           std::chrono::steady_clock::time_point deadline,
                                                           const TaskRunnerFactory& runners,
                                                           WaylandSelectionDevice::ChangeHandler onChange) {
    // If bind() fails, the device is released here without ever having had a runner; callers get
    // it only after start(), which offer() relies on.
    auto device = std::make_shared<DataControlDevice<Protocol>>(kind, startingCount, std::move(connection.display),
                                                                std::move(connection.registry), std::move(onChange));
    if (auto bound = device->bind(choice, deadline); !bound) return fail(bound.error());
    device->start(runners);
    return std::shared_ptr<WaylandSelectionDevice>(std::move(device));
}

}  // namespace

Result<std::shared_ptr<WaylandSelectionDevice>> WaylandSelectionDevice::open(SelectionKind kind,
                                                                             std::int64_t startingCount,
                                                                             const TaskRunnerFactory& runners,
                                                                             ChangeHandler onChange) {
    // One deadline covers connecting and binding together, so a slow connection leaves less time
    // for the bind.
    const auto deadline = answerDeadline();
    // A connection that was kept is used up by this call; otherwise a new one is made and its
    // globals are listed.
    std::optional<ListedConnection> connection = takeKeptConnection();
    if (!connection) {
        auto listed = connectAndListGlobals(deadline);
        if (!listed) return fail(listed.error());
        connection.emplace(*std::move(listed));
    }
    const std::vector<WaylandGlobal>& globals = connection->globals;
    // Chosen before the connection is moved into the device, since `globals` refers into it and
    // must not be used after that.
    const std::optional<DataControlChoice> choice = chooseDataControl(globals);
    if (!choice) return fail(compositorError(noDataControlText));
    if (kind == SelectionKind::primary && !choice->offersPrimarySelection)
        return fail(compositorError(noPrimarySelectionText));
    if (choice->protocol == DataControlChoice::Protocol::ext) {
        return openDevice<ExtDataControl>(kind, startingCount, *std::move(connection), *choice, deadline, runners,
                                          std::move(onChange));
    }
    return openDevice<WlrDataControl>(kind, startingCount, *std::move(connection), *choice, deadline, runners,
                                      std::move(onChange));
}

}  // namespace corvale::wayland
