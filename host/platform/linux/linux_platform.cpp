// The backend object itself: the Wayland decision, GTK's start and the DPI
// decision.
#include "linux_platform.h"

#include <cstdlib>
#include <string>

#include "constants.h"
#include "gtk_module.h"
#include "rules.h"
#include "show_window.h"
#include "wayland_client.h"
#include "wayland_show_window.h"
#include "wayland_surface.h"
#include "x11_show_window.h"

namespace vl {

std::unique_ptr<Platform> makePlatform() { return std::make_unique<LinuxPlatform>(); }

LinuxPlatform::LinuxPlatform() = default;
LinuxPlatform::~LinuxPlatform() = default;

namespace {

std::optional<std::string> environment(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  return value ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace

bool LinuxPlatform::saverOnWayland() {
  if (!wayland_) {
    wayland_ =
        !gtkAsked_ &&
        wantsNativeWayland(environment("WAYLAND_DISPLAY"), environment(kWaylandSwitchVariable)) &&
        linux_backend::compositorOffersLayerShell();
    if (*wayland_) waylandInput_ = std::make_shared<linux_backend::WaylandInput>();
  }
  return *wayland_;
}

bool LinuxPlatform::gtkReady() {
  gtkAsked_ = true;
  linux_backend::GtkModule* module = gtk();
  return module && module->open(wayland_.value_or(false));
}

Result<std::unique_ptr<linux_backend::ShowWindow>> LinuxPlatform::openShowWindow(
    const linux_backend::ShowWindowOptions& options) {
  // Only the saver's window is ever a layer surface, as with the web view.
  if (!options.coversScreen || !saverOnWayland()) return linux_backend::openX11ShowWindow(options);
  // On the compositor itself, with no toolkit: GTK and WebKitGTK stay
  // unloaded, and the seat's input is read on a thread of its own.
  return linux_backend::openWaylandShowWindow(options, waylandInput_);
}

std::vector<Rect> LinuxPlatform::waylandMonitors() {
  // Asked of the compositor over a connection of our own, as GTK would list
  // them (the logical layout), so that the web view's layer surface finds
  // its output by the same rectangle.
  return linux_backend::waylandOutputs();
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
