// The interface's headers before Xlib's, whose macros (None, Status) would
// replace their names.
#include "x11_show_window.h"

#include <glib-unix.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "constants.h"
#include "linux_platform.h"
#include "x11_frames.h"
#include "x11_stacking.h"
#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace vl::linux_backend {
namespace {

// X ids have 29 bits; a larger handle cannot name a window.
constexpr std::uint64_t kMaxXid = 0x1FFFFFFF;
// X's window sizes are 16-bit, and servers refuse more than 32767.
constexpr int kMaxXWindowSidePx = 32767;

// Xlib keeps one error handler a process and passes it no pointer of ours,
// so the last failed request's serial on the window's connection is kept
// here. Every error is answered by the checks after a trap or ignored: the
// daemon may destroy its window, and ours in it, whenever it likes, and the
// requests still in flight then fail; Xlib's default would end the process
// with status 1.
struct ErrorRecord {
  std::atomic<Display*> display{nullptr};
  std::atomic<unsigned long> serial{0};
};

ErrorRecord& errorRecord() {
  static ErrorRecord record;
  return record;
}

int recordError(Display* display, XErrorEvent* error) {
  ErrorRecord& r = errorRecord();
  if (display == r.display.load()) r.serial = std::max(r.serial.load(), error->serial);
  return 0;
}

// The X server gone is the end of the show, an ordinary one: nothing is
// left to cover.
int endOnLostDisplay(Display*) {
  std::fflush(nullptr);
  std::_Exit(0);
}

class XlibErrorTrap final : public XErrorTrap {
 public:
  explicit XlibErrorTrap(Display* display) : d_(display) {
    errorRecord().display = display;
    XSetErrorHandler(recordError);
    XSetIOErrorHandler(endOnLostDisplay);
  }
  void push() override { starts_.push_back(NextRequest(d_)); }
  bool pop() override {
    const unsigned long start = starts_.back();
    starts_.pop_back();
    // A round trip only when a request since the push is still unanswered.
    if (LastKnownRequestProcessed(d_) + 1 < NextRequest(d_)) XSync(d_, False);
    return errorRecord().serial.load() >= start;
  }

 private:
  Display* d_;
  std::vector<unsigned long> starts_;
};

// The connection's events as a source of the GLib main loop: ready when Xlib
// holds events already read, or when the socket has more.
struct XEventSource {
  GSource source;
  GPollFD fd;
  Display* display;
  class X11ShowWindow* owner;
};

class X11ShowWindow final : public ShowWindow {
 public:
  X11ShowWindow(DisplayPtr display, const ShowWindowOptions& options);
  ~X11ShowWindow() override;

  // Makes the window; false (with why) when it cannot be.
  bool open(std::string& why);

  void listen(ShowWindowEvents* events) override { events_ = events; }
  std::uint64_t nativeWindow() const override { return gone_ ? 0 : window_; }
  Size size() const override { return {width_, height_}; }
  int refreshRateHz() override;
  PixelFormat pixelFormat() const override { return format_; }
  void cover(const Rect& rect) override;
  void hidePointer() override;
  void show() override;
  void watchEndSignals() override;
  void usePainter(std::function<void(Surface)> repaint) override {
    frames_->usePainter(std::move(repaint));
  }
  bool placePicture(int x, int y, int width, int height) override {
    return frames_->place(x, y, width, height);
  }
  std::optional<Surface> surface() const override { return frames_->surface(); }
  void changed(std::span<const Rect> rects) override { frames_->changed(rects); }
  void repaintAll() override { frames_->repaintAll(); }
  bool hasChanges() const override { return frames_->changed(); }
  bool put() override { return !gone_ && frames_->put(); }

  void dispatch();

 private:
  void handle(const XEvent& e);
  void resized(int width, int height);
  void setShown(bool obscured, bool asleep);
  int askRefreshRate();
  void grabInput();
  void fitToTarget();
  void end();
  bool targetExists();
  static gboolean onRaise(gpointer self);
  static gboolean onDpmsPoll(gpointer self);
  static gboolean onTargetPoll(gpointer self);
  static gboolean onEndSignal(gpointer self);

