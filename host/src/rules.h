#pragma once
// Pure rules both platform backends share.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform.h"

namespace vl {

// Monitor fan-out: the rectangle this process covers, and the arguments of
// one new process for every other monitor.
struct FanOut {
  Rect primary;
  std::vector<std::vector<std::string>> others;
  friend bool operator==(const FanOut&, const FanOut&) = default;
};

// monitors in enumeration order; fallback is the primary screen's size,
// used when no monitor lies at the origin.
FanOut fanOut(const std::vector<Rect>& monitors, Size fallback);

// The rectangle of exactly four mode arguments x y w h; nullopt for any other
// count. A word that is not a decimal integer counts as 0.
std::optional<Rect> explicitRect(const std::vector<std::string>& modeArgs);

// The input watch's decision, one tick at a time.
class InputWatch {
 public:
  using Clock = std::chrono::steady_clock;
  // start: when the grace second begins; nullopt while that is not known yet
  // (the window has not shown), which keeps the watch in its grace until
  // beginGrace.
  InputWatch(std::optional<Clock::time_point> start, std::optional<Point> pointer);
  void beginGrace(Clock::time_point start);
  // True when the process must end: after the grace second, the pointer more
  // than kMoveThresholdPx from the reference on either axis, or a key down.
  // pointer is nullopt when it could not be read (nothing moves then).
  bool tick(Clock::time_point now, std::optional<Point> pointer, bool anyKeyDown);

 private:
  Clock::time_point graceEnd_;
  std::optional<Point> reference_;
};

// The grace second's start as the first process hands it to the others in
// kGraceStartVariable: the steady clock's nanoseconds, in decimal. The clock
// is the system's monotonic one (CLOCK_MONOTONIC, QueryPerformanceCounter),
// the same in every process of the machine.
std::string graceStartText(InputWatch::Clock::time_point start);
// The handed instant read back. A value that is missing, not a plain decimal
// number, later than now or older than kGraceHandOffMaxAge gives now: the
// process then measures its grace second from its own start, as a process
// started on its own does.
InputWatch::Clock::time_point graceStartFrom(const std::optional<std::string>& text,
                                             InputWatch::Clock::time_point now);

// How the saver reaches the screen on Linux.
enum class SaverDisplay {
  X11,      // an X server (XWayland on a Wayland desktop)
  Wayland,  // layer-shell surfaces on the Wayland compositor itself
};

// Whether to ask the Wayland compositor for layer-shell at all: only when the
// session names one (WAYLAND_DISPLAY) and kWaylandSwitchVariable does not
// turn the native path off. Asked and offered, the saver is native; else X11.
bool wantsNativeWayland(const std::optional<std::string>& waylandDisplay,
                        const std::optional<std::string>& waylandSwitch);

// The file name of the session's lock: kSessionLockPrefix, the kind of
// display and its name, every byte but letters, digits, '.', '-' and '_'
// turned into '_'. An X display's screen number is dropped (":0" and ":0.0"
// are one server); a Wayland name may be a path. Empty when the display has
// no name, which leaves that saver without a lock.
std::string sessionLockName(SaverDisplay display, const std::optional<std::string>& name);

// The descriptor kSessionLockFdVariable names: plain decimal digits, above
// the three standard streams and below kMaxInheritedFd; nullopt otherwise.
std::optional<int> sessionLockFdFrom(const std::optional<std::string>& value);

// What the backend found behind a named descriptor. Anyone can set the
// variable, so its descriptor stands for the session's lock only if it is
// open on the very file the session's lock is (a regular file, the same
// device and inode, not a file of that name), the lock is held against a
// descriptor opened afresh, and this process's descriptor holds it. A name
// that fails any of these is ignored, and the session is claimed as usual.
struct FileIdentity {
  bool regular = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};
struct InheritedLock {
  std::optional<FileIdentity> named;    // the named descriptor's file; none when not open
  std::optional<FileIdentity> session;  // the session's lock file; none when absent
  bool lockedAgainstOthers = false;     // a fresh descriptor cannot take the lock
  bool heldThroughNamed = false;        // the named descriptor takes it at once
};
bool trustInheritedLock(const InheritedLock& found);

// The preview's source rectangle: the largest part of an iw x ih picture
// with the client's proportions, centred across; rows that do not fit are
// lost from the bottom (the picture is the hotel, which keeps its roof sign
// and loses its foundation, as the show does on a window shorter than it).
struct Crop {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  friend bool operator==(const Crop&, const Crop&) = default;
};
Crop previewSource(int clientW, int clientH, int pictureW, int pictureH);

// The size of the picture painted into a clientW x clientH preview window:
// the window's own size while both sides are at most kMaxPreviewFrameSidePx,
// beyond that shrunk in proportion until both fit (each side at least 1).
// The picture is centred and the window's area around it painted plainly. A
// side of 0 or less gives 0 x 0.
Size previewFrameSize(int clientW, int clientH);

// Hack mode: the executable run by XScreenSaver as one of its display modes,
// drawing into a window the daemon (or its settings dialog) names.
struct HackTarget {
  enum class Kind {
    Window,   // the window `window`
    Root,     // the screen's root window
    Nothing,  // a window was asked for but none can be read: end at once
  };
  Kind kind = Kind::Nothing;
  std::uint64_t window = 0;
  friend bool operator==(const HackTarget&, const HackTarget&) = default;
};

// nullopt when the command line is not a hack's. It is one when it holds
// "-root" or "-window-id ID" (either with one or two dashes, or as
// "-window-id=ID"), or when it is empty while the daemon names its window in
// daemonWindow (the environment's XSCREENSAVER_WINDOW). The window is the
// one -window-id names, else the daemon's, else (for -root) the root.
std::optional<HackTarget> hackTarget(const std::vector<std::string>& args,
                                     const std::optional<std::string>& daemonWindow);

// A window id as X tools write it: hexadecimal after "0x", else decimal,
// white space around it ignored. nullopt for anything else, for 0 and for a
// value beyond 64 bits.
std::optional<std::uint64_t> parseWindowId(std::string_view text);

}  // namespace vl
