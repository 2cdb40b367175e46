#include "CorvaleCore/platform/wayland/WaylandToplevelList.h"

namespace corvale::wayland {

namespace {

template <typename Map>
auto& pendingOf(Map& pending, const Map& windows, WaylandToplevelList::Handle handle) {
    if (const auto found = pending.find(handle); found != pending.end()) return found->second;
    const auto current = windows.find(handle);
    return pending.emplace(handle, current == windows.end() ? typename Map::mapped_type{} : current->second)
        .first->second;
}

}  // namespace

void WaylandToplevelList::setPendingAppId(Handle handle, std::string appId) {
    pendingOf(pending_, windows_, handle).appId = std::move(appId);
}

void WaylandToplevelList::setPendingActivated(Handle handle, bool activated) {
    pendingOf(pending_, windows_, handle).activated = activated;
}

void WaylandToplevelList::commit(Handle handle) {
    const auto found = pending_.find(handle);
    if (found == pending_.end()) return;
    Window window = std::move(found->second);
    pending_.erase(found);
    const auto current = windows_.find(handle);
    const bool wasActive = current != windows_.end() && current->second.activated;
    if (window.activated && !wasActive) window.activatedAt = ++commits_;
    windows_[handle] = std::move(window);
}

void WaylandToplevelList::close(Handle handle) {
    windows_.erase(handle);
    pending_.erase(handle);
}

std::optional<std::string> WaylandToplevelList::frontAppId() const {
    const Window* front = nullptr;
    for (const auto& [handle, window] : windows_) {
        if (window.activated && (front == nullptr || window.activatedAt > front->activatedAt)) front = &window;
    }
    if (front == nullptr) {
        for (const auto& [handle, window] : windows_) {
            if (window.activatedAt > 0 && (front == nullptr || window.activatedAt > front->activatedAt))
                front = &window;
        }
    }
    if (front == nullptr || front->appId.empty()) return std::nullopt;
    return front->appId;
}

}  // namespace corvale::wayland
