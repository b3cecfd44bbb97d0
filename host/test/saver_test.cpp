/*
 * Checks the saver from the choice of its start address to the input watch that ends it. The
 * startURL tests probe a real loopback server, while the runSaver tests use a FakePlatform that
 * records what was covered, started, shown and navigated, with onRun standing in for the message
 * loop. runSaver acts on its words: four give one rectangle to cover, other counts make it the
 * first process, which starts one more for each further monitor. watchInput ends its process by
 * itself, so its tests run in child processes and tell the outcomes apart by exit status.
 */
#include "saver.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <random>
#include <regex>
#include <thread>

#include "fake_platform.h"
#include "args.h"
#include "rules.h"
#include "server.h"

namespace vl {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A loopback server for the probe, stopped and joined at the end.
class ProbeServer {
 public:
  ProbeServer() {
    // Binding happens before the thread starts, so port_ is set and url() can be used as soon as
    // the constructor returns.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~ProbeServer() {
    // Lets go of handlers still waiting in hold(); otherwise the join below could wait for up to
    // 10 s.
    release();
    while (!server_.is_running()) std::this_thread::sleep_for(1ms);
    // stop() does nothing on a server that is not running yet, and the join would then never
    // return. The wait above matters for a ProbeServer destroyed right after its construction.
    server_.stop();
    thread_.join();
  }
  httplib::Server& operator*() { return server_; }
  httplib::Server* operator->() { return &server_; }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // Blocks a handler until the test is done with it (at most 10 s).
  void hold() {
    std::unique_lock lock(m_);
    // The condition is tested before waiting, so a release() that came first is not missed.
    // released_ is never reset: after one release, hold() returns at once.
    cv_.wait_for(lock, 10s, [this] { return released_; });
  }
  void release() {
    std::lock_guard lock(m_);
    released_ = true;
    cv_.notify_all();
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex m_;
  std::condition_variable cv_;
  bool released_ = false;
};

const std::string kLocal = "http://127.0.0.1:1/index.html";

TEST(StartURL, ChoosesTheOnlineCopyOnlyWhenItAnswers200) {
  ProbeServer s;
  s->Get("/ok", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("online", "text/html");
  });
  s->Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
  // A redirect counts by where it ends: this one ends in a 503 and gives the local copy, while
  // /moved-ok ends in a 200 and gives the online one.
  s->Get("/moved",
         [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/down"); });
  s->Get("/down", [](const httplib::Request&, httplib::Response& res) { res.status = 503; });
  s->Get("/moved-ok",
         [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/ok"); });
  // Points at itself, so the probe has to give up following after a limited number of steps.
  s->Get("/loop",
         [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
  s->Get("/no-location", [](const httplib::Request&, httplib::Response& res) { res.status = 302; });
  // A cookie set on the way must not come back: the probe keeps none.
  s->Get("/cookie", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Set-Cookie", "seen=1; Path=/");
    res.set_redirect("/needs-no-cookie");
  });
  s->Get("/needs-no-cookie", [](const httplib::Request& req, httplib::Response& res) {
    // A cookie that came back would turn the answer into a 500 and the choice into the local copy,
    // which the table would show.
    res.status = req.has_header("Cookie") ? 500 : 200;
  });
  // Headers at once, body never: the body is not read, so no waiting.
  s->Get("/stalled-body", [&s](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/html", [&s](size_t, httplib::DataSink&) {
      // Sends nothing until the ProbeServer is destroyed and releases it; returning false then
      // ends the response.
      s.hold();
      return false;
    });
  });

  struct Case {
    std::string path;
    bool online;
  };
  const Case cases[] = {
      {"/ok", true},    {"/missing", false},     {"/moved", false}, {"/moved-ok", true},
      {"/loop", false}, {"/no-location", false}, {"/cookie", true}, {"/stalled-body", true},
  };
  for (const auto& c : cases) {
    const auto t0 = Clock::now();
    const StartChoice got = startURL(kLocal, s.url(c.path));
    // The online choice is the address that was asked for, not the one a redirect led to:
    // /moved-ok gives the URL of /moved-ok.
    EXPECT_EQ(got.url, c.online ? s.url(c.path) : kLocal) << c.path << ": " << got.why;
    EXPECT_FALSE(got.why.empty());
    // Below the 3.5 s that a silent server costs in the next test, so no case here can have passed
    // by running into the timeout.
    EXPECT_LT(Clock::now() - t0, 3s) << c.path;
  }
}

TEST(StartURL, RefusedOrSilentServersGiveTheLocalCopy) {
  // Refused: a port that was just closed.
  std::string refused;
  {
    // The server lives just long enough to be given a port. At the end of the block it is stopped,
    // and connecting to that port is refused.
    ProbeServer s;
    refused = s.url("/verod/");
  }
  StartChoice got = startURL(kLocal, refused);
  EXPECT_EQ(got.url, kLocal);
  EXPECT_NE(got.why.find("unreachable"), std::string::npos) << got.why;

  // Silent: the server takes the request and never answers.
  ProbeServer s;
  s->Get("/verod/", [&s](const httplib::Request&, httplib::Response& res) {
    s.hold();
    res.status = 200;
  });
  const auto t0 = Clock::now();
  got = startURL(kLocal, s.url("/verod/"));
  const auto took = Clock::now() - t0;
  s.release();
  EXPECT_EQ(got.url, kLocal) << got.why;
  // The lower bound shows that the probe really waited for an answer. The upper one lies below the
  // 10 s of hold(), so it was the probe that gave up and not the handler that answered.
  EXPECT_GE(took, 3500ms);
  EXPECT_LT(took, 8s);
}

TEST(StartURL, AnEmptyOnlineAddressSkipsTheProbe) {
  const StartChoice got = startURL(kLocal, "");
  EXPECT_EQ(got.url, kLocal);
  EXPECT_NE(got.why.find("skipped"), std::string::npos) << got.why;
}

TEST(StartScript, AssignsTheOptionsAndHidesThePointer) {
  const std::string script = startScript({"</script><b>", "man"});
  EXPECT_TRUE(script.starts_with(
      R"(window.LU_CONFIG={"name":"\u003c/script\u003e\u003cb\u003e","hypnotist":"man"};)"))
      << script;
  // The pointer is hidden by an element added to document.head, which may not exist yet when a
  // start script runs, hence the wait for this event.
  EXPECT_NE(script.find("DOMContentLoaded"), std::string::npos);
  EXPECT_NE(script.find("*{cursor:none!important}"), std::string::npos);
  EXPECT_NE(script.find("document.head.appendChild"), std::string::npos);
  // Looks through the whole script, the part that hides the pointer included: "</" must not occur
  // in it anywhere.
  EXPECT_EQ(script.find("</"), std::string::npos);
}

TEST(LastStart, Rfc3339WritesTheZoneAsZOrAnOffset) {
  std::tm t{};
  // std::tm counts years from 1900 and months from 0, so 11 is December.
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 5;
  t.tm_hour = 7;
  t.tm_min = 4;
  t.tm_sec = 9;
  // The offset is in seconds east of UTC. It only labels the time and does not shift it, so the
  // clock reads 07:04:09 in all cases. Hours and minutes come from the size of the offset and the
  // sign goes in front: -12600 gives -03:30.
  struct Case {
    long offset;
    std::string want;
  };
  const Case cases[] = {
      {0, "2026-12-05T07:04:09Z"},
      {3600, "2026-12-05T07:04:09+01:00"},
      {7200, "2026-12-05T07:04:09+02:00"},
      {-5 * 3600, "2026-12-05T07:04:09-05:00"},
      {5 * 3600 + 1800, "2026-12-05T07:04:09+05:30"},
      {-(3 * 3600 + 1800), "2026-12-05T07:04:09-03:30"},
      {5 * 3600 + 45 * 60, "2026-12-05T07:04:09+05:45"},
  };
  for (const auto& c : cases) EXPECT_EQ(rfc3339(t, c.offset), c.want) << c.offset;
}

// Runs with TZ set to zone, restoring the old setting afterwards.
std::string lineInZone(const char* zone, std::time_t when) {
  const char* old = std::getenv("TZ");
  // Copies the old value, because the pointer from getenv may no longer be valid after setenv.
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  ::setenv("TZ", zone, 1);
  ::tzset();
  std::string line = lastStartLine(when, "http://127.0.0.1:5/index.html");
  // An unset TZ and an empty one mean different things, so a variable that was not there is
  // removed again instead of being set to "".
  if (saved) {
    ::setenv("TZ", saved->c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
  return line;
}

TEST(LastStart, TheLineFollowsTheLocalZone) {
  const std::time_t when = 1796454245;  // 2026-12-05 07:04:05 UTC
  EXPECT_EQ(lineInZone("UTC0", when), "2026-12-05T07:04:05Z http://127.0.0.1:5/index.html\n");
  // In a TZ string the sign is the other way round: CET-1 is one hour ahead of UTC, so 07:04:05
  // becomes 08:04:05, and 3:30 is behind it, which gives 03:34:05.
  EXPECT_EQ(lineInZone("CET-1CEST,M3.5.0,M10.5.0/3", when),
            "2026-12-05T08:04:05+01:00 http://127.0.0.1:5/index.html\n");
  EXPECT_EQ(lineInZone("<-0330>3:30", when),
            "2026-12-05T03:34:05-03:30 http://127.0.0.1:5/index.html\n");
  // Summer time in the same zone, across midnight.
  EXPECT_EQ(lineInZone("CET-1CEST,M3.5.0,M10.5.0/3", 1781041500),  // 2026-06-09 21:45 UTC
            "2026-06-09T23:45:00+02:00 http://127.0.0.1:5/index.html\n");
  // 21:45 plus 14 hours is 11:45 on the next day, so the date has to move along with the hour.
  EXPECT_EQ(lineInZone("<+14>-14", 1781041500),
            "2026-06-10T11:45:00+14:00 http://127.0.0.1:5/index.html\n");
}

class TempDir {
 public:
  // The random number keeps test runs on the same machine out of each other's folders; the
  // destructor removes the folder with all it holds, also after a failed ASSERT.
  TempDir() : path_(fs::temp_directory_path() / ("vl-" + std::to_string(std::random_device{}()))) {
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string readFile(const fs::path& p) {
  // A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
  // comparison and not as an exception.
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(LastStart, WritesOneLineAndIgnoresEveryError) {
  TempDir tmp;
  // Neither "new" nor "cache" exists yet, so writeLastStart has to create the whole chain of
  // folders. The second call then replaces the first line and does not add to it.
  const fs::path cache = tmp.path() / "new" / "cache";
  writeLastStart(cache, "first\n");
  writeLastStart(cache, "second line\n");
  const fs::path file = cache / "VerodLunara" / "last-start.txt";
  EXPECT_EQ(readFile(file), "second line\n");
  // Tests the write bits of group and others together; the read bits are left open. The same must
  // hold for the folders created on the way.
  constexpr auto kOthersWrite = fs::perms::group_write | fs::perms::others_write;
  EXPECT_EQ(fs::status(file).permissions() & kOthersWrite, fs::perms::none);
  EXPECT_EQ(fs::status(cache).permissions() & kOthersWrite, fs::perms::none);
  EXPECT_EQ(fs::status(cache / "VerodLunara").permissions() & kOthersWrite, fs::perms::none);

  // No cache folder, a file where the folder should be, a folder where the
  // file should be: nothing written, nothing thrown.
  writeLastStart(std::nullopt, "x\n");
  writeLastStart(fs::path(), "x\n");
  // The temporary stream is closed at the end of this statement, so "keep" is in the file before
  // the next call meets it.
  std::ofstream(tmp.path() / "plain") << "keep";
  writeLastStart(tmp.path() / "plain", "x\n");
  EXPECT_EQ(readFile(tmp.path() / "plain"), "keep");
  fs::create_directories(tmp.path() / "c2" / "VerodLunara" / "last-start.txt");
  writeLastStart(tmp.path() / "c2", "x\n");
  EXPECT_TRUE(fs::is_directory(tmp.path() / "c2" / "VerodLunara" / "last-start.txt"));
}

TEST(RunSaver, FourNumbersCoverThatRectangleAndServeThePage) {
  TempDir tmp;
  test::FakePlatform p;
  p.cache = tmp.path();
  p.stored = {"  Ole  ", "woman"};
  // Monitors are given by their edges, the words of runSaver by position and size: -1920 0 1920
  // 1080 is the rectangle from -1920 to 0.
  p.monitorList = {{0, 0, 1920, 1080}, {-1920, 0, 0, 1080}};
  int status = 0;
  std::string body;
  // Starts as the wrong answer, as status does, so the test fails if onRun is never called.
  bool strangerAnswered = true;
  // While the "message loop" runs, the page must be reachable where the
  // view was sent, and only there.
  p.onRun = [&] {
    ASSERT_EQ(p.view.navigated.size(), 1u);
    const std::string& to = p.view.navigated[0];
    httplib::Client cli("127.0.0.1", std::stoi(to.substr(17)));
    cli.set_follow_location(true);
    auto res = cli.Get(to.substr(to.find('/', 17)));
    if (res) status = res->status, body = res->body;
    // An httplib result is true for any response, an error status included. The request without
    // the secret must therefore get no HTTP answer at all, not merely a 404.
    strangerAnswered = static_cast<bool>(
        httplib::Client("127.0.0.1", std::stoi(to.substr(17))).Get("/index.html"));
  };
  EXPECT_EQ(runSaver(p, {"-1920", "0", "1920", "1080"}), 0);

  EXPECT_TRUE(p.dpiSet);
  EXPECT_TRUE(p.started.empty()) << "an explicit rectangle never fans out";
  EXPECT_EQ(p.view.covered, (std::vector<Rect>{Rect{-1920, 0, 0, 1080}}));
  EXPECT_TRUE(p.view.pointerHidden);
  EXPECT_EQ(p.view.options.title, "Verod Lunara");
  EXPECT_EQ(p.view.options.width, 640);
  EXPECT_EQ(p.view.options.height, 480);
  EXPECT_EQ(p.view.options.background, 0x14121Fu);
  EXPECT_EQ(p.view.options.userDataFolder, tmp.path() / "VerodLunara");
  EXPECT_TRUE(p.view.options.coversScreen);
  ASSERT_EQ(p.view.startScripts.size(), 1u);
  // The stored name "  Ole  " reaches the page without the spaces around it.
  EXPECT_TRUE(p.view.startScripts[0].starts_with(
      R"(window.LU_CONFIG={"name":"Ole","hypnotist":"woman"};)"));
  ASSERT_EQ(p.view.navigated.size(), 1u);
  const std::string url = p.view.navigated[0];
  EXPECT_TRUE(url.starts_with("http://127.0.0.1:")) << url;
  EXPECT_TRUE(url.ends_with("/index.html")) << url;
  // A secret of 32 hexadecimal digits before the page's own path.
  EXPECT_TRUE(
      std::regex_match(url, std::regex(R"(http://127\.0\.0\.1:\d+/[0-9a-f]{32}/index\.html)")))
      << url;
  EXPECT_EQ(p.view.runs, 1);
  EXPECT_EQ(status, 200);
  EXPECT_NE(body.find("<canvas"), std::string::npos);
  EXPECT_FALSE(strangerAnswered) << "the page is answered without its secret";

  // The record, which other users may be able to read, leaves the secret out.
  const std::string record = readFile(tmp.path() / "VerodLunara" / "last-start.txt");
  const std::string withoutSecret = url.substr(0, url.find('/', 17)) + "/index.html";
  EXPECT_TRUE(record.ends_with(" " + withoutSecret + "\n")) << record;
}

TEST(RunSaver, TheFirstProcessStartsTheOthersBeforeItsOwnViewAndHandsThemItsGraceInstant) {
  test::FakePlatform p;
  // The monitor at the origin stands second in the list, yet it is the one this process covers
  // itself; the two others get processes of their own.
  p.monitorList = {{1920, 0, 3840, 1080}, {0, 0, 1920, 1080}, {-1280, 0, 0, 1024}};
  const auto before = Clock::now();
  EXPECT_EQ(runSaver(p, {}), 0);
  const auto after = Clock::now();
  ASSERT_EQ(p.started.size(), 2u);
  // No monitor waits for another's view, which can take seconds to come.
  EXPECT_EQ(p.viewsAtStart, (std::vector<int>{0, 0}));
  EXPECT_EQ(p.screensCovered, (std::vector<Rect>{Rect{0, 0, 1920, 1080}}));
  for (const auto& env : p.environmentAtStart) {
    ASSERT_TRUE(env.contains("VEROD_LUNARA_GRACE_START"));
    // The text must be fine enough to land between the two clock readings. Cut down to whole
    // seconds, the instant could come out earlier than before.
    const auto handed = graceStartFrom(env.at("VEROD_LUNARA_GRACE_START"), after);
    EXPECT_TRUE(handed >= before && handed <= after);
    // Turning the instant back into text gives the same text, so nothing is lost on the way to the
    // other process.
    EXPECT_EQ(graceStartText(handed), env.at("VEROD_LUNARA_GRACE_START"));
  }
}

TEST(RunSaver, TheFirstProcessClaimsTheSessionAndABusyOneEndsAtOnceWith0) {
  {
    test::FakePlatform p;
    // Reads the claim while the message loop runs: it must still be held then, not just taken once
    // at the start.
    p.onRun = [&] { p.claimHeldInRun = *p.claimHeld; };
    EXPECT_EQ(runSaver(p, {}), 0);
    EXPECT_EQ(p.claims, 1);
    EXPECT_TRUE(p.claimHeldInRun);
    EXPECT_EQ(p.signalsWatched, 1);
  }
  {
    test::FakePlatform p;
    p.sessionBusy = true;
    p.monitorList = {{0, 0, 800, 600}, {800, 0, 1600, 600}};
    // A busy session is a normal end with status 0, and it is noticed before a view, an input
    // probe or another process is made.
    EXPECT_EQ(runSaver(p, {}), 0);
    EXPECT_EQ(p.viewsCreated, 0);
    EXPECT_EQ(p.probesOpened, 0);
    EXPECT_TRUE(p.started.empty());
  }
  {
    // A monitor's process is a part of its first process's saver.
    test::FakePlatform p;
    p.sessionBusy = true;
    // Four words mark the process of one monitor. It makes no claim, so the busy session, held by
    // its own first process, does not stop it.
    EXPECT_EQ(runSaver(p, {"800", "0", "800", "600"}), 0);
    EXPECT_EQ(p.claims, 0);
    EXPECT_EQ(p.viewsCreated, 1);
    EXPECT_EQ(p.signalsWatched, 1);
  }
}

TEST(RunSaver, EveryProcessCoversItsScreenBeforeTheRuntimeIsAskedAndTheMessageComesOverIt) {
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{}, std::vector<std::string>{"-300", "-200", "500", "400"}}) {
    test::FakePlatform p;
    p.runtime = vl::Result<std::string>::failure("not installed");
    p.monitorList = {{0, 0, 1920, 1080}};
    EXPECT_EQ(runSaver(p, words), 1);
    EXPECT_EQ(p.screensCovered.size(), 1u);
    // -300 and -200 with a size of 500 by 400 give the right and bottom edges 200 and 200.
    const Rect want = words.empty() ? Rect{0, 0, 1920, 1080} : Rect{-300, -200, 200, 200};
    EXPECT_EQ(p.screensCovered[0], want);
    ASSERT_EQ(p.messages.size(), 1u);
    EXPECT_EQ(p.messages[0].text, runtimeMissingText());
    // One screen was covered by the time the message appeared. This cover is separate from the
    // view's own, for no view is created here.
    EXPECT_EQ(p.screensCoveredAtMessage, (std::vector<std::size_t>{1}));
    EXPECT_EQ(p.viewsCreated, 0);
  }
}

TEST(RunSaver, OtherCountsOfWordsFanOut) {
  using Words = std::vector<std::string>;
  for (const Words& words : {Words{}, Words{"1", "2"}, Words{"1", "2", "3", "4", "5"}}) {
    test::FakePlatform p;
    p.monitorList = {{1920, 0, 3840, 1080}, {0, 0, 1920, 1080}};
    EXPECT_EQ(runSaver(p, words), 0);
    // The other process gets "/s" and then position and size: edges 1920 and 3840 become a width
    // of 1920. runSaver must receive the four numbers without "/s", since five words would make
    // that process fan out too.
    EXPECT_EQ(p.started, (std::vector<Words>{{"/s", "1920", "0", "1920", "1080"}}));
    EXPECT_EQ(p.view.covered, (std::vector<Rect>{Rect{0, 0, 1920, 1080}}));
  }
  // Four words that are not numbers: a rectangle of nothing at the origin.
  test::FakePlatform p;
  // Words that are not numbers count as 0. The number of words alone decides, so nothing fans out
  // here.
  EXPECT_EQ(runSaver(p, {"a", "b", "c", "d"}), 0);
  EXPECT_TRUE(p.started.empty());
  EXPECT_EQ(p.view.covered, (std::vector<Rect>{Rect{0, 0, 0, 0}}));
}

TEST(RunSaver, AViewThatCannotBeCreatedShowsTheMessageAndEndsWith1) {
  test::FakePlatform p;
  p.viewFails = true;
  EXPECT_EQ(runSaver(p, {"0", "0", "10", "10"}), 1);
  ASSERT_EQ(p.messages.size(), 1u);
  EXPECT_EQ(p.messages[0].caption, "Verod Lunara");
#ifdef _WIN32
  EXPECT_EQ(p.messages[0].text, "Verod Lunara kunne ikke starte WebView2.");
#else
  // Elsewhere the component the user would have to repair has another name.
  EXPECT_EQ(p.messages[0].text, "Verod Lunara kunne ikke starte WebKitGTK.");
#endif
  EXPECT_EQ(p.messages[0].icon, MessageIcon::Error);
  EXPECT_EQ(p.messages[0].buttons, MessageButtons::Ok);
}

TEST(RunSaver, TheRealCauseIsLoggedWhenNoViewCanBeMade) {
  test::FakePlatform p;
  p.viewFails = true;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(runSaver(p, {"0", "0", "10", "10"}), 1);
  const std::string log = ::testing::internal::GetCapturedStderr();
  // The message on the screen names just the component; the platform's own reason goes to stderr.
  EXPECT_NE(log.find("no view here"), std::string::npos) << log;
}

TEST(RunSaver, TheWatchStartsBeforeTheWindowCoversAndWithoutOneTheSaverEndsWith0) {
  {
    test::FakePlatform p;
    EXPECT_EQ(runSaver(p, {"0", "0", "10", "10"}), 0);
    EXPECT_EQ(p.probesOpened, 1);
    // The order matters because the watch is what lets a key or the pointer end the show: it has
    // to run before the screen is taken.
    EXPECT_EQ(p.coveredBeforeProbe, 0u) << "the window covered the screen before the watch ran";
    EXPECT_EQ(p.view.covered.size(), 1u);
  }
  test::FakePlatform p;
  p.probeFails = true;
  ::testing::internal::CaptureStderr();
  // Unlike a view that cannot be made, which ends with 1, a missing watch ends with 0 and leaves
  // the screen alone.
  EXPECT_EQ(runSaver(p, {"0", "0", "10", "10"}), 0);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("no input watch (no pointer here)"), std::string::npos) << log;
  EXPECT_TRUE(p.view.covered.empty()) << "the screen was covered with no way to end the show";
  EXPECT_TRUE(p.view.navigated.empty());
  EXPECT_EQ(p.view.runs, 0);
}

}  // namespace
}  // namespace vl

namespace vl {
namespace {

// A probe whose pointer wanders during the grace second and jumps 50 px once
// it is over, or whose key is always down. It reports on stderr once the
// grace second is over, so a death test can tell an early end from a right
// one; it gives up after 5 s so a fault cannot hang the run.
class ScriptedProbe final : public InputProbe {
 public:
  explicit ScriptedProbe(bool keyDown) : keyDown_(keyDown) {}
  std::optional<Point> pointer() override {
    const auto t = Clock::now() - start_;
    if (t > 5s) std::_Exit(4);
    // x climbs from 0 to 99 during the second, one pixel every 10 ms, so the grace is tested with
    // real movement.
    if (t < 1000ms) return Point{static_cast<std::int32_t>(t / 10ms), 100};
    std::fprintf(stderr, "past-grace\n");
    // With a key down the pointer goes on to 100, a single step, which leaves the key as the cause
    // of the end. Without one it leaps to 200.
    return Point{keyDown_ ? 100 : 200, 100};
  }
  bool anyKeyDown() override { return keyDown_; }

 private:
  const Clock::time_point start_ = Clock::now();
  bool keyDown_;
};

TEST(WatchInputDeathTest, InputAfterTheGraceSecondEndsTheProcessWithStatus0) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (bool key : {false, true}) {
    // Status 0 can come only from watchInput, as the block itself ends with 3 and the probe with
    // 4. The text on stderr must be there too: an end during the grace second would give 0 without
    // it.
    EXPECT_EXIT(
        {
          ScriptedProbe probe(key);
          test::FakePlatform p;
          std::atomic<bool> stop{false};
          GraceStart grace;
          grace.set(Clock::now());
          watchInput(probe, stop, grace, p);
          std::exit(3);
        },
        ::testing::ExitedWithCode(0), "past-grace")
        << (key ? "key" : "movement");
  }
}

// grace is never set here. Were the watch to count from its own start, the held key would end the
// process with 0 after about a second, before the 1300 ms are over. The join shows that stop is
// heeded while the start is still unknown.
TEST(WatchInputDeathTest, StaysInItsGraceUntilToldWhenItStartsAndReturnsWhenStopped) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A key held all along: nothing ends the process while the start is
  // unknown, however long that takes (status 3 from the test, not 0 from
  // the watch).
  EXPECT_EXIT(
      {
        test::FakePlatform p;
        test::FakePlatform::StillProbe probe(true);
        std::atomic<bool> stop{false};
        GraceStart grace;
        std::thread t([&] { watchInput(probe, stop, grace, p); });
        std::this_thread::sleep_for(1300ms);
        stop = true;
        t.join();
        std::exit(3);
      },
      ::testing::ExitedWithCode(3), "");
}

// runSaver with a key held from the start, in a process of its own: 0 when
// the watch ended it within 600 ms of covering the screen, 3 when the
// "message loop" ran out first.
int saverWithKeyDown(const std::vector<std::string>& words) {
  test::FakePlatform p;
  p.keyDown = true;
  // Shorter than a grace second, so a process that measures its own grace gets through the loop,
  // and one whose grace is already over does not.
  p.onRun = [] { std::this_thread::sleep_for(600ms); };
  runSaver(p, words);
  // runSaver's own result is dropped on purpose of the count: a normal return of 0 would look just
  // like an end by the watch.
  std::exit(3);
}

TEST(RunSaverDeathTest, AnotherMonitorsProcessMeasuresItsGraceFromTheHandedInstant) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  using Words = std::vector<std::string>;
  // Must outlive the table, which keeps pointers into it. In the threadsafe style the child runs
  // the test again from its start, so there the instant lies 5 s before the child's own clock
  // reading.
  const std::string earlier = graceStartText(Clock::now() - 5s);
  struct Case {
    const char* what;
    Words words;
    const char* handed;
    int status;
  };
  // The last case has no words and is therefore a first process: it sets its own start and ignores
  // the inherited variable, so the key cannot end it within 600 ms.
  const Case cases[] = {
      {"handed 5 s ago: its grace is over", {"0", "0", "10", "10"}, earlier.c_str(), 0},
      {"an unreadable value: a grace second of its own", {"0", "0", "10", "10"}, "soon", 3},
      {"the first process measures its own, whatever it inherits", {}, earlier.c_str(), 3},
  };
  for (const auto& c : cases) {
    ::setenv("VEROD_LUNARA_GRACE_START", c.handed, 1);
    EXPECT_EXIT(saverWithKeyDown(c.words), ::testing::ExitedWithCode(c.status), "") << c.what;
  }
  ::unsetenv("VEROD_LUNARA_GRACE_START");
}

}  // namespace
}  // namespace vl
