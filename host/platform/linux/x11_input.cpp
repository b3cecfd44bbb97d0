// Monitors and the pointer and keys, read over connections of our own to the
// X server, so that neither needs GTK nor shares a connection with it.
#include "linux_platform.h"

#include <algorithm>

#include <X11/extensions/XInput2.h>

#include "handles.h"
#include "wayland_surface.h"

namespace vl {
namespace {

using linux_backend::DisplayPtr;
using linux_backend::MonitorsPtr;

DisplayPtr openDisplay() { return DisplayPtr(XOpenDisplay(nullptr)); }

// The pointer buttons in XQueryPointer's mask; its other bits are modifier
// and lock states, which say nothing about a held key.
constexpr unsigned kButtonBits =
    Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask;

// A press seen as an event, not only as a state: a key tapped for a few
// milliseconds between two polls is down at neither. XInput2's raw events
// come from every device whatever window has the focus or a grab (the saver
// grabs the keyboard itself).
class X11InputProbe final : public InputProbe {
 public:
  explicit X11InputProbe(DisplayPtr display)
      : display_(std::move(display)), root_(DefaultRootWindow(display_.get())) {
    listenForPresses();
  }

  std::optional<Point> pointer() override {
    const auto state = query();
    if (!state) return std::nullopt;
    return state->where;
  }

  bool anyKeyDown() override {
    // Presses since the last call; the watch ignores them in its grace
    // second, so those of the grace second are used up here as well.
    bool pressed = drainPresses();
    if (const auto state = query(); state && (state->mask & kButtonBits)) pressed = true;
    char keys[32] = {};
    XQueryKeymap(display_.get(), keys);
    return pressed ||
           std::any_of(std::begin(keys), std::end(keys), [](char bits) { return bits != 0; });
  }

 private:
  struct PointerState {
    Point where;
    unsigned mask = 0;
  };

  std::optional<PointerState> query() {
    Window rootReturn = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int winX = 0;
    int winY = 0;
    unsigned mask = 0;
    // False only says the pointer is on another screen of this display; the
    // coordinates are still that screen's, which is what the watch compares.
    XQueryPointer(display_.get(), root_, &rootReturn, &child, &rootX, &rootY, &winX, &winY, &mask);
    if (rootReturn == 0) return std::nullopt;
    return PointerState{{rootX, rootY}, mask};
  }

  void listenForPresses() {
    Display* d = display_.get();
    int event = 0;
    int error = 0;
    if (!XQueryExtension(d, "XInputExtension", &xiOpcode_, &event, &error)) return;
    // From 2.1 on raw events reach every client that asks, also while
    // another client (the saver's own window) grabs the device; 2.0 clients
    // get none during a grab.
    int major = 2;
    int minor = 2;
    if (XIQueryVersion(d, &major, &minor) != Success) return;
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawButtonPress);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    XISelectEvents(d, root_, &mask, 1);
    XFlush(d);
    events_ = true;
  }

  bool drainPresses() {
    if (!events_) return false;
    Display* d = display_.get();
    bool pressed = false;
    while (XPending(d) > 0) {
      XEvent e;
      XNextEvent(d, &e);
      XGenericEventCookie& cookie = e.xcookie;
      if (cookie.type == GenericEvent && cookie.extension == xiOpcode_ &&
          (cookie.evtype == XI_RawKeyPress || cookie.evtype == XI_RawButtonPress))
        pressed = true;
    }
    return pressed;
  }

  DisplayPtr display_;
  Window root_;
  int xiOpcode_ = 0;
  // Without XInput2 (a rare X server) the watch still sees held keys.
  bool events_ = false;
};

}  // namespace

std::vector<Rect> LinuxPlatform::monitors() {
  if (saverOnWayland()) return waylandMonitors();
  const DisplayPtr display = openDisplay();
  if (!display) return {};
  Display* d = display.get();
  int eventBase = 0;
  int errorBase = 0;
  if (!XRRQueryExtension(d, &eventBase, &errorBase)) return {};
  // RandR's monitors, not GDK's: GDK lists only monitors with an output,
  // while a monitor may also be a part of a screen (xrandr --setmonitor).
  int count = 0;
  const MonitorsPtr list(XRRGetMonitors(d, DefaultRootWindow(d), True, &count));
  std::vector<Rect> out;
  for (int i = 0; list && i < count; ++i) {
    const XRRMonitorInfo& m = list.get()[i];
    out.push_back({m.x, m.y, m.x + m.width, m.y + m.height});
  }
  return out;
}

Size LinuxPlatform::primaryScreenSize() {
  if (saverOnWayland()) {
    const std::vector<Rect> all = waylandMonitors();
    return all.empty() ? Size{}
                       : Size{all.front().R - all.front().L, all.front().B - all.front().T};
  }
  const DisplayPtr display = openDisplay();
  if (!display) return {};
  Display* d = display.get();
  // The monitor the desktop calls primary; without one, the whole X screen.
  int eventBase = 0;
  int errorBase = 0;
  if (XRRQueryExtension(d, &eventBase, &errorBase)) {
    int count = 0;
    const MonitorsPtr list(XRRGetMonitors(d, DefaultRootWindow(d), True, &count));
    for (int i = 0; list && i < count; ++i)
      if (list.get()[i].primary) return {list.get()[i].width, list.get()[i].height};
  }
  const int screen = DefaultScreen(d);
  return {DisplayWidth(d, screen), DisplayHeight(d, screen)};
}

Result<std::unique_ptr<InputProbe>> LinuxPlatform::openInputProbe() {
  if (saverOnWayland()) return linux_backend::makeWaylandInputProbe(waylandInput_);
  DisplayPtr display = openDisplay();
  if (!display) return Result<std::unique_ptr<InputProbe>>::failure(noDisplayText());
  return std::unique_ptr<InputProbe>(std::make_unique<X11InputProbe>(std::move(display)));
}

}  // namespace vl
