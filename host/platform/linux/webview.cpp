// The web view component over WebKitGTK 4.1 (GTK 3): a top-level window with
// a WebKitWebView filling it, and the saver's placement of that window on X11.
#include "linux_platform.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>

#include <glib-unix.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

// After GDK, which brings the Xlib types it needs.
#include <X11/extensions/dpms.h>

#include "handles.h"
#include "x11_frames.h"

namespace vl {
namespace {

using linux_backend::GCharPtr;
using linux_backend::GObjectPtr;
using linux_backend::pixelFormatOf;
using linux_backend::X11FrameWindow;

// The message handler through which the page hands its frames to the host
// (see x11_frames.h); the page looks for it by this name.
constexpr const char* kFrameHandler = "luFrame";

// GL compositing stays off. Under software GL (Mesa's llvmpipe, the only GL
// on many machines and under Xvfb) the show at 1920 x 1080 cost as much CPU
// or more with it on, more in the X server besides, about 100 MB more memory
// and one to two seconds more to the first frame. A 384 x 240 picture scaled
// by a whole number has little to gain from a GPU.
constexpr auto kAcceleration = WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;

// A window mapped above the saver is answered by raising the saver again,
// but no more often than this, so a window manager that insists on keeping
// one of its windows on top cannot keep the X server busy.
constexpr auto kRaiseIntervalMin = std::chrono::milliseconds(250);

// How often the saver asks whether the display has gone to sleep (X sends no
// event for it). One round trip a second costs nothing measurable.
constexpr guint kDpmsPollSeconds = 1;

// The page's picture: 384 pixels wide, and its scale chosen so that 216 of
// its 240 rows fit.
constexpr int kPagePictureWidthPx = 384;
constexpr int kPagePictureFittedRowsPx = 216;

// A page whose web process ends (a crash, the system's memory killer) is
// loaded again; one that keeps ending this often is beyond repair, and a
// frozen or empty window must not sit on the screen.
constexpr int kWebProcessEndsMax = 3;
constexpr auto kWebProcessEndsWindow = std::chrono::seconds(60);
// A new document that sends no frame within this long paints on its
// canvas, which our frame window must then stop covering.
constexpr guint kCanvasCheckMs = 2000;
// A reload after a crash that has not shown its document within this long
// is stuck (see loadAgain).
constexpr guint kLoadCheckMs = 4000;

struct MainLoopUnref {
  void operator()(GMainLoop* loop) const { g_main_loop_unref(loop); }
};

struct XFreeDeleter {
  void operator()(void* p) const {
    if (p) XFree(p);
  }
};

struct UserScriptUnref {
  void operator()(WebKitUserScript* script) const { webkit_user_script_unref(script); }
};

GdkRGBA toRgba(std::uint32_t rgb) {
  return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, 1.0};
}

bool isScriptName(const std::string& name) {
  if (name.empty()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
    if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
  }
  return true;
}

class GtkWebView final : public WebView {
 public:
  // target: the foreign window to fill (hack mode), or nullptr for a window
  // of its own.
  GtkWebView(const ViewOptions& options, GdkWindow* target);
  ~GtkWebView() override;

  std::uint64_t nativeWindow() override;
  Status setSize(int width, int height, SizeHint hint) override;
  Status bind(const std::string& name, BoundFunction fn) override;
  Status addStartScript(const std::string& script) override;
  Status setContent(const std::string& html) override;
  Status navigate(const std::string& url) override;
  Status coverRect(const Rect& rect) override;
  void hidePointer() override;
  void run() override;
  void terminate() override;

 private:
  struct Binding {
    BoundFunction fn;
  };

