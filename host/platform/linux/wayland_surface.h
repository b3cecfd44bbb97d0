#pragma once
// The saver on a Wayland compositor that offers layer-shell: whether the
// compositor offers it, and what the input watch reads instead of the X
// server's pointer and keys, since Wayland lets no client see another's.
// The show runner's layer surface, and the thread that feeds this from the
// seat, are the host's own (wayland_show_window.h, wayland_seat.h); the web
// view's, and the hook that feeds this from its events, GTK's
// (wayland_layer.h).
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

// The platform interface before any toolkit header.
#include "platform.h"

namespace vl::linux_backend {

// Whether the compositor named by WAYLAND_DISPLAY offers layer-shell, asked
// over a connection of our own before GTK opens any display. False when
// there is no compositor to ask.
bool compositorOffersLayerShell();

// What the seat tells the input watch: written by the seat's thread (the
// GTK thread under the web view), read by the watch's.
class WaylandInput {
 public:
  // A key, button, wheel or touch, pressed or released: each ends the saver
  // after the grace second. A key held since before the surface had the
  // keyboard is seen at its release, as Wayland does not say it is down.
  void press() { presses_.fetch_add(1, std::memory_order_relaxed); }
  // The pointer over the surface, in its pixels; the first position is where
  // the pointer showed itself.
  void pointerAt(std::int32_t x, std::int32_t y);

  std::optional<Point> pointer() const;
  // Whether anything was pressed since the last call.
  bool pressedSince();

 private:
  std::atomic<std::uint64_t> presses_{0};
  std::uint64_t seenPresses_ = 0;  // the watch's thread only
  // x and y packed into one word, so that the watch never reads a torn pair;
  // kNoPointer until the pointer first shows itself.
  static constexpr std::uint64_t kNoPointer = ~std::uint64_t{0};
  std::atomic<std::uint64_t> pointer_{kNoPointer};
};

std::unique_ptr<InputProbe> makeWaylandInputProbe(std::shared_ptr<WaylandInput> input);

}  // namespace vl::linux_backend
