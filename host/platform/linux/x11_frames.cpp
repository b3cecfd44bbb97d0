#include "frames.h"

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <thread>

// Before the header, whose X11 owners end Xlib's "Status" macro that these
// declarations use.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include "x11_frames.h"

#include "constants.h"

namespace vl::linux_backend {
namespace {

// MADV_POPULATE_WRITE (Linux 5.14), named here for C libraries whose headers
// predate it.
constexpr int kPopulateWrite = 23;

}  // namespace

// The window-sized image the frames are painted into. In shared memory when
// the X server offers it (a local display): putting a rectangle then copies
// nothing through the socket.
struct X11FrameWindow::Image {
  Display* d = nullptr;
  XImage* image = nullptr;
  XShmSegmentInfo shm{};
  bool shared = false;
  // Makes the shared pages while the caller goes on (see makeImage).
  mutable std::thread prefault;

  // The pixels may be touched once this returns.
  void settle() const {
    if (prefault.joinable()) prefault.join();
  }

  ~Image() {
    settle();
    if (!image) return;
    if (shared) {
      XShmDetach(d, &shm);
      XSync(d, False);
      image->data = nullptr;  // not XDestroyImage's to free
      XDestroyImage(image);
      shmdt(shm.shmaddr);
    } else {
      XDestroyImage(image);  // frees the malloc'd pixels
    }
  }
  Surface surface() const {
    return {reinterpret_cast<std::uint32_t*>(image->data), image->width, image->height,
            image->bytes_per_line / 4};
  }
};

std::unique_ptr<X11FrameWindow> X11FrameWindow::create(Display* d, Window parent,
                                                       std::uint32_t backgroundRgb,
                                                       XErrorTrap& trap) {
  XWindowAttributes a;
  trap.push();
  const bool known = XGetWindowAttributes(d, parent, &a) && a.visual;
  if (trap.pop() || !known) return nullptr;
  if (a.visual->c_class != TrueColor || (a.depth != 24 && a.depth != 32)) return nullptr;
  const PixelFormat format = pixelFormatOf(a.visual);
  XSetWindowAttributes set{};
  set.background_pixel = packPixel(format, backgroundRgb);
  set.border_pixel = 0;
  set.colormap = a.colormap;
  // Only exposures: key and pointer events go on to the window below, as
  // if this one were not there.
  set.event_mask = ExposureMask;
  trap.push();
  const Window w = XCreateWindow(d, parent, 0, 0, 1, 1, 0, a.depth, InputOutput, a.visual,
                                 CWBackPixel | CWBorderPixel | CWColormap | CWEventMask, &set);
  if (trap.pop() || !w) return nullptr;
  return std::unique_ptr<X11FrameWindow>(
      new X11FrameWindow(d, w, a.visual, a.depth, format, backgroundRgb, trap));
}

X11FrameWindow::X11FrameWindow(Display* display, Window window, Visual* visual, int depth,
                               PixelFormat format, std::uint32_t backgroundRgb, XErrorTrap& trap)
    : trap_(trap),
      d_(display),
      window_(window),
      visual_(visual),
      depth_(depth),
      painter_(format, backgroundRgb) {
  gc_ = XCreateGC(d_, window_, 0, nullptr);
}

X11FrameWindow::~X11FrameWindow() {
  // The parent may be gone already (a daemon's window destroyed with ours
  // inside): errors are expected and ignored.
  trap_.push();
  image_.reset();
  if (gc_) XFreeGC(d_, gc_);
  XDestroyWindow(d_, window_);
  (void)trap_.pop();
}

bool X11FrameWindow::makeImage(int width, int height) {
  image_.reset();
  auto img = std::make_unique<Image>();
  img->d = d_;
  int major = 0;
  int minor = 0;
  Bool pixmaps = False;
  if (XShmQueryVersion(d_, &major, &minor, &pixmaps)) {
    img->image =
        XShmCreateImage(d_, visual_, static_cast<unsigned>(depth_), ZPixmap, nullptr, &img->shm,
                        static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (img->image && img->image->bits_per_pixel == 32) {
      const std::size_t bytes = std::size_t(img->image->bytes_per_line) * img->image->height;
      img->shm.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
      void* at =
          img->shm.shmid >= 0 ? shmat(img->shm.shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
      if (at != reinterpret_cast<void*>(-1)) {
        // The pages are made at once, on a thread of their own, rather
        // than one fault at a time as the first paint touches them: at
        // 1920 x 1080 those faults were 10-13 ms before the first frame,
        // the advice takes 6 ms, and the show's scripts load meanwhile.
        // Older kernels refuse it, and the faults come as before.
        try {
          img->prefault = std::thread([at, bytes] { madvise(at, bytes, kPopulateWrite); });
        } catch (const std::system_error&) {
        }
        img->shm.shmaddr = img->image->data = static_cast<char*>(at);
        img->shm.readOnly = True;
        trap_.push();
        XShmAttach(d_, &img->shm);
        img->shared = !trap_.pop();
        if (!img->shared) {
          shmdt(at);
          img->image->data = nullptr;
        }
      }
      // Removed now, freed when both sides have let go, even after a crash.
      if (img->shm.shmid >= 0) shmctl(img->shm.shmid, IPC_RMID, nullptr);
    }
    if (!img->shared && img->image) {
      img->image->data = nullptr;
      XDestroyImage(img->image);
      img->image = nullptr;
    }
  }
  if (!img->shared) {
    // A remote display: the pixels go through the socket instead.
    img->image = XCreateImage(d_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0, nullptr,
                              static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (!img->image) return false;
    if (img->image->bits_per_pixel != 32) {
      XDestroyImage(img->image);
      img->image = nullptr;
      return false;
    }
    img->image->data =
        static_cast<char*>(std::malloc(std::size_t(img->image->bytes_per_line) * height));
    if (!img->image->data) {
      XDestroyImage(img->image);
      img->image = nullptr;
      return false;
    }
  }
  image_ = std::move(img);
  // Painted when first needed (ready), by then with the picture's latest
  // placement, and after the pages are made.
  repaintDue_ = true;
  return true;
}

void X11FrameWindow::ready() const {
  if (!image_) return;
  image_->settle();
  if (!repaintDue_) return;
  repaintDue_ = false;
  if (repaint_)
    repaint_(image_->surface());
  else
    painter_.repaint(image_->surface());
}

void X11FrameWindow::warmServer() {
  if (!image_ || !image_->shared) return;
  // The X server maps the shared pages afresh, and faults each one in as a
  // put first reads it: a window-sized put took 7-9 ms of its time at
  // 1920 x 1080, against 2 once the pages were known to it. A band of rows
  // at a time is read into a small pixmap nobody sees; the server does it
  // while the caller goes on (no reply is awaited), and the first frame's
  // put finds the pages mapped. What the pages hold now does not matter.
  // No trap: its pop would wait for the copies. The caller's connection
  // must ignore a failure here (a server short of memory), which only
  // leaves the first put as slow as before.
  constexpr int kBandRows = 64;
  const int rows = std::min(height_, kBandRows);
  const Pixmap band = XCreatePixmap(d_, window_, static_cast<unsigned>(width_),
                                    static_cast<unsigned>(rows), static_cast<unsigned>(depth_));
  for (int y = 0; y < height_; y += rows)
    XShmPutImage(d_, band, gc_, image_->image, 0, y, 0, 0, static_cast<unsigned>(width_),
                 static_cast<unsigned>(std::min(rows, height_ - y)), False);
  XFreePixmap(d_, band);
  XFlush(d_);
}

bool X11FrameWindow::place(int x, int y, int width, int height) {
  width = width > 0 ? width : 1;
  height = height > 0 ? height : 1;
  trap_.push();
  XMoveResizeWindow(d_, window_, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
  bool ok = true;
  if (width != width_ || height != height_) {
    width_ = width;
    height_ = height;
    ok = makeImage(width, height);
    if (ok && mapped_) {
      ok = putRect({0, 0, width, height});
      dirty_.clear();
      finish();
    }
  }
  return !trap_.pop() && ok;
}

void X11FrameWindow::hide() {
  if (!mapped_) return;
  mapped_ = false;
  trap_.push();
  XUnmapWindow(d_, window_);
  (void)trap_.pop();
}

FrameChannel::Paint X11FrameWindow::paint(std::string_view message, std::string& error) {
  if (!image_) {
    error = "no image to paint into";
    return FrameChannel::Paint::Failed;
  }
  ready();
  auto shown = painter_.apply(message, image_->surface());
  if (!shown) {
    error = shown.error();
    return FrameChannel::Paint::BadMessage;
  }
  painted_ = true;
  for (const Rect& r : shown.value()) addPutRect(dirty_, r);
  return FrameChannel::Paint::Done;
}

std::optional<Surface> X11FrameWindow::surface() const {
  if (!image_) return std::nullopt;
  ready();
  return image_->surface();
}

void X11FrameWindow::changed(std::span<const Rect> rects) {
  painted_ = true;
  for (const Rect& r : rects) addPutRect(dirty_, r);
}

void X11FrameWindow::repaintAll() {
  if (!image_) return;
  if (repaint_ && !repaintDue_) repaint_(image_->surface());
  dirty_.assign(1, Rect{0, 0, width_, height_});
}

bool X11FrameWindow::put() {
  if (!image_ || !painted_) return true;
  trap_.push();
  bool ok = true;
  if (!mapped_) {
    XMapRaised(d_, window_);
    mapped_ = true;
    ok = putRect({0, 0, width_, height_});
  } else {
    for (const Rect& r : dirty_) ok = ok && putRect(r);
  }
  dirty_.clear();
  finish();
  return !trap_.pop() && ok;
}

bool X11FrameWindow::putRect(const Rect& r) {
  ready();
  const unsigned w = static_cast<unsigned>(r.R - r.L);
  const unsigned h = static_cast<unsigned>(r.B - r.T);
  if (image_->shared)
    return XShmPutImage(d_, window_, gc_, image_->image, r.L, r.T, r.L, r.T, w, h, False);
  XPutImage(d_, window_, gc_, image_->image, r.L, r.T, r.L, r.T, w, h);
  return true;
}

void X11FrameWindow::finish() {
  // The server reads shared pixels when it gets to the request; the next
  // frame must not change them before that.
  XSync(d_, False);
}

bool X11FrameWindow::handle(const XEvent& e) {
  if (e.xany.window != window_) return false;
  if (e.type == Expose && image_ && (painter_.hasPicture() || painted_)) {
    const XExposeEvent& x = e.xexpose;
    const Rect r{x.x, x.y, std::min(x.x + x.width, width_), std::min(x.y + x.height, height_)};
    trap_.push();
    if (r.R > r.L && r.B > r.T) putRect(r);
    if (x.count == 0) finish();
    (void)trap_.pop();
  }
  return true;
}

}  // namespace vl::linux_backend
