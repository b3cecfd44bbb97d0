// The web view component over WebKitGTK 4.1 (GTK 3): a top-level window with
// a WebKitWebView filling it. Its other duties each have a unit of their own:
// the saver's placement (x11_placement.h), the crash-and-reload watch
// (reload_watch.h), the frames bridge (frames_bridge.h) and the XScreenSaver
// embedding (xss_embed.h).
#include "webview.h"

#include <cstdio>
#include <map>

#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "constants.h"
#include "frames_bridge.h"
#include "handles.h"
#include "reload_watch.h"
#include "wayland_layer.h"
#include "x11_placement.h"
#include "xss_embed.h"

namespace vl::linux_backend {
namespace {

constexpr auto kAcceleration = kGlCompositing ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                              : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;

struct MainLoopUnref {
  void operator()(GMainLoop* loop) const { g_main_loop_unref(loop); }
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

bool showsColours(GdkVisual* visual) {
  const GdkVisualType type = gdk_visual_get_visual_type(visual);
  return type == GDK_VISUAL_TRUE_COLOR || type == GDK_VISUAL_DIRECT_COLOR;
}

// The visual for the view's window when the screen's own cannot show it:
// WebKit draws nothing on a colour-mapped visual (an 8-bit PseudoColor
// display stayed one colour), but such a display may offer a TrueColor
// visual beside it, the deepest of which is taken. nullptr: the screen's
// own serves, or nothing does (see canShowPage).
GdkVisual* showingVisual(GdkScreen* screen) {
  if (showsColours(gdk_screen_get_system_visual(screen))) return nullptr;
  GdkVisual* best = nullptr;
  GList* visuals = gdk_screen_list_visuals(screen);
  for (GList* v = visuals; v; v = v->next) {
    auto* visual = static_cast<GdkVisual*>(v->data);
    if (showsColours(visual) &&
        (!best || gdk_visual_get_depth(visual) > gdk_visual_get_depth(best)))
      best = visual;
  }
  g_list_free(visuals);
  return best;
}

bool canShowPage(GdkScreen* screen) {
  return showsColours(gdk_screen_get_system_visual(screen)) || showingVisual(screen);
}

class GtkWebView final : public WebView {
 public:
  // target: the foreign window to fill (hack mode), or nullptr for a window
  // of its own. waylandInput: the native saver on a Wayland compositor, whose
  // window is a layer surface whose events feed the input watch.
  // grabInput: the X11 saver takes the keyboard and pointer.
  GtkWebView(const ViewOptions& options, GdkWindow* target,
             std::shared_ptr<WaylandInput> waylandInput = nullptr, bool grabInput = false);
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

  // Hack mode: whether the view's window is inside the target.
  bool embedded() const { return embedding_ && embedding_->attached(); }

 private:
  struct Binding {
    BoundFunction fn;
  };

  static void onDestroy(GtkWidget*, gpointer self);
  static void onActive(GObject*, GParamSpec*, gpointer self);
  static gboolean onContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                gpointer);
  static gboolean onFirstIdle(gpointer self);
  static gboolean onCall(WebKitUserContentManager*, JSCValue* value,
                         WebKitScriptMessageReply* reply, gpointer binding);

  bool open() const { return !closed_; }
  static Status gone() { return Status::failure("the window is closed"); }
  void addScript(const std::string& source, WebKitUserContentInjectedFrames frames);

  std::unique_ptr<GMainLoop, MainLoopUnref> loop_;
  GObjectPtr<WebKitUserContentManager> content_;
  GObjectPtr<WebKitWebContext> context_;
  GObjectPtr<GtkCssProvider> css_;
  GObjectPtr<GdkCursor> blank_;
  // Our own references; GTK holds others until the window is destroyed,
  // which the window manager's close button or the daemon (destroying its
  // window, and ours in it) may do at any time. Held until every unit that
  // speaks to them is gone, they stay valid objects, if destroyed ones, so
  // that no signal work touches freed memory.
  GObjectPtr<GtkWidget> window_;
  GObjectPtr<GtkWidget> view_;
  std::uint32_t background_ = 0;  // 0xRRGGBB
  guint firstShow_ = 0;           // idle source until the first show
  bool closed_ = false;
  bool ending_ = false;  // terminate() came before run()
  std::map<std::string, std::unique_ptr<Binding>> bindings_;
  // The saver's placement: on X11, or as a layer surface on Wayland.
  std::unique_ptr<SaverPlacement> placement_;
  std::unique_ptr<LayerPlacement> layer_;
  std::unique_ptr<InputHook> inputHook_;
  std::unique_ptr<ReloadWatch> reload_;
  std::unique_ptr<FramesBridge> frames_;
  std::unique_ptr<XssEmbedding> embedding_;  // hack mode only
};

GtkWebView::GtkWebView(const ViewOptions& options, GdkWindow* target,
                       std::shared_ptr<WaylandInput> waylandInput, bool grabInput)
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