  static void onDestroy(GtkWidget*, gpointer self);
  static void onActive(GObject*, GParamSpec*, gpointer self);
  static gboolean onContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                gpointer);
  static gboolean onVisibility(GtkWidget*, GdkEventVisibility* event, gpointer self);
  static gboolean onMap(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean onFirstIdle(gpointer self);
  static gboolean onRaise(gpointer self);
  static gboolean onDpmsPoll(gpointer self);
  void setShown(bool obscured, bool asleep);
  static void onWebProcessEnded(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                gpointer self);
  bool managedWindowAbove() const;
  void fillWithBackground();
  void embed(GdkWindow* target);
  void fitToTarget();
  static GdkFilterReturn onTargetEvent(GdkXEvent* xevent, GdkEvent*, gpointer self);
  static gboolean onEndSignal(gpointer self);
  static gboolean onCall(WebKitUserContentManager*, JSCValue* value,
                         WebKitScriptMessageReply* reply, gpointer binding);
  static gboolean onFrame(WebKitUserContentManager*, JSCValue* value,
                          WebKitScriptMessageReply* reply, gpointer self);
  void takeFrame(JSCValue* value);
  static void onViewAllocated(GtkWidget*, GdkRectangle*, gpointer self);
  static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean onCanvasCheck(gpointer self);
  static gboolean onLoadCheck(gpointer self);
  void loadAgain();
  void offerFrames();
  bool placeFrames();
  void withdrawFrames(const char* why);

  bool open() const { return !closed_; }
  static Status gone() { return Status::failure("the window is closed"); }
  void addScript(const std::string& source, WebKitUserContentInjectedFrames frames);

  std::unique_ptr<GMainLoop, MainLoopUnref> loop_;
  GObjectPtr<WebKitUserContentManager> content_;
  GObjectPtr<WebKitWebContext> context_;
  GObjectPtr<GtkCssProvider> css_;
  GObjectPtr<GdkCursor> blank_;
  // Our own reference; GTK holds another until the window is destroyed.
  GObjectPtr<GtkWidget> window_;
  GtkWidget* view_ = nullptr;     // belongs to window_
  std::uint32_t background_ = 0;  // 0xRRGGBB
  guint firstShow_ = 0;           // idle source until the first show
  guint raiseSource_ = 0;         // timeout source of a pending raise
  guint dpmsSource_ = 0;          // timeout source of the display-sleep poll
  bool obscured_ = false;         // the saver window is fully covered
  bool asleep_ = false;           // the display is off (DPMS)
  bool closed_ = false;
  bool covering_ = false;
  std::chrono::steady_clock::time_point lastRaise_{};
  std::deque<std::chrono::steady_clock::time_point> webProcessEnds_;
  bool framedSinceLoad_ = false;  // a frame came since the last document
  std::string address_;           // the page's, for loading it again
  bool committed_ = false;        // the last load has shown its document
  bool restarting_ = false;       // we ended the web process ourselves
  guint loadCheck_ = 0;           // timeout source of the check after a reload
  guint canvasCheck_ = 0;         // timeout source of the check after a load
  std::map<std::string, std::unique_ptr<Binding>> bindings_;
  // The page's frames painted by us (created with the first frame), and
  // whether the page is offered that.
  std::unique_ptr<X11FrameWindow> frames_;
  bool framesOffered_ = false;
  // Hack mode: the daemon's window we fill (our reference), and the signal
  // sources that end the loop.
  GObjectPtr<GdkWindow> target_;
  std::vector<guint> signalSources_;
};

GtkWebView::GtkWebView(const ViewOptions& options, GdkWindow* target)
    : loop_(g_main_loop_new(nullptr, FALSE)),
      content_(webkit_user_content_manager_new()),
      css_(gtk_css_provider_new()),
      background_(options.background & 0xFFFFFF) {
  if (!options.userDataFolder.empty()) {
    const std::string data = (options.userDataFolder / "webkit").string();
    const std::string cache = (options.userDataFolder / "webkit-cache").string();
    GObjectPtr<WebKitWebsiteDataManager> manager(webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
    context_.reset(webkit_web_context_new_with_website_data_manager(manager.get()));
  } else {
    context_.reset(webkit_web_context_new());
  }
  // One page at a time: no page cache, the smallest memory caches.
  webkit_web_context_set_cache_model(context_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  window_.reset(GTK_WIDGET(g_object_ref(gtk_window_new(GTK_WINDOW_TOPLEVEL))));
  GtkWindow* window = GTK_WINDOW(window_.get());
  gtk_window_set_title(window, options.title.c_str());
  gtk_window_set_default_size(window, options.width > 0 ? options.width : 1,
                              options.height > 0 ? options.height : 1);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);

  // The view's own background covers the time before the page paints; the
  // rule on the window covers the frames before the view draws at all, which
  // would otherwise show the theme's grey.
  const GdkRGBA background = toRgba(options.background);
  char rule[64];
  std::snprintf(rule, sizeof rule, "window{background-color:#%06x;}",
                static_cast<unsigned>(options.background & 0xFFFFFF));
  gtk_css_provider_load_from_data(css_.get(), rule, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window_.get()),
                                 GTK_STYLE_PROVIDER(css_.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

  view_ = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(),
                                  "user-content-manager", content_.get(), nullptr));
  WebKitWebView* view = WEBKIT_WEB_VIEW(view_);
  webkit_web_view_set_background_color(view, &background);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_hardware_acceleration_policy(settings, kAcceleration);
  g_signal_connect(view_, "context-menu", G_CALLBACK(onContextMenu), nullptr);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(onWebProcessEnded), this);
  gtk_container_add(GTK_CONTAINER(window_.get()), view_);
  g_signal_connect(view_, "size-allocate", G_CALLBACK(onViewAllocated), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);

