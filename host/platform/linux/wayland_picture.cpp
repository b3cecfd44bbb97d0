#include "wayland_picture.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include <wayland-client.h>

namespace vl::linux_backend {
namespace {

// Two would do where the compositor lets go of a buffer once it has the
// next; a third keeps a frame from waiting where it lets go later.
constexpr int kBufferCount = 3;
// A buffer's list of what it lacks, past which it is one box.
constexpr std::size_t kMaxMissingRects = 64;
// damage_buffer arrived in version 4.
constexpr std::uint32_t kCompositorVersion = 4;

Rect boxAround(std::span<const Rect> rects) {
  Rect all = rects.front();
  for (const Rect& r : rects)
    all = {std::min(all.L, r.L), std::min(all.T, r.T), std::max(all.R, r.R), std::max(all.B, r.B)};
  return all;
}

void addRect(std::vector<Rect>& list, const Rect& r) {
  if (r.R <= r.L || r.B <= r.T) return;
  list.push_back(r);
  if (list.size() > kMaxMissingRects) list.assign(1, boxAround(list));
}

}  // namespace

// The compositor's globals, bound on a queue of our own so that the
// connection's other dispatching never runs our listeners, nor ours its.
struct WaylandPicture::Globals {
  wl_event_queue* queue = nullptr;
  wl_display* wrapper = nullptr;  // the display, its requests' replies on queue
  wl_registry* registry = nullptr;
  wl_compositor* compositor = nullptr;
  wl_subcompositor* subcompositor = nullptr;
  wl_shm* shm = nullptr;
  wl_surface* surface = nullptr;
  wl_subsurface* subsurface = nullptr;

  ~Globals() {
    if (subsurface) wl_subsurface_destroy(subsurface);
    if (surface) wl_surface_destroy(surface);
    if (shm) wl_shm_destroy(shm);
    if (subcompositor) wl_subcompositor_destroy(subcompositor);
    if (compositor) wl_compositor_destroy(compositor);
    if (registry) wl_registry_destroy(registry);
    if (wrapper) wl_proxy_wrapper_destroy(wrapper);
    if (queue) wl_event_queue_destroy(queue);
  }

  static void onGlobal(void* self, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version) {
    auto* g = static_cast<Globals*>(self);
    const std::string_view what(interface);
    if (what == wl_compositor_interface.name && version >= kCompositorVersion && !g->compositor)
      g->compositor = static_cast<wl_compositor*>(
          wl_registry_bind(registry, name, &wl_compositor_interface, kCompositorVersion));
    else if (what == wl_subcompositor_interface.name && !g->subcompositor)
      g->subcompositor = static_cast<wl_subcompositor*>(
          wl_registry_bind(registry, name, &wl_subcompositor_interface, 1));
    else if (what == wl_shm_interface.name && !g->shm)
      g->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  }
  static void onGlobalRemove(void*, wl_registry*, std::uint32_t) {}
};

struct WaylandPicture::Buffer {
  wl_buffer* buffer = nullptr;
  std::uint32_t* pixels = nullptr;
  bool busy = false;          // the compositor holds it
  std::vector<Rect> missing;  // where it lacks the picture

  ~Buffer() {
    if (buffer) wl_buffer_destroy(buffer);
  }
  static void onRelease(void* self, wl_buffer*) { static_cast<Buffer*>(self)->busy = false; }
};

std::unique_ptr<WaylandPicture> WaylandPicture::create(wl_display* display, wl_surface* parent) {
  if (!display || !parent) return nullptr;
  std::unique_ptr<WaylandPicture> p(new WaylandPicture());
  p->display_ = display;
  p->globals_ = std::make_unique<Globals>();
  Globals& g = *p->globals_;
  g.queue = wl_display_create_queue(display);
  if (!g.queue) return nullptr;
  g.wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
  if (!g.wrapper) return nullptr;
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(g.wrapper), g.queue);
  g.registry = wl_display_get_registry(g.wrapper);
  if (!g.registry) return nullptr;
  static constexpr wl_registry_listener kRegistryListener = {Globals::onGlobal,
                                                             Globals::onGlobalRemove};
  wl_registry_add_listener(g.registry, &kRegistryListener, &g);
  if (wl_display_roundtrip_queue(display, g.queue) < 0) return nullptr;
  if (!g.compositor || !g.subcompositor || !g.shm) return nullptr;
  g.surface = wl_compositor_create_surface(g.compositor);
  if (!g.surface) return nullptr;
  g.subsurface = wl_subcompositor_get_subsurface(g.subcompositor, g.surface, parent);
  if (!g.subsurface) return nullptr;
  // Its own commits show its frames, without waiting for the parent's.
  wl_subsurface_set_desync(g.subsurface);
  // No input region: every event goes to the layer surface beneath.
  wl_region* none = wl_compositor_create_region(g.compositor);
  wl_surface_set_input_region(g.surface, none);
  wl_region_destroy(none);
  return p;
}

WaylandPicture::~WaylandPicture() {
  // Its answer, should it still come, goes to no listener.
  if (frame_) wl_callback_destroy(frame_);
  dropBuffers();
  globals_.reset();
  if (display_) wl_display_flush(display_);
}

