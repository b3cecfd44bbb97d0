#pragma once
// A stand-in for the operating system, for the few paths a real backend
// cannot take on a machine without a display: it records what the core asks
// for and answers as each test sets it up.
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform.h"

namespace vl::test {

struct FakeView final : WebView {
  struct Log {
    ViewOptions options;
    std::vector<Rect> covered;
    bool pointerHidden = false;
    std::vector<std::string> startScripts;
    std::vector<std::string> navigated;
    std::vector<std::string> contents;
    std::vector<std::tuple<int, int, SizeHint>> sizes;
    std::map<std::string, BoundFunction> bound;
    int runs = 0;
    int terminated = 0;
  };
  explicit FakeView(Log& log, std::function<void()> onRun) : log(log), onRun(std::move(onRun)) {}

  std::uint64_t nativeWindow() override { return 1; }
  Status setSize(int width, int height, SizeHint hint) override {
    log.sizes.emplace_back(width, height, hint);
    return {};
  }
  Status bind(const std::string& name, BoundFunction fn) override {
    log.bound[name] = std::move(fn);
    return {};
  }
  Status addStartScript(const std::string& script) override {
    log.startScripts.push_back(script);
    return {};
  }
  Status setContent(const std::string& html) override {
    log.contents.push_back(html);
    return {};
  }
  Status navigate(const std::string& url) override {
    log.navigated.push_back(url);
    return {};
  }
  Status coverRect(const Rect& rect) override {
    log.covered.push_back(rect);
    return {};
  }
  void hidePointer() override { log.pointerHidden = true; }
  // The "message loop": runs the test's check while everything the core set
  // up is alive, then returns as if the window had been closed.
  void run() override {
    ++log.runs;
    if (onRun) onRun();
  }
  void terminate() override { ++log.terminated; }

  Log& log;
  std::function<void()> onRun;
};

struct FakePlatform final : Platform {
  // What the fake answers.
  vl::Result<std::string> runtime = std::string("fake 1.0");
  bool viewFails = false;
  bool probeFails = false;
  std::vector<Rect> monitorList;
  Size screen{800, 600};
  MessageAnswer answer = MessageAnswer::Cancel;
  StoredSettings stored;
  Status writeResult;
  std::optional<std::filesystem::path> cache;
  std::function<void()> onRun;
  // Another saver holds the session.
  bool sessionBusy = false;

  // What the core asked for.
  FakeView::Log view;
  int viewsCreated = 0;
  int probesOpened = 0;
  std::size_t coveredBeforeProbe = 0;
  bool dpiSet = false;
  std::vector<MessageSpec> messages;
  std::vector<std::string> opened;
  std::vector<std::vector<std::string>> started;
  // The variables set so far, and what each started process inherited and
  // how many windows had covered a screen by then.
  std::map<std::string, std::string> environment;
  std::vector<std::map<std::string, std::string>> environmentAtStart;
  std::vector<std::size_t> coveredAtStart;
  std::vector<int> viewsAtStart;
  // The screens covered before any view (coverScreen), and how many were
  // covered when each message box appeared.
  std::vector<Rect> screensCovered;
  std::vector<std::size_t> screensCoveredAtMessage;
  std::vector<std::pair<std::string, std::string>> written;
  std::vector<std::uint64_t> previews;
  int claims = 0;
  int signalsWatched = 0;
  // Whether the claim was still held when the view's loop ran.
  bool claimHeldInRun = false;
  std::shared_ptr<bool> claimHeld = std::make_shared<bool>(false);

  struct Claim final : SessionClaim {
    explicit Claim(std::shared_ptr<bool> held) : held(std::move(held)) { *this->held = true; }
    ~Claim() override { *held = false; }
    std::shared_ptr<bool> held;
  };
  SessionCheck claimSession() override {
    ++claims;
    if (sessionBusy) return {true, nullptr, "held by the test"};
    return {false, std::make_unique<Claim>(claimHeld), ""};
  }
  void endOnSignals() override { ++signalsWatched; }

  vl::Result<std::string> webViewRuntimeVersion() override { return runtime; }
  vl::Result<std::unique_ptr<WebView>> createWebView(const ViewOptions& options) override {
    if (viewFails) return vl::Result<std::unique_ptr<WebView>>::failure("no view here");
    ++viewsCreated;
    view.options = options;
    return std::unique_ptr<WebView>(std::make_unique<FakeView>(view, onRun));
  }
  void setDpiAwareness() override { dpiSet = true; }
  std::vector<Rect> monitors() override { return monitorList; }
  Size primaryScreenSize() override { return screen; }
  // A pointer that never moves, and a key always down when keyDown is set.
  bool keyDown = false;
  struct StillProbe final : InputProbe {
    explicit StillProbe(bool key) : key(key) {}
    std::optional<Point> pointer() override { return Point{5, 5}; }
    bool anyKeyDown() override { return key; }
    bool key;
  };
  vl::Result<std::unique_ptr<InputProbe>> openInputProbe() override {
    ++probesOpened;
    coveredBeforeProbe = view.covered.size();
    if (probeFails) return vl::Result<std::unique_ptr<InputProbe>>::failure("no pointer here");
    return std::unique_ptr<InputProbe>(std::make_unique<StillProbe>(keyDown));
  }
  int runPreview(std::uint64_t parent, std::span<const std::uint8_t>) override {
    previews.push_back(parent);
    return 0;
  }
  StoredSettings readSettings() override { return stored; }
  Status writeSettings(const std::string& name, const std::string& hypnotist) override {
    if (!writeResult) return writeResult;
    written.emplace_back(name, hypnotist);
    stored = {name, hypnotist};
    return {};
  }
  MessageAnswer messageBox(const MessageSpec& spec) override {
    messages.push_back(spec);
    screensCoveredAtMessage.push_back(screensCovered.size());
    return answer;
  }
  Status openUrl(const std::string& url) override {
    opened.push_back(url);
    return {};
  }
  Status startSelf(const std::vector<std::string>& args) override {
    started.push_back(args);
    environmentAtStart.push_back(environment);
    coveredAtStart.push_back(view.covered.size());
    viewsAtStart.push_back(viewsCreated);
    return {};
  }
  Status coverScreen(const Rect& rect) override {
    screensCovered.push_back(rect);
    return {};
  }
  Status setEnvironment(const std::string& name, const std::string& value) override {
    environment[name] = value;
    return {};
  }
  std::optional<std::filesystem::path> cacheFolder() override { return cache; }
  std::optional<std::filesystem::path> configFolder() override { return std::nullopt; }
};

}  // namespace vl::test
