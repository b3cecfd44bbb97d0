#include "runner.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>

#include "constants.h"
#include "linux_platform.h"
#include "page_files.h"
#include "runner_prelude.h"
#include "x11_stacking.h"

namespace vl {
namespace {

using linux_backend::EnvironmentChange;
using linux_backend::GObjectPtr;
using linux_backend::ShowRunner;
using linux_backend::startAfresh;
using Clock = std::chrono::steady_clock;

std::optional<std::string_view> pageFile(std::string_view path) {
  const std::string wanted = "/" + std::string(path);
  for (const EmbeddedFile& f : pageFiles())
    if (f.path == wanted) return f.data;
  return std::nullopt;
}

std::vector<std::string> ownCommandLine() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> words;
  std::string word;
  for (char c : all) {
    if (c) {
      word += c;
    } else {
      words.push_back(word);
      word.clear();
    }
  }
  return words;
}

// How the engine collects and compiles, set before its first virtual
// machine (the options cannot change once one exists). By default it lets
// the heap grow to a multiple of what lived after the last collection and
// collects only the young objects in between; in the dream the process's
// memory then grew through the first hour. Here it collects everything
// after every kRunnerCollectEveryBytes allocated.
//
// Each whole collection also throws away the compiled code of functions
// that have not run for a while, and the show's scripts run a scene at a
// time, so they are compiled again and again all night. Compiled to the
// engine's top tier each time, that churn kept the process growing by a
// megabyte or two an hour; kRunnerTopTierAfter leaves the top tier to code
// that loops for long (the drawing), where it pays. An option already as
// wanted is not set again.
void tuneEngine() {
  gboolean generational = TRUE;
  if (!jsc_options_get_boolean("useGenerationalGC", &generational) || generational)
    jsc_options_set_boolean("useGenerationalGC", FALSE);
  guint every = 0;
  if (!jsc_options_get_uint("gcMaxHeapSize", &every) || every != kRunnerCollectEveryBytes)
    jsc_options_set_uint("gcMaxHeapSize", kRunnerCollectEveryBytes);
  gint topTier = 0;
  if (!jsc_options_get_int("thresholdForFTLOptimizeAfterWarmUp", &topTier) ||
      topTier != kRunnerTopTierAfter)
    jsc_options_set_int("thresholdForFTLOptimizeAfterWarmUp", kRunnerTopTierAfter);
}

}  // namespace

namespace linux_backend {

// ------------------------------------------------------------ watchdog

ScriptWatchdog::ScriptWatchdog(std::vector<std::string> restartArgs, int sessionLockFd)
    : args_(std::move(restartArgs)), lockFd_(sessionLockFd), thread_([this] { watch(); }) {}

ScriptWatchdog::~ScriptWatchdog() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void ScriptWatchdog::enter() { enteredNs_ = Clock::now().time_since_epoch().count(); }
void ScriptWatchdog::leave() { enteredNs_ = 0; }

void ScriptWatchdog::setRestartArgs(std::vector<std::string> args) {
  std::lock_guard lock(argsLock_);
  args_ = std::move(args);
}

// The hung script holds the loop's thread, which no call can take back from
// the engine; a fresh process is the one way out. The input watch runs on
// its own thread and still ends the saver meanwhile. After kRunnerRestartsMax
// hangs the page gets the web view, whose own watch takes over.
void ScriptWatchdog::watch() {
  while (!stop_) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::int64_t entered = enteredNs_;
    if (!entered) continue;
    const auto since = Clock::now() - Clock::time_point(Clock::duration(entered));
    if (since < kRunnerHangLimit) continue;
    std::vector<std::string> args;
    {
      std::lock_guard lock(argsLock_);
      args = args_;
    }
    const char* before = std::getenv(kRunnerRestartsVariable);
    const int restarts = before ? std::atoi(before) + 1 : 1;
    std::fprintf(stderr, "verod-lunara: the page's script has not returned for %lld ms; %s\n",
                 static_cast<long long>(
                     std::chrono::duration_cast<std::chrono::milliseconds>(since).count()),
                 restarts > kRunnerRestartsMax ? "the web view shows it instead"
                                               : "starting the show afresh");
    std::vector<EnvironmentChange> set{{kRunnerRestartsVariable, std::to_string(restarts)}};
    if (restarts > kRunnerRestartsMax) set.push_back({kRunnerVariable, "webview"});
    startAfresh(args, lockFd_, set);
    // No way to start again: end, rather than leave a frozen picture.
    std::_Exit(1);
  }
}

