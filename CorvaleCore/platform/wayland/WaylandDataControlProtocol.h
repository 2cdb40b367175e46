/*
 * Gives two generated Wayland protocols one compile-time interface, so that code templated on a
 * traits type works with either and pays for no virtual call. The traits hold no state: each
 * function passes its arguments straight to the generated client call. `destroy` and `listen` are
 * overloaded, and the type of the object picks the right one, so an object of one protocol handed
 * to the other's traits does not compile. The caller owns what `createSource` and `deviceOf`
 * return and ends it with `destroy`. Listeners are kept by pointer, so a listener and its `data`
 * must outlive the object they are set on.
 */
#pragma once

#include "ext-data-control-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace corvale::wayland {

/// The two data-control protocols differ in their names only: the same requests and events, in the
/// same order, with the same arguments. Each traits type maps one protocol's generated client code
/// onto the one set of names the clipboard code is written against.
// NOLINTNEXTLINE(cppcoreguidelines-macro-usage): one definition, two name prefixes.
#define CORVALE_DATA_CONTROL_PROTOCOL(Traits, prefix)                                                                  \
    struct Traits {                                                                                                    \
        using Manager = prefix##_manager_v1;                                                                           \
        using Device = prefix##_device_v1;                                                                             \
        using Source = prefix##_source_v1;                                                                             \
        using Offer = prefix##_offer_v1;                                                                               \
        using DeviceListener = prefix##_device_v1_listener;                                                            \
        using SourceListener = prefix##_source_v1_listener;                                                            \
        using OfferListener = prefix##_offer_v1_listener;                                                              \
        static constexpr const wl_interface* managerInterface = &prefix##_manager_v1_interface;                        \
        static Source* createSource(Manager* manager) { return prefix##_manager_v1_create_data_source(manager); }      \
        static Device* deviceOf(Manager* manager, wl_seat* seat) {                                                     \
            return prefix##_manager_v1_get_data_device(manager, seat);                                                 \
        }                                                                                                              \
        static void destroy(Manager* manager) { prefix##_manager_v1_destroy(manager); }                                \
        static void listen(Device* device, const DeviceListener* listener, void* data) {                               \
            prefix##_device_v1_add_listener(device, listener, data);                                                   \
        }                                                                                                              \
        static void setSelection(Device* device, Source* source) { prefix##_device_v1_set_selection(device, source); } \
        static void setPrimarySelection(Device* device, Source* source) {                                              \
            prefix##_device_v1_set_primary_selection(device, source);                                                  \
        }                                                                                                              \
        static void destroy(Device* device) { prefix##_device_v1_destroy(device); }                                    \
        static void listen(Source* source, const SourceListener* listener, void* data) {                               \
            prefix##_source_v1_add_listener(source, listener, data);                                                   \
        }                                                                                                              \
        static void offer(Source* source, const char* mimeType) { prefix##_source_v1_offer(source, mimeType); }        \
        static void destroy(Source* source) { prefix##_source_v1_destroy(source); }                                    \
        static void listen(Offer* offer, const OfferListener* listener, void* data) {                                  \
            prefix##_offer_v1_add_listener(offer, listener, data);                                                     \
        }                                                                                                              \
        static void receive(Offer* offer, const char* mimeType, int descriptor) {                                      \
            prefix##_offer_v1_receive(offer, mimeType, descriptor);                                                    \
        }                                                                                                              \
        static void destroy(Offer* offer) { prefix##_offer_v1_destroy(offer); }                                        \
    }

// The prefix is pasted in front of each generated name: `createSource` here becomes a call of
// `ext_data_control_manager_v1_create_data_source`. A source's types must all be offered before it
// is passed to `setSelection` or `setPrimarySelection`, and it may be set only once; a null source
// clears the selection. `receive` sends a duplicate of the descriptor, so the caller still closes
// its own, without which a reader of the pipe would never see its end.
CORVALE_DATA_CONTROL_PROTOCOL(ExtDataControl, ext_data_control);
// This protocol has the primary selection from version 2 only. On a manager bound at version 1,
// `setPrimarySelection` would be a protocol error, which ends the connection, so callers check
// `DataControlChoice::offersPrimarySelection` first.
CORVALE_DATA_CONTROL_PROTOCOL(WlrDataControl, zwlr_data_control);

#undef CORVALE_DATA_CONTROL_PROTOCOL

}  // namespace corvale::wayland
