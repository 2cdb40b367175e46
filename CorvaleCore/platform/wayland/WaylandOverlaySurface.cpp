/*
 * Shows a picture on a layer-shell surface that covers an output, and reports size, pointer, keys
 * and dismissal to its owner. `WaylandOverlaySurface::open` connects, binds the globals and waits
 * for the first configuration on the calling thread; `start` then hands the connection to a task
 * runner, which dispatches events and draws from there on. Pictures go from `show` through the
 * runner into one of two shared-memory buffers, which come back by the compositor's release
 * events. Whatever the owner hears passes through `post` to the main queue.
 */
#include "CorvaleCore/platform/wayland/WaylandOverlaySurface.h"

#include "CorvaleCore/platform/VirtualKeyboard.h"
#include "CorvaleCore/platform/wayland/WaylandDisplay.h"
#include "CorvaleCore/platform/wayland/WaylandKeymap.h"
#include "CorvaleCore/runtime/AppLogger.h"
#include "CorvaleCore/runtime/FileDescriptor.h"
#include "CorvaleCore/runtime/WeakCallback.h"

// The generated header names an argument "namespace", which C++ keeps for itself.
#define namespace layer_namespace
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace

#include <wayland-cursor.h>
#include <xkbcommon/xkbcommon.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>

namespace corvale::wayland {

namespace {

constexpr std::string_view layerShellInterface = "zwlr_layer_shell_v1";
// The highest version spoken here. `create` binds the lower of this and the advertised one: an
// offer of 3 gives 3, an offer of 5 gives 4.
constexpr std::uint32_t layerShellVersion = 4;
/// Version 4 brought damage in buffer pixels.
constexpr std::uint32_t compositorVersion = 4;
constexpr std::uint32_t seatVersion = 5;
/// Version 2 brought the output's scale.
constexpr std::uint32_t outputVersion = 2;
/// The cursor's size in points, as most desktops set it.
constexpr int cursorSize = 24;

/// One shared-memory buffer the surface is drawn in, and whether the compositor still reads it.
struct Buffer {
    wl_buffer* buffer = nullptr;
    void* pixels = nullptr;
    std::size_t size = 0;
    int width = 0;
    int height = 0;
    // Set when the buffer is committed and cleared by its release event. `draw` writes only to
    // buffers that are not busy, as the compositor may be reading the others.
    bool busy = false;

    Buffer() = default;
    // A copy would destroy the same buffer and unmap the same memory a second time.
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    ~Buffer() { release(); }

    /// Gives the buffer and its memory back; the buffer is then empty.
    void release() {
        if (buffer != nullptr) wl_buffer_destroy(buffer);
        if (pixels != nullptr) ::munmap(pixels, size);
        // Emptied so that releasing again does nothing, as when the destructor follows an explicit
        // release.
        buffer = nullptr;
        pixels = nullptr;
        size = 0;
        width = 0;
        height = 0;
        busy = false;
    }
};

// The listeners hold a plain pointer to this object, so it must stay at one address. Tasks hold
// weak references instead, and those exist only once a shared pointer owns the object; that is why
// `create` and `start` are apart from the constructor. Before `start` the opening thread
// dispatches the events, afterwards the runner does.
class LayerOverlay final : public OverlaySurface, public std::enable_shared_from_this<LayerOverlay> {
public:
    LayerOverlay(MainQueue& mainQueue, Handlers handlers, ListedConnection connection)
        : mainQueue_(mainQueue),
          handlers_(std::make_shared<Handlers>(std::move(handlers))),
          connection_(std::move(connection)),
          context_(xkb_context_new(XKB_CONTEXT_NO_FLAGS)) {}