// ------------------------------------------------------------ the runner

ShowRunner::ShowRunner(std::unique_ptr<ShowWindow> window, std::uint32_t backgroundRgb,
                       int sessionLockFd)
    : loop_(g_main_loop_new(nullptr, FALSE), g_main_loop_unref),
      window_(std::move(window)),
      watchdog_(ownCommandLine(), sessionLockFd),
      background_(backgroundRgb & 0xFFFFFF) {
  // Kept in microseconds: 16 ms a frame would be 62.5 a second, and one
  // frame in sixteen would come with no step of the show to draw.
  frameInterval_ = std::chrono::microseconds(1000000 / window_->refreshRateHz());
  painter_ = std::make_unique<CanvasPainter>(window_->pixelFormat(), background_,
                                             kPagePictureWidthPx, kPagePictureHeightPx);
  window_->usePainter([this](Surface s) {
    if (painter_) painter_->repaint(s);
  });
  // Sized when the page starts, or before by cover(): a saver's window has
  // no size of its own until it covers its monitor, and an image for it
  // would be made for nothing.
  window_->listen(this);
  firstShow_ = g_idle_add(onFirstIdle, this);
}

ShowRunner::~ShowRunner() {
  for (guint source : {tickSource_, firstShow_})
    if (source) g_source_remove(source);
  window_->listen(nullptr);
  tick_.reset();
  resize_.reset();
  visibility_.reset();
  key_.reset();
  context_.reset();
  window_.reset();
}

gboolean ShowRunner::onFirstIdle(gpointer self) {
  auto* me = static_cast<ShowRunner*>(self);
  me->firstShow_ = 0;
  if (!me->closed_) me->window_->show();
  return G_SOURCE_REMOVE;
}

void ShowRunner::windowEnds() {
  closed_ = true;
  terminate();
}

std::uint64_t ShowRunner::nativeWindow() { return closed_ ? 0 : window_->nativeWindow(); }

Status ShowRunner::addStartScript(const std::string& script) {
  startScripts_.push_back(script);
  return {};
}

Status ShowRunner::coverRect(const Rect& rect) {
  if (closed_) return Status::failure("the window is closed");
  window_->cover(rect);
  // Where each output has a rate of its own, the covered one's is known now.
  frameInterval_ = std::chrono::microseconds(1000000 / window_->refreshRateHz());
  // A restart after a hang covers the same monitor and starts no others.
  std::vector<std::string> args = ownCommandLine();
  if (!args.empty()) {
    args.resize(1);
    for (std::string a : {std::string("/s"), std::to_string(rect.L), std::to_string(rect.T),
                          std::to_string(rect.R - rect.L), std::to_string(rect.B - rect.T)})
      args.push_back(a);
    watchdog_.setRestartArgs(std::move(args));
  }
  return {};
}

void ShowRunner::hidePointer() {
  if (!closed_) window_->hidePointer();
}

double ShowRunner::nowMs() const {
  return std::chrono::duration<double, std::milli>(Clock::now() - start_).count();
}

double ShowRunner::jsNow(gpointer self) { return static_cast<ShowRunner*>(self)->nowMs(); }

void ShowRunner::jsLog(int level, const char* text, gpointer) {
  static constexpr const char* kLevels[] = {"debug", "log", "warning", "error"};
  std::fprintf(stderr, "verod-lunara: page %s: %s\n", kLevels[std::clamp(level, 0, 3)],
               text ? text : "");
}

void ShowRunner::jsPut(JSCValue* data, int imageWidth, int imageHeight, int x, int y, int w, int h,
                       const char* left, const char* top, const char* width, gpointer self) {
  static_cast<ShowRunner*>(self)->put(data, imageWidth, imageHeight, {x, y, w, h}, left, top,
                                      width);
}

