#pragma once
// The saver on a Wayland compositor that offers layer-shell: the window is an
// overlay layer surface on one output, anchored to its four edges, over every
// panel and notification, with the keyboard to itself; and the input watch
// reads the surface's own events, since Wayland lets no client see another's
// pointer or keys.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

// The platform interface before any toolkit header.
#include "platform.h"

#include <gtk/gtk.h>

namespace vl::linux_backend {

// Whether the compositor named by WAYLAND_DISPLAY offers layer-shell, asked
// over a connection of our own before GTK opens any display. False when
// there is no compositor to ask.
bool compositorOffersLayerShell();

// What the surfaces' events tell the input watch: written by the GTK thread,
// read by the watch's.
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

// Every GDK event of this process passes by input before GTK handles it, so
// that the web view, which takes the keys and clicks for itself, hides none
// of them. One at a time; the destructor gives GTK its handler back.
class InputHook {
 public:
  explicit InputHook(std::shared_ptr<WaylandInput> input);
  ~InputHook();
  InputHook(const InputHook&) = delete;
  InputHook& operator=(const InputHook&) = delete;

 private:
  static void onEvent(GdkEvent* event, gpointer self);
  std::shared_ptr<WaylandInput> input_;
};

class LayerPlacement {
 public:
  // window: a top-level window not yet realized.
  explicit LayerPlacement(GtkWidget* window);
  LayerPlacement(const LayerPlacement&) = delete;
  LayerPlacement& operator=(const LayerPlacement&) = delete;

  // Puts the surface on the output whose area holds rect's top-left corner
  // (the compositor's choice when none does) and shows it.
  void cover(const Rect& rect);
  bool covering() const { return covering_; }
  // The refresh rate of the output cover() chose, in millihertz; 0 before,
  // when the compositor chooses, or when it does not say.
  int refreshMilliHz() const { return refreshMilliHz_; }

 private:
  GtkWidget* window_;
  int refreshMilliHz_ = 0;
  bool covering_ = false;
};

}  // namespace vl::linux_backend
