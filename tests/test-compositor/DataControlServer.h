#pragma once

#include "CorvaleCore/runtime/FileDescriptor.h"

#include <wayland-server-core.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace corvale::testcompositor {

enum class SelectionKind { regular, primary };

/// What a selection holds: a client's data source, or one the compositor plays itself.
class SelectionSource {
public:
    virtual ~SelectionSource() = default;

    [[nodiscard]] virtual const std::vector<std::string>& mimeTypes() const = 0;
    /// A reader asks for `mimeType` through `pipe`, the write end of its pipe.
    virtual void send(const std::string& mimeType, FileDescriptor pipe) = 0;
    /// Another source, or none, has taken its place.
    virtual void cancel() {}
};

/// The one seat, with no input devices, and the ext-data-control manager on it: the selection and the
/// primary selection shared between the clients, and between them and the compositor's own sources.
class DataControlServer {
public:
    explicit DataControlServer(wl_display* display);
    ~DataControlServer();
    DataControlServer(const DataControlServer&) = delete;
    DataControlServer& operator=(const DataControlServer&) = delete;

    /// Makes `source` (one of the compositor's own; null empties it) the selection, and tells every
    /// client before returning. Not while handling a client's request: it flushes every client.
    void setSelection(SelectionKind kind, std::unique_ptr<SelectionSource> source);
    /// Like `setSelection`, but only while the selection is still the one of `generation`: a source
    /// that replaces itself must not replace whatever came after it. Whether it did.
    bool replaceSelection(SelectionKind kind, std::uint64_t generation, std::unique_ptr<SelectionSource> source);
    /// Counts the changes of the selection, so that an offer or a source can tell whether it is current.
    [[nodiscard]] std::uint64_t generation(SelectionKind kind) const;

    /// Sends every data device `finished`, as when the seat goes away, and stops telling them about
    /// the selection. Devices got afterwards work as before. Not while handling a client's request.
    void finishDevices();

    // For the protocol objects of this server.
    void setClientSelection(SelectionKind kind, SelectionSource* source);
    void sourceDestroyed(const SelectionSource* source);
    void receive(SelectionKind kind, std::uint64_t generation, const std::string& mimeType, FileDescriptor pipe);
    void addDevice(wl_resource* device);
    void removeDevice(wl_resource* device);
    [[nodiscard]] bool isActive(wl_resource* device) const;
    void forgetDevicesOf(wl_client* client);

private:
    struct Selection {
        SelectionSource* source = nullptr;
        std::unique_ptr<SelectionSource> owned;  // when the compositor plays the source
        std::uint64_t generation = 0;
    };

    [[nodiscard]] Selection& selection(SelectionKind kind) { return selections_[static_cast<std::size_t>(kind)]; }
    [[nodiscard]] const Selection& selection(SelectionKind kind) const {
        return selections_[static_cast<std::size_t>(kind)];
    }
    /// Returns the old source if it was the compositor's own, for the caller to drop.
    [[nodiscard]] std::unique_ptr<SelectionSource> replace(SelectionKind kind, SelectionSource* source,
                                                           std::unique_ptr<SelectionSource> owned);
    void announce(SelectionKind kind);
    void show(wl_resource* device, SelectionKind kind);

    wl_display* display_;
    wl_global* seat_ = nullptr;
    wl_global* manager_ = nullptr;
    std::array<Selection, 2> selections_;
    std::vector<wl_resource*> devices_;  // those told about the selection
};

}  // namespace corvale::testcompositor