void ShowRunner::put(JSCValue* data, int imageWidth, int imageHeight, FrameRect r, const char* left,
                     const char* top, const char* width) {
  if (!painter_ || failed_ || !data || !jsc_value_is_typed_array(data)) return;
  // The page's own placement, as its style says it: whole device pixels.
  // Taken before the surface: a new image is painted when first asked for,
  // and then already in the picture's place, not once more after.
  const auto l = cssPixels(left ? left : "");
  const auto t = cssPixels(top ? top : "");
  const auto w = cssPixels(width ? width : "");
  if (l && t && w) {
    const FramePlacement place{int(*l), int(*t), std::max(1, int(*w / kPagePictureWidthPx + 0.5))};
    if (painter_->place(place)) window_->repaintAll();
  }
  // Before the window has its image, the picture still takes the pixels:
  // the image is painted from it when it comes.
  const Surface surface = window_->surface().value_or(Surface{});
  gsize bytes = 0;
  const auto* pixels =
      static_cast<const std::uint8_t*>(jsc_value_typed_array_get_data(data, &bytes));
  if (!pixels) return;
  painter_->put({pixels, bytes}, imageWidth, imageHeight, r, surface);
}

Status ShowRunner::evaluate(std::string_view code, const std::string& uri) {
  watchdog_.enter();
  GObjectPtr<JSCValue> result(jsc_context_evaluate_with_source_uri(
      context_.get(), code.data(), static_cast<gssize>(code.size()), uri.c_str(), 1));
  watchdog_.leave();
  if (JSCException* e = jsc_context_get_exception(context_.get())) {
    linux_backend::GCharPtr text(jsc_exception_report(e));
    // The report goes on with the stack, a line a frame; the log gets one.
    std::string why = text ? text.get() : "an exception";
    why.erase(std::min(why.find('\n'), why.size()));
    jsc_context_clear_exception(context_.get());
    return Status::failure(why);
  }
  return {};
}

void ShowRunner::reportException() {
  JSCException* e = jsc_context_get_exception(context_.get());
  if (!e) return;
  if (!loggedError_) {
    loggedError_ = true;
    linux_backend::GCharPtr text(jsc_exception_report(e));
    std::string line = text ? text.get() : "";
    line.erase(std::min(line.find('\n'), line.size()));
    std::fprintf(stderr, "verod-lunara: page error: %s\n", line.c_str());
  }
  jsc_context_clear_exception(context_.get());
}

Status ShowRunner::navigate(const std::string& url) {
  if (closed_) return Status::failure("the window is closed");
  const auto html = pageFile("index.html");
  if (!html) return Status::failure("the page has no index.html");
  const std::vector<std::string> scripts = documentScripts(*html);
  if (scripts.empty()) return Status::failure("index.html names no script");

  tuneEngine();
  vm_.reset(jsc_virtual_machine_new());
  context_.reset(jsc_context_new_with_virtual_machine(vm_.get()));
  JSCContext* c = context_.get();
  GObjectPtr<JSCValue> host(jsc_value_new_object(c, nullptr, nullptr));
  auto set = [&](const char* name, JSCValue* v) {
    jsc_value_object_set_property(host.get(), name, v);
    g_object_unref(v);
  };
  set("now", jsc_value_new_function(c, "now", G_CALLBACK(jsNow), this, nullptr, G_TYPE_DOUBLE, 0));
  set("log", jsc_value_new_function(c, "log", G_CALLBACK(jsLog), this, nullptr, G_TYPE_NONE, 2,
                                    G_TYPE_INT, G_TYPE_STRING));
  set("put",
      jsc_value_new_function(c, "put", G_CALLBACK(jsPut), this, nullptr, G_TYPE_NONE, 10,
                             JSC_TYPE_VALUE, G_TYPE_INT, G_TYPE_INT, G_TYPE_INT, G_TYPE_INT,
                             G_TYPE_INT, G_TYPE_INT, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING));
  set("search", jsc_value_new_string(c, queryOf(url).c_str()));
  if (width_ == 0) {
    const Size size = window_->size();
    resized(size.w, size.h);
  }
  const double zoom = fitZoom(width_, height_);
  painter_->setZoom(zoom);
  set("width", jsc_value_new_number(c, std::ceil(width_ / zoom)));
  set("height", jsc_value_new_number(c, std::ceil(height_ / zoom)));

  GObjectPtr<JSCValue> prelude(
      jsc_context_evaluate_with_source_uri(c, kRunnerPrelude, -1, "verod-lunara:prelude", 1));
  if (!prelude || !jsc_value_is_function(prelude.get()))
    return Status::failure("the host objects could not be made");
  GObjectPtr<JSCValue> api(
      jsc_value_function_call(prelude.get(), JSC_TYPE_VALUE, host.get(), G_TYPE_NONE));
  if (jsc_context_get_exception(c) || !api || !jsc_value_is_object(api.get())) {
    jsc_context_clear_exception(c);
    return Status::failure("the host objects could not be made");
  }
  tick_.reset(jsc_value_object_get_property(api.get(), "tick"));
  resize_.reset(jsc_value_object_get_property(api.get(), "resize"));
  visibility_.reset(jsc_value_object_get_property(api.get(), "visibility"));
  key_.reset(jsc_value_object_get_property(api.get(), "key"));

  for (std::size_t i = 0; i < startScripts_.size(); ++i)
    if (Status s = evaluate(startScripts_[i], "verod-lunara:start-" + std::to_string(i)); !s)
      return Status::failure("the start script failed: " + s.error());
  if (const char* test = std::getenv(kRunnerTestStartVariable); test && *test)
    if (Status s = evaluate(test, "verod-lunara:test-start"); !s) return s;
  for (const std::string& src : scripts) {
    const auto code = pageFile(src);
    if (!code) return Status::failure("the page has no " + src);
    // The embedded text itself: the engine makes its own copy.
    if (Status s = evaluate(*code, src); !s) return s;
  }
  if (const char* test = std::getenv(kRunnerTestScriptVariable); test && *test)
    if (Status s = evaluate(test, "verod-lunara:test"); !s) return s;
  GObjectPtr<JSCValue> loaded(jsc_value_object_get_property(api.get(), "loaded"));
  GObjectPtr<JSCValue> none(jsc_value_function_call(loaded.get(), G_TYPE_NONE));
  reportException();
  started_ = true;
  due_ = Clock::now();
  schedule(std::chrono::milliseconds(0));
  return {};
}

