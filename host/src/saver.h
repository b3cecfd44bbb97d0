#pragma once
// Saver mode and its portable pieces.
#include <atomic>
#include <chrono>
#include <ctime>
#include <limits>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform.h"
#include "settings.h"

namespace vl {

// The online copy's address built from the build setting; empty when the
// build has no online host.
std::string onlineAddress();

struct StartChoice {
  std::string url;
  std::string why;  // one line for the log: which copy and why
};

// Probes online (one GET, redirects followed, no cookies, body not read, one
// limit of kProbeTimeout over the whole exchange) and returns online when the
// final status is 200, else local. An empty online skips the probe.
StartChoice startURL(const std::string& local, const std::string& online = onlineAddress());

// The text injected at the start of every document: the options as
// LU_CONFIG, and a style that hides the pointer over every element.
std::string startScript(const Settings& settings);

// RFC 3339 to whole seconds: local time plus its offset from UTC in seconds
// ("Z" when 0, else +hh:mm / -hh:mm).
std::string rfc3339(const std::tm& local, long offsetSeconds);
// The last-start line for the moment now in the process's time zone:
// "<time> <address>\n".
std::string lastStartLine(std::time_t now, std::string_view address);
// Writes <cache>/VerodLunara/last-start.txt; every error is ignored.
void writeLastStart(const std::optional<std::filesystem::path>& cacheFolder, std::string_view line);

// The web view with the defaults shared by saver and settings mode; on
// failure runs beforeMessage (if any), shows the message and returns nullptr
// (the caller exits with 1). When the user closed the window while it was
// being made, the process ends with 0 instead. coversScreen: the saver's
// window, which covers a monitor.
std::unique_ptr<WebView> newView(Platform& platform, const std::string& title, int width,
                                 int height, const std::function<void()>& beforeMessage = {},
                                 bool coversScreen = false);

// When the input watch's grace second starts, told to the watch's thread
// once it is known (the first monitor's window shows); until then the watch
// stays in its grace and its reference follows the pointer.
class GraceStart {
 public:
  using Clock = std::chrono::steady_clock;
  void set(Clock::time_point start) { ticks_ = start.time_since_epoch().count(); }
  std::optional<Clock::time_point> get() const {
    const Clock::rep t = ticks_;
    if (t == kUnset) return std::nullopt;
    return Clock::time_point(Clock::duration(t));
  }

 private:
  static constexpr Clock::rep kUnset = std::numeric_limits<Clock::rep>::min();
  std::atomic<Clock::rep> ticks_{kUnset};
};

// Polls the pointer and keys every kPollInterval until input is seen after
// the grace second, then ends the process and its helpers with status 0
// (Platform::endProcess). Returns only when stop is set.
void watchInput(InputProbe& probe, const std::atomic<bool>& stop, const GraceStart& grace,
                Platform& platform);

// Returns the exit status.
int runSaver(Platform& platform, const std::vector<std::string>& modeArgs);

struct HackTarget;
// Hack mode: the show inside the daemon's window, at the page's whole-number
// scale, with no input watch (the daemon ends the process) and no monitor
// fan-out (the daemon starts one process per screen). Returns the exit
// status: 0 also when the window does not exist, as the daemon may have
// dropped it already.
int runHack(Platform& platform, const HackTarget& target);

}  // namespace vl
