#include "CorvaleCore/platform/x11/X11Workspace.h"

#include "CorvaleCore/platform/ProcessIdentityScanner.h"
#include "CorvaleCore/platform/ProcessTable.h"
#include "CorvaleCore/platform/x11/X11Connection.h"
#include "CorvaleCore/runtime/FileDescriptor.h"
#include "CorvaleCore/runtime/ObserverList.h"
#include "CorvaleCore/runtime/WeakCallback.h"
#include "CorvaleCore/runtime/AppLogger.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <map>
#include <thread>
#include <tuple>

namespace corvale {
namespace {

// How often the watcher wakes without events: to notice a wake from sleep, and to see windowless
// applications start and quit while someone observes launches or terminations.
constexpr int kIdleWakeMilliseconds = 2000;
// A jump of the suspended time by more than this means the machine slept.
constexpr double kSleepThresholdSeconds = 1.0;
// _NET_ACTIVE_WINDOW source indication of a pager or other tool acting for the user.
constexpr std::uint32_t kSourceIndicationPager = 2;

using Connection = std::unique_ptr<x11::X11Connection>;
template <typename T>
using Reply = x11::XcbReply<T>;

struct Atoms {
    xcb_atom_t activeWindow = XCB_ATOM_NONE;
    xcb_atom_t clientList = XCB_ATOM_NONE;
    xcb_atom_t wmPid = XCB_ATOM_NONE;
    xcb_atom_t gtkApplicationId = XCB_ATOM_NONE;
    xcb_atom_t kdeDesktopFile = XCB_ATOM_NONE;
    xcb_atom_t wmState = XCB_ATOM_NONE;
    xcb_atom_t supportingWmCheck = XCB_ATOM_NONE;
};

Atoms internAtoms(x11::X11Connection& connection) {
    return {connection.atom("_NET_ACTIVE_WINDOW"),
            connection.atom("_NET_CLIENT_LIST"),
            connection.atom("_NET_WM_PID"),
            connection.atom("_GTK_APPLICATION_ID"),
            connection.atom("_KDE_NET_WM_DESKTOP_FILE"),
            connection.atom("WM_STATE"),
            connection.atom("_NET_SUPPORTING_WM_CHECK")};
}

xcb_get_property_cookie_t requestProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property) {
    // 64 KiB of property data is far beyond any identifier; longer values are cut, not trusted.
    return xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 16384);
}

Reply<xcb_get_property_reply_t> propertyReply(xcb_connection_t* connection, xcb_get_property_cookie_t cookie) {
    return Reply<xcb_get_property_reply_t>(xcb_get_property_reply(connection, cookie, nullptr));
}

std::string textOf(const Reply<xcb_get_property_reply_t>& reply) {
    if (!reply || reply->format != 8) return {};
    const auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
    std::string text(data, static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
    if (const std::size_t end = text.find('\0'); end != std::string::npos) text.resize(end);
    return text;
}

std::optional<std::uint32_t> firstCardinalOf(const Reply<xcb_get_property_reply_t>& reply) {
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) return std::nullopt;
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
}

std::vector<xcb_window_t> windowsOf(const Reply<xcb_get_property_reply_t>& reply) {
    if (!reply || reply->format != 32 || reply->type != XCB_ATOM_WINDOW) return {};
    const auto* data = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
    return {data, data + xcb_get_property_value_length(reply.get()) / 4};
}

// The time the machine spent suspended since boot: the boot clock counts it, the monotonic one not.
double suspendedSeconds() {
    timespec boot{};
    timespec monotonic{};
    ::clock_gettime(CLOCK_BOOTTIME, &boot);
    ::clock_gettime(CLOCK_MONOTONIC, &monotonic);
    return static_cast<double>(boot.tv_sec - monotonic.tv_sec) +
           static_cast<double>(boot.tv_nsec - monotonic.tv_nsec) / 1e9;
}

