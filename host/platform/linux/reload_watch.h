#pragma once
// The crash-and-reload watch: a page whose web process ends (a crash, the
// system's memory killer) is loaded again; a reload that hangs gets a web
// process of its own; a page that keeps ending gives up the saver, since a
// frozen or empty window must not sit on the screen. With the stall watch on
// (the show's views), a shown page whose web process stops answering (stopped,
// hung in a script) gets a new one too, counted as an end.
#include <memory>
#include <string>

#include <webkit2/webkit2.h>

#include "reload_rule.h"

namespace vl::linux_backend {

// How often the web process ended lately: the core's rule.
using vl::ProcessEnds;

class ReloadWatch {
 public:
  // Watches view (which must outlive this object's signals: see the
  // destructor). watchStalls: also ask the shown page every
  // kPageProbeInterval whether its process still answers.
  explicit ReloadWatch(WebKitWebView* view, bool watchStalls = false);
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
  static gboolean onProbeTick(gpointer self);
  static void onProbeAnswer(GObject* view, GAsyncResult* result, gpointer self);
  void loadAgain();
  // Drops the question on its way, if any, and starts the wait afresh.
  void forgetProbe();
  // Counts one end of the page; ends the process when there were too many.
  void countEnd(const char* why);

  WebKitWebView* view_;
  ProcessEnds ends_;
  std::string address_;      // the page's, for loading it again
  bool committed_ = false;   // the last load has shown its document
  bool restarting_ = false;  // we ended the web process ourselves
  bool closed_ = false;
  guint loadCheck_ = 0;  // timeout source of the check after a reload
  guint probeTick_ = 0;  // timeout source of the stall watch
  struct Unref {
    void operator()(GCancellable* c) const { g_object_unref(c); }
  };
  std::unique_ptr<GCancellable, Unref> probeCancel_;
  bool probing_ = false;  // a question to the page is unanswered
  ProcessEnds::Clock::time_point lastAnswer_{};
};

}  // namespace vl::linux_backend
