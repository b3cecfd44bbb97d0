#pragma once
// The show runner's picture on Wayland: a subsurface of the saver's layer
// surface with buffers of its own in shared memory. GTK 3, which once drew
// the picture, paints a surface into a fresh buffer, copied whole from the
// last, whenever the compositor still holds the last one (a
// software-rendering compositor holds it until the next): at 1920 x 1080
// that cost 0.6 cores against the picture's own few rectangles. Here each
// frame copies only what a free buffer lacks and tells the compositor only
// what changed. It takes no input: the layer surface beneath keeps every
// event, and the input watch with it.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "frames.h"

struct wl_display;
struct wl_surface;
struct wl_callback;

namespace vl::linux_backend {

class WaylandPicture {
 public:
  // A subsurface of parent on display (whoever reads the connection also
  // reads the picture's answers, which wait on its own queue); null when
  // the compositor lacks what it needs.
  static std::unique_ptr<WaylandPicture> create(wl_display* display, wl_surface* parent);
  ~WaylandPicture();
  WaylandPicture(const WaylandPicture&) = delete;
  WaylandPicture& operator=(const WaylandPicture&) = delete;

  // At x, y of the parent, width x height; takes effect with the parent's
  // next commit. False when no buffers could be made.
  bool place(int x, int y, int width, int height);
  // Shows image (the picture's pixels, of the placed size) where rects
  // changed. A frame that finds no free buffer waits for one: pending()
  // says so, and retry() shows it once one is free. False when the
  // connection failed.
  bool show(const Surface& image, std::span<const Rect> rects);
  bool pending() const { return !damage_.empty(); }
  bool retry(const Surface& image);

  // The compositor's frame callbacks, by which the window knows whether
  // the picture is seen: each commit that shows a frame asks for one unless
  // one is unanswered already, and says so to asked; answered hears its
  // answer. The answers come on the connection's default queue, whose
  // dispatcher hears them even while no frame is shown.
  struct FrameListener {
    void (*asked)(void* data) = nullptr;
    void (*answered)(void* data) = nullptr;
    void* data = nullptr;
  };
  void listenFrames(FrameListener listener) { frames_ = listener; }

 private:
  struct Globals;
  struct Buffer;
  WaylandPicture() = default;
  bool commit(const Surface& image);
  void dropBuffers();
  // Asks for a callback with the commit about to be made, if none is
  // unanswered.
  void frameWithCommit();
  static void onFrameDone(void* self, wl_callback* callback, std::uint32_t time);

  wl_display* display_ = nullptr;
  std::unique_ptr<Globals> globals_;
  std::vector<std::unique_ptr<Buffer>> buffers_;
  void* memory_ = nullptr;
  std::size_t bytes_ = 0;
  int width_ = 0;
  int height_ = 0;
  std::vector<Rect> damage_;  // changed since the last commit
  FrameListener frames_;
  wl_callback* frame_ = nullptr;  // the unanswered frame callback
};

}  // namespace vl::linux_backend