  // The saver's window is override-redirect from the moment it is made: a
  // window manager that reads the flag only then (XWayland's, in weston)
  // would otherwise manage it as an ordinary window and never show it.
  // A layer surface is made from a top-level window.
  const bool popup = options.coversScreen && !waylandInput;
  window_.reset(
      GTK_WIDGET(g_object_ref(gtk_window_new(popup ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL))));
  GtkWindow* window = GTK_WINDOW(window_.get());
  if (waylandInput) {
    layer_ = std::make_unique<LayerPlacement>(window_.get());
    inputHook_ = std::make_unique<InputHook>(std::move(waylandInput));
  }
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

  // The new view's floating reference becomes ours; the window takes one of
  // its own.
  view_.reset(
      GTK_WIDGET(g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(),
                                                "user-content-manager", content_.get(), nullptr))));
  WebKitWebView* view = WEBKIT_WEB_VIEW(view_.get());
  webkit_web_view_set_background_color(view, &background);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_hardware_acceleration_policy(settings, kAcceleration);
  g_signal_connect(view_.get(), "context-menu", G_CALLBACK(onContextMenu), nullptr);
  // The show's views (not the dialog's document) are watched for stalls.
  reload_ = std::make_unique<ReloadWatch>(view, options.coversScreen || target != nullptr);
  gtk_container_add(GTK_CONTAINER(window_.get()), view_.get());

  g_signal_connect(window_.get(), "destroy", G_CALLBACK(onDestroy), this);
  g_signal_connect(window_.get(), "notify::is-active", G_CALLBACK(onActive), this);
  // On Wayland the page paints its own canvas: the frames bridge and the
  // placement's background speak X11.
  if (!layer_)
    placement_ =
        std::make_unique<SaverPlacement>(window_.get(), view_.get(), background_, grabInput);

  if (GdkVisual* visual = showingVisual(gtk_widget_get_screen(window_.get())))
    gtk_widget_set_visual(window_.get(), visual);
  gtk_widget_realize(window_.get());
  if (placement_) fillWithBackground(window_.get(), background_);
  gtk_widget_show(view_.get());
  if (placement_) frames_ = std::make_unique<FramesBridge>(content_.get(), view, window_.get());
  if (target) {
    embedding_ = std::make_unique<XssEmbedding>(
        window_.get(), view, target, [this] { terminate(); },
        [this](bool zoomed) { frames_->setZoomed(zoomed); });
  } else {
    gtk_widget_grab_focus(view_.get());
  }
  // The window appears when the message loop first runs, which is also when
  // GTK could first draw it. Saver placement comes before that and maps the
  // window only once, in its final place.
  firstShow_ = g_idle_add(onFirstIdle, this);
}

gboolean GtkWebView::onFirstIdle(gpointer self) {
  auto* me = static_cast<GtkWebView*>(self);
  me->firstShow_ = 0;
  // A window that could not be put into the daemon's is never shown: it
  // would be a top-level window of its own.
  if (me->embedding_ && !me->embedding_->attached()) return G_SOURCE_REMOVE;
  const bool covering = me->layer_ ? me->layer_->covering() : me->placement_->covering();
  if (!me->closed_ && !covering) gtk_widget_show(me->window_.get());
  if (!me->closed_ && me->embedding_) me->embedding_->shown();
  return G_SOURCE_REMOVE;
}

GtkWebView::~GtkWebView() {
  if (firstShow_) g_source_remove(firstShow_);
  embedding_.reset();
  placement_.reset();
  inputHook_.reset();
  reload_.reset();
  // Signals of a window that outlives this object must not reach it.
  g_signal_handlers_disconnect_by_data(window_.get(), this);
  frames_.reset();
  for (auto& [name, binding] : bindings_)
    g_signal_handlers_disconnect_by_data(content_.get(), binding.get());
  if (!closed_) gtk_widget_destroy(window_.get());
}

