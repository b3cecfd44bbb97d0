// The placement's header (with the platform interface) before this one's,
// whose handles bring Xlib's macros.
#include "x11_placement.h"
#include "xss_embed.h"

#include <algorithm>
#include <csignal>

#include <glib-unix.h>
#include <gdk/gdkx.h>

#include "constants.h"

namespace vl::linux_backend {

namespace {

// X's window sizes are 16-bit, and servers refuse more than 32767.
constexpr int kMaxXWindowSidePx = 32767;

}  // namespace

GObjectPtr<GdkWindow> embedTarget(std::uint64_t window) {
  GObjectPtr<GdkWindow> target;
  if (window == 0) {
    target.reset(GDK_WINDOW(g_object_ref(gdk_get_default_root_window())));
  } else if (window <= 0x1FFFFFFF) {
    // X ids have 29 bits; NULL when no such window exists (any more).
    target.reset(gdk_x11_window_foreign_new_for_display(gdk_display_get_default(), window));
  }
  return target;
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
  // The daemon has the keyboard and ends the show itself; our window only
  // draws.
  gtk_window_set_accept_focus(gtkWindow, FALSE);
  gtk_window_set_focus_on_map(gtkWindow, FALSE);
  gtk_window_set_decorated(gtkWindow, FALSE);
  gtk_window_set_position(gtkWindow, GTK_WIN_POS_NONE);
  attached_ = attach();
  if (!attached_) return;
  fitToTarget();
  // The target's end normally arrives as an event; the watch covers one
  // that went without telling us.
  poll_ = g_timeout_add(static_cast<guint>(kHackTargetPoll.count()), onTargetPoll, this);
}

bool XssEmbedding::attach() {
  GdkWindow* own = gtk_widget_get_window(window_);
  Display* display = GDK_WINDOW_XDISPLAY(own);
  const Window target = GDK_WINDOW_XID(target_.get());
  const bool root = gdk_window_get_window_type(target_.get()) == GDK_WINDOW_ROOT;
  // The end first: once the target is seen to exist after this, its
  // destruction is sure to reach us as an event. A window destroyed 0.36 s
  // after the start, before this, once left a 1 x 1 top-level window
  // running for ever.
  gdk_window_set_events(
      target_.get(),
      static_cast<GdkEventMask>(gdk_window_get_events(target_.get()) | GDK_STRUCTURE_MASK));
  gdk_window_add_filter(target_.get(), onTargetEvent, this);
  XWindowAttributes a;
  if (!XGetWindowAttributes(display, target, &a) || a.c_class != InputOutput) return false;
  // On the bare root no window manager may handle the window: it becomes
  // the desktop's lowest window instead. Inside the daemon's window no
  // window manager sees it anyway.
  if (root) gdk_window_set_override_redirect(own, TRUE);
  gdk_window_reparent(own, target_.get(), 0, 0);
  // The reparent fails when the target went in between; our window would
  // then stay a top-level one.
  Window rootReturn = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, GDK_WINDOW_XID(own), &rootReturn, &parent, &children, &count))
    return false;
  if (children) XFree(children);
  return parent == target;
}

bool XssEmbedding::targetExists() const {
  XWindowAttributes a;
  return XGetWindowAttributes(GDK_WINDOW_XDISPLAY(target_.get()), GDK_WINDOW_XID(target_.get()),
                              &a) != 0;
}

XssEmbedding::~XssEmbedding() {
  if (poll_) g_source_remove(poll_);
  for (guint source : signalSources_) g_source_remove(source);
  gdk_window_remove_filter(target_.get(), onTargetEvent, this);
}

gboolean XssEmbedding::onTargetPoll(gpointer self) {
  auto* me = static_cast<XssEmbedding*>(self);
  if (!me->targetExists()) me->end_();
  return G_SOURCE_CONTINUE;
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
  // Asked of the server, not of GDK's copy: a window that has gone returns
  // no geometry at all, and GDK's uninitialised one once sized our window
  // beyond X's limits.
  XWindowAttributes a;
  if (!XGetWindowAttributes(GDK_WINDOW_XDISPLAY(target_.get()), GDK_WINDOW_XID(target_.get()), &a))
    return end_();
  const int width = std::clamp(a.width, 1, kMaxXWindowSidePx);
  const int height = std::clamp(a.height, 1, kMaxXWindowSidePx);
  if (view_) capView(GTK_WIDGET(view_), width, height);
  gtk_window_resize(GTK_WINDOW(window_), width, height);
  gdk_window_move_resize(gtk_widget_get_window(window_), 0, 0, width, height);
  // The page shows its picture at a whole-number scale of at least 1. A
  // window smaller than that would show a corner of it; zooming the view out
  // lets the whole picture fit instead.
  const Size shown = shownViewSize(width, height);
  const double fit = fitZoom(shown.w, shown.h);
  if (view_) webkit_web_view_set_zoom_level(view_, fit);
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
