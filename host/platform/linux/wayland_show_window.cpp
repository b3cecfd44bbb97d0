#include "wayland_show_window.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include <glib.h>
#include <wayland-client.h>

#include "constants.h"
#include "frame_watch.h"
#include "viewporter-client-protocol.h"
#include "wayland_client.h"
#include "wayland_picture.h"
#include "wayland_seat.h"
#include "wayland_surface.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"

namespace vl::linux_backend {
namespace {

// The layer shell's numbers (its description here lists only messages).
constexpr std::uint32_t kOverlayLayer = 3;                 // above bars and notifications
constexpr std::uint32_t kAnchorEveryEdge = 1 | 2 | 4 | 8;  // top, bottom, left, right
constexpr std::uint32_t kKeyboardExclusive = 1;
// -1: over the areas panels keep for themselves too, the whole output.
constexpr std::int32_t kOverPanels = -1;
constexpr int kConfigureRoundTrips = 3;

// One pixel of colour in shared memory, shown at any size by a viewport.
wl_buffer* onePixel(wl_shm* shm, std::uint32_t rgb) {
  const int fd = memfd_create("verod-lunara-background", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  const std::uint32_t pixel = rgb & 0xFFFFFF;
  wl_buffer* buffer = nullptr;
  if (write(fd, &pixel, sizeof pixel) == sizeof pixel) {
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, sizeof pixel);
    buffer = wl_shm_pool_create_buffer(pool, 0, 1, 1, sizeof pixel, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
  }
  close(fd);
  return buffer;
}

// The connection's events on the loop's thread: the loop polls the socket,
// reads when it is readable and dispatches the default queue. Between its
// prepare and its check the loop runs nothing else, so this thread never
// holds a read open while the page's script runs, which would keep the
// seat's thread from reading.
struct EventSource {
  GSource base;
  wl_display* display;
  gpointer tag;
  bool reading;
  bool failed;
};

gboolean sourcePrepare(GSource* base, gint* timeout) {
  auto* s = reinterpret_cast<EventSource*>(base);
  *timeout = -1;
  if (s->reading || s->failed) return s->failed;
  // Events already queued (another thread read them): dispatch them first.
  if (wl_display_prepare_read(s->display) != 0) return TRUE;
  s->reading = true;
  wl_display_flush(s->display);
  return FALSE;
}

gboolean sourceCheck(GSource* base) {
  auto* s = reinterpret_cast<EventSource*>(base);
  const GIOCondition got = g_source_query_unix_fd(base, s->tag);
  if (s->reading) {
    s->reading = false;
    if (got & G_IO_IN) {
      if (wl_display_read_events(s->display) < 0) s->failed = true;
    } else {
      wl_display_cancel_read(s->display);
    }
  }
  if (got & (G_IO_ERR | G_IO_HUP)) s->failed = true;
  return (got & G_IO_IN) || s->failed;
}

gboolean sourceDispatch(GSource* base, GSourceFunc callback, gpointer data) {
  auto* s = reinterpret_cast<EventSource*>(base);
  if (!s->failed && wl_display_dispatch_pending(s->display) < 0) s->failed = true;
  return callback && s->failed ? callback(data) : G_SOURCE_CONTINUE;
}

void sourceFinalize(GSource* base) {
  auto* s = reinterpret_cast<EventSource*>(base);
  if (s->reading) wl_display_cancel_read(s->display);
  s->reading = false;
}

// GLib only reads it, though its signature says otherwise.
constexpr GSourceFuncs kSourceFuncs = {sourcePrepare,  sourceCheck, sourceDispatch,
                                       sourceFinalize, nullptr,     nullptr};

class WaylandShowWindow final : public ShowWindow {
 public:
  WaylandShowWindow(std::unique_ptr<WaylandClient> client, std::unique_ptr<SeatWatch> seat,
                    std::uint32_t background);
  ~WaylandShowWindow() override;
  // The surface, its background and the loop's source; false when the
  // compositor refused.
  bool make();

  void listen(ShowWindowEvents* events) override { events_ = events; }
  // Wayland gives other programs no handle of a surface.
  std::uint64_t nativeWindow() const override { return 0; }
  Size size() const override { return {width_, height_}; }
  int refreshRateHz() override;
  PixelFormat pixelFormat() const override { return {}; }
  void cover(const Rect& rect) override;
  void hidePointer() override { seat_->hidePointer(); }
  // A saver's surface appears in cover(), on its output.
  void show() override {}
  // The saver's signals end every monitor's process (endOnSignals).
  void watchEndSignals() override {}
  void usePainter(std::function<void(Surface)> repaint) override { repaint_ = std::move(repaint); }
  bool placePicture(int x, int y, int width, int height) override;
  std::optional<Surface> surface() const override;
  void changed(std::span<const Rect> rects) override;
  void repaintAll() override;
  bool hasChanges() const override { return !dirty_.empty(); }
  bool put() override;

 private:
  static void onConfigure(void* self, zwlr_layer_surface_v1*, std::uint32_t serial,
                          std::uint32_t width, std::uint32_t height);
  static void onClosed(void* self, zwlr_layer_surface_v1*);
  static void onPageKey(void* self, const char* text);
  static gboolean onRetry(gpointer self);
  // The picture's frame callbacks: asked with a frame, answered once the
  // compositor showed it; onFrameCheck judges one left unanswered.
  static void onFrameAsked(void* self);
  static void onFrameAnswered(void* self);
  static gboolean onFrameCheck(gpointer self);
  void checkFramesIn(FrameWatch::Clock::duration delay);
  static gboolean onConnectionLost(gpointer self);
  // The picture's subsurface at place_, made or moved, shown whole.
  bool makePicture();
  bool showPicture(std::span<const Rect> rects);
  void resized(int width, int height);
  void end();

  std::unique_ptr<WaylandClient> client_;
  std::unique_ptr<SeatWatch> seat_;
  std::unique_ptr<PageKeyboard> keys_;
  const WaylandOutput* output_ = nullptr;  // the one covered; null: the compositor's choice
  wl_surface* surface_ = nullptr;
  wp_viewport* viewport_ = nullptr;
  wl_buffer* background_ = nullptr;
  zwlr_layer_surface_v1* layer_ = nullptr;
  GSource* source_ = nullptr;
  std::unique_ptr<WaylandPicture> picture_;
  ShowWindowEvents* events_ = nullptr;
  std::function<void(Surface)> repaint_;
  std::vector<std::uint32_t> image_;  // the picture's part of the surface
  Rect place_{};                      // where that part lies, surface pixels
  std::vector<Rect> dirty_;
  std::uint32_t backgroundRgb_;
  guint retrySource_ = 0;
  // Whether the compositor still shows the surface: a hidden one (its
  // output off) leaves the picture's callbacks unanswered.
  FrameWatch frames_ = saverFrameWatch();
  guint frameCheck_ = 0;
  bool hidden_ = false;
  int width_ = 1;
  int height_ = 1;
  bool configured_ = false;
  bool gone_ = false;
};

WaylandShowWindow::WaylandShowWindow(std::unique_ptr<WaylandClient> client,
                                     std::unique_ptr<SeatWatch> seat, std::uint32_t background)
    : client_(std::move(client)), seat_(std::move(seat)), backgroundRgb_(background) {}

bool WaylandShowWindow::make() {
  WaylandClient& c = *client_;
  surface_ = wl_compositor_create_surface(c.compositor);
  background_ = onePixel(c.shm, backgroundRgb_);
  if (!surface_ || !background_) return false;
  viewport_ = wp_viewporter_get_viewport(c.viewporter, surface_);
  keys_ = std::make_unique<PageKeyboard>(c.registry(), c.seatName, onPageKey, this);
  auto* s = reinterpret_cast<EventSource*>(
      g_source_new(const_cast<GSourceFuncs*>(&kSourceFuncs), sizeof(EventSource)));
  s->display = c.display();
  s->reading = false;
  s->failed = false;
  s->tag = g_source_add_unix_fd(&s->base, wl_display_get_fd(c.display()),
                                GIOCondition(G_IO_IN | G_IO_ERR | G_IO_HUP));
  // Before the engine's ticks: checked first in every pass of the loop.
  g_source_set_priority(&s->base, G_PRIORITY_HIGH);
  g_source_set_callback(&s->base, onConnectionLost, this, nullptr);
  g_source_attach(&s->base, nullptr);
  source_ = &s->base;
  return true;
}

WaylandShowWindow::~WaylandShowWindow() {
  if (retrySource_) g_source_remove(retrySource_);
  if (frameCheck_) g_source_remove(frameCheck_);
  if (source_) {
    g_source_destroy(source_);
    g_source_unref(source_);
  }
  // The seat's thread first: it reads the connection until it ends.
  seat_.reset();
  picture_.reset();
  keys_.reset();
  if (layer_) zwlr_layer_surface_v1_destroy(layer_);
  if (viewport_) wp_viewport_destroy(viewport_);
  if (surface_) wl_surface_destroy(surface_);
  if (background_) wl_buffer_destroy(background_);
  wl_display_flush(client_->display());
}

int WaylandShowWindow::refreshRateHz() {
  const int milli = output_ ? output_->refreshMilliHz : 0;
  const int hz = static_cast<int>(std::lround(milli / 1000.0));
  return hz < kRunnerMinRateHz || hz > kRunnerMaxRateHz ? kRunnerDefaultRateHz : hz;
}

void WaylandShowWindow::cover(const Rect& rect) {
  if (layer_ || gone_) return;
  WaylandClient& c = *client_;
  output_ = c.outputAt({rect.L, rect.T});
  layer_ = zwlr_layer_shell_v1_get_layer_surface(
      c.layerShell, surface_, output_ ? output_->output : nullptr, kOverlayLayer, kLayerNamespace);
  // Told at once rather than when the compositor's configure comes: the
  // page then lays out its first frame for the output.
  if (output_) {
    const Rect a = output_->area();
    resized(a.R - a.L, a.B - a.T);
  } else if (rect.R > rect.L && rect.B > rect.T) {
    resized(rect.R - rect.L, rect.B - rect.T);
  }
  zwlr_layer_surface_v1_set_anchor(layer_, kAnchorEveryEdge);
  zwlr_layer_surface_v1_set_exclusive_zone(layer_, kOverPanels);
  // Every key to the saver, whatever window had the keyboard: none reaches
  // the program beneath.
  zwlr_layer_surface_v1_set_keyboard_interactivity(layer_, kKeyboardExclusive);
  static constexpr zwlr_layer_surface_v1_listener kLayerListener = {onConfigure, onClosed};
  zwlr_layer_surface_v1_add_listener(layer_, &kLayerListener, this);
  // The first commit has no buffer: the compositor answers with the size,
  // before the round trip's end. A compositor that is late maps the surface
  // when its answer comes, in the loop.
  wl_surface_commit(surface_);
  for (int i = 0; i < kConfigureRoundTrips && !configured_ && !gone_; ++i)
    if (wl_display_roundtrip(c.display()) < 0) {
      end();
      return;
    }
}

void WaylandShowWindow::onConfigure(void* self, zwlr_layer_surface_v1* layer, std::uint32_t serial,
                                    std::uint32_t width, std::uint32_t height) {
  auto* me = static_cast<WaylandShowWindow*>(self);
  zwlr_layer_surface_v1_ack_configure(layer, serial);
  if (width && height) me->resized(static_cast<int>(width), static_cast<int>(height));
  wp_viewport_set_destination(me->viewport_, me->width_, me->height_);
  if (!me->configured_) wl_surface_attach(me->surface_, me->background_, 0, 0);
  me->configured_ = true;
  wl_surface_damage(me->surface_, 0, 0, me->width_, me->height_);
  // Also puts the picture's subsurface where placePicture last said.
  wl_surface_commit(me->surface_);
  // The picture once the surface is mapped: sway follows the commits only of
  // the subsurfaces made after that.
  if (!me->picture_ && !me->image_.empty()) (void)me->makePicture();
}

void WaylandShowWindow::onClosed(void* self, zwlr_layer_surface_v1*) {
  // The compositor closed the surface (its output went away): the show ends
  // with it, as the web view's window does.
  static_cast<WaylandShowWindow*>(self)->end();
}

void WaylandShowWindow::onPageKey(void* self, const char* text) {
  auto* me = static_cast<WaylandShowWindow*>(self);
  if (me->events_) me->events_->windowKey(text);
}

gboolean WaylandShowWindow::onConnectionLost(gpointer self) {
  auto* me = static_cast<WaylandShowWindow*>(self);
  std::fprintf(stderr, "verod-lunara: the connection to the Wayland compositor is lost\n");
  me->end();
  return G_SOURCE_REMOVE;
}

void WaylandShowWindow::resized(int width, int height) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  if (events_) events_->windowResized(width, height);
}

void WaylandShowWindow::end() {
  gone_ = true;
  if (events_) events_->windowEnds();
}

bool WaylandShowWindow::placePicture(int x, int y, int width, int height) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  const bool resized =
      image_.empty() || place_.R - place_.L != width || place_.B - place_.T != height;
  place_ = {x, y, x + width, y + height};
  if (resized) {
    image_.assign(std::size_t(width) * std::size_t(height), 0);
    if (repaint_) repaint_(*surface());
  }
  dirty_.clear();
  // Made once the layer surface is mapped: until then the place is kept.
  if (!configured_) return true;
  return makePicture();
}

bool WaylandShowWindow::makePicture() {
  if (!picture_) {
    picture_ = WaylandPicture::create(client_->display(), surface_);
    if (picture_) picture_->listenFrames({onFrameAsked, onFrameAnswered, this});
  }
  const int width = place_.R - place_.L;
  const int height = place_.B - place_.T;
  if (!picture_ || !picture_->place(place_.L, place_.T, width, height)) {
    picture_.reset();
    frames_.answered();  // its callback went with it
    return false;
  }
  // The subsurface's new place takes effect with its parent's commit.
  if (configured_) wl_surface_commit(surface_);
  const Rect whole{0, 0, width, height};
  return showPicture({&whole, 1});
}

bool WaylandShowWindow::showPicture(std::span<const Rect> rects) {
  const auto s = surface();
  if (!s || !picture_ || !picture_->show(*s, rects)) return false;
  if (picture_->pending() && !retrySource_)
    retrySource_ = g_timeout_add(static_cast<guint>(kPictureRetry.count()), onRetry, this);
  return true;
}

gboolean WaylandShowWindow::onRetry(gpointer self) {
  auto* me = static_cast<WaylandShowWindow*>(self);
  const auto s = me->surface();
  if (!me->picture_ || !s || !me->picture_->retry(*s) || !me->picture_->pending()) {
    me->retrySource_ = 0;
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

void WaylandShowWindow::onFrameAsked(void* self) {
  auto* me = static_cast<WaylandShowWindow*>(self);
  me->frames_.asked(FrameWatch::Clock::now());
  // One check at a time: answered or not, it looks again when it is due.
  if (!me->frameCheck_ && !me->hidden_)
    me->checkFramesIn(*me->frames_.untilHidden(FrameWatch::Clock::now()));
}

void WaylandShowWindow::onFrameAnswered(void* self) {
  auto* me = static_cast<WaylandShowWindow*>(self);
  me->frames_.answered();
  if (!me->hidden_) return;
  me->hidden_ = false;
  if (me->events_) me->events_->windowHidden(false);
}

gboolean WaylandShowWindow::onFrameCheck(gpointer self) {
  auto* me = static_cast<WaylandShowWindow*>(self);
  me->frameCheck_ = 0;
  const auto now = FrameWatch::Clock::now();
  if (me->frames_.hidden(now)) {
    // Until the unanswered callback's answer: the compositor gives it when
    // it shows the surface again.
    me->hidden_ = true;
    if (me->events_) me->events_->windowHidden(true);
  } else if (const auto left = me->frames_.untilHidden(now)) {
    me->checkFramesIn(*left);
  }
  return G_SOURCE_REMOVE;
}

void WaylandShowWindow::checkFramesIn(FrameWatch::Clock::duration delay) {
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(delay).count();
  frameCheck_ = g_timeout_add(static_cast<guint>(std::max<long long>(ms, 1)), onFrameCheck, this);
}

std::optional<Surface> WaylandShowWindow::surface() const {
  if (image_.empty()) return std::nullopt;
  const int w = place_.R - place_.L;
  return Surface{const_cast<std::uint32_t*>(image_.data()), w, place_.B - place_.T, w};
}

void WaylandShowWindow::changed(std::span<const Rect> rects) {
  for (const Rect& r : rects) addPutRect(dirty_, r);
}

void WaylandShowWindow::repaintAll() {
  if (image_.empty()) return;
  if (repaint_) repaint_(*surface());
  addPutRect(dirty_, {0, 0, place_.R - place_.L, place_.B - place_.T});
}

bool WaylandShowWindow::put() {
  if (gone_) return false;
  // Before the surface is mapped there is nothing to put to: the picture
  // goes whole once it is.
  if (!configured_) {
    dirty_.clear();
    return true;
  }
  const bool ok = showPicture(dirty_);
  dirty_.clear();
  return ok;
}

}  // namespace

Result<std::unique_ptr<ShowWindow>> openWaylandShowWindow(const ShowWindowOptions& options,
                                                          std::shared_ptr<WaylandInput> input) {
  using Made = Result<std::unique_ptr<ShowWindow>>;
  auto client = WaylandClient::connect();
  if (!client) return Made::failure("cannot reach the Wayland compositor");
  if (!client->compositor || !client->shm || !client->layerShell || !client->viewporter)
    return Made::failure(
        "the Wayland compositor lacks a surface, shared memory, layer-shell or "
        "viewporter");
  auto seat = SeatWatch::start(client->display(), std::move(input));
  if (!seat) return Made::failure("cannot watch the Wayland seat");
  auto window =
      std::make_unique<WaylandShowWindow>(std::move(client), std::move(seat), options.background);
  if (!window->make()) return Made::failure("the Wayland compositor made no surface");
  return std::unique_ptr<ShowWindow>(std::move(window));
}

}  // namespace vl::linux_backend
