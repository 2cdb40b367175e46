/*
 * Plays the compositor's side of clipboard sharing: clients bind the manager, create sources and
 * get devices, and each change of a selection is announced to the active devices as a fresh offer.
 * The protocol callbacks find their C++ object through the resource's user data and pass the
 * request to `DataControlServer`. Each selection carries a generation number that is copied into
 * its offers, so a read through an old offer can be told from a current one. A read travels from
 * the offer to the current source, which gets the write end of the reader's pipe.
 */
#include "tests/test-compositor/DataControlServer.h"

#include "ext-data-control-v1-server-protocol.h"

#include <wayland-server-protocol.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace corvale::testcompositor {

namespace {

constexpr int seatVersion = 1;
constexpr int managerVersion = 1;

// Valid for manager and device resources, whose user data is the server. Source and offer
// resources carry a `ClientSource` or an `OfferTicket` instead, and the cast would misread them.
DataControlServer& serverOf(wl_resource* resource) {
    return *static_cast<DataControlServer*>(wl_resource_get_user_data(resource));
}

void destroyResource(wl_client*, wl_resource* resource) { wl_resource_destroy(resource); }

// The seat ---------------------------------------------------------------------------------------

void refuseInputDevice(wl_client*, wl_resource* seat, std::uint32_t) {
    // A protocol error is fatal to the client's connection, so no resource is created for the
    // requested id.
    wl_resource_post_error(seat, WL_SEAT_ERROR_MISSING_CAPABILITY, "this seat has no input devices");
}

const struct wl_seat_interface seatImplementation = {
    .get_pointer = refuseInputDevice,
    .get_keyboard = refuseInputDevice,
    .get_touch = refuseInputDevice,
    .release = destroyResource,
};

void bindSeat(wl_client* client, void* server, std::uint32_t version, std::uint32_t id) {
    wl_resource* seat = wl_resource_create(client, &wl_seat_interface, static_cast<int>(version), id);
    if (!seat) return wl_client_post_no_memory(client);
    wl_resource_set_implementation(seat, &seatImplementation, server, nullptr);
    // Zero announces no pointer, keyboard or touch, which is why a request for one of them counts
    // as a client error.
    wl_seat_send_capabilities(seat, 0);
}

// Offers -----------------------------------------------------------------------------------------

/// What an offer stands for: one state of one selection, which a later change makes stale.
struct OfferTicket {
    DataControlServer* server;
    SelectionKind kind;
    // Compared with the selection's number on each read. An offer made at generation 4 is refused
    // once a change has raised the selection to 5.
    std::uint64_t generation;
};

void receiveOffer(wl_client*, wl_resource* offer, const char* mimeType, std::int32_t descriptor) {
    // Taking ownership first closes the descriptor on every path, also when the server turns the
    // read down.
    FileDescriptor pipe(descriptor);
    const auto& ticket = *static_cast<OfferTicket*>(wl_resource_get_user_data(offer));
    ticket.server->receive(ticket.kind, ticket.generation, mimeType, std::move(pipe));
}

const struct ext_data_control_offer_v1_interface offerImplementation = {
    .receive = receiveOffer,
    .destroy = destroyResource,
};

// Runs whenever the resource ends, by the client's request or with its connection, so the ticket
// is freed in both cases.
void destroyOffer(wl_resource* offer) { delete static_cast<OfferTicket*>(wl_resource_get_user_data(offer)); }

// Sources ----------------------------------------------------------------------------------------

/// A client's data source, alive as long as its resource.
class ClientSource final : public SelectionSource {
public:
    ClientSource(DataControlServer& server, wl_resource* resource) : server_(server), resource_(resource) {}

    [[nodiscard]] const std::vector<std::string>& mimeTypes() const override { return mimeTypes_; }
    void send(const std::string& mimeType, FileDescriptor pipe) override {
        // The event carries a copy of the descriptor; this one closes when `pipe` goes.
        ext_data_control_source_v1_send_send(resource_, mimeType.c_str(), pipe.get());
    }
    void cancel() override { ext_data_control_source_v1_send_cancelled(resource_); }

    void offer(const char* mimeType) { mimeTypes_.emplace_back(mimeType); }
    [[nodiscard]] DataControlServer& server() const { return server_; }

