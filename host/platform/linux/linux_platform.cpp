// The backend object itself: GTK start-up and the DPI decision.
#include "linux_platform.h"

#include <cstdlib>
#include <string>

#include <gtk/gtk.h>

#include "constants.h"
#include "layer_show_window.h"
#include "rules.h"
#include "wayland_surface.h"
#include "x11_show_window.h"

namespace vl {

std::unique_ptr<Platform> makePlatform() { return std::make_unique<LinuxPlatform>(); }

namespace {

std::optional<std::string> environment(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  return value ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace

bool LinuxPlatform::saverOnWayland() {
  if (!wayland_) {
    wayland_ =
        !gtk_ &&
        wantsNativeWayland(environment("WAYLAND_DISPLAY"), environment(kWaylandSwitchVariable)) &&
        linux_backend::compositorOffersLayerShell();
    if (*wayland_) waylandInput_ = std::make_shared<linux_backend::WaylandInput>();
  }
  return *wayland_;
}

bool LinuxPlatform::gtkReady() {
  if (!gtk_) {
    if (wayland_.value_or(false)) {
      // The native saver: GTK, and WebKit's own processes after it, on the
      // compositor itself.
      setenv("GDK_BACKEND", "wayland", 1);
      gdk_set_allowed_backends("wayland");
    } else {
      // The window placement, the monitors and the input watch speak Xlib,
      // so GTK must draw on X11 too: XWayland on a Wayland desktop. Said in
      // the environment as well, so that WebKit's own processes and the
      // saver processes started for other monitors never try the Wayland
      // display.
      if (const char* x = std::getenv("DISPLAY"); x && *x) setenv("GDK_BACKEND", "x11", 1);
      gdk_set_allowed_backends("x11");
    }
    gtk_ = gtk_init_check(nullptr, nullptr) != FALSE;
  }
  return *gtk_;
}

Result<std::unique_ptr<linux_backend::ShowWindow>> LinuxPlatform::openShowWindow(
    const linux_backend::ShowWindowOptions& options) {
  // Only the saver's window is ever a layer surface, as with the web view.
  if (!options.coversScreen || !saverOnWayland()) return linux_backend::openX11ShowWindow(options);
  if (!gtkReady())
    return Result<std::unique_ptr<linux_backend::ShowWindow>>::failure(noDisplayText());
  return linux_backend::makeLayerShowWindow(options, waylandInput_);
}

std::vector<Rect> LinuxPlatform::waylandMonitors() {
  if (!gtkReady()) return {};
  GdkDisplay* display = gdk_display_get_default();
  std::vector<Rect> out;
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    GdkRectangle a;
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &a);
    out.push_back({a.x, a.y, a.x + a.width, a.y + a.height});
  }
  return out;
}

std::string LinuxPlatform::noDisplayText() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland && *wayland)
      return "no X display (DISPLAY is not set): this Wayland session has no XWayland, "
             "which the saver needs";
    return "no X display (DISPLAY is not set)";
  }
  return std::string("cannot open the X display \"") + display + "\"";
}

void LinuxPlatform::setDpiAwareness() {
  // X11 coordinates are device pixels already; only GTK's own scale factor
  // could turn the monitor rectangles into logical units. Fixing it at 1 (for
  // this process and the ones it starts) keeps every coordinate physical; the
  // page picks its whole-number zoom from the physical size.
  setenv("GDK_SCALE", "1", 1);
}

}  // namespace vl