  g_signal_connect(window_.get(), "destroy", G_CALLBACK(onDestroy), this);
  g_signal_connect(window_.get(), "notify::is-active", G_CALLBACK(onActive), this);
  g_signal_connect(window_.get(), "map-event", G_CALLBACK(onMap), this);
  g_signal_connect(window_.get(), "visibility-notify-event", G_CALLBACK(onVisibility), this);
  gtk_widget_add_events(window_.get(), GDK_VISIBILITY_NOTIFY_MASK | GDK_STRUCTURE_MASK);

  gtk_widget_realize(window_.get());
  fillWithBackground();
  gtk_widget_show(view_);
  offerFrames();
  if (target) {
    embed(target);
  } else {
    gtk_widget_grab_focus(view_);
  }
  // The window appears when the message loop first runs, which is also when
  // GTK could first draw it. Saver placement comes before that and maps the
  // window only once, in its final place.
  firstShow_ = g_idle_add(onFirstIdle, this);
}

void GtkWebView::fillWithBackground() {
  // The X server fills the window with this colour by itself on every map
  // and exposure, before GTK has drawn a frame and while the main thread is
  // still busy (the saver's probe of the online copy).
  GdkWindow* window = gtk_widget_get_window(window_.get());
  Display* display = GDK_WINDOW_XDISPLAY(window);
  const Window xid = GDK_WINDOW_XID(window);
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, xid, &attributes) || !attributes.visual) return;
  const unsigned long pixel = packPixel(pixelFormatOf(attributes.visual), background_);
  XSetWindowBackground(display, xid, pixel);
  XClearWindow(display, xid);
}

gboolean GtkWebView::onFirstIdle(gpointer self) {
  auto* me = static_cast<GtkWebView*>(self);
  me->firstShow_ = 0;
  if (!me->closed_ && !me->covering_) gtk_widget_show(me->window_.get());
  if (!me->closed_ && me->target_ &&
      gdk_window_get_window_type(me->target_.get()) == GDK_WINDOW_ROOT)
    gdk_window_lower(gtk_widget_get_window(me->window_.get()));
  return G_SOURCE_REMOVE;
}

GtkWebView::~GtkWebView() {
  for (guint source : signalSources_) g_source_remove(source);
  if (target_) gdk_window_remove_filter(target_.get(), onTargetEvent, this);
  if (firstShow_) g_source_remove(firstShow_);
  if (raiseSource_) g_source_remove(raiseSource_);
  if (dpmsSource_) g_source_remove(dpmsSource_);
  if (canvasCheck_) g_source_remove(canvasCheck_);
  if (loadCheck_) g_source_remove(loadCheck_);
  // Signals of a window that outlives this object must not reach it.
  g_signal_handlers_disconnect_by_data(window_.get(), this);
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(content_.get(), this);
  frames_.reset();
  for (auto& [name, binding] : bindings_)
    g_signal_handlers_disconnect_by_data(content_.get(), binding.get());
  if (!closed_) gtk_widget_destroy(window_.get());
}

void GtkWebView::onDestroy(GtkWidget*, gpointer self) {
  auto* me = static_cast<GtkWebView*>(self);
  me->closed_ = true;
  if (g_main_loop_is_running(me->loop_.get())) g_main_loop_quit(me->loop_.get());
}

void GtkWebView::onActive(GObject* window, GParamSpec*, gpointer self) {
  if (gtk_window_is_active(GTK_WINDOW(window)))
    gtk_widget_grab_focus(static_cast<GtkWebView*>(self)->view_);
}

gboolean GtkWebView::onContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                   WebKitHitTestResult*, gpointer) {
  return TRUE;  // handled: no menu
}

