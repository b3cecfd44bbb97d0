#pragma once
// The one narrow interface between the portable core (host/src) and an
// operating system. The core holds every rule; a backend under
// host/platform/<os>/ only does what the system must do: show a web view,
// place windows, list monitors, read the pointer and keys, keep the two stored
// options, show a message box, open an address, start a process, and name the
// user's folders. CMake picks the backend at build time.
//
// Conventions:
// - Expected failures are values: a Status or Result carrying an error text.
//   Nothing throws across this boundary.
// - Every OS resource is owned by one move-only object (or a unique_ptr); its
//   release is in the destructor.
// - Text is UTF-8 everywhere.
// - A facility a backend has not built yet fails with kNotAvailable (or does
//   nothing where the caller ignores the outcome).

#include <chrono>
#include <concepts>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vl {

inline constexpr const char* kNotAvailable = "not available on this build";
// createWebView's error when the user closed the window before the view in
// it existed: no failure to report, the mode simply ends.
inline constexpr const char* kClosedByUser = "the window was closed while the view was being made";
// createWebView's error when the display cannot show a page at all (no
// visual with true colours): a message box could not be read there either.
inline constexpr const char* kCannotShowPage =
    "the display has no TrueColor or DirectColor visual, and the web view draws nothing on a "
    "colour-mapped one";

// A monitor rectangle in physical screen pixels: left, top, right, bottom.
struct Rect {
  std::int32_t L = 0;
  std::int32_t T = 0;
  std::int32_t R = 0;
  std::int32_t B = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct Point {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  std::int32_t w = 0;
  std::int32_t h = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// Success, or the reason for a failure.
class Status {
 public:
  Status() = default;
  static Status failure(std::string error) {
    Status s;
    s.error_ = error.empty() ? "unknown error" : std::move(error);
    return s;
  }
  bool ok() const { return error_.empty(); }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return error_; }

 private:
  std::string error_;
};

// A value, or the reason there is none.
template <class T>
class Result {
 public:
  template <class U>
  requires std::convertible_to<U, T> Result(U&& value) : value_(std::forward<U>(value)) {}
  static Result failure(std::string error) { return Result(Status::failure(std::move(error))); }
  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  T& value() & { return *value_; }
  T&& value() && { return std::move(*value_); }
  const T& value() const& { return *value_; }
  const std::string& error() const { return status_.error(); }

 private:
  explicit Result(Status status) : status_(std::move(status)) {}
  std::optional<T> value_;
  Status status_;
};

// ---------------------------------------------------------------- web view

// What the host passes when it creates a web view. The window is an ordinary
// framed window of width x height (outer size), centred on the primary
// screen, with the view filling its client area; no owner window, no icon, no
// context menu, no developer tools, focus to the view whenever the window is
// activated.
struct ViewOptions {
  std::string title;
  int width = 0;
  int height = 0;
  // Folder for the view's own data (cache, storage); empty: the backend's
  // default.
  std::filesystem::path userDataFolder;
  // Shown before the page paints anything, 0xRRGGBB.
  std::uint32_t background = 0x14121F;
  // Hack mode: instead of a window of its own, the view fills this foreign
  // window (0: the screen's root window), follows its size and takes no
  // keyboard focus; run() returns when that window goes away or the process
  // is asked to end (SIGTERM). Creation fails when the window does not
  // exist. A backend without such windows fails creation.
  std::optional<std::uint64_t> embedInto;
  // Saver mode: the window will cover a monitor (coverRect) above every
  // other. A backend whose window managers learn that only when the window
  // is made (XWayland's reads override-redirect at creation, not later)
  // makes it so from the start.
  bool coversScreen = false;
};

enum class SizeHint { None, Fixed };

class WebView {
 public:
  // A function bound into the page. The page passes its arguments, each
  // turned into a string by the backend (String(value) for a non-string); a
  // failed Status rejects the page's promise with its error text.
  using BoundFunction = std::function<Status(const std::vector<std::string>& args)>;

  WebView() = default;
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;
  virtual ~WebView() = default;

