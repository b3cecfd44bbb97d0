// Preview mode on X11: the still picture in a child window of a window some
// other program names (a settings dialog's preview box, or any window a user
// picks). Plain Xlib on a connection of its own: no GTK, no web view, no
// network, so the process stays small and starts at once.
#include <sys/select.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "constants.h"
#include "linux_platform.h"
#include "picture.h"
#include "rules.h"
// X headers last: their macros (None, Status) would rename the interface's.
#include "handles.h"
#include "x11_frames.h"
#include <X11/Xutil.h>

namespace vl {
namespace {

using linux_backend::DisplayPtr;

// X keeps one error handler per process. The preview's own requests name a
// foreign window that may vanish at any moment; the errors that follow are
// expected and answered by the checks below, never by ending the process
// with Xlib's default message and status 1.
int ignoreXError(Display*, XErrorEvent*) { return 0; }
// The display itself going away is the end of the preview, a normal one.
int endOnLostDisplay(Display*) { std::_Exit(0); }

// A window id is 29 bits; a larger handle cannot name a window.
constexpr std::uint64_t kMaxXid = 0x1FFFFFFF;

struct GcFree {
  Display* display;
  void operator()(GC gc) const { XFreeGC(display, gc); }
};

// An XImage over pixels this object owns (Xlib must not free them).
class PixelImage {
 public:
  PixelImage() = default;
  PixelImage(const PixelImage&) = delete;
  PixelImage& operator=(const PixelImage&) = delete;
  ~PixelImage() { reset(); }

  // The frame in the window's visual; false when the visual is one this
  // backend cannot fill (anything but TrueColor).
  bool build(Display* d, const XWindowAttributes& a, const Image& frame) {
    reset();
    if (frame.rgba.empty()) return false;
    XImage* image = XCreateImage(d, a.visual, static_cast<unsigned>(a.depth), ZPixmap, 0, nullptr,
                                 static_cast<unsigned>(frame.width),
                                 static_cast<unsigned>(frame.height), 32, 0);
    if (!image) return false;
    image_ = image;
    bytes_.assign(static_cast<std::size_t>(image->bytes_per_line) * frame.height, 0);
    image->data = reinterpret_cast<char*>(bytes_.data());
    const Visual* v = a.visual;
    if (v->red_mask == 0xFF0000 && v->green_mask == 0xFF00 && v->blue_mask == 0xFF &&
        image->bits_per_pixel == 32 && image->byte_order == LSBFirst) {
      // The common case: each pixel is blue, green, red, pad in memory.
      const std::vector<std::uint8_t> bgra = bgraPixels(frame);
      for (int y = 0; y < frame.height; ++y)
        std::memcpy(bytes_.data() + std::size_t(y) * image->bytes_per_line,
                    bgra.data() + std::size_t(y) * frame.width * 4, std::size_t(frame.width) * 4);
      return true;
    }
    if (!v->red_mask || !v->green_mask || !v->blue_mask) return false;
    const PixelFormat format = linux_backend::pixelFormatOf(v);
    for (int y = 0; y < frame.height; ++y)
      for (int x = 0; x < frame.width; ++x) {
        const std::uint8_t* p = &frame.rgba[(std::size_t(y) * frame.width + x) * 4];
        XPutPixel(image, x, y, packPixel(format, std::uint32_t(p[0]) << 16 | p[1] << 8 | p[2]));
      }
    return true;
  }

  XImage* get() const { return image_; }

 private:
  void reset() {
    if (!image_) return;
    image_->data = nullptr;  // ours, not Xlib's
    XDestroyImage(image_);
    image_ = nullptr;
  }

  XImage* image_ = nullptr;
  std::vector<std::uint8_t> bytes_;
};

// The child window and what it paints.
class PreviewWindow {
 public:
  PreviewWindow(Display* d, Window parent, Image picture)
      : d_(d), parent_(parent), picture_(std::move(picture)) {}
  PreviewWindow(const PreviewWindow&) = delete;
  PreviewWindow& operator=(const PreviewWindow&) = delete;
  ~PreviewWindow() {
    if (child_) XDestroyWindow(d_, child_);
  }

  // Creates the child over the parent's whole area; false when the parent
  // names no window or the child cannot be made.
  bool create() {
    XWindowAttributes pa;
    if (!XGetWindowAttributes(d_, parent_, &pa) || pa.c_class != InputOutput) return false;
    XSetWindowAttributes set{};
    // No background: nothing is cleared before the picture is put, so a
    // resize never flashes.
    set.background_pixmap = None;
    set.border_pixel = 0;
    set.colormap = pa.colormap;
    set.bit_gravity = ForgetGravity;
    set.event_mask = ExposureMask | StructureNotifyMask;
    // The picture takes no input: pointer and key events go on to the parent.
    set.do_not_propagate_mask = 0;
    child_ = XCreateWindow(
        d_, parent_, 0, 0, side(pa.width), side(pa.height), 0, pa.depth, InputOutput, pa.visual,
        CWBackPixmap | CWBorderPixel | CWColormap | CWBitGravity | CWEventMask, &set);
    XClassHint hint{const_cast<char*>("verod-lunara"), const_cast<char*>(kPreviewClass)};
    XSetClassHint(d_, child_, &hint);
    // Only the parent's size and end matter; the parent's other events stay
    // with its owner.
    XSelectInput(d_, parent_, StructureNotifyMask);
    XMapRaised(d_, child_);
    XSync(d_, False);
    XWindowAttributes ca;
    if (!XGetWindowAttributes(d_, child_, &ca)) {
      child_ = 0;
      return false;
    }
    gc_.reset(XCreateGC(d_, child_, 0, nullptr));
    return true;
  }