gboolean GtkWebView::onMap(GtkWidget* window, GdkEvent*, gpointer self) {
  auto* me = static_cast<GtkWebView*>(self);
  if (me->covering_) {
    // No window manager gives an override-redirect window the keyboard; a
    // grab keeps key presses from reaching the window that had it, as a
    // screensaver must. It ends with the process. Another saver process may
    // hold it already; that is fine.
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window));
    gdk_seat_grab(seat, gtk_widget_get_window(window), GDK_SEAT_CAPABILITY_KEYBOARD, FALSE, nullptr,
                  nullptr, nullptr, nullptr);
  }
  return FALSE;
}

gboolean GtkWebView::onVisibility(GtkWidget*, GdkEventVisibility* event, gpointer self) {
  auto* me = static_cast<GtkWebView*>(self);
  if (me->covering_) me->setShown(event->state == GDK_VISIBILITY_FULLY_OBSCURED, me->asleep_);
  if (me->covering_ && event->state != GDK_VISIBILITY_UNOBSCURED && !me->raiseSource_) {
    const auto due = me->lastRaise_ + kRaiseIntervalMin - std::chrono::steady_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(due).count();
    me->raiseSource_ = g_timeout_add(ms > 0 ? static_cast<guint>(ms) : 0, onRaise, me);
  }
  return FALSE;
}

void GtkWebView::onWebProcessEnded(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                   gpointer self) {
  auto* me = static_cast<GtkWebView*>(self);
  if (me->closed_) return;
  if (me->restarting_ && reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) {
    // Our own doing (onLoadCheck), not the page's fault: not counted.
    me->restarting_ = false;
    me->loadAgain();
    return;
  }
  const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "crashed"
                    : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "ran out of memory"
                                                                         : "was ended";
  const auto now = std::chrono::steady_clock::now();
  auto& ends = me->webProcessEnds_;
  ends.push_back(now);
  while (now - ends.front() > kWebProcessEndsWindow) ends.pop_front();
  if (static_cast<int>(ends.size()) >= kWebProcessEndsMax) {
    std::fprintf(stderr,
                 "verod-lunara: the page's web process %s, %d times within %lld s; giving up\n",
                 why, kWebProcessEndsMax, static_cast<long long>(kWebProcessEndsWindow.count()));
    std::fflush(nullptr);
    // Nothing can show the page any more; what is left of the process ends
    // with it, as input would end it.
    std::_Exit(1);
  }
  std::fprintf(stderr, "verod-lunara: the page's web process %s; loading the page again\n", why);
  if (const gchar* uri = webkit_web_view_get_uri(view); uri && *uri) me->address_ = uri;
  me->loadAgain();
}

void GtkWebView::loadAgain() {
  // Loaded afresh from its address: after a second crash, a reload once
  // left the show standing still for 20 s in the Xvfb test. A load that
  // follows a crash soon after the page started can still wait forever in
  // a new, idle web process; one that has not shown its document within
  // kLoadCheckMs gets a new web process of its own.
  committed_ = false;
  if (!address_.empty()) {
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view_), address_.c_str());
  } else {
    webkit_web_view_reload(WEBKIT_WEB_VIEW(view_));
  }
  if (loadCheck_) g_source_remove(loadCheck_);
  loadCheck_ = g_timeout_add(kLoadCheckMs, onLoadCheck, this);
}

gboolean GtkWebView::onLoadCheck(gpointer self) {
  auto* me = static_cast<GtkWebView*>(self);
  me->loadCheck_ = 0;
  if (me->closed_ || me->committed_) return G_SOURCE_REMOVE;
  std::fprintf(stderr, "verod-lunara: the page did not load; starting its web process again\n");
  me->restarting_ = true;
  webkit_web_view_terminate_web_process(WEBKIT_WEB_VIEW(me->view_));
  return G_SOURCE_REMOVE;
}

gboolean GtkWebView::onRaise(gpointer self) {
  auto* me = static_cast<GtkWebView*>(self);
  me->raiseSource_ = 0;
  if (!me->closed_ && me->managedWindowAbove()) {
    me->lastRaise_ = std::chrono::steady_clock::now();
    gdk_window_raise(gtk_widget_get_window(me->window_.get()));
  }
  return G_SOURCE_REMOVE;
}