    bool used = false;  // given to a set_selection request once, never again

private:
    DataControlServer& server_;
    // Not owned. It stays valid because the resource's destructor, `destroySource`, is what
    // deletes this object.
    wl_resource* resource_;
    std::vector<std::string> mimeTypes_;
};

ClientSource& sourceOf(wl_resource* resource) {
    return *static_cast<ClientSource*>(wl_resource_get_user_data(resource));
}

void offerMimeType(wl_client*, wl_resource* resource, const char* mimeType) {
    ClientSource& source = sourceOf(resource);
    // The types are read when a selection is announced, so one added later would be missing from
    // the offers already sent.
    if (source.used)
        return wl_resource_post_error(resource, EXT_DATA_CONTROL_SOURCE_V1_ERROR_INVALID_OFFER,
                                      "offer after the source was set as a selection");
    source.offer(mimeType);
}

const struct ext_data_control_source_v1_interface sourceImplementation = {
    .offer = offerMimeType,
    .destroy = destroyResource,
};

void destroySource(wl_resource* resource) {
    ClientSource* source = &sourceOf(resource);
    // The server must drop its pointer before the delete; otherwise the selection would keep
    // pointing at freed memory and the next read or change would use it.
    source->server().sourceDestroyed(source);
    delete source;
}

// Devices ----------------------------------------------------------------------------------------

void setSelectionOf(wl_resource* device, wl_resource* sourceResource, SelectionKind kind) {
    DataControlServer& server = serverOf(device);
    if (!server.isActive(device)) return;  // finished: inert
    // A null source is a valid request and empties the selection.
    ClientSource* source = sourceResource ? &sourceOf(sourceResource) : nullptr;
    // The mark belongs to the source, not to a device or a kind: a source set as the regular
    // selection cannot be set as the primary one too.
    if (source && source->used)
        return wl_resource_post_error(device, EXT_DATA_CONTROL_DEVICE_V1_ERROR_USED_SOURCE,
                                      "the source was already set as a selection");
    if (source) source->used = true;
    server.setClientSelection(kind, source);
}

const struct ext_data_control_device_v1_interface deviceImplementation = {
    .set_selection = [](wl_client*, wl_resource* device,
                        wl_resource* source) { setSelectionOf(device, source, SelectionKind::regular); },
    .destroy = destroyResource,
    .set_primary_selection = [](wl_client*, wl_resource* device,
                                wl_resource* source) { setSelectionOf(device, source, SelectionKind::primary); },
};

// Harmless for a device that `finishDevices` or `forgetDevicesOf` already took off the list, since
// erasing then matches nothing.
void destroyDevice(wl_resource* device) { serverOf(device).removeDevice(device); }

/// A client that goes away loses its resources one by one; from the moment it starts to go, its
/// devices hear nothing more, so that its own source going last reaches only the other clients.
struct ClientWatch {
    wl_listener listener;
    DataControlServer* server;
};

void clientGone(wl_listener* listener, void* client) {
    // Recovers the watch from the address of its embedded listener, the only thing libwayland
    // hands back.
    ClientWatch* watch = wl_container_of(listener, watch, listener);
    watch->server->forgetDevicesOf(static_cast<wl_client*>(client));
    delete watch;
}

void watchClient(wl_client* client, DataControlServer& server) {
    // The callback doubles as the key for the lookup, so a client that gets several devices still
    // has a single watch.
    if (wl_client_get_destroy_listener(client, clientGone)) return;
    auto* watch = new ClientWatch{{}, &server};
    watch->listener.notify = clientGone;
    wl_client_add_destroy_listener(client, &watch->listener);
}

// The manager ------------------------------------------------------------------------------------

void createDataSource(wl_client* client, wl_resource* manager, std::uint32_t id) {
    wl_resource* resource =
        wl_resource_create(client, &ext_data_control_source_v1_interface, wl_resource_get_version(manager), id);
    if (!resource) return wl_client_post_no_memory(client);
    // The source needs its resource's address, so it is made second and then attached as user
    // data, with `destroySource` to free it.
    auto* source = new ClientSource(serverOf(manager), resource);
    wl_resource_set_implementation(resource, &sourceImplementation, source, destroySource);
}

void getDataDevice(wl_client* client, wl_resource* manager, std::uint32_t id, wl_resource*) {
    wl_resource* device =
        wl_resource_create(client, &ext_data_control_device_v1_interface, wl_resource_get_version(manager), id);
    if (!device) return wl_client_post_no_memory(client);
    DataControlServer& server = serverOf(manager);
    // The user data must be in place before `addDevice`, which sends events at once, and before
    // any request on the device looks up its server.
    wl_resource_set_implementation(device, &deviceImplementation, &server, destroyDevice);
    watchClient(client, server);
    server.addDevice(device);
}

const struct ext_data_control_manager_v1_interface managerImplementation = {
    .create_data_source = createDataSource,
    .get_data_device = getDataDevice,
    .destroy = destroyResource,
};

void bindManager(wl_client* client, void* server, std::uint32_t version, std::uint32_t id) {
    wl_resource* manager =
        wl_resource_create(client, &ext_data_control_manager_v1_interface, static_cast<int>(version), id);
    if (!manager) return wl_client_post_no_memory(client);
    wl_resource_set_implementation(manager, &managerImplementation, server, nullptr);
}

}  // namespace

DataControlServer::DataControlServer(wl_display* display) : display_(display) {
    // `this` comes back as the `server` argument of the bind functions, so the object must stay at
    // one address while the globals exist.
    seat_ = wl_global_create(display, &wl_seat_interface, seatVersion, this, bindSeat);
    manager_ = wl_global_create(display, &ext_data_control_manager_v1_interface, managerVersion, this, bindManager);
    if (!seat_ || !manager_) throw std::runtime_error("cannot create the seat and the data-control manager");
}

DataControlServer::~DataControlServer() {
    wl_global_destroy(manager_);
    wl_global_destroy(seat_);
}