  // The window's handle for the windowing system (HWND, X window id).
  virtual std::uint64_t nativeWindow() = 0;
  // Client area becomes width x height; with SizeHint::Fixed the user can no
  // longer resize or maximise it. Its position stays.
  virtual Status setSize(int width, int height, SizeHint hint) = 0;
  // The page gets a global function of that name in every later document;
  // the function runs on the message loop's thread.
  virtual Status bind(const std::string& name, BoundFunction fn) = 0;
  // Runs at the creation of every later document, before its own scripts.
  virtual Status addStartScript(const std::string& script) = 0;
  virtual Status setContent(const std::string& html) = 0;
  virtual Status navigate(const std::string& url) = 0;
  // Saver placement: no frame or title bar, above every other window, exactly
  // over rect.
  virtual Status coverRect(const Rect& rect) = 0;
  // Hides the mouse pointer over the window.
  virtual void hidePointer() = 0;
  // Runs the message loop on the calling thread until terminate() or until
  // the window is closed.
  virtual void run() = 0;
  // Makes run() return; called only on the loop's thread.
  virtual void terminate() = 0;
};

// ------------------------------------------------------- pointer and keys

// Reads the system's pointer and key state. Opened by the thread that uses it
// and used by that thread only (a backend may hold its own connection).
class InputProbe {
 public:
  InputProbe() = default;
  InputProbe(const InputProbe&) = delete;
  InputProbe& operator=(const InputProbe&) = delete;
  virtual ~InputProbe() = default;

  // The pointer in screen pixels; nullopt when it cannot be read.
  virtual std::optional<Point> pointer() = 0;
  // True when any key or mouse button is held down at this moment.
  virtual bool anyKeyDown() = 0;
};

// ---------------------------------------------------------- message boxes

enum class MessageIcon { Warning, Error };
enum class MessageButtons { Ok, OkCancel };
enum class MessageAnswer { Ok, Cancel };

// A modal message box with no owner window.
struct MessageSpec {
  std::string caption;
  std::string text;  // lines separated by single line feeds
  MessageIcon icon = MessageIcon::Error;
  MessageButtons buttons = MessageButtons::Ok;
};

// --------------------------------------------------------- settings store

// The two values as stored; a missing value (or one of a foreign type) is
// nullopt. The core cleans whatever it gets.
struct StoredSettings {
  std::optional<std::string> name;
  std::optional<std::string> hypnotist;
};

// ------------------------------------------------------ one saver a session

// Held while this process is its session's saver; the claim ends with the
// object or the process.
class SessionClaim {
 public:
  SessionClaim() = default;
  SessionClaim(const SessionClaim&) = delete;
  SessionClaim& operator=(const SessionClaim&) = delete;
  virtual ~SessionClaim() = default;
};

struct SessionCheck {
  // Another saver holds the session: this one must not start.
  bool busy = false;
  // Ours; empty when busy or when no claim could be made (then note says
  // why, and the saver starts all the same).
  std::unique_ptr<SessionClaim> claim;
  std::string note;
};

// ----------------------------------------------------------------- platform

class Platform {
 public:
  Platform() = default;
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;
  virtual ~Platform() = default;

  // Web view component: the installed runtime's version text (empty or an
  // error means not installed) and creation (an error when no view can be
  // made).
  virtual Result<std::string> webViewRuntimeVersion() = 0;
  virtual Result<std::unique_ptr<WebView>> createWebView(const ViewOptions& options) = 0;
  // The show without a browser: the page's own scripts run by the host in a
  // window as createWebView makes it. Of the view's calls it answers
  // coverRect, hidePointer, addStartScript (run before the page's scripts),
  // navigate (starts the embedded page with the address's query; an error
  // when the page cannot start), run and terminate. A backend without one
  // fails.
  virtual Result<std::unique_ptr<WebView>> createShowRunner(const ViewOptions& options) {
    (void)options;
    return Result<std::unique_ptr<WebView>>::failure(kNotAvailable);
  }

  // The show runner could not start the page, and the web view is to show it
  // instead. A backend whose web view cannot follow the runner's engine in
  // one process starts this program afresh in this process's place, as the
  // saver covering rect (hack mode, for none) with the web view chosen, and
  // returns only when it could not; others return at once.
  virtual void restartForWebView(const std::optional<Rect>& rect) { (void)rect; }

  // Windows and monitors. setDpiAwareness comes before anything is measured
  // so that every coordinate is a physical pixel; a backend without the
  // notion does nothing.
  virtual void setDpiAwareness() = 0;
  // Every monitor's whole area, in the system's enumeration order.
  virtual std::vector<Rect> monitors() = 0;
  // The primary screen's size, the fallback when no monitor is at the origin.
  virtual Size primaryScreenSize() = 0;