    ~LayerOverlay() override {
        // Ended here and not left to the order of the members: this body runs before any member is
        // destroyed, and the tasks use the objects destroyed below.
        runner_.reset();
        wait_ = {};
        for (Buffer& buffer : buffers_)
            buffer.release();
        // Objects are tested for null because `create` may have returned early and because the
        // theme and the devices are only made on demand.
        if (cursorTheme_ != nullptr) wl_cursor_theme_destroy(cursorTheme_);
        if (cursorSurface_ != nullptr) wl_surface_destroy(cursorSurface_);
        // The role goes before the surface that has it, and all of these before the connection,
        // which closes as a member after this body.
        if (layerSurface_ != nullptr) zwlr_layer_surface_v1_destroy(layerSurface_);
        if (surface_ != nullptr) wl_surface_destroy(surface_);
        if (keyboard_ != nullptr) wl_keyboard_destroy(keyboard_);
        if (pointer_ != nullptr) wl_pointer_destroy(pointer_);
        for (const auto& [output, scale] : outputs_)
            wl_output_destroy(output);
        if (seat_ != nullptr) wl_seat_destroy(seat_);
        if (layerShell_ != nullptr) zwlr_layer_shell_v1_destroy(layerShell_);
        if (shm_ != nullptr) wl_shm_destroy(shm_);
        if (compositor_ != nullptr) wl_compositor_destroy(compositor_);
        wl_display_flush(connection_.display.get());
    }

    LayerOverlay(const LayerOverlay&) = delete;
    LayerOverlay& operator=(const LayerOverlay&) = delete;

