#pragma once
// The saver window's rules on X11 that need no toolkit: which windows it
// raises itself over and how often, how large a part of a huge window the
// show takes, how far a small window zooms the picture out, and the few X
// questions behind them (the stacking order, the display's sleep). The web
// view's GTK placement and the show runner's Xlib window both use them.
#include <chrono>
#include <span>

// The platform interface before X11's headers, whose macros (None, Status)
// would replace its names.
#include "platform.h"

#include "handles.h"

namespace vl::linux_backend {

// One child of the root window as XQueryTree and XGetWindowAttributes see
// it: plain data, so the rule below needs no X server.
struct StackedWindow {
  Window id = 0;
  Rect area;  // border included
  bool viewable = false;
  bool overrideRedirect = false;
};

// Whether an ordinary (managed) window overlapping self's area is mapped
// above self. Another override-redirect window above it is a menu, a
// notification, a screen locker or the saver of a neighbouring monitor:
// each of those placed itself there on purpose, and fighting it would never
// end. bottomToTop is the root's children in stacking order.
bool managedWindowAbove(std::span<const StackedWindow> bottomToTop, Window self, const Rect& area);

// The same asked of the X server for self, a child of the root.
bool managedWindowAbove(Display* display, Window self);

// How long to wait before the next raise, so that raises are at least
// kRaiseIntervalMin apart.
std::chrono::milliseconds raiseDelay(std::chrono::steady_clock::time_point lastRaise,
                                     std::chrono::steady_clock::time_point now);

// The size the show takes inside a window of width x height: the window's,
// at most kMaxShowSidePx a side.
Size shownViewSize(int width, int height);

// The zoom that lets the page's whole picture fit a window of width x
// height device pixels: 1 where it fits at the page's own smallest scale,
// less in a smaller window (a settings dialog's preview box).
double fitZoom(int width, int height);

// Whether the display can sleep (DPMS), and whether it sleeps now.
bool displayCanSleep(Display* display);
bool displayAsleep(Display* display);

}  // namespace vl::linux_backend