void DataControlServer::setSelection(SelectionKind kind, std::unique_ptr<SelectionSource> source) {
    // Read before the move below, which leaves `source` null.
    SelectionSource* shown = source.get();
    // The old source goes only once the clients have heard of the change, so that a pipe it still
    // holds closes after the news.
    const auto old = replace(kind, shown, std::move(source));
    wl_display_flush_clients(display_);
}

bool DataControlServer::replaceSelection(SelectionKind kind, std::uint64_t generation,
                                         std::unique_ptr<SelectionSource> source) {
    // If a source noted generation 7 and a client has since set a selection, the number is 8: the
    // call changes nothing, and the source passed in is destroyed on return.
    if (selection(kind).generation != generation) return false;
    setSelection(kind, std::move(source));
    return true;
}

std::uint64_t DataControlServer::generation(SelectionKind kind) const { return selection(kind).generation; }

void DataControlServer::finishDevices() {
    for (wl_resource* device : devices_)
        ext_data_control_device_v1_send_finished(device);
    // The resources live on until their clients destroy them, but `isActive` now answers false, so
    // their later `set_selection` requests are ignored.
    devices_.clear();
    wl_display_flush_clients(display_);
}

void DataControlServer::setClientSelection(SelectionKind kind, SelectionSource* source) {
    // No flush here: flushing may destroy a client whose connection broke, perhaps the one whose
    // request this is. The event loop flushes after the request.
    (void)replace(kind, source, nullptr);
}

void DataControlServer::sourceDestroyed(const SelectionSource* source) {
    for (const SelectionKind kind : {SelectionKind::regular, SelectionKind::primary}) {
        Selection& current = selection(kind);
        // A source that was already replaced matches neither selection, so its end is not
        // announced.
        if (current.source != source) continue;
        // Cleared before the announcement, so that `show` sends an empty selection instead of
        // asking the dying source for its types. The raised generation makes its remaining offers
        // stale.
        current.source = nullptr;
        ++current.generation;
        announce(kind);
    }
}

void DataControlServer::receive(SelectionKind kind, std::uint64_t generation, const std::string& mimeType,
                                FileDescriptor pipe) {
    const Selection& current = selection(kind);
    // A stale offer gets nothing: its pipe closes at once.
    if (current.generation != generation || !current.source) return;
    current.source->send(mimeType, std::move(pipe));
}

// A new device is told both selections straight away, empty ones included, so it need not wait for
// the next change.
void DataControlServer::addDevice(wl_resource* device) {
    devices_.push_back(device);
    show(device, SelectionKind::regular);
    show(device, SelectionKind::primary);
}

void DataControlServer::removeDevice(wl_resource* device) { std::erase(devices_, device); }

bool DataControlServer::isActive(wl_resource* device) const {
    return std::ranges::find(devices_, device) != devices_.end();
}

void DataControlServer::forgetDevicesOf(wl_client* client) {
    std::erase_if(devices_, [client](wl_resource* device) { return wl_resource_get_client(device) == client; });
}

std::unique_ptr<SelectionSource> DataControlServer::replace(SelectionKind kind, SelectionSource* source,
                                                            std::unique_ptr<SelectionSource> owned) {
    Selection& current = selection(kind);
    // Stays usable for `cancel` below: a compositor's source is kept alive by `oldOwned`, a
    // client's by its resource.
    SelectionSource* old = current.source;
    std::unique_ptr<SelectionSource> oldOwned = std::exchange(current.owned, std::move(owned));
    current.source = source;
    // Raised before the announcement, because the new offers copy this number. Going from 3 to 4,
    // offers that carry 3 get nothing from now on, even when the new source has the same types.
    ++current.generation;
    if (old) old->cancel();
    announce(kind);
    // Null when the old source was a client's or there was none.
    return oldOwned;
}

void DataControlServer::announce(SelectionKind kind) {
    for (wl_resource* device : devices_)
        show(device, kind);
}

// Creates a separate offer for each device, since a resource belongs to one client. With no source
// the offer stays null, which tells the client that the selection is empty.
void DataControlServer::show(wl_resource* device, SelectionKind kind) {
    const Selection& current = selection(kind);
    wl_resource* offer = nullptr;
    if (current.source) {
        wl_client* client = wl_resource_get_client(device);
        // Id 0 lets libwayland pick an id from the server's range, as the client did not ask for
        // this object.
        offer = wl_resource_create(client, &ext_data_control_offer_v1_interface, wl_resource_get_version(device), 0);
        if (!offer) return wl_client_post_no_memory(client);
        wl_resource_set_implementation(offer, &offerImplementation, new OfferTicket{this, kind, current.generation},
                                       destroyOffer);
        // The order matters: the client first learns of the offer object, then its types, and last
        // which selection it stands for, by when the list is complete.
        ext_data_control_device_v1_send_data_offer(device, offer);
        for (const std::string& mimeType : current.source->mimeTypes())
            ext_data_control_offer_v1_send_offer(offer, mimeType.c_str());
    }
    if (kind == SelectionKind::regular)
        ext_data_control_device_v1_send_selection(device, offer);
    else
        ext_data_control_device_v1_send_primary_selection(device, offer);
}

}  // namespace corvale::testcompositor
