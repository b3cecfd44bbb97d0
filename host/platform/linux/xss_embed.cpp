#include "xss_embed.h"

#include <algorithm>
#include <csignal>

#include <glib-unix.h>
#include <gdk/gdkx.h>

#include "constants.h"

namespace vl::linux_backend {

double fitZoom(int width, int height) {
  return std::min(
      {1.0, width / double(kPagePictureWidthPx), height / double(kPagePictureFittedRowsPx)});
}

XssEmbedding::XssEmbedding(GtkWidget* window, WebKitWebView* view, GdkWindow* target,
                           std::function<void()> end, std::function<void(bool)> zoomed)
    : window_(window),
      view_(view),
      target_(GDK_WINDOW(g_object_ref(target))),
      end_(std::move(end)),
      zoomed_(std::move(zoomed)) {
  // The daemon destroys its window whenever it likes, and with it ours; the
  // requests GTK still has in flight then fail. A trap left in place for the
  // rest of the process keeps those errors from ending it with status 1.
  gdk_x11_display_error_trap_push(gdk_window_get_display(target));
  GtkWindow* gtkWindow = GTK_WINDOW(window_);
  GdkWindow* own = gtk_widget_get_window(window_);
  // The daemon has the keyboard and ends the show itself; our window only
  // draws.
  gtk_window_set_accept_focus(gtkWindow, FALSE);
  gtk_window_set_focus_on_map(gtkWindow, FALSE);
  gtk_window_set_decorated(gtkWindow, FALSE);
  gtk_window_set_position(gtkWindow, GTK_WIN_POS_NONE);
  const bool root = gdk_window_get_window_type(target) == GDK_WINDOW_ROOT;
  // On the bare root no window manager may handle the window: it becomes
  // the desktop's lowest window instead. Inside the daemon's window no
  // window manager sees it anyway.
  if (root) gdk_window_set_override_redirect(own, TRUE);
  gdk_window_reparent(own, target, 0, 0);
  gdk_window_set_events(
      target, static_cast<GdkEventMask>(gdk_window_get_events(target) | GDK_STRUCTURE_MASK));
  gdk_window_add_filter(target, onTargetEvent, this);
  fitToTarget();
}

XssEmbedding::~XssEmbedding() {
  for (guint source : signalSources_) g_source_remove(source);
  gdk_window_remove_filter(target_.get(), onTargetEvent, this);
}

void XssEmbedding::shown() {
  if (gdk_window_get_window_type(target_.get()) == GDK_WINDOW_ROOT)
    gdk_window_lower(gtk_widget_get_window(window_));
}

void XssEmbedding::watchEndSignals() {
  if (!signalSources_.empty()) return;
  // A screensaver daemon ends its display mode with SIGTERM. Ending the
  // loop instead of dying at once lets the view close its web processes.
  for (int sig : {SIGTERM, SIGINT, SIGHUP})
    signalSources_.push_back(g_unix_signal_add(sig, onEndSignal, this));
}

gboolean XssEmbedding::onEndSignal(gpointer self) {
  static_cast<XssEmbedding*>(self)->end_();
  return G_SOURCE_CONTINUE;
}

void XssEmbedding::fitToTarget() {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  gdk_window_get_geometry(target_.get(), &x, &y, &width, &height);
  width = width > 0 ? width : 1;
  height = height > 0 ? height : 1;
  gtk_window_resize(GTK_WINDOW(window_), width, height);
  gdk_window_move_resize(gtk_widget_get_window(window_), 0, 0, width, height);
  // The page shows its picture at a whole-number scale of at least 1. A
  // window smaller than that would show a corner of it; zooming the view out
  // lets the whole picture fit instead.
  const double fit = fitZoom(width, height);
  webkit_web_view_set_zoom_level(view_, fit);
  zoomed_(fit < 1.0);
}

GdkFilterReturn XssEmbedding::onTargetEvent(GdkXEvent* xevent, GdkEvent*, gpointer self) {
  auto* me = static_cast<XssEmbedding*>(self);
  const XEvent* e = static_cast<const XEvent*>(xevent);
  const Window target = GDK_WINDOW_XID(me->target_.get());
  if (e->type == ConfigureNotify && e->xconfigure.window == target) {
    me->fitToTarget();
  } else if (e->type == DestroyNotify && e->xdestroywindow.window == target) {
    // Our window went with it.
    me->end_();
  }
  return GDK_FILTER_CONTINUE;
}

}  // namespace vl::linux_backend