    /// Binds what the overlay needs and makes its surface; false without layer-shell. On the
    /// opening thread.
    Result<bool> create(std::chrono::steady_clock::time_point deadline) {
        // Globals may come in any order, so this loop only binds; whether the required ones were
        // there is decided after it.
        for (const WaylandGlobal& global : connection_.globals) {
            wl_registry* registry = connection_.registry.get();
            if (global.interface == wl_compositor_interface.name) {
                compositor_ = static_cast<wl_compositor*>(wl_registry_bind(
                    registry, global.name, &wl_compositor_interface, std::min(global.version, compositorVersion)));
            } else if (global.interface == wl_shm_interface.name) {
                shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, global.name, &wl_shm_interface, 1));
            } else if (global.interface == layerShellInterface) {
                layerShell_ = static_cast<zwlr_layer_shell_v1*>(
                    wl_registry_bind(registry, global.name, &zwlr_layer_shell_v1_interface,
                                     std::min(global.version, layerShellVersion)));
            } else if (global.interface == wl_seat_interface.name && seat_ == nullptr) {
                // Only the first seat is bound. Its capabilities event comes later and leads to
                // the keyboard and the pointer.
                seat_ = static_cast<wl_seat*>(
                    wl_registry_bind(registry, global.name, &wl_seat_interface, std::min(global.version, seatVersion)));
                wl_seat_add_listener(seat_, &seatListener, this);
            } else if (global.interface == wl_output_interface.name) {
                auto* output = static_cast<wl_output*>(wl_registry_bind(registry, global.name, &wl_output_interface,
                                                                        std::min(global.version, outputVersion)));
                // Scale 1 holds until the output sends another factor.
                outputs_[output] = 1;
                wl_output_add_listener(output, &outputListener, this);
            }
        }
        // False rather than an error: `open` turns it into an empty pointer, so that its caller
        // can tell a compositor that cannot do this from one that failed.
        if (layerShell_ == nullptr || compositor_ == nullptr || shm_ == nullptr) return false;
        surface_ = wl_compositor_create_surface(compositor_);
        wl_surface_add_listener(surface_, &surfaceListener, this);
        // The null output leaves it to the compositor where the surface appears.
        layerSurface_ = zwlr_layer_shell_v1_get_layer_surface(layerShell_, surface_, nullptr,
                                                              ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "corvale-quick-menu");
        zwlr_layer_surface_v1_add_listener(layerSurface_, &layerSurfaceListener, this);
        // With all four edges anchored and no size requested, the compositor decides the size and
        // tells it in the configuration.
        zwlr_layer_surface_v1_set_anchor(layerSurface_,
                                         ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                             ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
        // Over the panels too, rather than beside them.
        zwlr_layer_surface_v1_set_exclusive_zone(layerSurface_, -1);
        // Keys come to the overlay without a click on it first.
        zwlr_layer_surface_v1_set_keyboard_interactivity(layerSurface_,
                                                         ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
        // A commit without a buffer asks for the first configuration; a buffer may be attached
        // only after that one is acknowledged.
        wl_surface_commit(surface_);
        cursorSurface_ = wl_compositor_create_surface(compositor_);
        // The configuration, then the seat's devices and the outputs' scales.
        for (int answer = 0; answer < 2; ++answer) {
            if (!roundTrip(connection_.display.get(), deadline)) return fail(noAnswerError());
        }
        // Still zero when no configuration came, or one that gives no size; there would be nothing
        // to draw in.
        if (width_ == 0 || height_ == 0) return fail(noAnswerError());
        return true;
    }

    void start(const TaskRunnerFactory& runners) {
        runner_ = runners(".overlay");
        // The weak reference lets the owner drop the overlay while tasks are still queued.
        runner_->async(weakCallback(weak_from_this(), [](LayerOverlay& self) { self.waitForEvents(); }));
        // `configured` posts nothing while there is no runner, so the size learnt during opening
        // is reported here.
        postResized();
    }

    void show(OverlayImage image, int x, int y) override {
        // The picture and its place are set on the runner, where `draw` reads them. They are kept
        // after drawing, because a new size, a new scale or a returned buffer draws them again.
        runner_->async(weakCallback(weak_from_this(), [image = std::move(image), x, y](LayerOverlay& self) mutable {
            self.image_ = std::move(image);
            self.imageX_ = x;
            self.imageY_ = y;
            self.draw();
        }));
    }

private:
    // The runner (the opening thread while opening).

    void waitForEvents() {
        // Each wait serves one read and is then renewed. After a broken connection it is not, and
        // the event loop ends there.
        wait_ = runner_->asyncWhenReadable(wl_display_get_fd(connection_.display.get()),
                                           weakCallback(weak_from_this(), [](LayerOverlay& self) {
                                               if (self.readEvents()) self.waitForEvents();
                                           }));
    }

    bool readEvents() {
        if (readAndDispatchEvents(connection_.display.get())) return true;
        AppLogger::core().error("The quick menu lost its connection to the Wayland compositor");
        // Without a connection no further event can come, so the owner is told to treat the menu
        // as dismissed.
        post([](Handlers& handlers) {
            if (handlers.dismissed) handlers.dismissed();
        });
        return false;
    }

    /// Calls a handler on the main queue, unless the overlay has gone by then.
    void post(std::function<void(Handlers&)> call) {
        // The queue holds only a weak reference: a call still waiting when the overlay goes finds
        // no handlers and does nothing.
        mainQueue_.post([handlers = std::weak_ptr<Handlers>(handlers_), call = std::move(call)] {
            if (auto shared = handlers.lock()) call(*shared);
        });
    }

    void postResized() {
        // The values are copied now, since the main queue must not read fields that the runner
        // changes.
        post([width = width_, height = height_, scale = scale_](Handlers& handlers) {
            if (handlers.resized) handlers.resized(width, height, scale);
        });
    }

    void draw() {
        if (width_ == 0 || height_ == 0) return;
        // The configuration is in points, buffers in pixels: 1920 × 1080 at scale 2 needs 3840 ×
        // 2160.
        const int width = width_ * scale_;
        const int height = height_ * scale_;
        Buffer* target = nullptr;
        for (Buffer& buffer : buffers_) {
            if (buffer.busy) continue;
            // Memory is made anew only for a free buffer of another size. A busy one of the old
            // size waits for its release and is replaced when next used.
            if ((buffer.width != width || buffer.height != height) && !allocate(buffer, width, height)) return;
            target = &buffer;
            break;
        }
        // Both are with the compositor: the newest picture is drawn once one comes back.
        if (target == nullptr) {
            // Only the wish to draw is noted, not the picture: of several shown meanwhile, the
            // last in `image_` is the one drawn.
            redrawWhenReleased_ = true;
            return;
        }
        auto* pixels = static_cast<std::uint8_t*>(target->pixels);
        // The buffer still holds an earlier picture. Zero bytes are fully transparent, so what the
        // new picture leaves free shows the desktop.
        std::memset(pixels, 0, target->size);
        const int stride = width * 4;
        // Only the position is scaled. The picture is copied pixel for pixel, so it has to come
        // already rendered at this scale.
        const int left = imageX_ * scale_;
        const int top = imageY_ * scale_;
        for (int row = 0; row < image_.height; ++row) {
            const int y = top + row;
            if (y < 0 || y >= height) continue;
            // The columns of the picture that fall inside the buffer. With `left` -30, a picture
            // 100 wide and a buffer 80 wide, `from` is 30 and `to` is 100, so 70 pixels go to
            // columns 0 to 69.
            const int from = std::max(0, -left);
            const int to = std::min(image_.width, width - left);
            // A picture wholly to one side leaves nothing: `left` 100 in a buffer 80 wide gives
            // `to` at most -20. As a length for the copy, that would turn into a huge unsigned
            // number.
            if (from >= to) continue;
            std::memcpy(pixels + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(left + from) * 4,
                        image_.pixels.data() + static_cast<std::size_t>(row) * image_.stride +
                            static_cast<std::size_t>(from) * 4,
                        static_cast<std::size_t>(to - from) * 4);
        }
        // Scale, buffer and damage take effect together at the commit. The buffer's sides are
        // multiples of the scale by the way they are computed, as the protocol demands.
        wl_surface_set_buffer_scale(surface_, scale_);
        wl_surface_attach(surface_, target->buffer, 0, 0);
        // The whole surface, because clearing may also have removed a picture that stood
        // elsewhere.
        wl_surface_damage_buffer(surface_, 0, 0, width, height);
        wl_surface_commit(surface_);
        target->busy = true;
        // Drawing also starts from `show`, outside event dispatching, where nothing else would
        // send these requests.
        wl_display_flush(connection_.display.get());
    }

    /// Gives `buffer` room for `width` × `height` pixels; false when the memory cannot be had.
    bool allocate(Buffer& buffer, int width, int height) {
        // Emptied first, so that after a failure its width and height are 0 and the next `draw`
        // tries again.
        buffer.release();
        const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
        FileDescriptor file(::memfd_create("corvale-overlay", MFD_CLOEXEC));
        // A new memory file has no length, and touching a mapping beyond the end of its file would
        // kill the process.
        if (!file || ::ftruncate(file.get(), static_cast<off_t>(size)) != 0) {
            AppLogger::core().error("The quick menu cannot have the memory it is drawn in");
            return false;
        }
        void* pixels = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, file.get(), 0);
        if (pixels == MAP_FAILED) return false;
        // The compositor gets a descriptor of its own, so `file` may close on return; the mapping
        // here stays valid without it.
        wl_shm_pool* pool = wl_shm_create_pool(shm_, file.get(), static_cast<std::int32_t>(size));
        buffer.buffer = wl_shm_pool_create_buffer(pool, 0, width, height, width * 4, WL_SHM_FORMAT_ARGB8888);
        // The buffer keeps the pool's memory alive on the compositor's side.
        wl_shm_pool_destroy(pool);
        buffer.pixels = pixels;
        buffer.size = size;
        buffer.width = width;
        buffer.height = height;
        wl_buffer_add_listener(buffer.buffer, &bufferListener, this);
        return true;
    }

