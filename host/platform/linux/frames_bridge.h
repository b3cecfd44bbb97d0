#pragma once
// The frames bridge: the page, offered a message handler, hides its canvas
// and sends each frame's changed rectangles to the host, which paints them
// into a window of its own over the view (X11FrameWindow). Any failure
// withdraws the offer and the canvas takes over again.
#include <cstdint>
#include <memory>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "x11_frames.h"

namespace vl::linux_backend {

class FramesBridge {
 public:
  // Offers the handler on content at once. window: the top-level window the
  // frame window goes into; view: the web view inside it.
  FramesBridge(WebKitUserContentManager* content, WebKitWebView* view, GtkWidget* window,
               std::uint32_t backgroundRgb);
  ~FramesBridge();
  FramesBridge(const FramesBridge&) = delete;
  FramesBridge& operator=(const FramesBridge&) = delete;

  // The canvas paints again; why (if not null) goes to the log.
  void withdraw(const char* why);
  void windowClosed() { closed_ = true; }

 private:
  static gboolean onFrame(WebKitUserContentManager*, JSCValue* value,
                          WebKitScriptMessageReply* reply, gpointer self);
  void takeFrame(JSCValue* value);
  static void onViewAllocated(GtkWidget*, GdkRectangle*, gpointer self);
  static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean onCanvasCheck(gpointer self);
  bool place();

  WebKitUserContentManager* content_;
  WebKitWebView* view_;
  GtkWidget* window_;
  std::uint32_t background_;
  // The page's frames painted by us (created with the first frame), and
  // whether the page is offered that.
  std::unique_ptr<X11FrameWindow> frames_;
  bool offered_ = false;
  bool framedSinceLoad_ = false;  // a frame came since the last document
  bool closed_ = false;
  guint canvasCheck_ = 0;  // timeout source of the check after a load
};

}  // namespace vl::linux_backend
