/*
 * Subscribes a connection's window to the owner changes of one selection through XFixes and picks
 * those changes out of the connection's events. Subscribing resolves the atoms, makes sure the
 * extension is there, announces the version and selects the events. The selection's atom and the
 * extension's first event number are kept, since both are needed to recognise an event later.
 */
#include "CorvaleCore/platform/x11/X11OwnerChanges.h"

#include "CorvaleCore/runtime/Localization.h"

#include <xcb/xfixes.h>

#include <vector>

namespace corvale::x11 {

namespace {

constexpr LocalizedText xfixesMissingText{
    "X11OwnerChangesIntl", "xfixesMissing",
    "The X display \u201c%1$s\u201d lacks the XFixes extension, which is needed to notice clipboard changes.",
    "X11OwnerChanges: xfixesMissing. Arguments: display."};
const LocalizedTextTable table{&xfixesMissingText};

// The top bit of an event's type marks events sent with SendEvent. Masking it off leaves the plain
// number: 215 becomes 87.
constexpr std::uint8_t eventTypeMask = 0x7f;

}  // namespace

Result<X11OwnerChanges> X11OwnerChanges::subscribe(X11Connection& connection, std::string_view selection,
                                                   std::span<const std::string_view> alsoIntern) {
    xcb_connection_t* c = connection.get();
    // The extension query goes out first, then every atom, and all answers are collected together.
    xcb_prefetch_extension_data(c, &xcb_xfixes_id);
    // The selection has to come first, because its atom is taken from the front of the answer.
    std::vector<std::string_view> names{selection};
    names.insert(names.end(), alsoIntern.begin(), alsoIntern.end());
    const xcb_atom_t selectionAtom = connection.atoms(names).front();
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    // A broken connection also yields no extension data, so this test comes first; otherwise a
    // lost connection would be reported as a missing extension.
    if (connection.hasError()) return fail(connection.lostError());
    if (!xfixes || !xfixes->present) {
        return fail(corvaleError(ErrorDomain::x11, localized(xfixesMissingText, {connection.displayName()})));
    }
    // The version must be announced before any other XFixes request; nothing in its answer is
    // needed.
    xcb_discard_reply(c, xcb_xfixes_query_version(c, 5, 0).sequence);
    xcb_xfixes_select_selection_input(c, connection.window(), selectionAtom,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    // The requests above are only buffered until they are flushed.
    xcb_flush(c);
    if (connection.hasError()) return fail(connection.lostError());
    return X11OwnerChanges(selectionAtom, xfixes->first_event);
}

std::optional<X11OwnerChange> X11OwnerChanges::ownerChange(const xcb_generic_event_t& event) const {
    // The server assigns extension event numbers at run time, so the type is compared relative to
    // the first one. The cast below is valid only after this match.
    if ((event.response_type & eventTypeMask) != firstEvent_ + XCB_XFIXES_SELECTION_NOTIFY) return std::nullopt;
    const auto& notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t&>(event);
    // XFixes uses the same event type for every selection, so changes of other selections on this
    // connection are filtered out here.
    if (notify.selection != selection_) return std::nullopt;
    return X11OwnerChange{notify.owner, notify.selection_timestamp};
}

}  // namespace corvale::x11
