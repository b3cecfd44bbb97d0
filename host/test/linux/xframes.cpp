// vl_xframes MS: counts the frames shown on the X screen during MS
// milliseconds and prints "frames=<n> ms=<elapsed>". A frame is a burst of
// drawing: damage reported on the root window (which covers every window on
// it) less than kBurstGapMs after the previous report belongs to the same
// frame, since a web view puts one frame as a few rectangles in a row.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr long kBurstGapMs = 4;

struct DisplayClose {
  void operator()(Display* d) const { XCloseDisplay(d); }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vl_xframes MS\n");
    return 2;
  }
  const long limit = std::atol(argv[1]);
  std::unique_ptr<Display, DisplayClose> display(XOpenDisplay(nullptr));
  if (!display) return 2;
  Display* d = display.get();
  int event = 0;
  int error = 0;
  if (!XDamageQueryExtension(d, &event, &error)) return 3;
  const Damage damage = XDamageCreate(d, DefaultRootWindow(d), XDamageReportNonEmpty);
  XFlush(d);
  const auto start = std::chrono::steady_clock::now();
  long frames = 0;
  Time last = 0;
  pollfd fd{ConnectionNumber(d), POLLIN, 0};
  for (;;) {
    const long elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();
    if (elapsed >= limit) break;
    if (!XPending(d)) {
      poll(&fd, 1, static_cast<int>(limit - elapsed));
      continue;
    }
    XEvent e;
    XNextEvent(d, &e);
    if (e.type != event + XDamageNotify) continue;
    const auto* notify = reinterpret_cast<XDamageNotifyEvent*>(&e);
    if (frames == 0 || static_cast<long>(notify->timestamp - last) >= kBurstGapMs) ++frames;
    last = notify->timestamp;
    XDamageSubtract(d, damage, None, None);
  }
  std::printf("frames=%ld ms=%ld\n", frames, limit);
  XDamageDestroy(d, damage);
  return 0;
}
