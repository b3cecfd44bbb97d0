#include "frames_bridge.h"

#include <cstdio>
#include <string>

#include "constants.h"

namespace vl::linux_backend {

// The page paints its frames on a canvas that WebKitGTK repaints as one box
// around every change of a frame: with snow on the roof and a guest on the
// ground floor, the whole window in the web process, again in this process
// and in the X server, at 30 frames a second for a core. Offered this
// handler, the page sends each frame's changed rectangles here instead.
FramesBridge::FramesBridge(WebKitUserContentManager* content, WebKitWebView* view,
                           GtkWidget* window, std::uint32_t backgroundRgb)
    : content_(content), view_(view), window_(window), background_(backgroundRgb) {
  g_signal_connect(view_, "size-allocate", G_CALLBACK(onViewAllocated), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
  g_signal_connect(content_,
                   (std::string("script-message-with-reply-received::") + kFrameHandler).c_str(),
                   G_CALLBACK(onFrame), this);
  offered_ = webkit_user_content_manager_register_script_message_handler_with_reply(
      content_, kFrameHandler, nullptr);
}

FramesBridge::~FramesBridge() {
  if (canvasCheck_) g_source_remove(canvasCheck_);
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(content_, this);
  frames_.reset();
}

void FramesBridge::withdraw(const char* why) {
  if (!offered_) return;
  offered_ = false;
  if (why) std::fprintf(stderr, "verod-lunara: the web view paints the frames again (%s)\n", why);
  webkit_user_content_manager_unregister_script_message_handler(content_, kFrameHandler);
  frames_.reset();
  // The page notices the withdrawn handler at its next frame; this tells it
  // at once, should a page not notice.
  webkit_web_view_evaluate_javascript(view_, "window.LU&&LU.presentOnCanvas&&LU.presentOnCanvas()",
                                      -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

bool FramesBridge::place() {
  GtkWidget* view = GTK_WIDGET(view_);
  GtkAllocation a;
  gtk_widget_get_allocation(view, &a);
  const int scale = gtk_widget_get_scale_factor(view);
  return frames_->place(a.x * scale, a.y * scale, a.width * scale, a.height * scale);
}

void FramesBridge::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* me = static_cast<FramesBridge*>(self);
  if (event != WEBKIT_LOAD_COMMITTED || !me->frames_) return;
  // A new document (a reload after its web process died among them) may
  // paint on its canvas instead. Until it has had time to send a frame, the
  // last picture stays: taking it away at once would show an empty window
  // for as long as the page takes to start.
  me->framedSinceLoad_ = false;
  if (me->canvasCheck_) g_source_remove(me->canvasCheck_);
  me->canvasCheck_ = g_timeout_add(static_cast<guint>(kCanvasCheck.count()), onCanvasCheck, me);
}

gboolean FramesBridge::onCanvasCheck(gpointer self) {
  auto* me = static_cast<FramesBridge*>(self);
  me->canvasCheck_ = 0;
  if (me->frames_ && !me->framedSinceLoad_) me->frames_->hide();
  return G_SOURCE_REMOVE;
}

void FramesBridge::onViewAllocated(GtkWidget*, GdkRectangle*, gpointer self) {
  auto* me = static_cast<FramesBridge*>(self);
  if (me->frames_ && !me->place()) me->withdraw("the X server refused the window");
}

gboolean FramesBridge::onFrame(WebKitUserContentManager*, JSCValue* value,
                               WebKitScriptMessageReply* reply, gpointer self) {
  // Answered at once: the page does not wait for frames to be painted.
  GObjectPtr<JSCValue> none(jsc_value_new_undefined(jsc_value_get_context(value)));
  webkit_script_message_reply_return_value(reply, none.get());
  static_cast<FramesBridge*>(self)->takeFrame(value);
  return TRUE;
}

void FramesBridge::takeFrame(JSCValue* value) {
  if (closed_ || !offered_ || !jsc_value_is_string(value)) return;
  GCharPtr text(jsc_value_to_string(value));
  if (!text) return;
  if (!frames_) {
    frames_ = X11FrameWindow::create(gtk_widget_get_window(window_), background_);
    if (!frames_) return withdraw("the display has no 32-bit TrueColor visual");
    if (!place()) return withdraw("the X server refused the window");
  }
  framedSinceLoad_ = true;
  if (!frames_->show(text.get())) withdraw("the X server refused the pixels");
}

}  // namespace vl::linux_backend