gboolean GtkWebView::onDpmsPoll(gpointer self) {
  auto* me = static_cast<GtkWebView*>(self);
  Display* display = GDK_WINDOW_XDISPLAY(gtk_widget_get_window(me->window_.get()));
  CARD16 level = DPMSModeOn;
  BOOL enabled = False;
  const bool asleep = DPMSInfo(display, &level, &enabled) && enabled && level != DPMSModeOn;
  me->setShown(me->obscured_, asleep);
  return G_SOURCE_CONTINUE;
}

// Nobody sees a covered window or a sleeping display, so the view is hidden
// then: WebKit marks the page hidden and stops its animation frames and its
// painting, and the page keeps only its show's clock running. The window
// itself stays mapped, so it still answers windows mapped above it.
void GtkWebView::setShown(bool obscured, bool asleep) {
  const bool wasShown = !obscured_ && !asleep_;
  obscured_ = obscured;
  asleep_ = asleep;
  const bool shown = !obscured_ && !asleep_;
  if (shown == wasShown || closed_) return;
  if (shown) {
    gtk_widget_show(view_);
    gtk_widget_grab_focus(view_);
  } else {
    gtk_widget_hide(view_);
  }
}

bool GtkWebView::managedWindowAbove() const {
  // Only ordinary (managed) windows are pushed below the saver. Another
  // override-redirect window above it is a menu, a notification, a screen
  // locker or the saver of a neighbouring monitor: each of those placed
  // itself there on purpose, and fighting it would never end.
  GdkWindow* window = gtk_widget_get_window(window_.get());
  Display* display = GDK_WINDOW_XDISPLAY(window);
  const Window self = GDK_WINDOW_XID(window);
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  gdk_window_get_geometry(window, &x, &y, &width, &height);
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
    return false;
  const std::unique_ptr<Window, XFreeDeleter> hold(children);
  bool above = false;
  bool found = false;
  // Children come bottom to top; only those after our own window matter.
  for (unsigned i = 0; i < count && !above; ++i) {
    if (children[i] == self) {
      found = true;
      continue;
    }
    XWindowAttributes a;
    if (!found || !XGetWindowAttributes(display, children[i], &a)) continue;
    const bool overlaps = a.x < x + width && x < a.x + a.width + 2 * a.border_width &&
                          a.y < y + height && y < a.y + a.height + 2 * a.border_width;
    above = a.map_state == IsViewable && !a.override_redirect && overlaps;
  }
  return above;
}

gboolean GtkWebView::onCall(WebKitUserContentManager*, JSCValue* value,
                            WebKitScriptMessageReply* reply, gpointer binding) {
  // The page sends its arguments as an array of strings (see bind).
  std::vector<std::string> args;
  if (jsc_value_is_array(value)) {
    GObjectPtr<JSCValue> length(jsc_value_object_get_property(value, "length"));
    const int count = jsc_value_to_int32(length.get());
    for (int i = 0; i < count; ++i) {
      GObjectPtr<JSCValue> item(jsc_value_object_get_property_at_index(value, i));
      GCharPtr text(jsc_value_to_string(item.get()));
      args.emplace_back(text ? text.get() : "");
    }
  }
  Status status;
  try {
    status = static_cast<Binding*>(binding)->fn(args);
  } catch (const std::exception& e) {
    status = Status::failure(e.what());
  } catch (...) {
    status = Status::failure("the host function failed");
  }
  if (status) {
    GObjectPtr<JSCValue> none(jsc_value_new_undefined(jsc_value_get_context(value)));
    webkit_script_message_reply_return_value(reply, none.get());
  } else {
    webkit_script_message_reply_return_error_message(reply, status.error().c_str());
  }
  return TRUE;
}

// The page paints its frames on a canvas that WebKitGTK repaints as one box
// around every change of a frame: with snow on the roof and a guest on the
// ground floor, the whole window in the web process, again in this process
// and in the X server, at 30 frames a second for a core. Offered this
// handler, the page hides its canvas and sends each frame's changed
// rectangles here instead, which paints them into a window of its own over
// the view. Any failure withdraws the offer and the canvas takes over again.
void GtkWebView::offerFrames() {
  g_signal_connect(content_.get(),
                   (std::string("script-message-with-reply-received::") + kFrameHandler).c_str(),
                   G_CALLBACK(onFrame), this);
  framesOffered_ = webkit_user_content_manager_register_script_message_handler_with_reply(
      content_.get(), kFrameHandler, nullptr);
}

