#pragma once
// The web view's window for the native Wayland saver (the show runner's is
// wayland_show_window.h): an overlay layer surface on one output,
// anchored to its four edges, over every panel and notification, with the
// keyboard to itself; and the hook that gives the input watch the surface's
// own events.
#include <memory>

// The platform interface before any toolkit header.
#include "platform.h"

#include <gtk/gtk.h>

#include "wayland_surface.h"

namespace vl::linux_backend {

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