void ShowRunner::schedule(std::chrono::milliseconds delay) {
  if (tickSource_) g_source_remove(tickSource_);
  tickSource_ =
      g_timeout_add(static_cast<guint>(std::max<long long>(delay.count(), 0)), onTick, this);
}

gboolean ShowRunner::onTick(gpointer self) {
  auto* me = static_cast<ShowRunner*>(self);
  me->tickSource_ = 0;
  me->tick();
  return G_SOURCE_REMOVE;
}

void ShowRunner::tick() {
  if (closed_ || !started_) return;
  const auto wake = Clock::now();
  // Animation frames come at the frames' cadence, a tick for a timer
  // between two runs none; and, as a browser gives the display's frame
  // time, a frame's time is when it was due, not when the loop woke: the
  // page steps its show by that time, and the wake-up's jitter would now
  // and then give it a frame with no step in it, nothing new to show.
  const bool frame = !hidden_ && wake + std::chrono::milliseconds(1) >= due_;
  if (frame && wake - due_ > frameInterval_) due_ = wake;
  const double frameMs = std::chrono::duration<double, std::milli>(due_ - start_).count();
  watchdog_.enter();
  GObjectPtr<JSCValue> next(jsc_value_function_call(tick_.get(), G_TYPE_DOUBLE, nowMs(),
                                                    G_TYPE_BOOLEAN, frame ? TRUE : FALSE,
                                                    G_TYPE_DOUBLE, frameMs, G_TYPE_NONE));
  watchdog_.leave();
  reportException();
  // The frame's puts go to the screen together: what they changed, joined
  // across the page's rectangles.
  if (painter_ && !failed_ && painter_->hasPicture())
    if (const auto surface = window_->surface()) window_->changed(painter_->take(*surface));
  if (!failed_ && window_->hasChanges() && !window_->put()) {
    failed_ = true;
    std::fprintf(stderr, "verod-lunara: the window server refused the pixels; the show stops\n");
  }
  const double timerMs =
      next && jsc_value_is_number(next.get()) ? jsc_value_to_double(next.get()) : -1;
  const auto now = Clock::now();
  std::chrono::milliseconds delay;
  if (!hidden_) {
    // Frames at the display's rate, kept to their cadence; after a stall
    // the cadence starts anew.
    if (frame) due_ += frameInterval_;
    if (due_ < now) due_ = now + frameInterval_;
    delay = std::chrono::ceil<std::chrono::milliseconds>(due_ - now);
  } else {
    delay = kRunnerHiddenTick;
  }
  if (timerMs >= 0 && timerMs < double(delay.count()))
    delay = std::chrono::milliseconds(static_cast<long long>(timerMs));
  schedule(delay);
}

