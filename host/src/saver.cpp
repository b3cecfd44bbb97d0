#include "saver.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "args.h"
#include "constants.h"
#include "rules.h"
#include "runner_rules.h"
#include "server.h"

#ifndef VL_ONLINE_HOST
#define VL_ONLINE_HOST ""
#endif

namespace vl {

namespace fs = std::filesystem;

std::string onlineAddress() {
  const std::string_view host = VL_ONLINE_HOST;
  if (host.empty()) return {};
  return "https://" + std::string(host) + std::string(kOnlinePath);
}

StartChoice startURL(const std::string& local, const std::string& online) {
  if (online.empty()) return {local, "online probe skipped: this build has no online host"};
  const Result<long> status = probeStatus(online, kProbeTimeout);
  if (!status) return {local, "online copy unreachable (" + status.error() + ")"};
  if (status.value() != 200)
    return {local, "online copy answered " + std::to_string(status.value())};
  return {online, "online copy answered 200"};
}

// ----------------------------------------------------- start script, record

std::string startScript(const Settings& settings) {
  return "window.LU_CONFIG=" + toJson(settings) +
         ";document.addEventListener('DOMContentLoaded',function(){"
         "var s=document.createElement('style');"
         "s.textContent='*{cursor:none!important}';"
         "document.head.appendChild(s);});";
}

std::string rfc3339(const std::tm& local, long offsetSeconds) {
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  std::string out = text;
  if (offsetSeconds == 0) return out + "Z";
  const long a = offsetSeconds < 0 ? -offsetSeconds : offsetSeconds;
  std::snprintf(text, sizeof text, "%c%02ld:%02ld", offsetSeconds < 0 ? '-' : '+', a / 3600,
                a % 3600 / 60);
  return out + text;
}

namespace {

// Seconds since 1970 of a broken-down time read as if it were UTC.
long long asUtcSeconds(const std::tm& t) {
  // Days from the civil date (proleptic Gregorian), after H. Hinnant.
  long long y = t.tm_year + 1900LL;
  const unsigned m = static_cast<unsigned>(t.tm_mon + 1);
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy =
      (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + static_cast<unsigned>(t.tm_mday) - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const long long days = era * 146097 + static_cast<long long>(doe) - 719468;
  return days * 86400 + t.tm_hour * 3600LL + t.tm_min * 60LL + t.tm_sec;
}

}  // namespace

std::string lastStartLine(std::time_t now, std::string_view address) {
  std::tm local{};
  std::tm utc{};
  {
    // localtime and gmtime share one static buffer.
    static std::mutex m;
    std::lock_guard lock(m);
    if (const std::tm* l = std::localtime(&now)) local = *l;
    if (const std::tm* u = std::gmtime(&now)) utc = *u;
  }
  const long offset = static_cast<long>(asUtcSeconds(local) - asUtcSeconds(utc));
  return rfc3339(local, offset) + " " + std::string(address) + "\n";
}

void writeLastStart(const std::optional<fs::path>& cacheFolder, std::string_view line) {
  if (!cacheFolder || cacheFolder->empty()) return;
  std::error_code ec;
  const fs::path dir = *cacheFolder / kAppFolder;
  // Folders made here get 0755 and the file 0644 (less what the umask
  // takes); existing ones keep their bits.
  constexpr auto kNotWritableByOthers = fs::perms::group_write | fs::perms::others_write;
  std::vector<fs::path> made;
  for (fs::path p = dir; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
    made.push_back(p);
    if (p == p.parent_path()) break;
  }
  fs::create_directories(dir, ec);
  if (ec) return;
  for (const auto& p : made) fs::permissions(p, kNotWritableByOthers, fs::perm_options::remove, ec);

  const fs::path file = dir / kLastStartFile;
  const bool isNew = !fs::exists(file, ec);
  // A FIFO put in the record's place must not hold the start up.
  if (!writeRegularFile(file, line)) return;
  if (isNew) fs::permissions(file, kNotWritableByOthers, fs::perm_options::remove, ec);
}

// ------------------------------------------------------------------ saver

std::unique_ptr<WebView> newView(Platform& platform, const std::string& title, int width,
                                 int height, const std::function<void()>& beforeMessage,
                                 bool coversScreen) {
  ViewOptions options;
  options.coversScreen = coversScreen;
  options.title = title;
  options.width = width;
  options.height = height;
  options.background = kPageBackgroundRgb;
  if (auto cache = platform.cacheFolder()) {
    options.userDataFolder = *cache / kAppFolder;
    if (!coversScreen) options.userDataFolder /= kSettingsDataFolder;
  }
  auto view = platform.createWebView(options);
  if (view && view.value()) return std::move(view).value();
  if (!view && view.error() == kClosedByUser) {
    // The user closed the window before the page could show: an ordinary
    // end, not a failure to report.
    std::fflush(nullptr);
    std::_Exit(0);
  }
  if (!view && view.error() == kCannotShowPage) {
    // No box: it would be as blank as the page. The line says why.
    std::fprintf(stderr, "verod-lunara: no web view: %s\n", kCannotShowPage);
    return nullptr;
  }
  if (beforeMessage) beforeMessage();
  // The message box names the component; the log says what actually failed
  // (often no display at all, where the box cannot appear either).
  std::fprintf(stderr, "verod-lunara: no web view: %s\n",
               view ? "the component gave none" : view.error().c_str());
  platform.messageBox({std::string(kCaption),
                       "Verod Lunara kunne ikke starte " + std::string(kWebViewComponent) + ".",
                       MessageIcon::Error, MessageButtons::Ok});
  return nullptr;
}

void watchInput(InputProbe& probe, const std::atomic<bool>& stop, const GraceStart& grace,
                Platform& platform) {
  using Clock = InputWatch::Clock;
  auto next = Clock::now();
  bool begun = false;
  InputWatch watch(std::nullopt, probe.pointer());
  while (!stop) {
    next += kPollInterval;
    std::this_thread::sleep_until(next);
    if (const auto start = begun ? std::nullopt : grace.get()) {
      watch.beginGrace(*start);
      begun = true;
    }
    const auto now = Clock::now();
    const auto pointer = probe.pointer();
    // Input ends the whole process at once, as a screensaver must; nothing
    // is left that needs an orderly end.
    if (watch.tick(now, pointer, probe.anyKeyDown())) platform.endProcess(0);
  }
}

namespace {

// Stops and joins the watch on every way out of runSaver but input, which
// ends the process from the watch itself.
struct WatchThread {
  std::atomic<bool> stop{false};
  std::thread thread;
  ~WatchThread() {
    stop = true;
    if (thread.joinable()) thread.join();
  }
};

// The start address for the last-start record, which other users may be
// able to read: the local copy's without its secret.
std::string recorded(const StartChoice& choice, const FileServer& server) {
  return choice.url == server.localAddress() ? server.addressWithoutSecret() : choice.url;
}

std::optional<std::string> environment(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  return value ? std::optional<std::string>(value) : std::nullopt;
}

// The show in the host's own runner, without a browser. False, after one
// log line, when the runner cannot start (no runner, a script that throws
// while the page loads, a host object missing): the web view shows the page
// instead. place covers the screen with the runner's window.
bool showOnRunner(Platform& platform, const ViewOptions& options,
                  const std::function<void(WebView&)>& place) {
  auto runner = platform.createShowRunner(options);
  if (!runner || !runner.value()) {
    std::fprintf(stderr, "verod-lunara: no show runner (%s); the web view shows the page instead\n",
                 runner ? "none was made" : runner.error().c_str());
    return false;
  }
  WebView& show = *runner.value();
  place(show);
  show.hidePointer();
  (void)show.addStartScript(startScript(loadSettings(platform)));
  if (const Status started = show.navigate(std::string(kRunnerAddress)); !started) {
    std::fprintf(stderr,
                 "verod-lunara: the show runner could not start the page (%s); the web view "
                 "shows it instead\n",
                 started.error().c_str());
    return false;
  }
  std::fprintf(stderr, "verod-lunara: showing %s (the show runner, no browser)\n",
               std::string(kRunnerAddress).c_str());
  writeLastStart(platform.cacheFolder(), lastStartLine(std::time(nullptr), kRunnerAddress));
  show.run();
  return true;
}

ViewOptions showOptions(Platform& platform) {
  ViewOptions options;
  options.title = std::string(kSaverTitle);
  options.width = kSaverViewWidthPx;
  options.height = kSaverViewHeightPx;
  options.background = kPageBackgroundRgb;
  if (auto cache = platform.cacheFolder()) options.userDataFolder = *cache / kAppFolder;
  return options;
}

bool runnerChosen() {
  return chooseShowPath(environment(kRunnerVariable), onlineAddress()) == ShowPath::Runner;
}

}  // namespace

int runSaver(Platform& platform, const std::vector<std::string>& modeArgs) {
  // Before any thread exists, so that every thread leaves the signals to
  // the one that ends the process on them.
  platform.endOnSignals();
  platform.setDpiAwareness();
  // Four words are the rectangle a first process gave this one; anything
  // else makes this the first process, which covers the primary monitor and
  // starts the others.
  const std::optional<Rect> given = explicitRect(modeArgs);

  // One saver a session: an idle daemon that starts the saver again (its
  // timeout came round while the first still runs) must not lay a second
  // show over the first. The first process holds the claim for its monitors.
  // A saver started afresh in its own place (its page hung, or the web view
  // took over from the runner) covers one monitor, as its rectangle says,
  // and stays the session's saver with the lock it brought along.
  std::unique_ptr<SessionClaim> claim = platform.inheritedSession();
  if (!given && !claim) {
    SessionCheck check = platform.claimSession();
    if (check.busy) {
      std::fprintf(stderr, "verod-lunara: a saver already runs in this session (%s); ending\n",
                   check.note.c_str());
      return 0;
    }
    if (!check.claim && !check.note.empty())
      std::fprintf(stderr, "verod-lunara: no session lock (%s); starting all the same\n",
                   check.note.c_str());
    claim = std::move(check.claim);
  }

  // The watch opens first: a slow start (the web view, the probe below, a
  // loaded machine) must never leave a covered screen that input cannot
  // end. Without a watch nothing could end the show, so the saver does not
  // start.
  auto probe = platform.openInputProbe();
  if (!probe) {
    std::fprintf(stderr,
                 "verod-lunara: no input watch (%s); ending, as nothing could end the show\n",
                 probe.error().c_str());
    return 0;
  }
  // Every monitor's process measures the grace second from the moment the
  // first one started covering, so the key that ends one ends them all; a
  // process with its own grace second would still ignore a key that ends
  // the others.
  GraceStart grace;
  if (given) grace.set(graceStartFrom(environment(kGraceStartVariable), GraceStart::Clock::now()));

  // The monitors are known at once, so the other monitors' processes start
  // before anything slow happens here (the runtime check, the web view,
  // which takes seconds on a first start): no monitor waits for another's
  // view. Each is told the instant this one's grace second began; a monitor
  // whose process cannot start stays uncovered, with nothing to report.
  const FanOut plan =
      given ? FanOut{*given, {}} : fanOut(platform.monitors(), platform.primaryScreenSize());
  if (!given) {
    const auto shown = GraceStart::Clock::now();
    grace.set(shown);
    (void)platform.setEnvironment(std::string(kGraceStartVariable), graceStartText(shown));
    for (const auto& args : plan.others) (void)platform.startSelf(args);
  }
  // Covered before the runtime is asked for: a failure's message then sits
  // over a covered screen, never over the open desktop. The watch starts
  // after the check, which takes milliseconds within the grace second, so
  // that its message (a missing runtime, a loader that cannot be placed)
  // stays up until the user has answered it.
  (void)platform.coverScreen(plan.primary);
  // The runner needs no web view runtime: the check comes only when the web
  // view shows the page.
  const bool runner = runnerChosen();
  if (!runner && !requireRuntime(platform)) return 1;

  WatchThread watch;
  watch.thread = std::thread([p = std::move(probe).value(), &watch, &grace, &platform] {
    watchInput(*p, watch.stop, grace, platform);
  });
  // A later failure's message must stay up too: the watch stops before it
  // appears.
  const auto stopWatch = [&watch] {
    watch.stop = true;
    if (watch.thread.joinable()) watch.thread.join();
  };

  if (runner) {
    ViewOptions options = showOptions(platform);
    options.coversScreen = true;
    if (showOnRunner(platform, options, [&](WebView& view) { (void)view.coverRect(plan.primary); }))
      return 0;
    platform.restartForWebView(plan.primary);
    // The web view shows the page instead: its runtime is checked now, with
    // the watch stopped first so that the message stays up until answered.
    if (const auto version = platform.webViewRuntimeVersion();
        !version || version.value().empty()) {
      stopWatch();
      (void)requireRuntime(platform);
      return 1;
    }
  }

  // The secret in the page's path keeps other programs on the machine
  // from holding up the page's own requests (see FileServer::start).
  auto server = FileServer::start(pageFiles(), FileServer::newSecret());
  if (!server) return 1;
  std::fprintf(stderr, "verod-lunara: page served at %s\n", server->localAddress().c_str());

  auto view = newView(platform, std::string(kSaverTitle), kSaverViewWidthPx, kSaverViewHeightPx,
                      stopWatch, /*coversScreen=*/true);
  if (!view) return 1;

  // Placement and the pointer are best effort: the show runs either way.
  (void)view->coverRect(plan.primary);
  view->hidePointer();
  (void)view->addStartScript(startScript(loadSettings(platform)));

  const StartChoice choice = startURL(server->localAddress());
  std::fprintf(stderr, "verod-lunara: showing %s (%s)\n", choice.url.c_str(), choice.why.c_str());
  writeLastStart(platform.cacheFolder(),
                 lastStartLine(std::time(nullptr), recorded(choice, *server)));
  (void)view->navigate(choice.url);

  view->run();
  // The server ends with the process: an orderly stop would wait for the web
  // view's idle keep-alive connections to time out.
  (void)server.release();
  return 0;
}

int runHack(Platform& platform, const HackTarget& target) {
  if (target.kind == HackTarget::Kind::Nothing) return 0;
  ViewOptions options = showOptions(platform);
  options.embedInto = target.kind == HackTarget::Kind::Root ? 0 : target.window;
  if (runnerChosen()) {
    if (showOnRunner(platform, options, [](WebView&) {})) return 0;
    platform.restartForWebView(std::nullopt);
  }
  auto server = FileServer::start(pageFiles(), FileServer::newSecret());
  if (!server) return 1;
  auto view = platform.createWebView(options);
  if (!view || !view.value()) {
    // No message box: the daemon's window is on top of everything, and a
    // window that has gone already is no failure.
    std::fprintf(stderr, "verod-lunara: no show in the window (%s)\n",
                 view ? "no view" : view.error().c_str());
    return 0;
  }
  auto& v = *view.value();
  v.hidePointer();
  (void)v.addStartScript(startScript(loadSettings(platform)));
  const StartChoice choice = startURL(server->localAddress());
  std::fprintf(stderr, "verod-lunara: showing %s (%s)\n", choice.url.c_str(), choice.why.c_str());
  writeLastStart(platform.cacheFolder(),
                 lastStartLine(std::time(nullptr), recorded(choice, *server)));
  (void)v.navigate(choice.url);
  v.run();
  // The view goes in order (the daemon may still hold its window), then
  // WebKit's processes with this one, as in saver mode: one that is stopped
  // would never notice that its view has gone. As there, the server ends
  // with the process.
  view.value().reset();
  platform.endHelpers();
  (void)server.release();
  return 0;
}

}  // namespace vl