void GtkWebView::withdrawFrames(const char* why) {
  if (!framesOffered_) return;
  framesOffered_ = false;
  if (why) std::fprintf(stderr, "verod-lunara: the web view paints the frames again (%s)\n", why);
  webkit_user_content_manager_unregister_script_message_handler(content_.get(), kFrameHandler);
  frames_.reset();
  // The page notices the withdrawn handler at its next frame; this tells it
  // at once, should a page not notice.
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view_),
                                      "window.LU&&LU.presentOnCanvas&&LU.presentOnCanvas()", -1,
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

bool GtkWebView::placeFrames() {
  GtkAllocation a;
  gtk_widget_get_allocation(view_, &a);
  const int scale = gtk_widget_get_scale_factor(view_);
  return frames_->place(a.x * scale, a.y * scale, a.width * scale, a.height * scale);
}

void GtkWebView::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* me = static_cast<GtkWebView*>(self);
  if (event != WEBKIT_LOAD_COMMITTED) return;
  me->committed_ = true;
  if (!me->frames_) return;
  // A new document (a reload after its web process died among them) may
  // paint on its canvas instead. Until it has had time to send a frame, the
  // last picture stays: taking it away at once would show an empty window
  // for as long as the page takes to start.
  me->framedSinceLoad_ = false;
  if (me->canvasCheck_) g_source_remove(me->canvasCheck_);
  me->canvasCheck_ = g_timeout_add(kCanvasCheckMs, onCanvasCheck, me);
}

gboolean GtkWebView::onCanvasCheck(gpointer self) {
  auto* me = static_cast<GtkWebView*>(self);
  me->canvasCheck_ = 0;
  if (me->frames_ && !me->framedSinceLoad_) me->frames_->hide();
  return G_SOURCE_REMOVE;
}

void GtkWebView::onViewAllocated(GtkWidget*, GdkRectangle*, gpointer self) {
  auto* me = static_cast<GtkWebView*>(self);
  if (me->frames_ && !me->placeFrames()) me->withdrawFrames("the X server refused the window");
}

gboolean GtkWebView::onFrame(WebKitUserContentManager*, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer self) {
  // Answered at once: the page does not wait for frames to be painted.
  GObjectPtr<JSCValue> none(jsc_value_new_undefined(jsc_value_get_context(value)));
  webkit_script_message_reply_return_value(reply, none.get());
  static_cast<GtkWebView*>(self)->takeFrame(value);
  return TRUE;
}

void GtkWebView::takeFrame(JSCValue* value) {
  if (closed_ || !framesOffered_ || !jsc_value_is_string(value)) return;
  GCharPtr text(jsc_value_to_string(value));
  if (!text) return;
  if (!frames_) {
    frames_ = X11FrameWindow::create(gtk_widget_get_window(window_.get()), background_);
    if (!frames_) return withdrawFrames("the display has no 32-bit TrueColor visual");
    if (!placeFrames()) return withdrawFrames("the X server refused the window");
  }
  framedSinceLoad_ = true;
  if (!frames_->show(text.get())) withdrawFrames("the X server refused the pixels");
}

std::uint64_t GtkWebView::nativeWindow() {
  if (!open()) return 0;
  GdkWindow* window = gtk_widget_get_window(window_.get());
  return window ? gdk_x11_window_get_xid(window) : 0;
}

Status GtkWebView::setSize(int width, int height, SizeHint hint) {
  if (!open()) return gone();
  if (width <= 0 || height <= 0) return Status::failure("the size must be positive");
  GtkWindow* window = GTK_WINDOW(window_.get());
  // GTK keeps a window at least at its default size, so that moves too.
  gtk_window_set_default_size(window, width, height);
  if (hint == SizeHint::Fixed) {
    // A window that cannot be resized takes exactly its content's request.
    gtk_widget_set_size_request(view_, width, height);
    gtk_window_set_resizable(window, FALSE);
  } else {
    gtk_widget_set_size_request(view_, -1, -1);
    gtk_window_set_resizable(window, TRUE);
  }
  gtk_window_resize(window, width, height);
  return {};
}

