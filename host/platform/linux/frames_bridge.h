#pragma once
// The frames bridge: the page, offered a message handler, says hello in its
// frame format; answered, it sends each frame's changed rectangles to the
// host, which paints them into a window of its own over the view
// (X11FrameWindow). The page keeps its canvas until the host has painted a
// frame; any failure withdraws the offer, with one log line, and the canvas
// takes over again (FrameChannel decides).
#include <chrono>
#include <cstdint>
#include <memory>

#include "frames.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "x11_frames.h"

namespace vl::linux_backend {

// X errors on GDK's own connection, trapped the way GDK keeps them.
class GdkErrorTrap final : public XErrorTrap {
 public:
  explicit GdkErrorTrap(GdkDisplay* display) : display_(display) {}
  void push() override { gdk_x11_display_error_trap_push(display_); }
  bool pop() override { return gdk_x11_display_error_trap_pop(display_) != 0; }

 private:
  GdkDisplay* display_;
};

class FramesBridge {
 public:
  // Offers the handler on content at once. window: the top-level window the
  // frame window goes into; view: the web view inside it.
  FramesBridge(WebKitUserContentManager* content, WebKitWebView* view, GtkWidget* window);
  ~FramesBridge();
  FramesBridge(const FramesBridge&) = delete;
  FramesBridge& operator=(const FramesBridge&) = delete;

  // Whether the view is zoomed: its device pixels are not the window's then,
  // and the page paints on its canvas until the view is not zoomed any more
  // (the page says hello again when its window changes size).
  void setZoomed(bool zoomed);
  void windowClosed() { closed_ = true; }

 private:
  static gboolean onFrame(WebKitUserContentManager*, JSCValue* value,
                          WebKitScriptMessageReply* reply, gpointer self);
  void take(JSCValue* value, WebKitScriptMessageReply* reply);
  static void onStreamedFrame(WebKitUserContentManager*, WebKitJavascriptResult* result,
                              gpointer self);
  FrameChannel::Step step(JSCValue* value);
  FrameChannel::Paint paint(std::string_view message, std::string& error);
  void schedulePut();
  static gboolean onPut(gpointer self);
  bool putNow();
  static void onViewAllocated(GtkWidget*, GdkRectangle*, gpointer self);
  static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean onCanvasCheck(gpointer self);
  static gboolean onFirstFrameDue(gpointer self);
  void offer();
  void withdraw();
  // Gives the canvas back for good after step, logging its reason once.
  void follow(FrameChannel::Step step);
  bool place();
  static GdkFilterReturn onXEvent(GdkXEvent* xevent, GdkEvent*, gpointer self);

  WebKitUserContentManager* content_;
  WebKitWebView* view_;
  GtkWidget* window_;
  FrameChannel channel_;
  // The page's frames painted by us (created with the first frame), and
  // whether the page is offered that.
  std::unique_ptr<GdkErrorTrap> trap_;
  std::unique_ptr<X11FrameWindow> frames_;
  bool offered_ = false;
  bool streamOffered_ = false;  // kFrameStreamHandler too
  bool zoomed_ = false;
  bool framedSinceLoad_ = false;  // a frame was painted since the last document
  bool closed_ = false;
  guint canvasCheck_ = 0;    // timeout source of the check after a load
  guint firstFrameDue_ = 0;  // timeout source of the first frame after a hello
  guint putSource_ = 0;      // timeout source of the next put
  std::chrono::steady_clock::time_point lastPut_{};
};

}  // namespace vl::linux_backend