    void released(wl_buffer* released) {
        for (Buffer& buffer : buffers_) {
            if (buffer.buffer == released) buffer.busy = false;
        }
        // The flag is cleared before drawing, because `draw` sets it again if it finds no free
        // buffer.
        if (std::exchange(redrawWhenReleased_, false)) draw();
    }

    void configured(std::uint32_t serial, std::uint32_t width, std::uint32_t height) {
        // Acknowledged even when the size is unchanged, since each configuration expects it, and
        // before the commit in `draw` that answers it.
        zwlr_layer_surface_v1_ack_configure(layerSurface_, serial);
        if (static_cast<int>(width) == width_ && static_cast<int>(height) == height_) return;
        width_ = static_cast<int>(width);
        height_ = static_cast<int>(height);
        // While opening there is no runner, and the size is only noted for `create` to check.
        if (runner_) {
            postResized();
            draw();
        }
    }

    // A surface enters an output only once it is shown, so the first picture may be drawn at scale
    // 1 and again here at the output's own. An output that is not in the map counts as scale 1.
    void enteredOutput(wl_output* output) {
        const auto found = outputs_.find(output);
        const int scale = found != outputs_.end() ? found->second : 1;
        if (scale == scale_) return;
        scale_ = scale;
        // The theme was loaded for the old scale; `setCursor` loads it again when the pointer next
        // enters.
        if (cursorTheme_ != nullptr) {
            wl_cursor_theme_destroy(cursorTheme_);
            cursorTheme_ = nullptr;
        }
        if (runner_) {
            postResized();
            draw();
        }
    }

