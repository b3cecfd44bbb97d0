#include "reload_watch.h"

#include <cstdio>
#include <cstdlib>

#include "constants.h"

namespace vl::linux_backend {

ReloadWatch::ReloadWatch(WebKitWebView* view)
    : view_(view), ends_(kWebProcessEndsMax, kWebProcessEndsWindow) {
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(onWebProcessEnded), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
}

ReloadWatch::~ReloadWatch() {
  if (loadCheck_) g_source_remove(loadCheck_);
  g_signal_handlers_disconnect_by_data(view_, this);
}

void ReloadWatch::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<ReloadWatch*>(self)->committed_ = true;
}

void ReloadWatch::onWebProcessEnded(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                    gpointer self) {
  auto* me = static_cast<ReloadWatch*>(self);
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
  if (me->ends_.countIsTooMany(ProcessEnds::Clock::now())) {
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

}  // namespace vl::linux_backend