void WaylandPicture::dropBuffers() {
  buffers_.clear();
  if (memory_) munmap(memory_, bytes_);
  memory_ = nullptr;
  bytes_ = 0;
}

bool WaylandPicture::place(int x, int y, int width, int height) {
  Globals& g = *globals_;
  wl_subsurface_set_position(g.subsurface, x, y);
  if (width == width_ && height == height_ && !buffers_.empty()) return true;
  // The old buffers may still be the compositor's: attached nothing first,
  // they are destroyed now and freed when it lets go.
  dropBuffers();
  width_ = width;
  height_ = height;
  damage_.clear();
  const std::size_t stride = std::size_t(width) * 4;
  const std::size_t one = stride * std::size_t(height);
  const int fd = memfd_create("verod-lunara-picture", MFD_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ftruncate(fd, static_cast<off_t>(one * kBufferCount)) == 0;
  void* memory = ok ? mmap(nullptr, one * kBufferCount, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                    : MAP_FAILED;
  ok = memory != MAP_FAILED;
  wl_shm_pool* pool =
      ok ? wl_shm_create_pool(g.shm, fd, static_cast<std::int32_t>(one * kBufferCount)) : nullptr;
  close(fd);
  if (!pool) {
    if (ok) munmap(memory, one * kBufferCount);
    return false;
  }
  memory_ = memory;
  bytes_ = one * kBufferCount;
  static constexpr wl_buffer_listener kBufferListener = {Buffer::onRelease};
  for (int i = 0; i < kBufferCount; ++i) {
    auto b = std::make_unique<Buffer>();
    b->buffer =
        wl_shm_pool_create_buffer(pool, static_cast<std::int32_t>(one * i), width, height,
                                  static_cast<std::int32_t>(stride), WL_SHM_FORMAT_XRGB8888);
    b->pixels = reinterpret_cast<std::uint32_t*>(static_cast<char*>(memory_) + one * i);
    b->missing.push_back({0, 0, width, height});
    wl_buffer_add_listener(b->buffer, &kBufferListener, b.get());
    buffers_.push_back(std::move(b));
  }
  wl_shm_pool_destroy(pool);  // the buffers keep the memory
  // Opaque: the compositor need not blend what lies beneath.
  wl_region* all = wl_compositor_create_region(g.compositor);
  wl_region_add(all, 0, 0, width, height);
  wl_surface_set_opaque_region(g.surface, all);
  wl_region_destroy(all);
  damage_.push_back({0, 0, width, height});
  return true;
}

bool WaylandPicture::show(const Surface& image, std::span<const Rect> rects) {
  for (const Rect& r : rects) {
    addRect(damage_, r);
    for (auto& b : buffers_) addRect(b->missing, r);
  }
  return retry(image);
}

bool WaylandPicture::retry(const Surface& image) {
  // The compositor's answers so far (the buffers it let go).
  if (wl_display_dispatch_queue_pending(display_, globals_->queue) < 0) return false;
  if (damage_.empty()) return true;
  return commit(image);
}

bool WaylandPicture::commit(const Surface& image) {
  if (image.width != width_ || image.height != height_ || !image.pixels) return true;
  auto free = std::find_if(buffers_.begin(), buffers_.end(), [](auto& b) { return !b->busy; });
  if (free == buffers_.end()) return true;  // pending: retried later
  Buffer& b = **free;
  for (const Rect& r : b.missing) {
    const Rect c{std::max(r.L, 0), std::max(r.T, 0), std::min(r.R, width_), std::min(r.B, height_)};
    for (int y = c.T; y < c.B; ++y)
      std::memcpy(b.pixels + std::size_t(y) * width_ + c.L,
                  image.pixels + std::size_t(y) * image.stride + c.L, std::size_t(c.R - c.L) * 4);
  }
  b.missing.clear();
  wl_surface* s = globals_->surface;
  wl_surface_attach(s, b.buffer, 0, 0);
  for (const Rect& r : damage_) wl_surface_damage_buffer(s, r.L, r.T, r.R - r.L, r.B - r.T);
  damage_.clear();
  frameWithCommit();
  wl_surface_commit(s);
  b.busy = true;
  return wl_display_flush(display_) >= 0 || errno == EAGAIN;
}

void WaylandPicture::frameWithCommit() {
  if (frame_) return;
  frame_ = wl_surface_frame(globals_->surface);
  if (!frame_) return;
  // On the default queue before the commit that could bring its answer is
  // even sent: the window's dispatcher hears it, while this queue is read
  // only when a frame is shown.
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(frame_), nullptr);
  static constexpr wl_callback_listener kFrameListener = {onFrameDone};
  wl_callback_add_listener(frame_, &kFrameListener, this);
  if (frames_.asked) frames_.asked(frames_.data);
}

void WaylandPicture::onFrameDone(void* self, wl_callback* callback, std::uint32_t) {
  auto* me = static_cast<WaylandPicture*>(self);
  wl_callback_destroy(callback);
  me->frame_ = nullptr;
  if (me->frames_.answered) me->frames_.answered(me->frames_.data);
}

}  // namespace vl::linux_backend
