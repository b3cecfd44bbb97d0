// The platform interface first, then DPMS after GDK, which brings the Xlib
// types it needs, and before handles.h ends Xlib's "Status" macro that
// DPMS's declarations use.
#include "platform.h"

#include <gdk/gdkx.h>
#include <X11/extensions/dpms.h>

#include "x11_placement.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "constants.h"
#include "x11_frames.h"

namespace vl::linux_backend {
namespace {

struct XFreeDeleter {
  void operator()(void* p) const {
    if (p) XFree(p);
  }
};

}  // namespace

bool managedWindowAbove(std::span<const StackedWindow> bottomToTop, Window self, const Rect& area) {
  bool found = false;
  // Only those after our own window matter.
  for (const StackedWindow& w : bottomToTop) {
    if (w.id == self) {
      found = true;
      continue;
    }
    if (!found) continue;
    const bool overlaps =
        w.area.L < area.R && area.L < w.area.R && w.area.T < area.B && area.T < w.area.B;
    if (w.viewable && !w.overrideRedirect && overlaps) return true;
  }
  return false;
}

std::chrono::milliseconds raiseDelay(std::chrono::steady_clock::time_point lastRaise,
                                     std::chrono::steady_clock::time_point now) {
  const auto due =
      std::chrono::duration_cast<std::chrono::milliseconds>(lastRaise + kRaiseIntervalMin - now);
  return due.count() > 0 ? due : std::chrono::milliseconds(0);
}

Size shownViewSize(int width, int height) {
  return {std::clamp(width, 1, kMaxShowSidePx), std::clamp(height, 1, kMaxShowSidePx)};
}

void capView(GtkWidget* view, int width, int height) {
  const Size shown = shownViewSize(width, height);
  if (shown.w == width && shown.h == height) {
    gtk_widget_set_halign(view, GTK_ALIGN_FILL);
    gtk_widget_set_valign(view, GTK_ALIGN_FILL);
    gtk_widget_set_size_request(view, -1, -1);
    return;
  }
  gtk_widget_set_halign(view, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(view, GTK_ALIGN_CENTER);
  gtk_widget_set_size_request(view, shown.w, shown.h);
}

void fillWithBackground(GtkWidget* widget, std::uint32_t rgb) {
  GdkWindow* window = gtk_widget_get_window(widget);
  Display* display = GDK_WINDOW_XDISPLAY(window);
  const Window xid = GDK_WINDOW_XID(window);
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, xid, &attributes) || !attributes.visual) return;
  const unsigned long pixel = packPixel(pixelFormatOf(attributes.visual), rgb);
  XSetWindowBackground(display, xid, pixel);
  XClearWindow(display, xid);
}

SaverPlacement::SaverPlacement(GtkWidget* window, GtkWidget* view, std::uint32_t backgroundRgb,
                               bool grabInput)
    : window_(window), view_(view), background_(backgroundRgb), grabInput_(grabInput) {
  g_signal_connect(window_, "map-event", G_CALLBACK(onMap), this);
  g_signal_connect(window_, "visibility-notify-event", G_CALLBACK(onVisibility), this);
  gtk_widget_add_events(window_, GDK_VISIBILITY_NOTIFY_MASK | GDK_STRUCTURE_MASK);
}

SaverPlacement::~SaverPlacement() {
  if (raiseSource_) g_source_remove(raiseSource_);
  if (dpmsSource_) g_source_remove(dpmsSource_);
  g_signal_handlers_disconnect_by_data(window_, this);
}

void SaverPlacement::cover(const Rect& rect) {
  // X cannot make a window of no size; a degenerate rectangle gets one pixel.
  const int width = rect.R - rect.L > 0 ? rect.R - rect.L : 1;
  const int height = rect.B - rect.T > 0 ? rect.B - rect.T : 1;
  GtkWindow* window = GTK_WINDOW(window_);
  // An override-redirect window is left alone by every window manager (no
  // frame, no placement rules, no panels kept clear) and, raised, stacks
  // above all managed windows; it is also the only kind of window that stays
  // on top with no window manager at all. Windows mapped later are answered
  // in onVisibility. The flag takes effect at the next map, hence the unmap.
  if (gtk_widget_get_visible(window_)) gtk_widget_hide(window_);
  gdk_window_set_override_redirect(gtk_widget_get_window(window_), TRUE);
  gtk_window_set_position(window, GTK_WIN_POS_NONE);
  gtk_window_set_resizable(window, TRUE);
  capView(view_, width, height);
  gtk_window_move(window, rect.L, rect.T);
  gtk_window_resize(window, width, height);
  covering_ = true;
  int event = 0;
  int error = 0;
  Display* display = GDK_WINDOW_XDISPLAY(gtk_widget_get_window(window_));
  if (!dpmsSource_ && DPMSQueryExtension(display, &event, &error) && DPMSCapable(display))
    dpmsSource_ = g_timeout_add_seconds(
        static_cast<guint>(std::chrono::seconds(kDpmsPollInterval).count()), onDpmsPoll, this);
  gtk_widget_show(window_);
  GdkWindow* gdkWindow = gtk_widget_get_window(window_);
  gdk_window_move_resize(gdkWindow, rect.L, rect.T, width, height);
  fillWithBackground(window_, background_);
  gdk_window_raise(gdkWindow);
  gdk_display_flush(gtk_widget_get_display(window_));
}

