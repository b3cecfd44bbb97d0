#pragma once
// Owners for the GLib, GTK and Xlib resources of the Linux backend: each
// releases its object in the destructor, none can be copied. Include this
// after any other X11 header (gdkx.h among them).
#include <memory>

#include <glib-object.h>
#include <glib.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
// Xlib names its int result type with a macro, "Status", which would replace
// the platform interface's class of that name; nothing here needs the macro.
#undef Status

namespace vl::linux_backend {

// One reference to a GObject (a cursor, a content manager, a web context).
struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
  void operator()(GError* error) const {
    if (error) g_error_free(error);
  }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GFree {
  void operator()(gpointer p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

// A connection of our own to the X server, closed with the owner.
struct DisplayClose {
  void operator()(Display* display) const {
    if (display) XCloseDisplay(display);
  }
};
using DisplayPtr = std::unique_ptr<Display, DisplayClose>;

struct MonitorsFree {
  void operator()(XRRMonitorInfo* monitors) const {
    if (monitors) XRRFreeMonitors(monitors);
  }
};
using MonitorsPtr = std::unique_ptr<XRRMonitorInfo, MonitorsFree>;

}  // namespace vl::linux_backend