std::string hostName() {
    std::array<char, 256> name{};
    if (::gethostname(name.data(), name.size() - 1) != 0) return {};
    return name.data();
}

// One application as the workspace tells them apart: a process (identifier and start time, so a
// reused identifier is another application), or, for windows that name no local process, the identity.
struct ApplicationKey {
    pid_t pid = 0;
    std::uint64_t startTime = 0;
    std::string identity;

    auto operator<=>(const ApplicationKey&) const = default;
};

struct WindowFacts {
    xcb_window_t window = XCB_WINDOW_NONE;
    WindowApplicationHints hints;
    pid_t pid = 0;
};

class X11Workspace;

/// A running application of the X11 workspace. Used on the main thread.
class X11RunningApplication final : public RunningApplication {
public:
    X11RunningApplication(ApplicationKey key, std::optional<std::string> identity,
                          std::weak_ptr<X11Workspace> workspace)
        : key_(std::move(key)), identity_(std::move(identity)), workspace_(std::move(workspace)) {}

    [[nodiscard]] std::optional<std::string> bundleIdentifier() const override { return identity_; }
    [[nodiscard]] pid_t processIdentifier() const override { return key_.pid; }
    [[nodiscard]] bool isTerminated() const override;
    [[nodiscard]] bool isActive() const override;
    bool activate() override;

    [[nodiscard]] const ApplicationKey& key() const { return key_; }
    void markGone() { gone_ = true; }

    std::vector<xcb_window_t> windows;  // in the order the window manager lists them, newest last

private:
    const ApplicationKey key_;
    const std::optional<std::string> identity_;
    const std::weak_ptr<X11Workspace> workspace_;
    bool gone_ = false;
};

/// The workspace of one X display. Queries run on the main thread over one connection; a watcher
/// thread with a second connection turns X events into tasks on the main queue.
class X11Workspace final : public Workspace, public std::enable_shared_from_this<X11Workspace> {
public:
    X11Workspace(MainQueue& mainQueue, std::shared_ptr<DesktopEntryCatalog> catalog, Connection query,
                 Connection events, FileDescriptor stop)
        : mainQueue_(mainQueue),
          catalog_(std::move(catalog)),
          query_(std::move(query)),
          events_(std::move(events)),
          stop_(std::move(stop)),
          root_(query_->root()),
          atoms_(internAtoms(*query_)),
          localHost_(hostName()) {}

    ~X11Workspace() override {
        if (watcher_.joinable()) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto written = ::write(stop_.get(), &one, sizeof one);
            watcher_.join();
        }
    }

    void start() {
        refresh(false);
        selectEvents();
        watching_ = true;
        watcher_ = std::thread([this] {
            watch();
            watching_ = false;
        });
    }

    std::shared_ptr<RunningApplication> frontmostApplication() override { return front(); }

    std::vector<std::shared_ptr<RunningApplication>> runningApplications() override {
        // The clipboard monitor asks twice a second. Windows are followed through the watcher's
        // events; processes without windows through the number of processes, which the kernel keeps
        // as the link count of /proc, and the watcher's periodic rescans while launches or
        // terminations are observed. Only when one of them says so is the display and /proc asked.
        if (!watching_ || lifecycleObserverCount_->load() == 0 || processCount() != scannedProcessCount_) {
            refresh(true);
        }
        std::vector<std::shared_ptr<RunningApplication>> result;
        for (const auto& [key, application] : running_)
            result.push_back(application);
        return result;
    }

    std::vector<std::shared_ptr<RunningApplication>> runningApplications(std::string_view bundleIdentifier) override {
        std::vector<std::shared_ptr<RunningApplication>> result = runningApplications();
        std::erase_if(result,
                      [&](const auto& application) { return application->bundleIdentifier() != bundleIdentifier; });
        return result;
    }

    Subscription observeActivation(ApplicationObserver observer) override {
        if (activation_.empty()) notifiedFront_ = frontKey();
        return activation_.add(std::move(observer));
    }

    Subscription observeLaunch(ApplicationObserver observer) override {
        return countedLifecycle(launch_.add(std::move(observer)));
    }

    Subscription observeTermination(ApplicationObserver observer) override {
        return countedLifecycle(termination_.add(std::move(observer)));
    }

    Subscription observeWake(std::function<void()> observer) override { return wake_.add(std::move(observer)); }

    [[nodiscard]] bool isFront(const ApplicationKey& key) { return frontKey() == key; }

    bool activate(const X11RunningApplication& application);

