// vl_xprobe: what the Xvfb tests ask of the X server that no stock tool
// answers. Commands:
//   windows            the mapped top-level windows, bottom to top:
//                      "<id> <x> <y> <w> <h> <override 0|1> <name>"
//   cursor             "hidden" when the pointer's image has no visible
//                      pixel, else "visible"
//   frames MS RRGGBB   samples the whole screen for MS milliseconds; prints
//                      one line per change of the picture's make-up:
//                      "<ms> black=<n> bg=<n> other=<n> colours=<distinct>
//                      mono=<ms>", mono on the system's monotonic clock (Node's
//                      process.hrtime), for times measured from another
//                      program's start
//   rows MS RRGGBB N   the same for N rows spread evenly down the screen, a
//                      sample of a large screen in a millisecond or so, where
//                      a whole one takes tens of them
//   intrude MS [override]
//                      maps an ordinary (or override-redirect) window over
//                      the whole screen, waits MS milliseconds and prints the
//                      name of the topmost mapped window (then removes its
//                      window)
//   close NAME         asks every top-level window of that name to close, as
//                      a window manager does (WM_DELETE_WINDOW)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

struct DisplayClose {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayClose>;

struct XFreeAny {
  void operator()(void* p) const {
    if (p) XFree(p);
  }
};

struct ImageDestroy {
  void operator()(XImage* image) const { XDestroyImage(image); }
};

std::string windowName(Display* d, Window w) {
  // The UTF-8 name first: a title outside Latin-1 (the settings dialog's en
  // dash) has no WM_NAME.
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* utf8 = nullptr;
  if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                         XInternAtom(d, "UTF8_STRING", False), &type, &format, &count, &after,
                         &utf8) == Success &&
      utf8) {
    std::string out(reinterpret_cast<char*>(utf8), count);
    XFree(utf8);
    if (format == 8 && count) return out;
  }
  char* name = nullptr;
  if (XFetchName(d, w, &name) && name) {
    std::string out = name;
    XFree(name);
    return out;
  }
  return "-";
}

// Mapped children of the root, bottom to top (XQueryTree's order).
std::vector<Window> mappedTopLevels(Display* d) {
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  std::vector<Window> out;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return out;
  std::unique_ptr<Window, XFreeAny> hold(children);
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable)
      out.push_back(children[i]);
  }
  return out;
}

// A window may go between being listed and being asked about (the tests
// destroy windows at any moment): such a window is left out, not an error
// that ends the probe.
int ignoreBadWindow(Display*, XErrorEvent* e) {
  if (e->error_code != BadWindow && e->error_code != BadDrawable) std::abort();
  return 0;
}

int windows(Display* d) {
  XSetErrorHandler(ignoreBadWindow);
  for (Window w : mappedTopLevels(d)) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a)) continue;
    std::printf("0x%lx %d %d %d %d %d %s\n", w, a.x, a.y, a.width, a.height,
                a.override_redirect ? 1 : 0, windowName(d, w).c_str());
  }
  return 0;
}

int cursor(Display* d) {
  int event = 0;
  int error = 0;
  if (!XFixesQueryExtension(d, &event, &error)) return 2;
  std::unique_ptr<XFixesCursorImage, XFreeAny> image(XFixesGetCursorImage(d));
  if (!image) return 2;
  bool visible = false;
  for (int i = 0; i < image->width * image->height; ++i)
    if ((image->pixels[i] >> 24) & 0xFF) visible = true;
  std::puts(visible ? "visible" : "hidden");
  return 0;
}