gboolean SaverPlacement::onMap(GtkWidget* window, GdkEvent*, gpointer self) {
  auto* me = static_cast<SaverPlacement*>(self);
  if (me->covering_ && me->grabInput_) {
    // No window manager gives an override-redirect window the keyboard; a
    // grab keeps key presses and clicks from reaching the window that had
    // them, as a screensaver must. It ends with the process. Under XWayland
    // it holds only for X programs, and only while the compositor leaves the
    // keyboard with XWayland (the README says where it does not).
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window));
    const GdkGrabStatus status =
        gdk_seat_grab(seat, gtk_widget_get_window(window), GDK_SEAT_CAPABILITY_ALL, FALSE, nullptr,
                      nullptr, nullptr, nullptr);
    if (status != GDK_GRAB_SUCCESS && !me->grabTold_) {
      me->grabTold_ = true;
      std::fprintf(stderr,
                   "verod-lunara: cannot grab the keyboard and pointer (%s); keys and clicks may "
                   "reach the window beneath\n",
                   status == GDK_GRAB_ALREADY_GRABBED ? "another program holds them"
                   : status == GDK_GRAB_FROZEN        ? "another grab froze them"
                   : status == GDK_GRAB_NOT_VIEWABLE  ? "the window is not viewable"
                                                      : "the X server refused");
    }
  }
  return FALSE;
}

gboolean SaverPlacement::onVisibility(GtkWidget*, GdkEventVisibility* event, gpointer self) {
  auto* me = static_cast<SaverPlacement*>(self);
  if (me->covering_) me->setShown(event->state == GDK_VISIBILITY_FULLY_OBSCURED, me->asleep_);
  if (me->covering_ && event->state != GDK_VISIBILITY_UNOBSCURED && !me->raiseSource_) {
    const auto ms = raiseDelay(me->lastRaise_, std::chrono::steady_clock::now());
    me->raiseSource_ = g_timeout_add(static_cast<guint>(ms.count()), onRaise, me);
  }
  return FALSE;
}

gboolean SaverPlacement::onRaise(gpointer self) {
  auto* me = static_cast<SaverPlacement*>(self);
  me->raiseSource_ = 0;
  if (!me->closed_ && me->managedWindowAbove()) {
    me->lastRaise_ = std::chrono::steady_clock::now();
    gdk_window_raise(gtk_widget_get_window(me->window_));
  }
  return G_SOURCE_REMOVE;
}

gboolean SaverPlacement::onDpmsPoll(gpointer self) {
  auto* me = static_cast<SaverPlacement*>(self);
  Display* display = GDK_WINDOW_XDISPLAY(gtk_widget_get_window(me->window_));
  CARD16 level = DPMSModeOn;
  BOOL enabled = False;
  const bool asleep = DPMSInfo(display, &level, &enabled) && enabled && level != DPMSModeOn;
  me->setShown(me->obscured_, asleep);
  return G_SOURCE_CONTINUE;
}

// Nobody sees a covered window or a sleeping display, so the view is hidden
// then: WebKit marks the page hidden and stops its animation frames and its
// painting, and the page keeps only its show's clock running. The window
// itself stays mapped, so it still answers windows mapped above it.
void SaverPlacement::setShown(bool obscured, bool asleep) {
  const bool wasShown = !obscured_ && !asleep_;
  obscured_ = obscured;
  asleep_ = asleep;
  const bool shown = !obscured_ && !asleep_;
  if (shown == wasShown || closed_) return;
  if (shown) {
    gtk_widget_show(view_);
    gtk_widget_grab_focus(view_);
  } else {
    gtk_widget_hide(view_);
  }
}

bool SaverPlacement::managedWindowAbove() const {
  GdkWindow* window = gtk_widget_get_window(window_);
  Display* display = GDK_WINDOW_XDISPLAY(window);
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  gdk_window_get_geometry(window, &x, &y, &width, &height);
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
    return false;
  const std::unique_ptr<Window, XFreeDeleter> hold(children);
  const Window self = GDK_WINDOW_XID(window);
  // Children come bottom to top; only those above our own window are asked
  // about (a round trip each).
  std::vector<StackedWindow> stack;
  stack.reserve(count);
  bool found = false;
  for (unsigned i = 0; i < count; ++i) {
    if (children[i] == self) {
      found = true;
      stack.push_back({self, {}, true, true});
      continue;
    }
    XWindowAttributes a;
    if (!found || !XGetWindowAttributes(display, children[i], &a)) continue;
    const int side = 2 * a.border_width;
    stack.push_back({children[i],
                     {a.x, a.y, a.x + a.width + side, a.y + a.height + side},
                     a.map_state == IsViewable,
                     a.override_redirect != 0});
  }
  return linux_backend::managedWindowAbove(stack, self, {x, y, x + width, y + height});
}

}  // namespace vl::linux_backend
