#pragma once
// The crash-and-reload watch: a page whose web process ends (a crash, the
// system's memory killer) is loaded again; a reload that hangs gets a web
// process of its own; a page that keeps ending gives up the saver, since a
// frozen or empty window must not sit on the screen.
#include <string>

#include <webkit2/webkit2.h>

#include "reload_rule.h"

namespace vl::linux_backend {

// How often the web process ended lately: the core's rule.
using vl::ProcessEnds;

class ReloadWatch {
 public:
  // Watches view (which must outlive this object's signals: see the
  // destructor).
  explicit ReloadWatch(WebKitWebView* view);
  ~ReloadWatch();
  ReloadWatch(const ReloadWatch&) = delete;
  ReloadWatch& operator=(const ReloadWatch&) = delete;

  // The window is gone: nothing more is loaded.
  void windowClosed() { closed_ = true; }

 private:
  static void onWebProcessEnded(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                gpointer self);
  static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean onLoadCheck(gpointer self);
  void loadAgain();

  WebKitWebView* view_;
  ProcessEnds ends_;
  std::string address_;      // the page's, for loading it again
  bool committed_ = false;   // the last load has shown its document
  bool restarting_ = false;  // we ended the web process ourselves
  bool closed_ = false;
  guint loadCheck_ = 0;  // timeout source of the check after a reload
};

}  // namespace vl::linux_backend
