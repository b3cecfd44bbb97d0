/*
 * Watches every seat on a thread of its own and reports what happens there to a shared
 * WaylandInput, and separately turns key presses into text. SeatWatch::start binds the seats on a
 * private event queue, then starts run(), which reads the connection; the capabilities heard there
 * create the devices, whose listeners call press() or pointerAt(). Whether the pointer is hidden,
 * and where it last entered, is shared under pointerLock_. PageKeyboard has neither thread nor
 * queue of its own: its callbacks run wherever the queue of the registry it was given is
 * dispatched.
 */
#include "wayland_seat.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "wayland_surface.h"

namespace vl::linux_backend {
namespace {

// wl_seat 1: its keyboard, pointer and touch send only the events below.
constexpr std::uint32_t kSeatVersion = 1;
// evdev's key codes are xkb's less 8.
constexpr std::uint32_t kXkbCodeOffset = 8;

// The data of the device listeners is the Seat that onCapabilities registered, so the input is
// reached through its watch.
WaylandInput& inputOf(void* seat) { return *static_cast<SeatWatch::Seat*>(seat)->watch->input(); }

// Wayland's fixed-point numbers count in 1/256, and the fraction is dropped: 2688 is 10.5 and is
// reported as 10.
void pointerAt(void* seat, wl_fixed_t x, wl_fixed_t y) {
  // The surface's own coordinates: it covers one output, and Wayland tells
  // no client where its surfaces lie.
  inputOf(seat).pointerAt(wl_fixed_to_int(x), wl_fixed_to_int(y));
}

// The slots follow the protocol's event order: keymap, enter, leave, key, modifiers. The keymap's
// descriptor belongs to the receiver, so it is closed even though the map goes unread; otherwise
// each keymap event would leak one.
constexpr wl_keyboard_listener kKeyboardListener = {
    [](void*, wl_keyboard*, std::uint32_t, int fd, std::uint32_t) { close(fd); },
    [](void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {},
    [](void*, wl_keyboard*, std::uint32_t, wl_surface*) {},
    // Pressed or released: a key held since before the surface had the
    // keyboard is seen at its release, as Wayland does not say it is down.
    [](void* seat, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {
      inputOf(seat).press();
    },
    [](void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
       std::uint32_t) {},
    nullptr,  // repeat_info: version 4
};

// In order: down, up, motion, frame, cancel. A finger put down or lifted counts as a press, and
// only its motion reports a position.
constexpr wl_touch_listener kTouchListener = {
    [](void* seat, wl_touch*, std::uint32_t, std::uint32_t, wl_surface*, std::int32_t, wl_fixed_t,
       wl_fixed_t) { inputOf(seat).press(); },
    [](void* seat, wl_touch*, std::uint32_t, std::uint32_t, std::int32_t) {
      inputOf(seat).press();
    },
    [](void* seat, wl_touch*, std::uint32_t, std::int32_t, wl_fixed_t x, wl_fixed_t y) {
      pointerAt(seat, x, y);
    },
    [](void*, wl_touch*) {},
    [](void*, wl_touch*) {},
    nullptr,  // shape and orientation: version 6
    nullptr,
};

}  // namespace

// The pointer's listener needs the watch's wish about the pointer's image.
struct SeatWatchPointer {
  // Entering gives a position too, so the input learns where the pointer is before it first moves.
  static void enter(void* data, wl_pointer* pointer, std::uint32_t serial, wl_surface*,
                    wl_fixed_t x, wl_fixed_t y) {
    static_cast<SeatWatch::Seat*>(data)->watch->pointerEntered(pointer, serial);
    pointerAt(data, x, y);
  }
  static constexpr wl_pointer_listener kListener = {
      enter,
      [](void* data, wl_pointer* pointer, std::uint32_t, wl_surface*) {
        // Serial 0 tells pointerEntered that the pointer has left.
        static_cast<SeatWatch::Seat*>(data)->watch->pointerEntered(pointer, 0);
      },
      [](void* seat, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
        pointerAt(seat, x, y);
      },
      [](void* seat, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {
        inputOf(seat).press();
      },
      [](void* seat, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {
        inputOf(seat).press();
      },
      // frame and the finer wheel events: version 5 and later
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
  };
};

// Gives null if a step fails; the destructor then clears whatever part was made, so it must cope
// with null members and a thread that never started.
std::unique_ptr<SeatWatch> SeatWatch::start(wl_display* display,
                                            std::shared_ptr<WaylandInput> input) {
  if (!display || !input) return nullptr;
  std::unique_ptr<SeatWatch> w(new SeatWatch());
  w->display_ = display;
  w->input_ = std::move(input);
  w->queue_ = wl_display_create_queue(display);
  w->wrapper_ = w->queue_ ? static_cast<wl_display*>(wl_proxy_create_wrapper(display)) : nullptr;
  if (!w->wrapper_) return nullptr;
  // Proxies made through the wrapper start out on its queue. Moving the registry there after
  // creating it would leave a gap in which another thread could dispatch its events from the
  // default queue.
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(w->wrapper_), w->queue_);
  w->registry_ = wl_display_get_registry(w->wrapper_);
  static constexpr wl_registry_listener kRegistryListener = {
      onGlobal, [](void*, wl_registry*, std::uint32_t) {}};
  wl_registry_add_listener(w->registry_, &kRegistryListener, w.get());
  // The seats bound here; what each can do comes on the thread.
  if (wl_display_roundtrip_queue(display, w->queue_) < 0) return nullptr;
  // Gives the destructor a way to wake run() out of a poll that has no timeout.
  w->stopFd_ = eventfd(0, EFD_CLOEXEC);
  if (w->stopFd_ < 0) return nullptr;
  // Started last, when all that run() uses is set. The raw pointer holds because the destructor
  // joins the thread before anything is torn down.
  w->thread_ = std::thread([me = w.get()] { me->run(); });
  return w;
}

SeatWatch::~SeatWatch() {
  if (thread_.joinable()) {
    const std::uint64_t one = 1;
    if (write(stopFd_, &one, sizeof one) < 0) {
      // Cannot fail on an eventfd short of its counter's overflow.
    }
    // Before any proxy is destroyed, as the thread may still be dispatching to its listener.
    thread_.join();
  }
  if (stopFd_ >= 0) close(stopFd_);
  for (auto& s : seats_) {
    if (s->keyboard) wl_keyboard_destroy(s->keyboard);
    if (s->pointer) wl_pointer_destroy(s->pointer);
    if (s->touch) wl_touch_destroy(s->touch);
    if (s->seat) wl_seat_destroy(s->seat);
  }
  if (registry_) wl_registry_destroy(registry_);
  if (wrapper_) wl_proxy_wrapper_destroy(wrapper_);
  // Last, after the proxies attached to it.
  if (queue_) wl_event_queue_destroy(queue_);
}

void SeatWatch::onGlobal(void* self, wl_registry* registry, std::uint32_t name,
                         const char* interface, std::uint32_t) {
  if (std::string_view(interface) != wl_seat_interface.name) return;
  auto* w = static_cast<SeatWatch*>(self);
  // On the heap, since the listener keeps its address while seats_ may grow and move its elements.
  auto s = std::make_unique<Seat>();
  s->watch = w;
  s->seat =
      static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, kSeatVersion));
  static constexpr wl_seat_listener kSeatListener = {onCapabilities, nullptr};
  wl_seat_add_listener(s->seat, &kSeatListener, s.get());
  w->seats_.push_back(std::move(s));
}

// Each event carries the whole set, not the change. If the mask goes from 1 (pointer) to 3
// (pointer and keyboard), the null checks keep the pointer already held and add just the keyboard.
void SeatWatch::onCapabilities(void* data, wl_seat* seat, std::uint32_t capabilities) {
  auto* s = static_cast<Seat*>(data);
  if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) && !s->keyboard) {
    s->keyboard = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(s->keyboard, &kKeyboardListener, s);
  }
  if ((capabilities & WL_SEAT_CAPABILITY_POINTER) && !s->pointer) {
    s->pointer = wl_seat_get_pointer(seat);
    wl_pointer_add_listener(s->pointer, &SeatWatchPointer::kListener, s);
  }
  if ((capabilities & WL_SEAT_CAPABILITY_TOUCH) && !s->touch) {
    s->touch = wl_seat_get_touch(seat);
    wl_touch_add_listener(s->touch, &kTouchListener, s);
  }
}

