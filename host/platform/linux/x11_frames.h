#pragma once
// The page's frames painted straight into an X window of our own, laid over
// the web view. WebKitGTK repaints one box around every change of a frame,
// so a frame with snow on the roof and a guest on the ground floor costs a
// window-sized copy in the web process, in the UI process and in the X
// server; here each changed rectangle costs its own pixels only. The
// picture itself, and every rule of it, stays in the page.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>
#include <string>
#include <string_view>

// The portable interface before X11's headers, whose macros (None, Status)
// would replace its names.
#include "frames.h"

#include "handles.h"

namespace vl::linux_backend {

// Where a TrueColor visual keeps each colour in a pixel.
inline PixelFormat pixelFormatOf(const Visual* v) {
  return {static_cast<std::uint32_t>(v->red_mask), static_cast<std::uint32_t>(v->green_mask),
          static_cast<std::uint32_t>(v->blue_mask)};
}

// Keeps the X errors of the requests between push and pop from ending the
// process. Xlib has one error handler a process and GDK installs its own, so
// the toolkit that owns the connection supplies the trap.
class XErrorTrap {
 public:
  virtual void push() = 0;
  // True when one of the requests since push failed.
  virtual bool pop() = 0;

 protected:
  ~XErrorTrap() = default;
};

class X11FrameWindow {
 public:
  // A window inside parent, unmapped until the first frame; null when the
  // parent's visual has no 32-bit TrueColor pixels to paint. trap guards
  // the requests on display and outlives the window.
  static std::unique_ptr<X11FrameWindow> create(Display* display, Window parent,
                                                std::uint32_t backgroundRgb, XErrorTrap& trap);
  ~X11FrameWindow();
  X11FrameWindow(const X11FrameWindow&) = delete;
  X11FrameWindow& operator=(const X11FrameWindow&) = delete;

  // Paints one frame message into the window's image; put() shows it.
  // error says why a message was not one.
  FrameChannel::Paint paint(std::string_view message, std::string& error);
  // Puts what frames changed since the last put on the screen, mapping the
  // window with the first; false when the X server refused, after which
  // the window is of no use.
  bool put();
  bool changed() const { return !dirty_.empty() || (!mapped_ && painted_); }

  // Unmapped until the next frame: a page loading afresh may paint on its
  // canvas instead, which this window must not hide.
  void hide();

  // Covers x, y, width x height of the parent (device pixels).
  bool place(int x, int y, int width, int height);
  // Has the X server read the image once, without waiting for it, so that
  // the first put does not pay for mapping its pages. For a connection
  // whose error handler ignores errors (the show window's).
  void warmServer();

  // For a painter of the caller's own (the show runner's) instead of frame
  // messages: repaint paints a new or resized image whole; the caller
  // paints into surface() and says with changed() what the next put shows.
  void usePainter(std::function<void(Surface)> repaint) { repaint_ = std::move(repaint); }
  std::optional<Surface> surface() const;
  void changed(std::span<const Rect> rects);
  // The whole image painted afresh and put at the next put.
  void repaintAll();

  // An event of the connection: the window's exposures are answered here.
  // False when the event was not this window's.
  bool handle(const XEvent& event);
  Window window() const { return window_; }

 private:
  struct Image;
  X11FrameWindow(Display* display, Window window, Visual* visual, int depth, PixelFormat format,
                 std::uint32_t backgroundRgb, XErrorTrap& trap);
  bool makeImage(int width, int height);
  // Waits for a new image's pages and paints it whole, once, before its
  // pixels are first read or written.
  void ready() const;
  void dropImage();
  bool putRect(const Rect& r);
  void finish();

  XErrorTrap& trap_;
  Display* d_;
  Window window_;
  Visual* visual_;
  int depth_;
  GC gc_ = nullptr;
  FramePainter painter_;
  std::unique_ptr<Image> image_;
  int width_ = 0;
  int height_ = 0;
  bool mapped_ = false;
  bool painted_ = false;             // a frame is in the image
  mutable bool repaintDue_ = false;  // the image is new and not painted yet
  std::function<void(Surface)> repaint_;
  // What changed since the last put; past kMaxPutRects, one box around all
  // of it.
  std::vector<Rect> dirty_;
};

}  // namespace vl::linux_backend