// rows: 0 for the whole screen, else that many rows spread evenly down it.
int frames(Display* d, int ms, unsigned long bg, int rows) {
  const int screen = DefaultScreen(d);
  const int w = DisplayWidth(d, screen);
  const int h = DisplayHeight(d, screen);
  std::vector<std::pair<int, int>> bands;  // first row, row count
  if (rows <= 0)
    bands.push_back({0, h});
  else
    for (int i = 1; i <= rows; ++i) bands.push_back({h * i / (rows + 1), 1});
  const auto start = std::chrono::steady_clock::now();
  std::string last;
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    const long t = std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count();
    if (t > ms) break;
    long black = 0;
    long inBg = 0;
    long other = 0;
    std::vector<unsigned long> seen;  // distinct colours, capped
    for (const auto& [top, count] : bands) {
      std::unique_ptr<XImage, ImageDestroy> image(
          XGetImage(d, DefaultRootWindow(d), 0, top, w, count, AllPlanes, ZPixmap));
      if (!image) return 2;
      for (int y = 0; y < count; ++y) {
        for (int x = 0; x < w; ++x) {
          const unsigned long p = XGetPixel(image.get(), x, y) & 0xFFFFFF;
          if (p == 0) {
            ++black;
          } else if (p == bg) {
            ++inBg;
          } else {
            ++other;
            if (seen.size() < 64 && std::find(seen.begin(), seen.end(), p) == seen.end())
              seen.push_back(p);
          }
        }
      }
    }
    char line[160];
    std::snprintf(line, sizeof line, "black=%ld bg=%ld other=%ld colours=%zu", black, inBg, other,
                  seen.size());
    if (line != last) {
      timespec mono{};
      clock_gettime(CLOCK_MONOTONIC, &mono);
      std::printf("%ld %s mono=%.3f\n", t, line, mono.tv_sec * 1e3 + mono.tv_nsec / 1e6);
      std::fflush(stdout);
      last = line;
    }
  }
  return 0;
}

int intrude(Display* d, int ms, bool overrideRedirect) {
  const int screen = DefaultScreen(d);
  Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, DisplayWidth(d, screen),
                                 DisplayHeight(d, screen), 0, 0, 0xFFFFFF);
  XSetWindowAttributes set{};
  set.override_redirect = overrideRedirect ? True : False;
  XChangeWindowAttributes(d, w, CWOverrideRedirect, &set);
  XStoreName(d, w, "intruder");
  XMapRaised(d, w);
  XSync(d, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  const auto top = mappedTopLevels(d);
  std::printf("%s\n", top.empty() ? "-" : windowName(d, top.back()).c_str());
  XDestroyWindow(d, w);
  XSync(d, False);
  return 0;
}

int close(Display* d, const std::string& name) {
  const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
  const Atom deleteWindow = XInternAtom(d, "WM_DELETE_WINDOW", False);
  int asked = 0;
  for (Window w : mappedTopLevels(d)) {
    if (windowName(d, w) != name) continue;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = protocols;
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(deleteWindow);
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    ++asked;
  }
  XSync(d, False);
  std::printf("%d\n", asked);
  return asked ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  DisplayPtr display(XOpenDisplay(nullptr));
  if (!display) {
    std::fprintf(stderr, "vl_xprobe: cannot open the display\n");
    return 2;
  }
  if (command == "windows") return windows(display.get());
  if (command == "cursor") return cursor(display.get());
  if (command == "frames" && argc == 4)
    return frames(display.get(), std::atoi(argv[2]), std::strtoul(argv[3], nullptr, 16), 0);
  if (command == "rows" && argc == 5)
    return frames(display.get(), std::atoi(argv[2]), std::strtoul(argv[3], nullptr, 16),
                  std::atoi(argv[4]));
  if (command == "intrude" && (argc == 3 || argc == 4))
    return intrude(display.get(), std::atoi(argv[2]),
                   argc == 4 && argv[3] == std::string("override"));
  if (command == "close" && argc == 3) return close(display.get(), argv[2]);
  std::fprintf(stderr,
               "usage: vl_xprobe windows | cursor | frames MS RRGGBB | rows MS RRGGBB N | "
               "intrude MS [override] | "
               "close NAME\n");
  return 2;
}