// The flag covers later entries; a pointer already on the surface is hidden at once, with the
// serial of its last entry, which the compositor requires. A null surface means no image.
void SeatWatch::hidePointer() {
  std::lock_guard lock(pointerLock_);
  hidePointer_ = true;
  if (entered_) wl_pointer_set_cursor(entered_, enterSerial_, nullptr, 0, 0);
}

void SeatWatch::pointerEntered(wl_pointer* pointer, std::uint32_t serial) {
  std::lock_guard lock(pointerLock_);
  if (!serial) {
    // With two seats, one pointer's leaving must not forget another that has entered since.
    if (entered_ == pointer) entered_ = nullptr;
    return;
  }
  entered_ = pointer;
  enterSerial_ = serial;
  // Needed at every entry, because the pointer's image is undefined until the client sets it
  // again.
  if (hidePointer_) wl_pointer_set_cursor(pointer, serial, nullptr, 0, 0);
}

// Each successful prepare must be followed by one read or one cancel, on every path: other threads
// reading this connection wait for those that announced a read.
void SeatWatch::run() {
  wl_display* d = display_;
  pollfd fds[2] = {{wl_display_get_fd(d), POLLIN, 0}, {stopFd_, POLLIN, 0}};
  for (;;) {
    // Our queue emptied first: libwayland reads for a thread only when its
    // queue holds nothing yet.
    while (wl_display_prepare_read_queue(d, queue_) != 0)
      if (wl_display_dispatch_queue_pending(d, queue_) < 0) return;
    // Sends what the listeners just asked for, such as a new keyboard, before the thread sleeps.
    wl_display_flush(d);
    if (poll(fds, 2, -1) < 0) {
      wl_display_cancel_read(d);
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) {
      wl_display_cancel_read(d);
      return;
    }
    if (fds[0].revents & POLLIN) {
      // Whichever thread reads last takes the socket's events, each to its
      // own queue.
      if (wl_display_read_events(d) < 0) return;
    } else {
      wl_display_cancel_read(d);
      // The compositor is gone; the loop's thread ends the show.
      if (fds[0].revents & (POLLERR | POLLHUP)) return;
    }
    if (wl_display_dispatch_queue_pending(d, queue_) < 0) return;
  }
}