  DisplayPtr display_;
  Display* d_;
  XlibErrorTrap trap_;
  ShowWindowOptions options_;
  ShowWindowEvents* events_ = nullptr;
  Window window_ = 0;
  Window target_ = 0;  // hack mode: the window we fill
  bool onRoot_ = false;
  Colormap colormap_ = 0;  // ours, when the screen's own visual would not do
  Cursor blank_ = 0;
  Atom deleteWindow_ = 0;
  PixelFormat format_;
  std::unique_ptr<X11FrameWindow> frames_;
  GSource* source_ = nullptr;
  guint raiseSource_ = 0;
  guint dpmsSource_ = 0;
  guint pollSource_ = 0;
  std::vector<guint> signalSources_;
  std::chrono::steady_clock::time_point lastRaise_{};
  int width_ = 1;
  int height_ = 1;
  int rateHz_ = 0;  // 0: not asked yet
  bool covering_ = false;
  bool mapped_ = false;
  bool grabTold_ = false;
  bool pointerHidden_ = false;
  bool obscured_ = false;
  bool asleep_ = false;
  bool dpmsAsked_ = false;  // whether the display can sleep, asked once
  bool gone_ = false;
};

gboolean sourcePrepare(GSource* s, gint* timeout) {
  *timeout = -1;
  // Also sends what Xlib still buffers before the loop sleeps.
  return XPending(reinterpret_cast<XEventSource*>(s)->display) > 0;
}

gboolean sourceCheck(GSource* s) {
  auto* x = reinterpret_cast<XEventSource*>(s);
  if (x->fd.revents & (G_IO_IN | G_IO_HUP | G_IO_ERR)) return XPending(x->display) > 0;
  return XEventsQueued(x->display, QueuedAlready) > 0;
}

gboolean sourceDispatch(GSource* s, GSourceFunc, gpointer) {
  reinterpret_cast<XEventSource*>(s)->owner->dispatch();
  return G_SOURCE_CONTINUE;
}

GSourceFuncs kSourceFuncs = {sourcePrepare, sourceCheck, sourceDispatch, nullptr, nullptr, nullptr};

X11ShowWindow::X11ShowWindow(DisplayPtr display, const ShowWindowOptions& options)
    : display_(std::move(display)), d_(display_.get()), trap_(d_), options_(options) {}

bool X11ShowWindow::open(std::string& why) {
  const int screen = DefaultScreen(d_);
  const Window root = RootWindow(d_, screen);
  Window parent = root;
  int x = 0;
  int y = 0;
  width_ = std::max(options_.width, 1);
  height_ = std::max(options_.height, 1);
  if (options_.embedInto) {
    if (*options_.embedInto > kMaxXid) {
      why = "no such window";
      return false;
    }
    if (*options_.embedInto != 0) parent = target_ = static_cast<Window>(*options_.embedInto);
    onRoot_ = parent == root;
    // Its end first: once the target is seen to exist after this, its
    // destruction is sure to reach us as an event.
    XWindowAttributes a;
    trap_.push();
    if (target_) XSelectInput(d_, target_, StructureNotifyMask);
    const bool exists = XGetWindowAttributes(d_, parent, &a) != 0;
    if (trap_.pop() || !exists) {
      why = "no such window";
      return false;
    }
    if (a.c_class != InputOutput) {
      why = "the window went away or cannot show another inside it";
      return false;
    }
    width_ = std::clamp(a.width, 1, kMaxXWindowSidePx);
    height_ = std::clamp(a.height, 1, kMaxXWindowSidePx);
  } else if (!options_.coversScreen) {
    x = std::max(0, (DisplayWidth(d_, screen) - width_) / 2);
    y = std::max(0, (DisplayHeight(d_, screen) - height_) / 2);
  }
  Visual* visual = DefaultVisual(d_, screen);
  int depth = DefaultDepth(d_, screen);
  Colormap colormap = DefaultColormap(d_, screen);
  if (visual->c_class != TrueColor || (depth != 24 && depth != 32)) {
    // A colour-mapped screen may still offer a TrueColor visual beside it.
    XVisualInfo info;
    if (!XMatchVisualInfo(d_, screen, 24, TrueColor, &info)) {
      why = "the display has no 32-bit TrueColor visual";
      return false;
    }
    visual = info.visual;
    depth = info.depth;
    colormap = colormap_ = XCreateColormap(d_, root, visual, AllocNone);
  }
  format_ = pixelFormatOf(visual);
  XSetWindowAttributes set{};
  // The X server fills the window in the page's colour from its first map,
  // before the first frame.
  set.background_pixel = packPixel(format_, options_.background);
  set.border_pixel = 0;
  set.colormap = colormap;
  // Read by window managers only when the window is made (XWayland's among
  // them): the saver's window is never managed; nor is one on the bare root.
  set.override_redirect = options_.coversScreen || onRoot_;
  set.event_mask = KeyPressMask | StructureNotifyMask | VisibilityChangeMask;
  trap_.push();
  window_ = XCreateWindow(
      d_, parent, x, y, static_cast<unsigned>(width_), static_cast<unsigned>(height_), 0, depth,
      InputOutput, visual,
      CWBackPixel | CWBorderPixel | CWColormap | CWOverrideRedirect | CWEventMask, &set);
  if (trap_.pop() || !window_) {
    window_ = 0;
    why = target_ ? "the window went away or cannot show another inside it"
                  : "the X server refused the window";
    return false;
  }
  XStoreName(d_, window_, options_.title.c_str());
  const Atom utf8 = XInternAtom(d_, "UTF8_STRING", False);
  XChangeProperty(d_, window_, XInternAtom(d_, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(options_.title.data()),
                  static_cast<int>(options_.title.size()));
  XClassHint hint{const_cast<char*>("verod-lunara"), const_cast<char*>("Verod-lunara")};
  XSetClassHint(d_, window_, &hint);
  deleteWindow_ = XInternAtom(d_, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(d_, window_, &deleteWindow_, 1);
  // The blank pointer is made now and set when asked: its bitmap is the
  // connection's first image, for which Xlib asks the server's largest
  // request, a round trip. Asked later, behind the map's fill and the
  // image's first copies, it waited 10-14 ms before the first frame.
  static const char kNoBits[1] = {0};
  const Pixmap empty = XCreateBitmapFromData(d_, window_, kNoBits, 1, 1);
  XColor black{};
  blank_ = XCreatePixmapCursor(d_, empty, empty, &black, &black, 0, 0);
  XFreePixmap(d_, empty);
  frames_ = X11FrameWindow::create(d_, window_, options_.background, trap_);
  if (!frames_) {
    why = "the display has no 32-bit TrueColor visual";
    return false;
  }
  auto* source = reinterpret_cast<XEventSource*>(g_source_new(&kSourceFuncs, sizeof(XEventSource)));
  source->display = d_;
  source->owner = this;
  source->fd.fd = ConnectionNumber(d_);
  source->fd.events = G_IO_IN | G_IO_HUP | G_IO_ERR;
  g_source_add_poll(&source->source, &source->fd);
  source_ = &source->source;
  g_source_attach(source_, nullptr);
  if (target_) {
    // The target's end normally arrives as an event; the watch covers one
    // that went without telling us.
    pollSource_ = g_timeout_add(static_cast<guint>(kHackTargetPoll.count()), onTargetPoll, this);
  }
  return true;
}

X11ShowWindow::~X11ShowWindow() {
  for (guint s : {raiseSource_, dpmsSource_, pollSource_})
    if (s) g_source_remove(s);
  for (guint s : signalSources_) g_source_remove(s);
  if (source_) {
    g_source_destroy(source_);
    g_source_unref(source_);
  }
  frames_.reset();
  // The window may be gone already with the daemon's.
  trap_.push();
  if (window_ && !gone_) XDestroyWindow(d_, window_);
  if (blank_) XFreeCursor(d_, blank_);
  if (colormap_) XFreeColormap(d_, colormap_);
  (void)trap_.pop();
}

int X11ShowWindow::refreshRateHz() {
  // The screen's rate, the same for every window on it: asked once.
  if (!rateHz_) rateHz_ = askRefreshRate();
  return rateHz_;
}

int X11ShowWindow::askRefreshRate() {
  XRRScreenConfiguration* config = XRRGetScreenInfo(d_, DefaultRootWindow(d_));
  if (!config) return kRunnerDefaultRateHz;
  const short rate = XRRConfigCurrentRate(config);
  XRRFreeScreenConfigInfo(config);
  if (rate < kRunnerMinRateHz || rate > kRunnerMaxRateHz) return kRunnerDefaultRateHz;
  return rate;
}

void X11ShowWindow::cover(const Rect& rect) {
  if (gone_) return;
  // X cannot make a window of no size; a degenerate rectangle gets one pixel.
  const int width = rect.R - rect.L > 0 ? rect.R - rect.L : 1;
  const int height = rect.B - rect.T > 0 ? rect.B - rect.T : 1;
  covering_ = true;
  XMoveResizeWindow(d_, window_, rect.L, rect.T, static_cast<unsigned>(width),
                    static_cast<unsigned>(height));
  // Told at once rather than when the server's answer comes: the page then
  // lays out its first frame for the monitor. Before the map, so that the
  // picture's image is made (a round trip) before the server is busy
  // filling the mapped window with the page's colour.
  resized(width, height);
  // Mapped once, in its final place, above every managed window; windows
  // mapped later are answered when they cover it (VisibilityNotify).
  XMapRaised(d_, window_);
  // While the page loads. Nothing waits for the server before the first
  // frame's put (the refresh rate was asked before), which then finds the
  // image's pages known to it.
  frames_->warmServer();
  XFlush(d_);
  // Whether the display can sleep at all is asked at the first poll: two
  // round trips here would come before the first frame.
  if (!dpmsSource_)
    dpmsSource_ = g_timeout_add_seconds(
        static_cast<guint>(std::chrono::seconds(kDpmsPollInterval).count()), onDpmsPoll, this);
}

void X11ShowWindow::hidePointer() {
  if (gone_ || pointerHidden_ || !blank_) return;
  pointerHidden_ = true;
  XDefineCursor(d_, window_, blank_);
  XFlush(d_);
}

void X11ShowWindow::show() {
  if (gone_ || covering_) return;
  if (!mapped_) XMapWindow(d_, window_);
  // On the bare root the window is the desktop's lowest.
  if (onRoot_) XLowerWindow(d_, window_);
  XFlush(d_);
}

void X11ShowWindow::watchEndSignals() {
  // A screensaver daemon ends its display mode with SIGTERM. The saver's
  // own signals end every monitor's process at once (endOnSignals).
  if (!options_.embedInto || !signalSources_.empty()) return;
  for (int sig : {SIGTERM, SIGINT, SIGHUP})
    signalSources_.push_back(g_unix_signal_add(sig, onEndSignal, this));
}

gboolean X11ShowWindow::onEndSignal(gpointer self) {
  static_cast<X11ShowWindow*>(self)->end();
  return G_SOURCE_CONTINUE;
}

void X11ShowWindow::end() {
  if (events_) events_->windowEnds();
}

void X11ShowWindow::dispatch() {
  while (XPending(d_) > 0) {
    XEvent e;
    XNextEvent(d_, &e);
    handle(e);
  }
}

void X11ShowWindow::handle(const XEvent& e) {
  if (frames_ && frames_->handle(e)) return;
  if (target_ && e.xany.window == target_) {
    if (e.type == ConfigureNotify && e.xconfigure.window == target_) fitToTarget();
    // Our window went with it.
    if (e.type == DestroyNotify && e.xdestroywindow.window == target_) end();
    return;
  }
  if (e.xany.window != window_) return;
  switch (e.type) {
    case ConfigureNotify:
      resized(e.xconfigure.width, e.xconfigure.height);
      break;
    case MapNotify:
      mapped_ = true;
      if (covering_ && options_.grabInput) grabInput();
      break;
    case UnmapNotify:
      mapped_ = false;
      break;
    case VisibilityNotify:
      if (!covering_) break;
      setShown(e.xvisibility.state == VisibilityFullyObscured, asleep_);
      if (e.xvisibility.state != VisibilityUnobscured && !raiseSource_) {
        const auto ms = raiseDelay(lastRaise_, std::chrono::steady_clock::now());
        raiseSource_ = g_timeout_add(static_cast<guint>(ms.count()), onRaise, this);
      }
      break;
    case KeyPress: {
      char text[8] = {};
      KeySym sym = 0;
      XKeyEvent key = e.xkey;
      const int n = XLookupString(&key, text, sizeof text - 1, &sym, nullptr);
      if (n <= 0 || !events_) break;
      // Latin-1, as XLookupString gives it, to UTF-8.
      const auto c = static_cast<unsigned char>(text[0]);
      char utf8[3] = {static_cast<char>(c), 0, 0};
      if (c >= 0x80) {
        utf8[0] = static_cast<char>(0xC0 | (c >> 6));
        utf8[1] = static_cast<char>(0x80 | (c & 0x3F));
      }
      if (c >= 0x20 && c != 0x7F) events_->windowKey(utf8);
      break;
    }
    case ClientMessage:
      if (static_cast<Atom>(e.xclient.data.l[0]) == deleteWindow_) end();
      break;
    case DestroyNotify:
      if (e.xdestroywindow.window == window_) {
        gone_ = true;
        end();
      }
      break;
    default:
      break;
  }
}

void X11ShowWindow::resized(int width, int height) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  if (events_) events_->windowResized(width, height);
}

void X11ShowWindow::fitToTarget() {
  // Asked of the server: a window that has gone returns no geometry at all.
  XWindowAttributes a;
  trap_.push();
  const bool exists = XGetWindowAttributes(d_, target_, &a) != 0;
  if (trap_.pop() || !exists) return end();
  const int width = std::clamp(a.width, 1, kMaxXWindowSidePx);
  const int height = std::clamp(a.height, 1, kMaxXWindowSidePx);
  XMoveResizeWindow(d_, window_, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XFlush(d_);
}

bool X11ShowWindow::targetExists() {
  XWindowAttributes a;
  trap_.push();
  const bool exists = XGetWindowAttributes(d_, target_, &a) != 0;
  return !trap_.pop() && exists;
}

gboolean X11ShowWindow::onTargetPoll(gpointer self) {
  auto* me = static_cast<X11ShowWindow*>(self);
  if (!me->targetExists()) me->end();
  return G_SOURCE_CONTINUE;
}

void X11ShowWindow::grabInput() {
  // No window manager gives an override-redirect window the keyboard; a
  // grab keeps key presses and clicks from reaching the window that had
  // them, as a screensaver must. It ends with the process. Under XWayland
  // it holds only for X programs, and only while the compositor leaves the
  // keyboard with XWayland (the README says where it does not).
  const int keyboard = XGrabKeyboard(d_, window_, False, GrabModeAsync, GrabModeAsync, CurrentTime);
  const int pointer =
      XGrabPointer(d_, window_, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                   GrabModeAsync, GrabModeAsync, 0, 0, CurrentTime);
  const int status = keyboard != GrabSuccess ? keyboard : pointer;
  if (status == GrabSuccess || grabTold_) return;
  grabTold_ = true;
  std::fprintf(stderr,
               "verod-lunara: cannot grab the keyboard and pointer (%s); keys and clicks may "
               "reach the window beneath\n",
               status == AlreadyGrabbed    ? "another program holds them"
               : status == GrabFrozen      ? "another grab froze them"
               : status == GrabNotViewable ? "the window is not viewable"
                                           : "the X server refused");
}

gboolean X11ShowWindow::onRaise(gpointer self) {
  auto* me = static_cast<X11ShowWindow*>(self);
  me->raiseSource_ = 0;
  if (!me->gone_ && managedWindowAbove(me->d_, me->window_)) {
    me->lastRaise_ = std::chrono::steady_clock::now();
    XRaiseWindow(me->d_, me->window_);
    XFlush(me->d_);
  }
  return G_SOURCE_REMOVE;
}

gboolean X11ShowWindow::onDpmsPoll(gpointer self) {
  auto* me = static_cast<X11ShowWindow*>(self);
  if (!me->dpmsAsked_) {
    me->dpmsAsked_ = true;
    if (!displayCanSleep(me->d_)) {
      me->dpmsSource_ = 0;
      return G_SOURCE_REMOVE;
    }
  }
  me->setShown(me->obscured_, displayAsleep(me->d_));
  return G_SOURCE_CONTINUE;
}

// Nobody sees a covered window or a sleeping display, so the show is told
// it is hidden then, and keeps only its clock running. The window itself
// stays mapped, so it still answers windows mapped above it.
void X11ShowWindow::setShown(bool obscured, bool asleep) {
  const bool wasShown = !obscured_ && !asleep_;
  obscured_ = obscured;
  asleep_ = asleep;
  const bool shown = !obscured_ && !asleep_;
  if (shown != wasShown && !gone_ && events_) events_->windowHidden(!shown);
}

}  // namespace

Result<std::unique_ptr<ShowWindow>> openX11ShowWindow(const ShowWindowOptions& options) {
  DisplayPtr display(XOpenDisplay(nullptr));
  if (!display) return Result<std::unique_ptr<ShowWindow>>::failure(LinuxPlatform::noDisplayText());
  auto window = std::make_unique<X11ShowWindow>(std::move(display), options);
  std::string why;
  if (!window->open(why)) return Result<std::unique_ptr<ShowWindow>>::failure(why);
  return std::unique_ptr<ShowWindow>(std::move(window));
}

}  // namespace vl::linux_backend