    void seatCapabilities(std::uint32_t capabilities) {
        // The event can come more than once; the null test keeps a second one from making another
        // keyboard.
        if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0 && keyboard_ == nullptr) {
            keyboard_ = wl_seat_get_keyboard(seat_);
            wl_keyboard_add_listener(keyboard_, &keyboardListener, this);
        }
        if ((capabilities & WL_SEAT_CAPABILITY_POINTER) != 0 && pointer_ == nullptr) {
            pointer_ = wl_seat_get_pointer(seat_);
            wl_pointer_add_listener(pointer_, &pointerListener, this);
        }
    }

    /// Shows the theme's arrow over the surface, as over any window.
    void setCursor(std::uint32_t serial) {
        // Loaded in pixels: 24 points at scale 2 ask for a cursor of 48.
        if (cursorTheme_ == nullptr) cursorTheme_ = wl_cursor_theme_load(nullptr, cursorSize * scale_, shm_);
        wl_cursor* cursor = nullptr;
        // The second name is tried only when the theme lacks the first.
        for (const char* name : {"default", "left_ptr"}) {
            if (cursor == nullptr && cursorTheme_ != nullptr) cursor = wl_cursor_theme_get_cursor(cursorTheme_, name);
        }
        if (cursor == nullptr || cursor->image_count == 0) return;
        wl_cursor_image* image = cursor->images[0];
        wl_surface_set_buffer_scale(cursorSurface_, scale_);
        // The buffer belongs to the theme and must not be destroyed here.
        wl_surface_attach(cursorSurface_, wl_cursor_image_get_buffer(image), 0, 0);
        wl_surface_damage_buffer(cursorSurface_, 0, 0, static_cast<std::int32_t>(image->width),
                                 static_cast<std::int32_t>(image->height));
        wl_surface_commit(cursorSurface_);
        // The hotspot is given in points of the surface, the image in pixels: 8 at scale 2 becomes
        // 4. The serial has to be that of the pointer's entry.
        wl_pointer_set_cursor(pointer_, serial, cursorSurface_, static_cast<std::int32_t>(image->hotspot_x) / scale_,
                              static_cast<std::int32_t>(image->hotspot_y) / scale_);
    }

    void pointerMoved(wl_fixed_t x, wl_fixed_t y) {
        // Positions stay in points, the unit of the width and height given to `resized`.
        post([x = wl_fixed_to_double(x), y = wl_fixed_to_double(y)](Handlers& handlers) {
            if (handlers.pointerMoved) handlers.pointerMoved(x, y);
        });
    }

    void keyChanged(std::uint32_t key, std::uint32_t state) {
        // Without a keymap a code has no meaning; releases are not reported.
        if (!keyState_ || state != WL_KEYBOARD_KEY_STATE_PRESSED) return;
        // Key codes of the keymap are the event's plus 8.
        const xkb_keycode_t code = key + 8;
        OverlayKeyPress press;
        press.keysym = xkb_state_key_get_one_sym(keyState_.get(), code);
        // Text that does not fit is cut, but it always ends with a zero byte; a key that types
        // nothing gives an empty string.
        std::array<char, 64> text{};
        xkb_state_key_get_utf8(keyState_.get(), code, text.data(), text.size());
        press.text = text.data();
        const std::pair<const char*, std::uint32_t> modifiers[] = {{XKB_MOD_NAME_SHIFT, KeyboardModifier::shift},
                                                                   {XKB_MOD_NAME_CTRL, KeyboardModifier::control},
                                                                   {XKB_MOD_NAME_ALT, KeyboardModifier::alt},
                                                                   {XKB_MOD_NAME_LOGO, KeyboardModifier::super}};
        for (const auto& [name, bit] : modifiers) {
            // A keymap without that modifier answers -1, which a plain test for non-zero would
            // take as held.
            if (xkb_state_mod_name_is_active(keyState_.get(), name, XKB_STATE_MODS_EFFECTIVE) > 0)
                press.modifiers |= bit;
        }
        post([press = std::move(press)](Handlers& handlers) {
            if (handlers.keyPressed) handlers.keyPressed(press);
        });
    }

