/*
 * Compiles the keymap text that a compositor hands over in a descriptor, and releases XKB objects
 * by dropping their owner's reference.
 */
#include "CorvaleCore/platform/wayland/WaylandKeymap.h"

#include "CorvaleCore/runtime/FileDescriptor.h"

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <sys/mman.h>

#include <cstring>

namespace corvale::wayland {

void XkbContextDeleter::operator()(xkb_context* context) const { xkb_context_unref(context); }
void XkbKeymapDeleter::operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
void XkbStateDeleter::operator()(xkb_state* state) const { xkb_state_unref(state); }

XkbKeymap keymapFromCompositor(xkb_context* context, std::uint32_t format, int descriptor, std::uint32_t size) {
    // Owned before anything is checked, so that the refusals below close it too.
    const FileDescriptor file(descriptor);
    if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 || size == 0) return nullptr;
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.get(), 0);
    if (mapped == MAP_FAILED) return nullptr;
    // The text ends with a zero byte within the size.
    const char* text = static_cast<const char*>(mapped);
    // Without a zero byte the length stops at `size`, inside the mapping. The compiled keymap
    // keeps nothing of the text, which can therefore be unmapped next.
    XkbKeymap keymap(xkb_keymap_new_from_buffer(context, text, ::strnlen(text, size), XKB_KEYMAP_FORMAT_TEXT_V1,
                                                XKB_KEYMAP_COMPILE_NO_FLAGS));
    ::munmap(mapped, size);
    return keymap;
}

}  // namespace corvale::wayland
