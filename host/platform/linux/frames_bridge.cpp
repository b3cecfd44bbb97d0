#include "frames_bridge.h"

#include <cstdio>
#include <string>

#include "constants.h"

namespace vl::linux_backend {
namespace {

using Step = FrameChannel::Step;

// The length of a string message without copying it out of the script
// engine: a flood of huge messages must not cost a copy each.
std::size_t messageChars(JSCValue* value) {
  GObjectPtr<JSCValue> length(jsc_value_object_get_property(value, "length"));
  if (!length || !jsc_value_is_number(length.get())) return 0;
  const double chars = jsc_value_to_double(length.get());
  return chars > 0 ? static_cast<std::size_t>(chars) : 0;
}

}  // namespace

// The page paints its frames on a canvas that WebKitGTK repaints as one box
// around every change of a frame: with snow on the roof and a guest on the
// ground floor, the whole window in the web process, again in this process
// and in the X server, at 30 frames a second for a core. Offered this
// handler, the page sends each frame's changed rectangles here instead.
FramesBridge::FramesBridge(WebKitUserContentManager* content, WebKitWebView* view,
                           GtkWidget* window)
    : content_(content), view_(view), window_(window) {
  g_signal_connect(view_, "size-allocate", G_CALLBACK(onViewAllocated), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
  g_signal_connect(content_,
                   (std::string("script-message-with-reply-received::") + kFrameHandler).c_str(),
                   G_CALLBACK(onFrame), this);
  g_signal_connect(content_,
                   (std::string("script-message-received::") + kFrameStreamHandler).c_str(),
                   G_CALLBACK(onStreamedFrame), this);
  // The frame window's exposures come through GDK's event queue.
  gdk_window_add_filter(nullptr, onXEvent, this);
  offer();
}

FramesBridge::~FramesBridge() {
  for (guint source : {canvasCheck_, firstFrameDue_, putSource_})
    if (source) g_source_remove(source);
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(content_, this);
  gdk_window_remove_filter(nullptr, onXEvent, this);
  frames_.reset();
}

GdkFilterReturn FramesBridge::onXEvent(GdkXEvent* xevent, GdkEvent*, gpointer self) {
  auto* me = static_cast<FramesBridge*>(self);
  return me->frames_ && me->frames_->handle(*static_cast<const XEvent*>(xevent))
             ? GDK_FILTER_REMOVE
             : GDK_FILTER_CONTINUE;
}

void FramesBridge::offer() {
  if (offered_ || zoomed_ || channel_.closed()) return;
  offered_ = webkit_user_content_manager_register_script_message_handler_with_reply(
      content_, kFrameHandler, nullptr);
  streamOffered_ = offered_ && webkit_user_content_manager_register_script_message_handler(
                                   content_, kFrameStreamHandler);
}

// The page notices a withdrawn handler at its next message (posting throws)
// and shows its canvas, whole.
void FramesBridge::withdraw() {
  if (offered_)
    webkit_user_content_manager_unregister_script_message_handler(content_, kFrameHandler);
  if (streamOffered_)
    webkit_user_content_manager_unregister_script_message_handler(content_, kFrameStreamHandler);
  offered_ = streamOffered_ = false;
  frames_.reset();
  for (guint* source : {&firstFrameDue_, &putSource_, &canvasCheck_}) {
    if (*source) g_source_remove(*source);
    *source = 0;
  }
}

void FramesBridge::follow(Step step) {
  if (step != Step::GiveBack) return;
  std::fprintf(stderr, "verod-lunara: the web view paints the frames again (%s)\n",
               channel_.why().c_str());
  withdraw();
}

void FramesBridge::setZoomed(bool zoomed) {
  if (zoomed == zoomed_) return;
  zoomed_ = zoomed;
  if (zoomed) {
    withdraw();
    // The page says hello again once offered again.
    if (!channel_.closed()) channel_ = FrameChannel();
  } else {
    offer();
  }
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

gboolean FramesBridge::onFirstFrameDue(gpointer self) {
  auto* me = static_cast<FramesBridge*>(self);
  me->firstFrameDue_ = 0;
  me->follow(me->channel_.overdue());
  return G_SOURCE_REMOVE;
}

void FramesBridge::onViewAllocated(GtkWidget*, GdkRectangle*, gpointer self) {
  auto* me = static_cast<FramesBridge*>(self);
  if (me->frames_ && !me->place()) me->follow(me->channel_.fail("the X server refused the window"));
}

gboolean FramesBridge::onFrame(WebKitUserContentManager*, JSCValue* value,
                               WebKitScriptMessageReply* reply, gpointer self) {
  static_cast<FramesBridge*>(self)->take(value, reply);
  return TRUE;
}

void FramesBridge::onStreamedFrame(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                   gpointer self) {
  auto* me = static_cast<FramesBridge*>(self);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  // Only frames, and only after one was painted: anything else here is a
  // page that does not keep to the format, and gets the canvas back.
  Step step = Step::Closed;
  if (!me->closed_ && me->streamOffered_ && me->channel_.framePainted()) step = me->step(value);
  if (step == Step::Answer) step = me->channel_.fail("a hello among the frames");
  if (step == Step::Painted) me->schedulePut();
  me->follow(step);
}

// The channel's step for a message; paints a frame.
FrameChannel::Step FramesBridge::step(JSCValue* value) {
  if (!jsc_value_is_string(value)) return channel_.fail("a message that is not text");
  Step step = channel_.admit(messageChars(value));
  if (step != Step::Fine) return step;
  GCharPtr text(jsc_value_to_string(value));
  return channel_.take(text ? text.get() : "",
                       [this](std::string_view m, std::string& error) { return paint(m, error); });
}

// Each message is answered at once (the page does not wait for frames to
// be painted): the format version for a hello, whether a frame was painted,
// an error when the canvas must take over.
void FramesBridge::take(JSCValue* value, WebKitScriptMessageReply* reply) {
  JSCContext* context = jsc_value_get_context(value);
  Step step = Step::Closed;
  if (!closed_ && offered_ && jsc_value_is_string(value)) step = this->step(value);
  GObjectPtr<JSCValue> result;
  switch (step) {
    case Step::Answer:
      result.reset(jsc_value_new_number(context, kFrameFormatVersion));
      if (firstFrameDue_) g_source_remove(firstFrameDue_);
      firstFrameDue_ =
          g_timeout_add(static_cast<guint>(kFirstFrameTimeout.count()), onFirstFrameDue, this);
      break;
    case Step::Painted:
      framedSinceLoad_ = true;
      if (firstFrameDue_) g_source_remove(firstFrameDue_);
      firstFrameDue_ = 0;
      result.reset(jsc_value_new_boolean(context, TRUE));
      schedulePut();
      break;
    case Step::Fine:
      result.reset(jsc_value_new_boolean(context, FALSE));
      break;
    case Step::GiveBack:
    case Step::Closed:
      follow(step);
      webkit_script_message_reply_return_error_message(reply, "the host paints no frames");
      return;
  }
  webkit_script_message_reply_return_value(reply, result.get());
}

FrameChannel::Paint FramesBridge::paint(std::string_view message, std::string& error) {
  if (!frames_) {
    GdkWindow* parent = gtk_widget_get_window(window_);
    GdkDisplay* display = gdk_window_get_display(parent);
    if (!trap_) trap_ = std::make_unique<GdkErrorTrap>(display);
    frames_ = X11FrameWindow::create(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(parent),
                                     channel_.page().background, *trap_);
    if (!frames_) {
      error = "the display has no 32-bit TrueColor visual";
      return FrameChannel::Paint::Failed;
    }
    if (!place()) {
      error = "the X server refused the window";
      return FrameChannel::Paint::Failed;
    }
  }
  return frames_->paint(message, error);
}

// The newest picture wins: frames that come faster than kFramePutInterval
// are painted into the image, and one put shows them all.
void FramesBridge::schedulePut() {
  if (putSource_) return;
  const auto due = lastPut_ + kFramePutInterval - std::chrono::steady_clock::now();
  if (due <= std::chrono::steady_clock::duration::zero()) {
    putNow();
    return;
  }
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(due).count();
  putSource_ = g_timeout_add(static_cast<guint>(ms), onPut, this);
}

gboolean FramesBridge::onPut(gpointer self) {
  auto* me = static_cast<FramesBridge*>(self);
  me->putSource_ = 0;
  me->putNow();
  return G_SOURCE_REMOVE;
}

bool FramesBridge::putNow() {
  lastPut_ = std::chrono::steady_clock::now();
  if (!frames_ || frames_->put()) return true;
  follow(channel_.fail("the X server refused the pixels"));
  return false;
}

}  // namespace vl::linux_backend
