// The interface's headers before any toolkit's.
#include "layer_show_window.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <gdk/gdkwayland.h>
#include <gtk/gtk.h>

#include "constants.h"
#include "wayland_picture.h"
#include "wayland_layer.h"

namespace vl::linux_backend {
namespace {

struct SurfaceDestroy {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using CairoSurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDestroy>;

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

// Cairo's RGB24: one 32-bit word a pixel, red in the high byte of the three
// (its top byte unused), the layout CanvasPainter's default format packs.
constexpr cairo_format_t kImageFormat = CAIRO_FORMAT_RGB24;

// Every event the input watch reads, on the window itself: GDK drops an
// event that no window along its way selected, before the input hook sees it.
constexpr int kWatchedEvents = GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_BUTTON_PRESS_MASK |
                               GDK_BUTTON_RELEASE_MASK | GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK |
                               GDK_POINTER_MOTION_MASK | GDK_ENTER_NOTIFY_MASK | GDK_TOUCH_MASK;

class LayerShowWindow final : public ShowWindow {
 public:
  LayerShowWindow(const ShowWindowOptions& options, std::shared_ptr<WaylandInput> input);
  ~LayerShowWindow() override;

  void listen(ShowWindowEvents* events) override { events_ = events; }
  // Wayland gives other programs no handle of a surface.
  std::uint64_t nativeWindow() const override { return 0; }
  Size size() const override { return {width_, height_}; }
  int refreshRateHz() override;
  PixelFormat pixelFormat() const override { return {}; }
  void cover(const Rect& rect) override;
  void hidePointer() override;
  void show() override;
  // The saver's signals end every monitor's process (endOnSignals); this
  // window is never a display mode's.
  void watchEndSignals() override {}
  void usePainter(std::function<void(Surface)> repaint) override { repaint_ = std::move(repaint); }
  bool placePicture(int x, int y, int width, int height) override;
  std::optional<Surface> surface() const override;
  void changed(std::span<const Rect> rects) override;
  void repaintAll() override;
  bool hasChanges() const override { return !dirty_.empty(); }
  bool put() override;

 private:
  static gboolean onDraw(GtkWidget*, cairo_t* cr, gpointer self);
  static void onSizeAllocate(GtkWidget*, GdkRectangle* area, gpointer self);
  static gboolean onKey(GtkWidget*, GdkEventKey* key, gpointer self);
  static gboolean onMapped(GtkWidget*, GdkEvent* event, gpointer self);
  static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer self);
  static void onDestroy(GtkWidget*, gpointer self);
  static gboolean onRetry(gpointer self);
  void draw(cairo_t* cr) const;
  // The subsurface the picture is put on, made when the surface is mapped;
  // without one, GTK draws the picture.
  void makePicture();
  bool showPicture(std::span<const Rect> rects);
  void resized(int width, int height);
  void end();

