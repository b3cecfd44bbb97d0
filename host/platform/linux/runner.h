#pragma once
// The show runner: the page's own scripts in a JavaScriptCore context of
// this process (no web process, no network process, no server), with host
// objects standing in for a browser's (runner_prelude.h), and the canvas's
// pixels painted by the host into a window of its own (a ShowWindow), only
// the tiles that changed. The window (its placement, the covered-window and
// display sleep pause, the XScreenSaver embedding) is the ShowWindow's; the
// engine here only runs the page and paints.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform.h"
#include "runner_rules.h"

#include <jsc/jsc.h>

#include "handles.h"
#include "show_window.h"

namespace vl::linux_backend {

// Notices a script that does not return to the loop: a page caught in a
// loop would leave its last picture on the screen for good. Its own thread
// restarts the process after kRunnerHangLimit (see restartAfterHang).
class ScriptWatchdog {
 public:
  // sessionLockFd: the session's lock, kept across the restart (-1: none).
  ScriptWatchdog(std::vector<std::string> restartArgs, int sessionLockFd);
  ~ScriptWatchdog();
  ScriptWatchdog(const ScriptWatchdog&) = delete;
  ScriptWatchdog& operator=(const ScriptWatchdog&) = delete;
  void enter();
  void leave();
  void setRestartArgs(std::vector<std::string> args);

 private:
  void watch();
  std::atomic<std::int64_t> enteredNs_{0};  // 0: not in a script
  std::atomic<bool> stop_{false};
  std::mutex argsLock_;
  std::vector<std::string> args_;
  const int lockFd_;
  std::thread thread_;
};

class ShowRunner final : public WebView, private ShowWindowEvents {
 public:
  ShowRunner(std::unique_ptr<ShowWindow> window, std::uint32_t backgroundRgb, int sessionLockFd);
  ~ShowRunner() override;

  std::uint64_t nativeWindow() override;
  Status setSize(int, int, SizeHint) override { return Status::failure(kNotAvailable); }
  Status bind(const std::string&, BoundFunction) override { return Status::failure(kNotAvailable); }
  Status addStartScript(const std::string& script) override;
  Status setContent(const std::string&) override { return Status::failure(kNotAvailable); }
  Status navigate(const std::string& url) override;
  Status coverRect(const Rect& rect) override;
  void hidePointer() override;
  void run() override;
  void terminate() override;

 private:
  Status evaluate(std::string_view code, const std::string& uri);
  void callPage(JSCValue* fn, double a, bool haveA, bool b);
  void reportException();
  void schedule(std::chrono::milliseconds delay);
  void tick();
  void resized(int windowWidth, int windowHeight);
  void setHidden(bool hidden);
  void put(JSCValue* data, int imageWidth, int imageHeight, FrameRect r, const char* left,
           const char* top, const char* width);
  double nowMs() const;

  void windowResized(int width, int height) override { resized(width, height); }
  void windowHidden(bool hidden) override { setHidden(hidden); }
  void windowKey(const char* text) override;
  void windowEnds() override;

  static gboolean onTick(gpointer self);
  static gboolean onFirstIdle(gpointer self);
  static double jsNow(gpointer self);
  static void jsLog(int level, const char* text, gpointer self);
  static void jsPut(JSCValue* data, int imageWidth, int imageHeight, int x, int y, int w, int h,
                    const char* left, const char* top, const char* width, gpointer self);

  std::unique_ptr<GMainLoop, void (*)(GMainLoop*)> loop_;
  std::unique_ptr<ShowWindow> window_;
  GObjectPtr<JSCVirtualMachine> vm_;
  GObjectPtr<JSCContext> context_;
  GObjectPtr<JSCValue> tick_;
  GObjectPtr<JSCValue> resize_;
  GObjectPtr<JSCValue> visibility_;
  GObjectPtr<JSCValue> key_;
  std::vector<std::string> startScripts_;
  std::unique_ptr<CanvasPainter> painter_;
  ScriptWatchdog watchdog_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point due_{};
  std::chrono::microseconds frameInterval_{};
  std::uint32_t background_;
  guint tickSource_ = 0;
  guint firstShow_ = 0;
  int windowWidth_ = 0;
  int windowHeight_ = 0;
  int width_ = 0;  // the part of the window the picture is shown in
  int height_ = 0;
  bool hidden_ = false;
  bool started_ = false;
  bool closed_ = false;
  bool ending_ = false;
  bool loggedError_ = false;
  bool failed_ = false;  // the window is of no use
};

}  // namespace vl::linux_backend