  // Handles one event; false when the preview is over.
  bool handle(const XEvent& e) {
    switch (e.type) {
      case Expose:
        if (e.xexpose.window == child_ && e.xexpose.count == 0) paint();
        return true;
      case ConfigureNotify:
        // The parent changed size: the child follows and repaints on the
        // exposure that the resize brings.
        if (e.xconfigure.window == parent_)
          XResizeWindow(d_, child_, side(e.xconfigure.width), side(e.xconfigure.height));
        return true;
      case DestroyNotify:
        // Children go before their parent; either one ends the preview.
        if (e.xdestroywindow.window == child_) child_ = 0;
        return child_ != 0 && e.xdestroywindow.window != parent_;
      default:
        return true;
    }
  }

  bool parentExists() {
    XWindowAttributes a;
    return XGetWindowAttributes(d_, parent_, &a) != 0;
  }

 private:
  static constexpr const char* kPreviewClass = "VerodLunaraPreview";
  // X has no window of size 0.
  static unsigned side(int v) { return v > 0 ? static_cast<unsigned>(v) : 1u; }

  void paint() {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d_, child_, &a)) return;
    const Size frame = previewFrameSize(a.width, a.height);
    if (!image_.get() || a.width != clientW_ || a.height != clientH_) {
      if (!image_.build(d_, a, previewFrame(picture_, frame.w, frame.h))) return;
      clientW_ = a.width;
      clientH_ = a.height;
      plain_ = packPixel(linux_backend::pixelFormatOf(a.visual), kPageBackgroundRgb);
    }
    // The picture in the middle; around it (only in a window larger than the
    // largest picture) the page background.
    const int x = (clientW_ - frame.w) / 2;
    const int y = (clientH_ - frame.h) / 2;
    if (frame.w < clientW_ || frame.h < clientH_) {
      XSetForeground(d_, gc_.get(), plain_);
      const XRectangle around[] = {
          rect(0, 0, clientW_, y),
          rect(0, y + frame.h, clientW_, clientH_ - y - frame.h),
          rect(0, y, x, frame.h),
          rect(x + frame.w, y, clientW_ - x - frame.w, frame.h),
      };
      for (const XRectangle& r : around)
        if (r.width && r.height) XFillRectangle(d_, child_, gc_.get(), r.x, r.y, r.width, r.height);
    }
    XPutImage(d_, child_, gc_.get(), image_.get(), 0, 0, x, y, static_cast<unsigned>(frame.w),
              static_cast<unsigned>(frame.h));
    XFlush(d_);
  }

  // X's rectangles are 16-bit; a window's are within that.
  static XRectangle rect(int x, int y, int w, int h) {
    return {static_cast<short>(x), static_cast<short>(y),
            static_cast<unsigned short>(w > 0 ? w : 0), static_cast<unsigned short>(h > 0 ? h : 0)};
  }

  Display* d_;
  Window parent_;
  Window child_ = 0;
  Image picture_;
  std::unique_ptr<std::remove_pointer_t<GC>, GcFree> gc_{nullptr, GcFree{d_}};
  PixelImage image_;
  // The window size the image was built for, and the plain colour around it.
  int clientW_ = 0;
  int clientH_ = 0;
  unsigned long plain_ = 0;
};

// Waits until the X connection has something to read, at the latest until
// `until`.
void waitForEvents(Display* d, std::chrono::steady_clock::time_point until) {
  const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
      until - std::chrono::steady_clock::now());
  if (left.count() <= 0) return;
  const int fd = ConnectionNumber(d);
  fd_set read;
  FD_ZERO(&read);
  FD_SET(fd, &read);
  timeval tv{static_cast<time_t>(left.count() / 1000000),
             static_cast<suseconds_t>(left.count() % 1000000)};
  select(fd + 1, &read, nullptr, nullptr, &tv);
}

}  // namespace

int LinuxPlatform::runPreview(std::uint64_t parent, std::span<const std::uint8_t> png) {
  // Every failure ends the preview quietly with status 0: there is no one to
  // tell, and the caller is a settings dialog.
  if (parent == 0 || parent > kMaxXid) return 0;
  const DisplayPtr display(XOpenDisplay(nullptr));
  if (!display) return 0;
  Display* d = display.get();
  XSetErrorHandler(ignoreXError);
  XSetIOErrorHandler(endOnLostDisplay);
  // A root window is nobody's preview box: a child over all of it would sit
  // above every other window until signalled.
  for (int screen = 0; screen < ScreenCount(d); ++screen)
    if (RootWindow(d, screen) == parent) return 0;

  auto picture = decodePng(png);
  if (!picture) return 0;
  PreviewWindow window(d, static_cast<Window>(parent), std::move(picture).value());
  if (!window.create()) return 0;

  // The parent's destruction normally arrives as an event at once; the
  // watch covers a parent that went away without telling us.
  auto nextWatch = std::chrono::steady_clock::now() + kPreviewParentPoll;
  for (;;) {
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (!window.handle(e)) return 0;
    }
    waitForEvents(d, nextWatch);
    if (std::chrono::steady_clock::now() >= nextWatch) {
      if (!window.parentExists()) return 0;
      nextWatch += kPreviewParentPoll;
    }
  }
}

}  // namespace vl