void GtkWebView::addScript(const std::string& source, WebKitUserContentInjectedFrames frames) {
  std::unique_ptr<WebKitUserScript, UserScriptUnref> script(webkit_user_script_new(
      source.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(content_.get(), script.get());
}

Status GtkWebView::bind(const std::string& name, BoundFunction fn) {
  if (!open()) return gone();
  // The name becomes part of a script; only a plain identifier may.
  if (!isScriptName(name)) return Status::failure("not a script identifier: " + name);
  if (bindings_.contains(name)) return Status::failure("already bound: " + name);
  auto binding = std::make_unique<Binding>(Binding{std::move(fn)});
  const std::string signal = "script-message-with-reply-received::" + name;
  g_signal_connect(content_.get(), signal.c_str(), G_CALLBACK(onCall), binding.get());
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(
          content_.get(), name.c_str(), nullptr)) {
    g_signal_handlers_disconnect_by_data(content_.get(), binding.get());
    return Status::failure("cannot bind " + name);
  }
  // The page calls name(...) and gets the handler's promise: resolved when
  // the host function succeeds, rejected with its error text otherwise.
  addScript("window." + name + "=function(){return window.webkit.messageHandlers." + name +
                ".postMessage(Array.prototype.map.call(arguments,String));};",
            WEBKIT_USER_CONTENT_INJECT_TOP_FRAME);
  bindings_.emplace(name, std::move(binding));
  return {};
}

Status GtkWebView::addStartScript(const std::string& script) {
  if (!open()) return gone();
  addScript(script, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES);
  return {};
}

Status GtkWebView::setContent(const std::string& html) {
  if (!open()) return gone();
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view_), html.c_str(), nullptr);
  return {};
}

Status GtkWebView::navigate(const std::string& url) {
  if (!open()) return gone();
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view_), url.c_str());
  return {};
}

Status GtkWebView::coverRect(const Rect& rect) {
  if (!open()) return gone();
  // X cannot make a window of no size; a degenerate rectangle gets one pixel.
  const int width = rect.R - rect.L > 0 ? rect.R - rect.L : 1;
  const int height = rect.B - rect.T > 0 ? rect.B - rect.T : 1;
  GtkWidget* widget = window_.get();
  GtkWindow* window = GTK_WINDOW(widget);
  // An override-redirect window is left alone by every window manager (no
  // frame, no placement rules, no panels kept clear) and, raised, stacks
  // above all managed windows; it is also the only kind of window that stays
  // on top with no window manager at all. Windows mapped later are answered
  // in onVisibility. The flag takes effect at the next map, hence the unmap.
  if (gtk_widget_get_visible(widget)) gtk_widget_hide(widget);
  gdk_window_set_override_redirect(gtk_widget_get_window(widget), TRUE);
  gtk_window_set_position(window, GTK_WIN_POS_NONE);
  gtk_window_set_resizable(window, TRUE);
  gtk_widget_set_size_request(view_, -1, -1);
  gtk_window_move(window, rect.L, rect.T);
  gtk_window_resize(window, width, height);
  covering_ = true;
  int event = 0;
  int error = 0;
  Display* display = GDK_WINDOW_XDISPLAY(gtk_widget_get_window(widget));
  if (!dpmsSource_ && DPMSQueryExtension(display, &event, &error) && DPMSCapable(display))
    dpmsSource_ = g_timeout_add_seconds(kDpmsPollSeconds, onDpmsPoll, this);
  gtk_widget_show(widget);
  GdkWindow* gdkWindow = gtk_widget_get_window(widget);
  gdk_window_move_resize(gdkWindow, rect.L, rect.T, width, height);
  fillWithBackground();
  gdk_window_raise(gdkWindow);
  gdk_display_flush(gtk_widget_get_display(widget));
  return {};
}

void GtkWebView::hidePointer() {
  if (!open()) return;
  // The page's own cursor rule (in the start script) keeps WebKit from
  // setting a visible one over text; this covers everything else.
  GdkDisplay* display = gtk_widget_get_display(window_.get());
  if (!blank_) blank_.reset(gdk_cursor_new_for_display(display, GDK_BLANK_CURSOR));
  gdk_window_set_cursor(gtk_widget_get_window(window_.get()), blank_.get());
  gdk_display_flush(display);
}

void GtkWebView::run() {
  if (!open()) return;
  if (target_ && signalSources_.empty()) {
    // A screensaver daemon ends its display mode with SIGTERM. Ending the
    // loop instead of dying at once lets the view close its web processes.
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
      signalSources_.push_back(g_unix_signal_add(sig, onEndSignal, this));
  }
  g_main_loop_run(loop_.get());
}

gboolean GtkWebView::onEndSignal(gpointer self) {
  static_cast<GtkWebView*>(self)->terminate();
  return G_SOURCE_CONTINUE;
}