    // Only tells the owner; the surface stays until the overlay is destroyed.
    void dismiss() {
        post([](Handlers& handlers) {
            if (handlers.dismissed) handlers.dismissed();
        });
    }

    static LayerOverlay& self(void* data) { return *static_cast<LayerOverlay*>(data); }

    static const wl_seat_listener seatListener;
    static const wl_output_listener outputListener;
    static const wl_surface_listener surfaceListener;
    static const zwlr_layer_surface_v1_listener layerSurfaceListener;
    static const wl_buffer_listener bufferListener;
    static const wl_keyboard_listener keyboardListener;
    static const wl_pointer_listener pointerListener;

    MainQueue& mainQueue_;
    // The one lasting strong reference, so that the handlers go with the overlay.
    const std::shared_ptr<Handlers> handlers_;
    ListedConnection connection_;
    const XkbContext context_;
    wl_compositor* compositor_ = nullptr;
    wl_shm* shm_ = nullptr;
    zwlr_layer_shell_v1* layerShell_ = nullptr;
    wl_seat* seat_ = nullptr;
    // The outputs bound, each with its scale.
    std::map<wl_output*, int> outputs_;
    wl_keyboard* keyboard_ = nullptr;
    wl_pointer* pointer_ = nullptr;
    wl_surface* surface_ = nullptr;
    zwlr_layer_surface_v1* layerSurface_ = nullptr;
    wl_surface* cursorSurface_ = nullptr;
    wl_cursor_theme* cursorTheme_ = nullptr;

    // The runner.
    int width_ = 0;
    int height_ = 0;
    int scale_ = 1;
    // Two, so that one can be drawn while the compositor shows the other.
    std::array<Buffer, 2> buffers_;
    bool redrawWhenReleased_ = false;
    OverlayImage image_;
    int imageX_ = 0;
    int imageY_ = 0;
    XkbKeymap keymap_;
    XkbState keyState_;
    // True between the keyboard's entry and its leaving, so that one loss of focus dismisses once
    // and a leave without an entry does nothing.
    bool hasKeyboard_ = false;
    Subscription wait_;

    // Declared last, so that it ends first, while what its tasks use is still there.
    std::unique_ptr<TaskRunner> runner_;
};

// In this table and those below, events of no interest get empty functions: libwayland aborts when
// an event arrives for a null entry.
const wl_seat_listener LayerOverlay::seatListener{
    .capabilities = [](void* data, wl_seat*, std::uint32_t capabilities) { self(data).seatCapabilities(capabilities); },
    .name = [](void*, wl_seat*, const char*) {},
};

const wl_output_listener LayerOverlay::outputListener{
    .geometry = [](void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, const char*,
                   const char*, std::int32_t) {},
    .mode = [](void*, wl_output*, std::uint32_t, std::int32_t, std::int32_t, std::int32_t) {},
    .done = [](void*, wl_output*) {},
    .scale = [](void* data, wl_output* output,
                std::int32_t factor) { self(data).outputs_[output] = std::max(1, factor); },
    .name = [](void*, wl_output*, const char*) {},
    .description = [](void*, wl_output*, const char*) {},
};

const wl_surface_listener LayerOverlay::surfaceListener{
    .enter = [](void* data, wl_surface*, wl_output* output) { self(data).enteredOutput(output); },
    .leave = [](void*, wl_surface*, wl_output*) {},
};

