// The platform interface first, then DPMS after Xlib, which brings the types
// it needs, and before handles.h ends Xlib's "Status" macro that DPMS's
// declarations use.
#include "platform.h"

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>

#include "x11_stacking.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "constants.h"

namespace vl::linux_backend {
namespace {

struct XFreeDeleter {
  void operator()(void* p) const {
    if (p) XFree(p);
  }
};

}  // namespace

// Makes one pass from the bottom up. If self is not in the list, found stays false and the answer
// is false.
bool managedWindowAbove(std::span<const StackedWindow> bottomToTop, Window self, const Rect& area) {
  bool found = false;
  // Only those after our own window matter.
  for (const StackedWindow& w : bottomToTop) {
    if (w.id == self) {
      found = true;
      continue;
    }
    if (!found) continue;
    // The comparisons are strict, so windows that only share an edge do not overlap: one starting
    // at x = 1920 leaves an area with R = 1920 alone.
    const bool overlaps =
        w.area.L < area.R && area.L < w.area.R && w.area.T < area.B && area.T < w.area.B;
    if (w.viewable && !w.overrideRedirect && overlaps) return true;
  }
  return false;
}

bool managedWindowAbove(Display* display, Window self) {
  XWindowAttributes own;
  if (!XGetWindowAttributes(display, self, &own)) return false;
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
    return false;
  // Xlib allocated the child list; hold frees it on every return below.
  const std::unique_ptr<Window, XFreeDeleter> hold(children);
  // Children come bottom to top; only those above our own window are asked
  // about (a round trip each).
  std::vector<StackedWindow> stack;
  stack.reserve(count);
  bool found = false;
  for (unsigned i = 0; i < count; ++i) {
    if (children[i] == self) {
      found = true;
      // Only the id of this entry is read; it marks where self stands, so its empty area does not
      // matter.
      stack.push_back({self, {}, true, true});
      continue;
    }
    XWindowAttributes a;
    // A child whose attributes cannot be read is left out of the stack.
    if (!found || !XGetWindowAttributes(display, children[i], &a)) continue;
    // X reports width without the border, while x and y are the border's outer corner: width 100
    // with border 2 spans 104 pixels.
    const int side = 2 * a.border_width;
    stack.push_back({children[i],
                     {a.x, a.y, a.x + a.width + side, a.y + a.height + side},
                     a.map_state == IsViewable,
                     a.override_redirect != 0});
  }
  return managedWindowAbove(stack, self, {own.x, own.y, own.x + own.width, own.y + own.height});
}

std::chrono::milliseconds raiseDelay(std::chrono::steady_clock::time_point lastRaise,
                                     std::chrono::steady_clock::time_point now) {
  const auto due =
      std::chrono::duration_cast<std::chrono::milliseconds>(lastRaise + kRaiseIntervalMin - now);
  // Once the interval has passed the difference is zero or negative, and the raise may happen at
  // once.
  return due.count() > 0 ? due : std::chrono::milliseconds(0);
}

Size shownViewSize(int width, int height) {
  return {std::clamp(width, 1, kMaxShowSidePx), std::clamp(height, 1, kMaxShowSidePx)};
}

// The tighter side decides: half of kPagePictureWidthPx with ample height gives 0.5. The 1.0 keeps
// large windows from enlarging the page.
double fitZoom(int width, int height) {
  return std::min(
      {1.0, width / double(kPagePictureWidthPx), height / double(kPagePictureFittedRowsPx)});
}

bool displayCanSleep(Display* display) {
  int event = 0;
  int error = 0;
  return DPMSQueryExtension(display, &event, &error) && DPMSCapable(display);
}

bool displayAsleep(Display* display) {
  CARD16 level = DPMSModeOn;
  BOOL enabled = False;
  // The level counts only while DPMS is enabled; standby, suspend and off all mean asleep, and a
  // failed query means awake.
  return DPMSInfo(display, &level, &enabled) && enabled && level != DPMSModeOn;
}

}  // namespace vl::linux_backend
