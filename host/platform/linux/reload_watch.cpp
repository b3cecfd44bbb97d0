#include "reload_watch.h"

#include <cstdio>
#include <cstdlib>

#include "constants.h"
#include "handles.h"

namespace vl::linux_backend {

ReloadWatch::ReloadWatch(WebKitWebView* view, bool watchStalls)
    : view_(view), ends_(kWebProcessEndsMax, kWebProcessEndsWindow) {
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(onWebProcessEnded), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
  if (watchStalls) {
    probeCancel_.reset(g_cancellable_new());
    probeTick_ = g_timeout_add(static_cast<guint>(kPageProbeInterval.count()), onProbeTick, this);
  }
}

ReloadWatch::~ReloadWatch() {
  if (loadCheck_) g_source_remove(loadCheck_);
  if (probeTick_) g_source_remove(probeTick_);
  // An answer still on its way then reports a cancellation and touches
  // nothing of this object.
  if (probeCancel_) g_cancellable_cancel(probeCancel_.get());
  g_signal_handlers_disconnect_by_data(view_, this);
}

void ReloadWatch::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* me = static_cast<ReloadWatch*>(self);
  me->committed_ = true;
  // A new document: the stall watch's wait starts now, whenever its last
  // tick was.
  me->forgetProbe();
}

void ReloadWatch::onWebProcessEnded(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                    gpointer self) {
  auto* me = static_cast<ReloadWatch*>(self);
  if (me->closed_) return;
  me->forgetProbe();
  if (me->restarting_ && reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) {
    // Our own doing (onLoadCheck), not the page's fault: not counted.
    me->restarting_ = false;
    me->loadAgain();
    return;
  }
  const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "crashed"
                    : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "ran out of memory"
                                                                         : "was ended";
  me->countEnd(why);
  std::fprintf(stderr, "verod-lunara: the page's web process %s; loading the page again\n", why);
  if (const gchar* uri = webkit_web_view_get_uri(view); uri && *uri) me->address_ = uri;
  me->loadAgain();
}

void ReloadWatch::countEnd(const char* why) {
  if (!ends_.countIsTooMany(ProcessEnds::Clock::now())) return;
  std::fprintf(stderr,
               "verod-lunara: the page's web process %s, %d times within %lld s; giving up\n", why,
               kWebProcessEndsMax, static_cast<long long>(kWebProcessEndsWindow.count()));
  std::fflush(nullptr);
  // Nothing can show the page any more; what is left of the process ends
  // with it, as input would end it.
  std::_Exit(1);
}

void ReloadWatch::loadAgain() {
  // Loaded afresh from its address: after a second crash, a reload once
  // left the show standing still for 20 s in the Xvfb test. A load that
  // follows a crash soon after the page started can still wait forever in
  // a new, idle web process; one that has not shown its document within
  // kLoadCheck gets a new web process of its own.
  committed_ = false;
  if (!address_.empty()) {
    webkit_web_view_load_uri(view_, address_.c_str());
  } else {
    webkit_web_view_reload(view_);
  }
  if (loadCheck_) g_source_remove(loadCheck_);
  loadCheck_ = g_timeout_add(static_cast<guint>(kLoadCheck.count()), onLoadCheck, this);
}

gboolean ReloadWatch::onLoadCheck(gpointer self) {
  auto* me = static_cast<ReloadWatch*>(self);
  me->loadCheck_ = 0;
  if (me->closed_ || me->committed_) return G_SOURCE_REMOVE;
  std::fprintf(stderr, "verod-lunara: the page did not load; starting its web process again\n");
  me->restarting_ = true;
  webkit_web_view_terminate_web_process(me->view_);
  return G_SOURCE_REMOVE;
}

// The stall watch. WebKit never reports a web process that has stopped (a
// SIGSTOP, a script that never returns) as unresponsive, and the picture
// then stands still for ever. A question in a world of its own, away from
// the page's scripts, that the process must answer within
// kPageAnswerTimeout tells. Only a committed document in a mapped view is
// asked: a hidden view's page is throttled, and a load has its own check.
gboolean ReloadWatch::onProbeTick(gpointer self) {
  auto* me = static_cast<ReloadWatch*>(self);
  if (me->closed_) {
    me->probeTick_ = 0;
    return G_SOURCE_REMOVE;
  }
  const auto now = ProcessEnds::Clock::now();
  if (!me->committed_ || me->restarting_ || !gtk_widget_get_mapped(GTK_WIDGET(me->view_))) {
    me->lastAnswer_ = now;
    return G_SOURCE_CONTINUE;
  }
  if (now - me->lastAnswer_ >= kPageAnswerTimeout) {
    me->forgetProbe();
    const char* why = "stopped answering";
    me->countEnd(why);
    std::fprintf(stderr, "verod-lunara: the page's web process %s for %lld s; starting it again\n",
                 why,
                 static_cast<long long>(
                     std::chrono::duration_cast<std::chrono::seconds>(kPageAnswerTimeout).count()));
    if (const gchar* uri = webkit_web_view_get_uri(me->view_); uri && *uri) me->address_ = uri;
    // Ended by us, it is loaded again in a new one (onWebProcessEnded).
    me->restarting_ = true;
    webkit_web_view_terminate_web_process(me->view_);
    return G_SOURCE_CONTINUE;
  }
  if (!me->probing_) {
    me->probing_ = true;
    webkit_web_view_evaluate_javascript(me->view_, "0", -1, "verod-lunara-watch", nullptr,
                                        me->probeCancel_.get(), onProbeAnswer, me);
  }
  return G_SOURCE_CONTINUE;
}

void ReloadWatch::forgetProbe() {
  // A question to a process that is gone may never be answered; its answer,
  // if one comes, is a cancellation then.
  if (!probeCancel_) return;
  g_cancellable_cancel(probeCancel_.get());
  probeCancel_.reset(g_cancellable_new());
  probing_ = false;
  lastAnswer_ = ProcessEnds::Clock::now();
}

void ReloadWatch::onProbeAnswer(GObject* view, GAsyncResult* result, gpointer self) {
  GError* raw = nullptr;
  GObjectPtr<JSCValue> value(
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &raw));
  const GErrorPtr error(raw);
  if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  // Any other end is an answer: a stopped process gives none at all, and
  // one that died is the crash watch's.
  auto* me = static_cast<ReloadWatch*>(self);
  me->probing_ = false;
  me->lastAnswer_ = ProcessEnds::Clock::now();
}

}  // namespace vl::linux_backend