void GtkWebView::embed(GdkWindow* target) {
  target_.reset(GDK_WINDOW(g_object_ref(target)));
  // The daemon destroys its window whenever it likes, and with it ours; the
  // requests GTK still has in flight then fail. A trap left in place for the
  // rest of the process keeps those errors from ending it with status 1.
  gdk_x11_display_error_trap_push(gdk_window_get_display(target));
  GtkWindow* window = GTK_WINDOW(window_.get());
  GdkWindow* own = gtk_widget_get_window(window_.get());
  // The daemon has the keyboard and ends the show itself; our window only
  // draws.
  gtk_window_set_accept_focus(window, FALSE);
  gtk_window_set_focus_on_map(window, FALSE);
  gtk_window_set_decorated(window, FALSE);
  gtk_window_set_position(window, GTK_WIN_POS_NONE);
  const bool root = gdk_window_get_window_type(target) == GDK_WINDOW_ROOT;
  // On the bare root no window manager may handle the window: it becomes
  // the desktop's lowest window instead. Inside the daemon's window no
  // window manager sees it anyway.
  if (root) gdk_window_set_override_redirect(own, TRUE);
  gdk_window_reparent(own, target, 0, 0);
  gdk_window_set_events(
      target, static_cast<GdkEventMask>(gdk_window_get_events(target) | GDK_STRUCTURE_MASK));
  gdk_window_add_filter(target, onTargetEvent, this);
  fitToTarget();
}

void GtkWebView::fitToTarget() {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  gdk_window_get_geometry(target_.get(), &x, &y, &width, &height);
  width = width > 0 ? width : 1;
  height = height > 0 ? height : 1;
  gtk_window_resize(GTK_WINDOW(window_.get()), width, height);
  gdk_window_move_resize(gtk_widget_get_window(window_.get()), 0, 0, width, height);
  // The page shows its picture at a whole-number scale of at least 1. A
  // window smaller than that (a settings dialog's preview box) would show a
  // corner of it; zooming the view out lets the whole picture fit instead.
  const double fit = std::min(
      {1.0, width / double(kPagePictureWidthPx), height / double(kPagePictureFittedRowsPx)});
  webkit_web_view_set_zoom_level(WEBKIT_WEB_VIEW(view_), fit);
  // A zoomed page's device pixels are not the window's: the view paints.
  if (fit < 1.0) withdrawFrames(nullptr);
}

GdkFilterReturn GtkWebView::onTargetEvent(GdkXEvent* xevent, GdkEvent*, gpointer self) {
  auto* me = static_cast<GtkWebView*>(self);
  const XEvent* e = static_cast<const XEvent*>(xevent);
  const Window target = GDK_WINDOW_XID(me->target_.get());
  if (e->type == ConfigureNotify && e->xconfigure.window == target) {
    me->fitToTarget();
  } else if (e->type == DestroyNotify && e->xdestroywindow.window == target) {
    // Our window went with it.
    me->terminate();
  }
  return GDK_FILTER_CONTINUE;
}

void GtkWebView::terminate() {
  if (g_main_loop_is_running(loop_.get())) g_main_loop_quit(loop_.get());
}

}  // namespace

Result<std::string> LinuxPlatform::webViewRuntimeVersion() {
  // WebKitGTK is linked; what answers is the library actually loaded.
  char text[48];
  std::snprintf(text, sizeof text, "WebKitGTK %u.%u.%u", webkit_get_major_version(),
                webkit_get_minor_version(), webkit_get_micro_version());
  return std::string(text);
}

Result<std::unique_ptr<WebView>> LinuxPlatform::createWebView(const ViewOptions& options) {
  if (!gtkReady()) return Result<std::unique_ptr<WebView>>::failure(noDisplayText());
  GObjectPtr<GdkWindow> target;
  if (options.embedInto) {
    GdkDisplay* display = gdk_display_get_default();
    if (*options.embedInto == 0) {
      target.reset(GDK_WINDOW(g_object_ref(gdk_get_default_root_window())));
    } else if (*options.embedInto <= 0x1FFFFFFF) {
      // NULL when no such window exists (any more).
      target.reset(gdk_x11_window_foreign_new_for_display(display, *options.embedInto));
    }
    if (!target) return Result<std::unique_ptr<WebView>>::failure("no such window");
  }
  return std::unique_ptr<WebView>(std::make_unique<GtkWebView>(options, target.get()));
}

}  // namespace vl