private:
    // ---- main thread ----

    [[nodiscard]] std::shared_ptr<X11RunningApplication> front() {
        const std::optional<xcb_window_t> window = frontWindow();
        if (!window) return nullptr;
        const auto facts = readFacts({*window});
        if (facts.empty()) return nullptr;
        const auto [key, identity] = describe(facts.front(), *catalog_->index());
        if (const auto found = running_.find(key); found != running_.end()) return found->second;
        return handle(key, identity);
    }

    [[nodiscard]] static nlink_t processCount() {
        struct stat status {};
        return ::stat("/proc", &status) == 0 ? status.st_nlink : 0;
    }

    [[nodiscard]] std::optional<ApplicationKey> frontKey() {
        const auto application = front();
        return application ? std::optional(application->key()) : std::nullopt;
    }

    // The window in front: the window manager's active window, else the input focus' client window.
    [[nodiscard]] std::optional<xcb_window_t> frontWindow() {
        xcb_connection_t* connection = query_->get();
        const auto active = propertyReply(connection, requestProperty(connection, root_, atoms_.activeWindow));
        if (active && active->type == XCB_ATOM_WINDOW) {
            const auto windows = windowsOf(active);
            if (windows.empty() || windows.front() == XCB_WINDOW_NONE) return std::nullopt;
            return windows.front();
        }
        Reply<xcb_get_input_focus_reply_t> focus(
            xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        if (!focus || focus->focus == XCB_WINDOW_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT ||
            focus->focus == root_) {
            return std::nullopt;
        }
        const std::optional<xcb_window_t> topLevel = topLevelOf(focus->focus);
        if (!topLevel) return std::nullopt;
        return clientWindowOf(*topLevel);
    }

    [[nodiscard]] std::optional<xcb_window_t> topLevelOf(xcb_window_t window) {
        xcb_connection_t* connection = query_->get();
        for (int depth = 0; depth < 64; ++depth) {  // the bound guards against a hostile tree
            Reply<xcb_query_tree_reply_t> tree(
                xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
            if (!tree) return std::nullopt;
            if (tree->parent == root_ || tree->parent == XCB_WINDOW_NONE) return window;
            window = tree->parent;
        }
        return std::nullopt;
    }

    [[nodiscard]] bool hasProperty(xcb_window_t window, xcb_atom_t property) {
        const auto reply = propertyReply(query_->get(), requestProperty(query_->get(), window, property));
        return reply && reply->type != XCB_ATOM_NONE;
    }

    // The window that carries the application's properties below a top-level window: the top level
    // itself without a window manager, a child of the frame with one (marked by WM_STATE).
    [[nodiscard]] xcb_window_t clientWindowOf(xcb_window_t topLevel) {
        if (hasProperty(topLevel, atoms_.wmState) || hasProperty(topLevel, XCB_ATOM_WM_CLASS)) return topLevel;
        std::vector<xcb_window_t> level{topLevel};
        for (int depth = 0; depth < 3 && !level.empty(); ++depth) {
            std::vector<xcb_window_t> next;
            for (const xcb_window_t window : level) {
                Reply<xcb_query_tree_reply_t> tree(
                    xcb_query_tree_reply(query_->get(), xcb_query_tree(query_->get(), window), nullptr));
                if (!tree) continue;
                const xcb_window_t* children = xcb_query_tree_children(tree.get());
                for (int index = 0; index < xcb_query_tree_children_length(tree.get()); ++index) {
                    if (hasProperty(children[index], atoms_.wmState)) return children[index];
                    next.push_back(children[index]);
                }
            }
            level = std::move(next);
        }
        return topLevel;
    }

    [[nodiscard]] bool windowManagerPresent() {
        xcb_connection_t* connection = query_->get();
        const auto check =
            windowsOf(propertyReply(connection, requestProperty(connection, root_, atoms_.supportingWmCheck)));
        if (check.empty()) return false;
        const auto confirmation =
            windowsOf(propertyReply(connection, requestProperty(connection, check.front(), atoms_.supportingWmCheck)));
        return !confirmation.empty() && confirmation.front() == check.front();
    }

    // The application windows: the window manager's client list, or without one the mapped top-level
    // windows (bottom to top, so the newest or raised last, as in a client list).
    [[nodiscard]] std::vector<xcb_window_t> clientWindows() {
        xcb_connection_t* connection = query_->get();
        const auto list = propertyReply(connection, requestProperty(connection, root_, atoms_.clientList));
        if (list && list->type == XCB_ATOM_WINDOW) return windowsOf(list);
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, root_), nullptr));
        if (!tree) return {};
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        const int count = xcb_query_tree_children_length(tree.get());
        std::vector<xcb_get_window_attributes_cookie_t> cookies;
        for (int index = 0; index < count; ++index)
            cookies.push_back(xcb_get_window_attributes(connection, children[index]));
        std::vector<xcb_window_t> windows;
        for (int index = 0; index < count; ++index) {
            Reply<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(connection, cookies[static_cast<std::size_t>(index)], nullptr));
            if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && !attributes->override_redirect) {
                windows.push_back(children[index]);
            }
        }
        for (xcb_window_t& window : windows)
            window = clientWindowOf(window);
        return windows;
    }

    // The application hints of `windows`, requested together so that a scan costs one round trip.
    [[nodiscard]] std::vector<WindowFacts> readFacts(const std::vector<xcb_window_t>& windows) {
        xcb_connection_t* connection = query_->get();
        const std::array<xcb_atom_t, 5> properties{atoms_.gtkApplicationId, atoms_.kdeDesktopFile, XCB_ATOM_WM_CLASS,
                                                   atoms_.wmPid, XCB_ATOM_WM_CLIENT_MACHINE};
        std::vector<std::array<xcb_get_property_cookie_t, properties.size()>> cookies;
        for (const xcb_window_t window : windows) {
            auto& windowCookies = cookies.emplace_back();
            for (std::size_t index = 0; index < properties.size(); ++index) {
                windowCookies[index] = requestProperty(connection, window, properties[index]);
            }
        }
        std::vector<WindowFacts> facts;
        for (std::size_t windowIndex = 0; windowIndex < windows.size(); ++windowIndex) {
            std::array<Reply<xcb_get_property_reply_t>, properties.size()> replies;
            for (std::size_t index = 0; index < properties.size(); ++index) {
                replies[index] = propertyReply(connection, cookies[windowIndex][index]);
            }
            WindowFacts windowFacts;
            windowFacts.window = windows[windowIndex];
            windowFacts.hints.gtkApplicationId = textOf(replies[0]);
            windowFacts.hints.kdeDesktopFile = textOf(replies[1]);
            if (replies[2] && replies[2]->format == 8) {
                const auto* data = static_cast<const char*>(xcb_get_property_value(replies[2].get()));
                const std::string wmClass(data,
                                          static_cast<std::size_t>(xcb_get_property_value_length(replies[2].get())));
                const std::size_t separator = wmClass.find('\0');
                windowFacts.hints.wmClassInstance = wmClass.substr(0, separator);
                if (separator != std::string::npos) {
                    const std::string rest = wmClass.substr(separator + 1);
                    windowFacts.hints.wmClassClass = rest.substr(0, rest.find('\0'));
                }
            }
            // A process identifier means something only on the machine the client runs on.
            const std::string machine = textOf(replies[4]);
            const std::optional<std::uint32_t> pid = firstCardinalOf(replies[3]);
            if (pid && *pid > 0 && *pid <= static_cast<std::uint32_t>(INT32_MAX) &&
                (machine.empty() || machine == localHost_)) {
                windowFacts.pid = static_cast<pid_t>(*pid);
            }
            facts.push_back(std::move(windowFacts));
        }
        return facts;
    }

    [[nodiscard]] static std::pair<ApplicationKey, std::optional<std::string>> describe(
        const WindowFacts& facts, const DesktopEntryIndex& index) {
        const ProcessExecutables executables =
            facts.pid > 0 ? ProcessTable::executables(facts.pid) : ProcessExecutables{};
        std::optional<std::string> identity = resolveApplicationIdentity(index, facts.hints, executables);
        if (facts.pid > 0)
            return {{facts.pid, ProcessTable::startTime(facts.pid).value_or(0), {}}, std::move(identity)};
        return {{0, 0, identity.value_or("")}, std::move(identity)};
    }

    // The one handle of an application, so that callers can compare what they get.
    [[nodiscard]] std::shared_ptr<X11RunningApplication> handle(const ApplicationKey& key,
                                                                const std::optional<std::string>& identity) {
        if (const auto found = handles_.find(key); found != handles_.end()) {
            if (auto existing = found->second.lock()) return existing;
        }
        std::erase_if(handles_, [](const auto& entry) { return entry.second.expired(); });
        auto application = std::make_shared<X11RunningApplication>(key, identity, weak_from_this());
        handles_[key] = application;
        return application;
    }

    // Rescans windows and processes; launches and terminations since the last scan are posted to
    // the observers (not called at once, so that no caller sees observers run inside its query).
    void refresh(bool notify) {
        scannedProcessCount_ = processCount();
        const std::shared_ptr<const DesktopEntryIndex> index = catalog_->index();
        std::map<ApplicationKey, std::shared_ptr<X11RunningApplication>> current;
        for (const WindowFacts& facts : readFacts(clientWindows())) {
            const auto [key, identity] = describe(facts, *index);
            if (key.pid == 0 && key.identity.empty()) continue;  // a window that tells nothing of its owner
            auto& application = current[key];
            if (!application) {
                application = handle(key, identity);
                application->windows.clear();
            }
            application->windows.push_back(facts.window);
        }
        for (const ProcessIdentityScanner::Match& match : scanner_.scan(index)) {
            const std::optional<std::uint64_t> startTime = ProcessTable::startTime(match.pid);
            if (!startTime) continue;
            const ApplicationKey key{match.pid, *startTime, {}};
            if (current.contains(key)) continue;
            auto application = handle(key, match.identity);
            application->windows.clear();
            current.emplace(key, std::move(application));
        }
        std::vector<std::shared_ptr<RunningApplication>> launched;
        std::vector<std::shared_ptr<RunningApplication>> terminated;
        for (const auto& [key, application] : current) {
            if (!running_.contains(key)) launched.push_back(application);
        }
        for (const auto& [key, application] : running_) {
            if (!current.contains(key)) {
                application->markGone();
                terminated.push_back(application);
            }
        }
        running_ = std::move(current);
        if (!notify || (launched.empty() && terminated.empty())) return;
        mainQueue_.post(weakCallback(weak_from_this(), [launched, terminated](X11Workspace& workspace) {
            for (const auto& application : launched)
                workspace.launch_.notify(application);
            for (const auto& application : terminated)
                workspace.termination_.notify(application);
        }));
    }

    void frontMayHaveChanged() {
        frontPending_ = false;
        if (activation_.empty()) return;
        const auto application = front();
        const std::optional<ApplicationKey> key = application ? std::optional(application->key()) : std::nullopt;
        if (key == notifiedFront_) return;
        notifiedFront_ = key;
        if (application) activation_.notify(application);
    }

    void applicationsMayHaveChanged() {
        listPending_ = false;
        refresh(true);
    }

    Subscription countedLifecycle(Subscription subscription) {
        ++*lifecycleObserverCount_;
        return Subscription([inner = std::make_shared<Subscription>(std::move(subscription)),
                             counter = lifecycleObserverCount_]() mutable {
            inner->reset();
            --*counter;
        });
    }

    // ---- watcher thread ----

    void selectEvents() {
        xcb_connection_t* connection = events_->get();
        const std::uint32_t rootMask =
            XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_FOCUS_CHANGE;
        xcb_change_window_attributes(connection, root_, XCB_CW_EVENT_MASK, &rootMask);
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, root_), nullptr));
        if (tree) {
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            for (int index = 0; index < xcb_query_tree_children_length(tree.get()); ++index)
                watchFocus(children[index]);
        }
        xcb_flush(connection);
    }

    // Focus moving between two top-level windows reaches neither the root nor any common ancestor,
    // so without a window manager's _NET_ACTIVE_WINDOW each top level is watched itself.
    void watchFocus(xcb_window_t window) {
        const std::uint32_t mask = XCB_EVENT_MASK_FOCUS_CHANGE;
        xcb_change_window_attributes(events_->get(), window, XCB_CW_EVENT_MASK, &mask);
    }

    void watch() {
        xcb_connection_t* connection = events_->get();
        double suspended = suspendedSeconds();
        for (;;) {
            std::array<pollfd, 2> descriptors{
                {{xcb_get_file_descriptor(connection), POLLIN, 0}, {stop_.get(), POLLIN, 0}}};
            const int ready = ::poll(descriptors.data(), descriptors.size(), kIdleWakeMilliseconds);
            if (descriptors[1].revents != 0) return;
            bool front = false;
            bool list = ready == 0 && lifecycleObserverCount_->load() > 0;
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
                classify(event, front, list);
                std::free(event);
            }
            xcb_flush(connection);
            if (xcb_connection_has_error(connection) != 0) {
                AppLogger::core().error("The workspace lost its connection to the X display");
                return;
            }
            const double nowSuspended = suspendedSeconds();
            if (nowSuspended - suspended > kSleepThresholdSeconds) {
                mainQueue_.post(
                    weakCallback(weak_from_this(), [](X11Workspace& workspace) { workspace.wake_.notify(); }));
            }
            suspended = nowSuspended;
            if (list && !listPending_.exchange(true)) {
                mainQueue_.post(weakCallback(weak_from_this(), &X11Workspace::applicationsMayHaveChanged));
            }
            if (front && !frontPending_.exchange(true)) {
                mainQueue_.post(weakCallback(weak_from_this(), &X11Workspace::frontMayHaveChanged));
            }
        }
    }

    void classify(const xcb_generic_event_t* event, bool& front, bool& list) {
        switch (event->response_type & 0x7f) {
            case XCB_PROPERTY_NOTIFY: {
                const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                if (property->window != root_) break;
                if (property->atom == atoms_.activeWindow) front = true;
                if (property->atom == atoms_.clientList) list = true;
                break;
            }
            case XCB_FOCUS_IN:
            case XCB_FOCUS_OUT:
                front = true;
                break;
            case XCB_CREATE_NOTIFY: {
                const auto* created = reinterpret_cast<const xcb_create_notify_event_t*>(event);
                if (created->parent == root_) watchFocus(created->window);
                break;
            }
            case XCB_MAP_NOTIFY:
            case XCB_UNMAP_NOTIFY:
            case XCB_DESTROY_NOTIFY:
                list = true;
                front = true;
                break;
            default:
                break;
        }
    }

    MainQueue& mainQueue_;
    const std::shared_ptr<DesktopEntryCatalog> catalog_;
    const Connection query_;
    const Connection events_;
    const FileDescriptor stop_;
    const xcb_window_t root_;
    const Atoms atoms_;
    const std::string localHost_;

    // Main thread.
    ProcessIdentityScanner scanner_;
    std::map<ApplicationKey, std::shared_ptr<X11RunningApplication>> running_;
    std::map<ApplicationKey, std::weak_ptr<X11RunningApplication>> handles_;
    std::optional<ApplicationKey> notifiedFront_;
    nlink_t scannedProcessCount_ = 0;
    ObserverList<std::shared_ptr<RunningApplication>> activation_;
    ObserverList<std::shared_ptr<RunningApplication>> launch_;
    ObserverList<std::shared_ptr<RunningApplication>> termination_;
    ObserverList<> wake_;

    // Shared with the watcher thread.
    std::atomic<bool> frontPending_ = false;
    std::atomic<bool> listPending_ = false;
    std::atomic<bool> watching_ = false;
    const std::shared_ptr<std::atomic<int>> lifecycleObserverCount_ = std::make_shared<std::atomic<int>>(0);
    std::thread watcher_;
};