// ------------------------------------------------------------ the page's keys

PageKeyboard::PageKeyboard(wl_registry* registry, std::uint32_t seatName, OnText onText, void* data)
    : onText_(onText), data_(data), context_(xkb_context_new(XKB_CONTEXT_NO_FLAGS)) {
  // Without a registry, a seat (name 0) or a context the object stays inert: no listener is added
  // and onText is never called.
  if (!registry || !seatName || !context_) return;
  seat_ =
      static_cast<wl_seat*>(wl_registry_bind(registry, seatName, &wl_seat_interface, kSeatVersion));
  static constexpr wl_seat_listener kSeatListener = {
      [](void* self, wl_seat* seat, std::uint32_t capabilities) {
        auto* me = static_cast<PageKeyboard*>(self);
        // Capabilities may be told again; the first keyboard is kept.
        if (!(capabilities & WL_SEAT_CAPABILITY_KEYBOARD) || me->keyboard_) return;
        me->keyboard_ = wl_seat_get_keyboard(seat);
        static constexpr wl_keyboard_listener kListener = {
            [](void* self, wl_keyboard*, std::uint32_t format, int fd, std::uint32_t size) {
              if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1)
                static_cast<PageKeyboard*>(self)->keymap(fd, size);
              close(fd);
            },
            [](void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {},
            [](void*, wl_keyboard*, std::uint32_t, wl_surface*) {},
            [](void* self, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key,
               std::uint32_t state) {
              // Text comes from presses alone, so a key gives its character once, not again at
              // release.
              if (state == WL_KEYBOARD_KEY_STATE_PRESSED)
                static_cast<PageKeyboard*>(self)->key(key);
            },
            [](void* self, wl_keyboard*, std::uint32_t, std::uint32_t depressed,
               std::uint32_t latched, std::uint32_t locked, std::uint32_t group) {
              auto* me = static_cast<PageKeyboard*>(self);
              // No state exists until a keymap has compiled. The compositor's masks are taken as
              // they are, with group as the locked layout; this is what makes a shifted letter a
              // capital.
              if (me->state_)
                xkb_state_update_mask(me->state_, depressed, latched, locked, 0, 0, group);
            },
            nullptr,
        };
        wl_keyboard_add_listener(me->keyboard_, &kListener, me);
      },
      nullptr};
  wl_seat_add_listener(seat_, &kSeatListener, this);
}

PageKeyboard::~PageKeyboard() {
  if (keyboard_) wl_keyboard_destroy(keyboard_);
  if (seat_) wl_seat_destroy(seat_);
  if (state_) xkb_state_unref(state_);
  if (keymap_) xkb_keymap_unref(keymap_);
  if (context_) xkb_context_unref(context_);
}

// The size counts the text's closing null, which strnlen leaves out while never reading past the
// mapping. The compiled keymap does not need the text, so it is unmapped at once. If compiling
// fails, the previous keymap and state stay in use.
void PageKeyboard::keymap(int fd, std::uint32_t size) {
  void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (text == MAP_FAILED) return;
  xkb_keymap* keymap = xkb_keymap_new_from_buffer(
      context_, static_cast<const char*>(text), strnlen(static_cast<const char*>(text), size),
      XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
  munmap(text, size);
  if (!keymap) return;
  if (state_) xkb_state_unref(state_);
  if (keymap_) xkb_keymap_unref(keymap_);
  keymap_ = keymap;
  state_ = xkb_state_new(keymap_);
}

// Evdev code 30, for example, is looked up as 38, and gives "a" on a US layout.
void PageKeyboard::key(std::uint32_t code) {
  if (!state_) return;
  char text[8] = {};
  const std::uint32_t c = xkb_state_key_get_utf32(state_, code + kXkbCodeOffset);
  // Drops keys without a character (0) and control characters such as Enter (13), Escape (27) and
  // Delete (0x7F).
  if (c < 0x20 || c == 0x7F) return;
  if (xkb_state_key_get_utf8(state_, code + kXkbCodeOffset, text, sizeof text) <= 0) return;
  // The text is null-terminated and lives on this stack frame, so the receiver must copy what it
  // wants to keep.
  onText_(data_, text);
}

}  // namespace vl::linux_backend
