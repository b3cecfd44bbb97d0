// A virtual keyboard and pointer that stay on the compositor's seat, as a
// real keyboard and mouse do, driven by lines on standard input:
//   key CODE      press and release an evdev key code (30 is A)
//   click         press and release the left button, without moving
//   move DX DY    move the pointer by DX, DY pixels
//   wheel         one step of the wheel down
// Each line is answered "ok" once the compositor has taken it. Ends at the
// end of its input.
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

enum { kBtnLeft = 0x110, kAxisVertical = 0, kPressed = 1, kReleased = 0 };

// Filled by on_global during the first roundtrip in main; a member still null afterwards means the
// compositor did not announce that interface.
struct globals {
  struct wl_seat* seat;
  struct zwp_virtual_keyboard_manager_v1* keyboards;
  struct zwlr_virtual_pointer_manager_v1* pointers;
};

// Runs once for each global the compositor announces. The interface is matched by its string,
// while name is the number that binding needs. Everything is bound at version 1, whatever higher
// version is offered.
static void on_global(void* data, struct wl_registry* registry, uint32_t name,
                      const char* interface, uint32_t version) {
  struct globals* g = data;
  (void)version;
  // With several seats the first one announced is kept, and both virtual devices join it.
  if (!strcmp(interface, wl_seat_interface.name) && !g->seat)
    g->seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
  else if (!strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name))
    g->keyboards = wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1);
  else if (!strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name))
    g->pointers = wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
}
static void on_global_remove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data, (void)registry, (void)name;
}
static const struct wl_registry_listener registry_listener = {on_global, on_global_remove};

// Milliseconds from a clock that does not jump when the wall time is set. The value wraps after
// about 49.7 days, which suits event times, as they have no fixed starting point.
static uint32_t now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (uint32_t)(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

// The keyboard needs a keymap before its first key: the default one.
static int send_keymap(struct zwp_virtual_keyboard_v1* keyboard) {
  struct xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  struct xkb_rule_names names = {"evdev", "pc105", "us", "", ""};
  // Each step yields NULL when the one before it failed, so the test of text below covers the
  // whole chain.
  struct xkb_keymap* keymap = context ? xkb_keymap_new_from_names(context, &names, 0) : NULL;
  char* text = keymap ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : NULL;
  int ok = 0;
  if (text) {
    // The terminating NUL is part of the keymap text, so it is counted, written and announced in
    // the size.
    const size_t size = strlen(text) + 1;
    const int fd = memfd_create("vl-keymap", MFD_CLOEXEC);
    // A short write counts as a failure, since the compositor would otherwise map fewer bytes than
    // it was told.
    if (fd >= 0 && write(fd, text, size) == (ssize_t)size) {
      zwp_virtual_keyboard_v1_keymap(keyboard, XKB_KEYMAP_FORMAT_TEXT_V1, fd, (uint32_t)size);
      ok = 1;
    }
    // Closing here is fine even if the request is still queued: libwayland duplicates the
    // descriptor when it marshals the request.
    if (fd >= 0) close(fd);
  }
  // All three calls accept NULL, so this one cleanup serves success and every failure.
  free(text);
  xkb_keymap_unref(keymap);
  xkb_context_unref(context);
  return ok;
}

int main(void) {
  struct wl_display* display = wl_display_connect(NULL);
  if (!display) {
    fprintf(stderr, "wlinput: no Wayland display\n");
    return 1;
  }
  struct globals g = {0};
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, &g);
  // The globals arrive as events, so g stays empty until this roundtrip has dispatched them.
  wl_display_roundtrip(display);
  if (!g.seat || !g.keyboards || !g.pointers) {
    fprintf(stderr, "wlinput: the compositor offers no virtual keyboard or pointer\n");
    return 1;
  }
  struct zwp_virtual_keyboard_v1* keyboard =
      zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(g.keyboards, g.seat);
  struct zwlr_virtual_pointer_v1* pointer =
      zwlr_virtual_pointer_manager_v1_create_virtual_pointer(g.pointers, g.seat);
  if (!send_keymap(keyboard)) {
    fprintf(stderr, "wlinput: no keymap\n");
    return 1;
  }
  // Waits until the compositor has handled both new devices and the keymap, so that whoever reads
  // "ready" can send a key at once.
  wl_display_roundtrip(display);
  printf("ready\n");
  // Output to a pipe is fully buffered, so without a flush the driving process would wait for an
  // answer that never left.
  fflush(stdout);

  char line[128];
  while (fgets(line, sizeof line, stdin)) {
    int a = 0;
    int b = 0;
    if (sscanf(line, "key %d", &a) == 1) {
      // Press and release go out back to back, so the key is not left held down.
      zwp_virtual_keyboard_v1_key(keyboard, now_ms(), (uint32_t)a, kPressed);
      zwp_virtual_keyboard_v1_key(keyboard, now_ms(), (uint32_t)a, kReleased);
    } else if (!strncmp(line, "click", 5)) {
      // A frame marks the end of a group of pointer events that belong together. Press and release
      // each get their own, so they count as two successive events.
      zwlr_virtual_pointer_v1_button(pointer, now_ms(), kBtnLeft, kPressed);
      zwlr_virtual_pointer_v1_frame(pointer);
      zwlr_virtual_pointer_v1_button(pointer, now_ms(), kBtnLeft, kReleased);
      zwlr_virtual_pointer_v1_frame(pointer);
    } else if (sscanf(line, "move %d %d", &a, &b) == 2) {
      // The distances travel as 24.8 fixed point numbers, so 3 is sent as 768. Negative values
      // move left or up.
      zwlr_virtual_pointer_v1_motion(pointer, now_ms(), wl_fixed_from_int(a), wl_fixed_from_int(b));
      zwlr_virtual_pointer_v1_frame(pointer);
    } else if (!strncmp(line, "wheel", 5)) {
      // A positive value on the vertical axis scrolls down.
      zwlr_virtual_pointer_v1_axis(pointer, now_ms(), kAxisVertical, wl_fixed_from_int(10));
      zwlr_virtual_pointer_v1_frame(pointer);
    } else {
      printf("unknown\n");
      fflush(stdout);
      // Skips the roundtrip and the "ok", so an unknown line still gets exactly one answer.
      continue;
    }
    // The roundtrip sends the queued requests and waits for the compositor to work through them,
    // which is what "ok" promises. It returns -1 when the connection has failed, and the program
    // then ends without that answer.
    if (wl_display_roundtrip(display) < 0) return 1;
    printf("ok\n");
    fflush(stdout);
  }
  zwlr_virtual_pointer_v1_destroy(pointer);
  zwp_virtual_keyboard_v1_destroy(keyboard);
  // Delivers the two destroy requests before the connection closes.
  wl_display_roundtrip(display);
  wl_display_disconnect(display);
  return 0;
}