  // Our own reference: the compositor may close the surface, and GTK destroy
  // the window, at any time; a destroyed window stays a valid object.
  std::unique_ptr<GtkWidget, ObjectUnref> window_;
  std::unique_ptr<LayerPlacement> layer_;
  std::unique_ptr<InputHook> hook_;
  std::unique_ptr<GdkCursor, ObjectUnref> blank_;
  ShowWindowEvents* events_ = nullptr;
  std::function<void(Surface)> repaint_;
  CairoSurfacePtr image_;  // the picture's part of the window
  Rect place_{};           // where that part lies, window pixels
  std::vector<Rect> dirty_;
  std::unique_ptr<WaylandPicture> picture_;
  guint retrySource_ = 0;
  bool mapped_ = false;
  double red_;
  double green_;
  double blue_;
  int width_ = 1;
  int height_ = 1;
  bool gone_ = false;
};

LayerShowWindow::LayerShowWindow(const ShowWindowOptions& options,
                                 std::shared_ptr<WaylandInput> input)
    : window_(GTK_WIDGET(g_object_ref(gtk_window_new(GTK_WINDOW_TOPLEVEL)))),
      red_(((options.background >> 16) & 0xFF) / 255.0),
      green_(((options.background >> 8) & 0xFF) / 255.0),
      blue_((options.background & 0xFF) / 255.0) {
  GtkWidget* w = window_.get();
  gtk_window_set_title(GTK_WINDOW(w), options.title.c_str());
  layer_ = std::make_unique<LayerPlacement>(w);
  hook_ = std::make_unique<InputHook>(std::move(input));
  // Every pixel is ours to paint: GTK draws no theme under the picture.
  gtk_widget_set_app_paintable(w, TRUE);
  gtk_widget_add_events(w, kWatchedEvents);
  g_signal_connect(w, "draw", G_CALLBACK(onDraw), this);
  g_signal_connect(w, "size-allocate", G_CALLBACK(onSizeAllocate), this);
  g_signal_connect(w, "key-press-event", G_CALLBACK(onKey), this);
  g_signal_connect(w, "map-event", G_CALLBACK(onMapped), this);
  g_signal_connect(w, "unmap-event", G_CALLBACK(onMapped), this);
  g_signal_connect(w, "delete-event", G_CALLBACK(onDelete), this);
  g_signal_connect(w, "destroy", G_CALLBACK(onDestroy), this);
  gtk_widget_realize(w);
}

LayerShowWindow::~LayerShowWindow() {
  // GTK's handler back before the window goes, so that the web view that may
  // follow can hook the events in turn.
  hook_.reset();
  if (retrySource_) g_source_remove(retrySource_);
  // Before its parent surface goes.
  picture_.reset();
  g_signal_handlers_disconnect_by_data(window_.get(), this);
  if (!gone_) gtk_widget_destroy(window_.get());
}

int LayerShowWindow::refreshRateHz() {
  const int hz = static_cast<int>(std::lround(layer_->refreshMilliHz() / 1000.0));
  return hz < kRunnerMinRateHz || hz > kRunnerMaxRateHz ? kRunnerDefaultRateHz : hz;
}

void LayerShowWindow::cover(const Rect& rect) {
  if (gone_) return;
  // Told at once rather than when the compositor's configure comes: the
  // page then lays out its first frame for the output, and the picture's
  // image is made before the surface maps. GDK's monitors are in the
  // surface's pixels, as GDK's scale is kept at 1.
  if (rect.R > rect.L && rect.B > rect.T) resized(rect.R - rect.L, rect.B - rect.T);
  layer_->cover(rect);
}

void LayerShowWindow::hidePointer() {
  if (gone_) return;
  GdkWindow* w = gtk_widget_get_window(window_.get());
  if (!w) return;
  GdkDisplay* display = gtk_widget_get_display(window_.get());
  if (!blank_) blank_.reset(gdk_cursor_new_for_display(display, GDK_BLANK_CURSOR));
  gdk_window_set_cursor(w, blank_.get());
}

void LayerShowWindow::show() {
  // A saver's window appears in cover(), on its output; shown before that,
  // the compositor would choose the output.
  if (!gone_ && !layer_->covering()) gtk_widget_show(window_.get());
}

bool LayerShowWindow::placePicture(int x, int y, int width, int height) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  const Rect placed{x, y, x + width, y + height};
  const bool resized = !image_ || place_.R - place_.L != width || place_.B - place_.T != height;
  place_ = placed;
  if (resized) {
    CairoSurfacePtr image(cairo_image_surface_create(kImageFormat, width, height));
    if (cairo_surface_status(image.get()) != CAIRO_STATUS_SUCCESS) {
      image_.reset();
      return false;
    }
    image_ = std::move(image);
    if (repaint_) {
      if (const auto s = surface()) repaint_(*s);
    }
    cairo_surface_mark_dirty(image_.get());
  }
  // The whole window again: the picture moved, or the background around it
  // (which also commits the subsurface's new place).
  dirty_.clear();
  if (!gone_) gtk_widget_queue_draw(window_.get());
  if (picture_) {
    const Rect whole{0, 0, width, height};
    if (!picture_->place(x, y, width, height))
      picture_.reset();
    else
      return showPicture({&whole, 1});
  }
  return true;
}

void LayerShowWindow::makePicture() {
  if (picture_ || gone_ || !image_) return;
  GdkWindow* w = gtk_widget_get_window(window_.get());
  GdkDisplay* display = gtk_widget_get_display(window_.get());
  if (!w || !GDK_IS_WAYLAND_WINDOW(w) || !GDK_IS_WAYLAND_DISPLAY(display)) return;
  picture_ = WaylandPicture::create(gdk_wayland_display_get_wl_display(display),
                                    gdk_wayland_window_get_wl_surface(w));
  if (!picture_) return;
  const Rect whole{0, 0, place_.R - place_.L, place_.B - place_.T};
  if (!picture_->place(place_.L, place_.T, whole.R, whole.B)) {
    picture_.reset();
    return;
  }
  // GTK's own picture beneath goes: only the background is drawn there now.
  gtk_widget_queue_draw(window_.get());
  (void)showPicture({&whole, 1});
}

bool LayerShowWindow::showPicture(std::span<const Rect> rects) {
  const auto s = surface();
  if (!s || !picture_->show(*s, rects)) return false;
  if (picture_->pending() && !retrySource_)
    retrySource_ = g_timeout_add(static_cast<guint>(kPictureRetry.count()), onRetry, this);
  return true;
}

gboolean LayerShowWindow::onRetry(gpointer self) {
  auto* me = static_cast<LayerShowWindow*>(self);
  const auto s = me->surface();
  if (!me->picture_ || !s || !me->picture_->retry(*s) || !me->picture_->pending()) {
    me->retrySource_ = 0;
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

std::optional<Surface> LayerShowWindow::surface() const {
  if (!image_) return std::nullopt;
  // Cairo's own drawing done before the engine writes the pixels itself.
  cairo_surface_flush(image_.get());
  return Surface{reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(image_.get())),
                 cairo_image_surface_get_width(image_.get()),
                 cairo_image_surface_get_height(image_.get()),
                 cairo_image_surface_get_stride(image_.get()) / 4};
}

void LayerShowWindow::changed(std::span<const Rect> rects) {
  if (!image_) return;
  for (const Rect& r : rects) {
    cairo_surface_mark_dirty_rectangle(image_.get(), r.L, r.T, r.R - r.L, r.B - r.T);
    addPutRect(dirty_, r);
  }
}

void LayerShowWindow::repaintAll() {
  if (!image_) return;
  if (repaint_) repaint_(*surface());
  cairo_surface_mark_dirty(image_.get());
  addPutRect(dirty_, {0, 0, place_.R - place_.L, place_.B - place_.T});
}

bool LayerShowWindow::put() {
  if (gone_) return false;
  if (picture_) {
    const bool ok = showPicture(dirty_);
    dirty_.clear();
    return ok;
  }
  // Only these rectangles are drawn again at the next frame, and only they
  // reach the compositor as the surface's damage.
  for (const Rect& r : dirty_)
    gtk_widget_queue_draw_area(window_.get(), place_.L + r.L, place_.T + r.T, r.R - r.L, r.B - r.T);
  dirty_.clear();
  return true;
}

gboolean LayerShowWindow::onDraw(GtkWidget*, cairo_t* cr, gpointer self) {
  static_cast<LayerShowWindow*>(self)->draw(cr);
  return TRUE;
}

void LayerShowWindow::draw(cairo_t* cr) const {
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  double x0 = 0;
  double y0 = 0;
  double x1 = 0;
  double y1 = 0;
  cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
  // The background only where the clip reaches past the picture: a frame's
  // changed rectangles lie inside it.
  if (!image_ || picture_ || x0 < place_.L || y0 < place_.T || x1 > place_.R || y1 > place_.B) {
    cairo_set_source_rgb(cr, red_, green_, blue_);
    cairo_paint(cr);
  }
  if (!image_ || picture_) return;
  cairo_set_source_surface(cr, image_.get(), place_.L, place_.T);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_rectangle(cr, place_.L, place_.T, place_.R - place_.L, place_.B - place_.T);
  cairo_fill(cr);
}

void LayerShowWindow::onSizeAllocate(GtkWidget*, GdkRectangle* area, gpointer self) {
  static_cast<LayerShowWindow*>(self)->resized(area->width, area->height);
}

void LayerShowWindow::resized(int width, int height) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  if (events_) events_->windowResized(width, height);
}

gboolean LayerShowWindow::onKey(GtkWidget*, GdkEventKey* key, gpointer self) {
  auto* me = static_cast<LayerShowWindow*>(self);
  const gunichar c = gdk_keyval_to_unicode(key->keyval);
  if (c < 0x20 || c == 0x7F || !me->events_) return TRUE;
  char text[8] = {};
  g_unichar_to_utf8(c, text);
  me->events_->windowKey(text);
  return TRUE;
}

gboolean LayerShowWindow::onMapped(GtkWidget*, GdkEvent* event, gpointer self) {
  auto* me = static_cast<LayerShowWindow*>(self);
  me->mapped_ = event->type != GDK_UNMAP;
  // GTK gives an unmapped window a new surface when it maps again.
  if (me->mapped_)
    me->makePicture();
  else
    me->picture_.reset();
  // An unmapped surface is on no output: the show keeps only its clock.
  if (me->events_) me->events_->windowHidden(!me->mapped_);
  return FALSE;
}

gboolean LayerShowWindow::onDelete(GtkWidget*, GdkEvent*, gpointer self) {
  // The compositor closed the surface (its output went away): the show ends
  // with it, as the web view's window does.
  static_cast<LayerShowWindow*>(self)->end();
  return TRUE;
}

void LayerShowWindow::onDestroy(GtkWidget*, gpointer self) {
  auto* me = static_cast<LayerShowWindow*>(self);
  me->gone_ = true;
  me->end();
}

void LayerShowWindow::end() {
  if (events_) events_->windowEnds();
}

}  // namespace

Result<std::unique_ptr<ShowWindow>> makeLayerShowWindow(const ShowWindowOptions& options,
                                                        std::shared_ptr<WaylandInput> input) {
  if (!input) return Result<std::unique_ptr<ShowWindow>>::failure("no input watch to feed");
  if (!gdk_display_get_default()) return Result<std::unique_ptr<ShowWindow>>::failure("no display");
  return std::unique_ptr<ShowWindow>(std::make_unique<LayerShowWindow>(options, std::move(input)));
}

}  // namespace vl::linux_backend
