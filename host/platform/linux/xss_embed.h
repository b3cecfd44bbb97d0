#pragma once
// The XScreenSaver embedding (hack mode): the web view's window put inside
// the daemon's window (or on the bare root), kept at its size, and ended with
// it or with the daemon's signal.
#include <cstdint>
#include <functional>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "handles.h"

namespace vl::linux_backend {

// The window a display mode draws into: the bare root for 0, else another
// program's window by its X id; null when no such window exists (any more).
GObjectPtr<GdkWindow> embedTarget(std::uint64_t window);

class XssEmbedding {
 public:
  // Puts window (holding view) into target now and checks that it is there:
  // see attached(). end is called when the show must end (the target is
  // gone, the daemon's signal); zoomed with whether the view is zoomed out
  // (its device pixels are not the window's then). view may be null (the
  // show runner, which zooms itself).
  XssEmbedding(GtkWidget* window, WebKitWebView* view, GdkWindow* target, std::function<void()> end,
               std::function<void(bool zoomed)> zoomed);
  ~XssEmbedding();
  XssEmbedding(const XssEmbedding&) = delete;
  XssEmbedding& operator=(const XssEmbedding&) = delete;

  // False when the target was gone before it could tell us of its end, or
  // cannot hold a window that draws (InputOnly): the show must not start,
  // as our window would be a top-level one of its own.
  bool attached() const { return attached_; }
  // The window has been shown for the first time.
  void shown();
  // The message loop is about to run: the daemon's signals end it.
  void watchEndSignals();

 private:
  bool attach();
  bool targetExists() const;
  void fitToTarget();
  static GdkFilterReturn onTargetEvent(GdkXEvent* xevent, GdkEvent*, gpointer self);
  static gboolean onEndSignal(gpointer self);
  static gboolean onTargetPoll(gpointer self);

  GtkWidget* window_;
  WebKitWebView* view_;
  // The daemon's window we fill (our reference).
  GObjectPtr<GdkWindow> target_;
  std::function<void()> end_;
  std::function<void(bool)> zoomed_;
  bool attached_ = false;
  // The signal sources that end the loop, and the target's watch.
  std::vector<guint> signalSources_;
  guint poll_ = 0;
};

}  // namespace vl::linux_backend