void GtkWebView::onDestroy(GtkWidget*, gpointer self) {
  auto* me = static_cast<GtkWebView*>(self);
  me->closed_ = true;
  if (me->placement_) me->placement_->windowClosed();
  me->reload_->windowClosed();
  if (me->frames_) me->frames_->windowClosed();
  if (g_main_loop_is_running(me->loop_.get())) g_main_loop_quit(me->loop_.get());
}

void GtkWebView::onActive(GObject* window, GParamSpec*, gpointer self) {
  if (gtk_window_is_active(GTK_WINDOW(window)))
    gtk_widget_grab_focus(static_cast<GtkWebView*>(self)->view_.get());
}

gboolean GtkWebView::onContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                   WebKitHitTestResult*, gpointer) {
  return TRUE;  // handled: no menu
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

std::uint64_t GtkWebView::nativeWindow() {
  if (!open()) return 0;
  GdkWindow* window = gtk_widget_get_window(window_.get());
  return window && GDK_IS_X11_WINDOW(window) ? gdk_x11_window_get_xid(window) : 0;
}

Status GtkWebView::setSize(int width, int height, SizeHint hint) {
  if (!open()) return gone();
  if (width <= 0 || height <= 0) return Status::failure("the size must be positive");
  GtkWindow* window = GTK_WINDOW(window_.get());
  // GTK keeps a window at least at its default size, so that moves too.
  gtk_window_set_default_size(window, width, height);
  if (hint == SizeHint::Fixed) {
    // A window that cannot be resized takes exactly its content's request.
    gtk_widget_set_size_request(view_.get(), width, height);
    gtk_window_set_resizable(window, FALSE);
  } else {
    gtk_widget_set_size_request(view_.get(), -1, -1);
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
  // Each argument goes as its String() form made whole first: WebKit hands
  // the host a string that holds a lone surrogate or a NUL cut short there
  // (a name typed as "\uD800ab" arrived empty), so a lone surrogate becomes
  // U+FFFD and a NUL is dropped.
  addScript("window." + name + "=function(){return window.webkit.messageHandlers." + name +
                ".postMessage(Array.prototype.map.call(arguments,function(v){"
                "return String(v).replace(/\\0/g,'')"
                ".replace(/[\\uD800-\\uDBFF](?![\\uDC00-\\uDFFF])|(?<![\\uD800-\\uDBFF])"
                "[\\uDC00-\\uDFFF]/g,'\\uFFFD');}));};",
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
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view_.get()), html.c_str(), nullptr);
  return {};
}

Status GtkWebView::navigate(const std::string& url) {
  if (!open()) return gone();
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view_.get()), url.c_str());
  return {};
}

Status GtkWebView::coverRect(const Rect& rect) {
  if (!open()) return gone();
  if (layer_)
    layer_->cover(rect);
  else
    placement_->cover(rect);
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
  if (!open() || ending_) return;
  if (embedding_) embedding_->watchEndSignals();
  g_main_loop_run(loop_.get());
}

void GtkWebView::terminate() {
  // The daemon's window may go while the view is still being set up.
  ending_ = true;
  if (g_main_loop_is_running(loop_.get())) g_main_loop_quit(loop_.get());
}

}  // namespace

Result<std::unique_ptr<WebView>> makeGtkWebView(const ViewOptions& options,
                                                std::shared_ptr<WaylandInput> waylandInput,
                                                bool grabInput) {
  GObjectPtr<GdkWindow> target;
  if (options.embedInto) {
    target = embedTarget(*options.embedInto);
    if (!target) return Result<std::unique_ptr<WebView>>::failure("no such window");
  }
  if (!canShowPage(gdk_screen_get_default()))
    return Result<std::unique_ptr<WebView>>::failure(kCannotShowPage);
  auto view =
      std::make_unique<GtkWebView>(options, target.get(), std::move(waylandInput), grabInput);
  if (target && !view->embedded())
    return Result<std::unique_ptr<WebView>>::failure(
        "the window went away or cannot show another inside it");
  return std::unique_ptr<WebView>(std::move(view));
}

}  // namespace vl::linux_backend
