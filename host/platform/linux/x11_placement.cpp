#include "x11_placement.h"

#include <cstdio>

#include "constants.h"
#include "x11_frames.h"

namespace vl::linux_backend {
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
  Display* display = GDK_WINDOW_XDISPLAY(gtk_widget_get_window(window_));
  if (!dpmsSource_ && displayCanSleep(display))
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
  GdkWindow* own = gtk_widget_get_window(me->window_);
  if (!me->closed_ && managedWindowAbove(GDK_WINDOW_XDISPLAY(own), GDK_WINDOW_XID(own))) {
    me->lastRaise_ = std::chrono::steady_clock::now();
    gdk_window_raise(gtk_widget_get_window(me->window_));
  }
  return G_SOURCE_REMOVE;
}

gboolean SaverPlacement::onDpmsPoll(gpointer self) {
  auto* me = static_cast<SaverPlacement*>(self);
  me->setShown(me->obscured_,
               displayAsleep(GDK_WINDOW_XDISPLAY(gtk_widget_get_window(me->window_))));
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

}  // namespace vl::linux_backend