void ShowRunner::resized(int windowWidth, int windowHeight) {
  // As with the web view, a window beyond any screen's size shows the
  // picture in a part of it, centred, the window's background around: an
  // image of a 32767-wide window would take gigabytes.
  const Size shown = shownViewSize(windowWidth, windowHeight);
  const int width = shown.w;
  const int height = shown.h;
  if (windowWidth == windowWidth_ && windowHeight == windowHeight_) return;
  windowWidth_ = windowWidth;
  windowHeight_ = windowHeight;
  width_ = width;
  height_ = height;
  if (!window_->placePicture((windowWidth - width) / 2, (windowHeight - height) / 2, width, height))
    failed_ = true;
  // A window smaller than the picture (a settings dialog's preview box)
  // shows all of it shrunk: the page is told of a window large enough, and
  // the painter shrinks what it places there.
  const double zoom = fitZoom(width, height);
  if (painter_ && painter_->setZoom(zoom)) window_->repaintAll();
  if (!resize_) return;
  watchdog_.enter();
  GObjectPtr<JSCValue> none(jsc_value_function_call(resize_.get(), G_TYPE_DOUBLE,
                                                    std::ceil(width / zoom), G_TYPE_DOUBLE,
                                                    std::ceil(height / zoom), G_TYPE_NONE));
  watchdog_.leave();
  reportException();
}

void ShowRunner::setHidden(bool hidden) {
  if (hidden == hidden_) return;
  hidden_ = hidden;
  if (!visibility_ || !started_) return;
  watchdog_.enter();
  GObjectPtr<JSCValue> none(jsc_value_function_call(visibility_.get(), G_TYPE_BOOLEAN,
                                                    hidden ? TRUE : FALSE, G_TYPE_NONE));
  watchdog_.leave();
  reportException();
  if (!hidden) schedule(std::chrono::milliseconds(0));
}

void ShowRunner::windowKey(const char* text) {
  if (!key_ || !started_) return;
  watchdog_.enter();
  GObjectPtr<JSCValue> none(jsc_value_function_call(key_.get(), G_TYPE_STRING, text, G_TYPE_NONE));
  watchdog_.leave();
  reportException();
}

void ShowRunner::run() {
  if (closed_ || ending_) return;
  window_->watchEndSignals();
  g_main_loop_run(loop_.get());
}

void ShowRunner::terminate() {
  ending_ = true;
  if (g_main_loop_is_running(loop_.get())) g_main_loop_quit(loop_.get());
}

}  // namespace linux_backend

Result<std::unique_ptr<WebView>> LinuxPlatform::createShowRunner(const ViewOptions& options) {
  linux_backend::ShowWindowOptions window;
  window.title = options.title;
  window.width = options.width;
  window.height = options.height;
  window.background = options.background & 0xFFFFFF;
  window.coversScreen = options.coversScreen;
  window.grabInput = options.coversScreen && monitorSavers_->firstSaver == 0;
  window.embedInto = options.embedInto;
  auto made = openShowWindow(window);
  if (!made) return Result<std::unique_ptr<WebView>>::failure(made.error());
  runnerMade_ = true;
  return std::unique_ptr<WebView>(
      std::make_unique<ShowRunner>(std::move(made).value(), window.background, sessionLockFd_));
}

void LinuxPlatform::restartForWebView(const std::optional<Rect>& rect) {
  // A runner that could not even be made ran no engine: the web view can
  // follow in this process.
  if (!runnerMade_) return;
  std::vector<std::string> args = ownCommandLine();
  if (args.empty()) return;
  if (rect) {
    // The monitor this process covers, and no other: the others' processes
    // run already, and this one stays their first saver (the same process).
    args.resize(1);
    for (std::string a : {std::string("/s"), std::to_string(rect->L), std::to_string(rect->T),
                          std::to_string(rect->R - rect->L), std::to_string(rect->B - rect->T)})
      args.push_back(a);
  }
  // The session stays claimed by the program that follows. Could it not
  // start, the web view shows the page here, as far as it can.
  startAfresh(args, sessionLockFd_, {{kRunnerVariable, "webview"}});
}

}  // namespace vl