  // Pointer and keys, for the input watch's own thread.
  virtual Result<std::unique_ptr<InputProbe>> openInputProbe() = 0;

  // Preview mode: draws the picture (a PNG) into a child of parent, cropped
  // with previewSource(), until parent goes away; returns the exit status.
  virtual int runPreview(std::uint64_t parent, std::span<const std::uint8_t> png) = 0;

  // Settings store: reading never fails (anything unreadable is missing);
  // writing stores both values or reports why not.
  virtual StoredSettings readSettings() = 0;
  virtual Status writeSettings(const std::string& name, const std::string& hypnotist) = 0;

  // Desktop.
  virtual MessageAnswer messageBox(const MessageSpec& spec) = 0;
  // Opens an address with the user's default handler (the browser).
  virtual Status openUrl(const std::string& url) = 0;
  // Starts this same program with args (not counting the program itself);
  // does not wait and holds nothing of the new process.
  virtual Status startSelf(const std::vector<std::string>& args) = 0;
  // Saver mode: covers rect at once, borderless, above every other window,
  // in the page's colour and without a pointer, before anything slow (the
  // runtime check, the web view) happens; a view created next with
  // coversScreen is made inside that window, and a message box shown while
  // it stands is owned by it and appears over it. A backend whose saver
  // window can only come with its view does nothing.
  virtual Status coverScreen(const Rect& rect) {
    (void)rect;
    return Status::failure(kNotAvailable);
  }
  // Sets a variable in this process's environment, which the programs it
  // starts later inherit (startSelf among them).
  virtual Status setEnvironment(const std::string& name, const std::string& value) {
    (void)name, (void)value;
    return Status::failure(kNotAvailable);
  }
  // Ends this process at once with status, from any thread and with no
  // orderly shutdown, together with the helper processes it started for
  // itself (the web view's), so that none of them outlives it.
  [[noreturn]] virtual void endProcess(int status) {
    std::fflush(nullptr);
    std::_Exit(status);
  }

  // Saver mode's first process: claims the session (its display) for this
  // saver. A backend whose system runs one saver by itself claims nothing.
  virtual SessionCheck claimSession() { return {}; }
  // Saver mode: the claim of the process this one replaced, when it started
  // this program afresh in its place with the session still held (see
  // trustInheritedLock); null otherwise. Asked once, before claimSession.
  virtual std::unique_ptr<SessionClaim> inheritedSession() { return nullptr; }
  // Saver mode, before any thread is started: SIGTERM, SIGINT and SIGHUP (or
  // the system's like) end this process as input does (endProcess(0)), and
  // with it every process startSelf started. A backend without such signals
  // does nothing.
  virtual void endOnSignals() {}
  // Ends at once the helper processes this process started for itself (the
  // web view's), as endProcess does, without ending this one.
  virtual void endHelpers() {}

  // User folders: cache (the last-start record, the web view's data) and
  // configuration (the settings store). nullopt when unknown.
  virtual std::optional<std::filesystem::path> cacheFolder() = 0;
  virtual std::optional<std::filesystem::path> configFolder() = 0;
};

// The backend chosen at build time.
std::unique_ptr<Platform> makePlatform();

// ------------------------------------------------------ process and network
// Free functions: the core's file server and probe need them before (or
// without) a Platform object.

// The command-line words after the program's own name, as UTF-8 (on Windows
// from the wide command line, not the ANSI argv).
std::vector<std::string> programArguments(int argc, char** argv);

// Opens each of the standard streams that the starting program left closed
// on the system's null device, before anything else opens a descriptor:
// the first file or connection opened would otherwise become "standard
// error", and the log lines would be written into it. Best effort.
void openClosedStandardStreams();

// Writes data over the regular file at path (created, readable by all and
// writable by its owner, when missing). Nothing blocks on the way: a FIFO, a
// device or a folder there is refused, never opened for writing.
Status writeRegularFile(const std::filesystem::path& path, std::string_view data);

// One HTTP GET of url: redirects followed, no cookies kept, the body not
// read, one limit over connecting, redirects and the final response's
// headers. The final status code, or why there is none.
Result<long> probeStatus(const std::string& url, std::chrono::milliseconds limit);

// Asks for a longer queue of pending connections on a listening socket (the
// HTTP library listens with a backlog of 5). Best effort.
void raiseListenBacklog(std::uintptr_t socket, int backlog);

}  // namespace vl