const zwlr_layer_surface_v1_listener LayerOverlay::layerSurfaceListener{
    .configure = [](void* data, zwlr_layer_surface_v1*, std::uint32_t serial, std::uint32_t width,
                    std::uint32_t height) { self(data).configured(serial, width, height); },
    .closed = [](void* data, zwlr_layer_surface_v1*) { self(data).dismiss(); },
};

const wl_buffer_listener LayerOverlay::bufferListener{
    .release = [](void* data, wl_buffer* buffer) { self(data).released(buffer); },
};

const wl_keyboard_listener LayerOverlay::keyboardListener{
    .keymap =
        [](void* data, wl_keyboard*, std::uint32_t format, std::int32_t descriptor, std::uint32_t size) {
            LayerOverlay& overlay = self(data);
            // An unusable keymap leaves the previous one and its state in force.
            if (auto keymap = keymapFromCompositor(overlay.context_.get(), format, descriptor, size)) {
                // The state takes its own reference to the keymap. It starts with no modifier
                // held; the next modifiers event fills it in.
                overlay.keyState_.reset(xkb_state_new(keymap.get()));
                overlay.keymap_ = std::move(keymap);
            }
        },
    .enter = [](void* data, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) { self(data).hasKeyboard_ = true; },
    .leave =
        [](void* data, wl_keyboard*, std::uint32_t, wl_surface*) {
            if (std::exchange(self(data).hasKeyboard_, false)) self(data).dismiss();
        },
    .key = [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key,
              std::uint32_t state) { self(data).keyChanged(key, state); },
    .modifiers =
        [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched,
           std::uint32_t locked, std::uint32_t group) {
            // Wayland sends one effective layout, so it goes in as the locked one, with zeros for
            // the other two.
            if (self(data).keyState_)
                xkb_state_update_mask(self(data).keyState_.get(), depressed, latched, locked, 0, 0, group);
        },
    .repeat_info = [](void*, wl_keyboard*, std::int32_t, std::int32_t) {},
};

const wl_pointer_listener LayerOverlay::pointerListener{
    .enter =
        [](void* data, wl_pointer*, std::uint32_t serial, wl_surface*, wl_fixed_t x, wl_fixed_t y) {
            // On every entry, as the pointer has no defined image over the surface until one is
            // set.
            self(data).setCursor(serial);
            self(data).pointerMoved(x, y);
        },
    .leave = [](void*, wl_pointer*, std::uint32_t, wl_surface*) {},
    .motion = [](void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) { self(data).pointerMoved(x, y); },
    .button =
        [](void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button, std::uint32_t state) {
            // The button's code is passed on as the compositor sent it.
            self(data).post([button, pressed = state == WL_POINTER_BUTTON_STATE_PRESSED](Handlers& handlers) {
                if (handlers.pointerButton) handlers.pointerButton(button, pressed);
            });
        },
    .axis = [](void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {},
    .frame = [](void*, wl_pointer*) {},
    .axis_source = [](void*, wl_pointer*, std::uint32_t) {},
    .axis_stop = [](void*, wl_pointer*, std::uint32_t, std::uint32_t) {},
    .axis_discrete = [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
    .axis_value120 = [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
};

}  // namespace

// Three results are possible: an error when connecting or an answer fails, an empty pointer when
// the compositor lacks what the overlay needs, or an overlay that is already running.
Result<std::shared_ptr<OverlaySurface>> WaylandOverlaySurface::open(MainQueue& mainQueue,
                                                                    OverlaySurface::Handlers handlers,
                                                                    const TaskRunnerFactory& runners) {
    // One deadline for connecting, listing and creating, so that slow steps do not add up.
    const auto deadline = answerDeadline();
    auto connection = connectAndListGlobals(deadline);
    if (!connection) return fail(connection.error());
    auto overlay = std::make_shared<LayerOverlay>(mainQueue, std::move(handlers), *std::move(connection));
    auto created = overlay->create(deadline);
    if (!created) return fail(created.error());
    if (!*created) return std::shared_ptr<OverlaySurface>();
    // Only after the last round trip, so that two threads never dispatch this connection at once.
    overlay->start(runners);
    return std::shared_ptr<OverlaySurface>(std::move(overlay));
}

}  // namespace corvale::wayland
