#pragma once
// The saver's window placement on X11: a window that covers one monitor
// above every managed window, raised again (not too often) when one is
// mapped above it, with the keyboard grabbed; and the display's sleep, during
// which (as while the window is covered) the web view stops painting.
#include <chrono>
#include <cstdint>

// The platform interface before X11's headers, whose macros (None, Status)
// would replace its names.
#include "platform.h"

#include <gtk/gtk.h>
#include <gdk/gdkx.h>

#include "handles.h"
#include "x11_stacking.h"

namespace vl::linux_backend {

// Fills window with rgb by the X server itself on every map and exposure,
// before GTK has drawn a frame and while the main thread is still busy.
void fillWithBackground(GtkWidget* window, std::uint32_t rgb);

// Gives view that size, centred in its window, whose background shows
// around it.
void capView(GtkWidget* view, int width, int height);

class SaverPlacement {
 public:
  // window: the top-level window; view: its content, hidden while nobody
  // can see it. grabInput: the keyboard and pointer are taken once the
  // window covers its monitor (by the first saver only: the X server has one
  // grab, and every saver hears input through XInput2 all the same).
  SaverPlacement(GtkWidget* window, GtkWidget* view, std::uint32_t backgroundRgb,
                 bool grabInput = true);
  ~SaverPlacement();
  SaverPlacement(const SaverPlacement&) = delete;
  SaverPlacement& operator=(const SaverPlacement&) = delete;

  // Moves the window over rect (a monitor) above every window and shows it.
  void cover(const Rect& rect);
  bool covering() const { return covering_; }
  void windowClosed() { closed_ = true; }

 private:
  static gboolean onVisibility(GtkWidget*, GdkEventVisibility* event, gpointer self);
  static gboolean onMap(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean onRaise(gpointer self);
  static gboolean onDpmsPoll(gpointer self);
  void setShown(bool obscured, bool asleep);

  GtkWidget* window_;
  GtkWidget* view_;
  std::uint32_t background_;
  bool covering_ = false;
  bool grabInput_ = true;
  bool grabTold_ = false;  // a failed grab was logged
  bool obscured_ = false;  // the saver window is fully covered
  bool asleep_ = false;    // the display is off (DPMS)
  bool closed_ = false;
  guint raiseSource_ = 0;  // timeout source of a pending raise
  guint dpmsSource_ = 0;   // timeout source of the display-sleep poll
  std::chrono::steady_clock::time_point lastRaise_{};
};

}  // namespace vl::linux_backend