bool X11Workspace::activate(const X11RunningApplication& application) {
    if (application.isTerminated()) return false;
    refresh(true);
    const auto found = running_.find(application.key());
    if (found == running_.end() || found->second->windows.empty()) return false;  // nothing to bring forward
    const xcb_window_t window = found->second->windows.back();
    xcb_connection_t* connection = query_->get();
    if (windowManagerPresent()) {
        const std::optional<xcb_window_t> current = frontWindow();
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = atoms_.activeWindow;
        message.data.data32[0] = kSourceIndicationPager;
        message.data.data32[1] = XCB_CURRENT_TIME;
        message.data.data32[2] = current.value_or(XCB_WINDOW_NONE);
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        Reply<xcb_generic_error_t> error(xcb_request_check(
            connection, xcb_send_event_checked(connection, 0, root_, mask, reinterpret_cast<const char*>(&message))));
        return !error;
    }
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    const xcb_window_t topLevel = topLevelOf(window).value_or(window);
    const auto raise = xcb_configure_window_checked(connection, topLevel, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    const auto focus = xcb_set_input_focus_checked(connection, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    Reply<xcb_generic_error_t> raiseError(xcb_request_check(connection, raise));
    Reply<xcb_generic_error_t> focusError(xcb_request_check(connection, focus));
    return !focusError;
}

bool X11RunningApplication::isTerminated() const {
    if (key_.pid > 0) return ProcessTable::startTime(key_.pid).value_or(0) != key_.startTime || key_.startTime == 0;
    return gone_;
}

bool X11RunningApplication::isActive() const {
    const auto workspace = workspace_.lock();
    return workspace && workspace->isFront(key_);
}

bool X11RunningApplication::activate() {
    const auto workspace = workspace_.lock();
    return workspace && workspace->activate(*this);
}

}  // namespace

Result<std::shared_ptr<Workspace>> openX11Workspace(MainQueue& mainQueue,
                                                    std::shared_ptr<DesktopEntryCatalog> catalog) {
    Result<Connection> query = x11::X11Connection::open();
    if (!query) return fail(query.error());
    Result<Connection> events = x11::X11Connection::open();
    if (!events) return fail(events.error());
    FileDescriptor stop(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (stop.get() < 0) return fail(posixError(errno, "eventfd"));
    if (!catalog) catalog = std::make_shared<DesktopEntryCatalog>();
    auto workspace = std::make_shared<X11Workspace>(mainQueue, std::move(catalog), std::move(*query),
                                                    std::move(*events), std::move(stop));
    workspace->start();
    return workspace;
}

}  // namespace corvale
