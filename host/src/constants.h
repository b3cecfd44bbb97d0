#pragma once
// Every fixed value of the host in one place, with its unit in the name.
#include <chrono>
#include <cstddef>
#include <string_view>

// The page's picture size and background, from the page's own constants.
#include "page_facts.h"

namespace vl {

using namespace std::chrono_literals;

inline constexpr std::string_view kCaption = "Verod Lunara";

// Command line and runtime check.
inline constexpr std::string_view kRuntimeDownloadUrl =
    "https://developer.microsoft.com/microsoft-edge/webview2/";

// The web view component, by the name its user would look for when it fails.
#ifdef _WIN32
inline constexpr std::string_view kWebViewComponent = "WebView2";
#else
inline constexpr std::string_view kWebViewComponent = "WebKitGTK";
#endif

// Settings.
inline constexpr std::size_t kMaxNameCodePoints = 13;

// Saver mode.
inline constexpr std::string_view kSaverTitle = "Verod Lunara";
inline constexpr int kSaverViewWidthPx = 640;
inline constexpr int kSaverViewHeightPx = 480;
inline constexpr std::string_view kAppFolder = "VerodLunara";
inline constexpr std::string_view kLastStartFile = "last-start.txt";
inline constexpr std::string_view kOnlinePath = "/verod/";
// One limit over the whole probe: connect, redirects, response headers.
inline constexpr auto kProbeTimeout = 4000ms;
inline constexpr long kProbeMaxRedirects = 10;

// Settings mode (the title's dash is an en dash).
inline constexpr std::string_view kSettingsTitle = "Verod Lunara \u2013 indstillinger";
inline constexpr int kSettingsWidthPx = 400;
inline constexpr int kSettingsHeightPx = 330;
// The dialog's web view keeps its data in this folder inside the saver's:
// WebView2 refuses a second browser process on one folder with other
// options, and the dialog runs unaware of DPI while the saver is aware of
// each monitor's, so a saver started while the dialog (or its browser
// process, which outlives it by seconds) is alive would get no view.
inline constexpr std::string_view kSettingsDataFolder = "Settings";

// File server.
// The page's longest path is a few dozen bytes; anything far longer is refused
// before it is looked up.
inline constexpr std::size_t kMaxRequestPathBytes = 1024;
inline constexpr std::size_t kKeepAliveMaxRequests = 100;
inline constexpr int kListenBacklog = 128;
// Connections served at once, each on a thread of its own; the web view opens
// six at most. Further connections wait, the newest first, and beyond
// kMaxWaitingConnections the oldest waiting one is closed: a flood of idle
// connections ages out while the page's fresh ones get the next thread.
inline constexpr std::size_t kServerThreads = 8;
inline constexpr std::size_t kMaxWaitingConnections = 32;
// How long a request may take to arrive whole (its head and any body) from
// the moment the server waits for it, before a request, between requests or
// within one: a connection silent or slow that long is closed and its thread
// serves another.
inline constexpr auto kConnectionIdleTimeout = 2000ms;
// A connection that has not yet begun a request of the page's (the method
// and the per-start secret path) keeps its worker this long at most while
// another connection waits for one; the web view sends a request whole the
// moment it connects.
inline constexpr auto kStrangerGrace = 250ms;
// The waits of a connection's worker are cut into slices this long, to look
// for connections waiting in between.
inline constexpr auto kReadSlice = 50ms;
// What one request may send: its request line and headers together, and a
// body, which is read and dropped (the page is only ever fetched). A longer
// head is refused; a longer or chunked body closes the connection after the
// reply.
inline constexpr std::size_t kMaxRequestHeadBytes = 32 * 1024;
inline constexpr std::size_t kMaxSkippedBodyBytes = 64 * 1024;

// A bound call's field lengths: nine digits are far beyond any message the
// settings page sends, and cannot overflow the sum.
inline constexpr std::size_t kMaxBoundCallLengthDigits = 9;

// Input watch.
inline constexpr auto kInputGrace = 1000ms;
// The other monitors' processes measure their grace second from the moment
// the first process's window showed, which it hands them in this variable
// (see graceStartFrom), so that one key ends every monitor's saver.
inline constexpr std::string_view kGraceStartVariable = "VEROD_LUNARA_GRACE_START";
// A handed instant older than this is left over from another start, not
// this one's: a started process shows its window within seconds.
inline constexpr auto kGraceHandOffMaxAge = 60s;
inline constexpr auto kPollInterval = 50ms;
// The first process's id, handed to the monitors' processes it starts: on a
// Wayland compositor only the surface with the keyboard hears a key, so the
// process that ends on it ends the first one, which ends all the others.
inline constexpr std::string_view kFirstSaverVariable = "VEROD_LUNARA_FIRST_SAVER";
inline constexpr int kMoveThresholdPx = 10;

// Preview picture.
inline constexpr int kPreviewWidthPx = 768;
inline constexpr int kPreviewHeightPx = 480;
// The largest picture preview mode paints, on either side: a 4K screen's
// width. A larger parent gets the picture at this size, centred, and the
// rest painted in the page background; at 32767 x 16400 a picture of the
// parent's own size needed 2 GB and overflowed the scaler's int arithmetic.
inline constexpr int kMaxPreviewFrameSidePx = 4096;
// The largest view the saver and hack mode show, on either side, centred
// in a larger window with the page background around it: /s 0 0 16384 16384
// cost about 6 GB across three processes, and 32767-wide windows crashed the
// web process three times over. The picture at a whole-number scale of a
// 4K screen's width needs no more.
inline constexpr int kMaxShowSidePx = kMaxPreviewFrameSidePx;
// How often preview mode checks that its parent window still exists.
inline constexpr auto kPreviewParentPoll = 500ms;
// How often hack mode checks that the daemon's window still exists.
inline constexpr auto kHackTargetPoll = 500ms;
// Limits of the PNG decoder: far above the preview picture, far below what
// could exhaust memory or the decoder's int arithmetic.
inline constexpr int kMaxImageSidePx = 16384;
inline constexpr std::size_t kMaxPngBytes = 64u << 20;

// One saver per session: the first process of each holds a lock named
// after its display (see sessionLockName) in the user's runtime folder.
inline constexpr std::string_view kSessionLockPrefix = "verod-lunara-saver-";
// A saver that starts itself afresh in its own place (a hung page, the web
// view after the runner) keeps the lock's descriptor open across the start
// and names it here for the program that follows (see trustInheritedLock).
inline constexpr const char* kSessionLockFdVariable = "VEROD_LUNARA_SESSION_LOCK_FD";
// Descriptors beyond this are not looked at: the lock is opened among the
// first few a process has.
inline constexpr int kMaxInheritedFd = 65536;
// Set to 0 (or "off", "no", "false"), the saver on a Wayland desktop draws
// through XWayland even where the compositor offers layer-shell.
inline constexpr std::string_view kWaylandSwitchVariable = "VEROD_LUNARA_WAYLAND";
// The layer-shell namespace of the saver's surfaces, which compositors show
// to their users (sway's `swaymsg -t get_outputs`, layer rules).
inline constexpr const char* kLayerNamespace = "verod-lunara";

// The Linux web view and saver window.
// The message handler through which the page hands its frames to the host
// (see the Linux frames bridge); the page looks for it by this name.
inline constexpr const char* kFrameHandler = "luFrame";
// The same for frames once one was painted: no answer, so each frame costs
// one message between the processes instead of a message, an answer and a
// promise in the page. A failure then withdraws both handlers.
inline constexpr const char* kFrameStreamHandler = "luFrames";

// GL compositing stays off. Under software GL (Mesa's llvmpipe, the only GL
// on many machines and under Xvfb) the show at 1920 x 1080 cost as much CPU
// or more with it on, more in the X server besides, about 100 MB more memory
// and one to two seconds more to the first frame. A 384 x 240 picture scaled
// by a whole number has little to gain from a GPU.
inline constexpr bool kGlCompositing = false;

// A window mapped above the saver is answered by raising the saver again,
// but no more often than this, so a window manager that insists on keeping
// one of its windows on top cannot keep the X server busy.
inline constexpr auto kRaiseIntervalMin = 250ms;

// How often the saver asks whether the display has gone to sleep (X sends no
// event for it). One round trip a second costs nothing measurable.
inline constexpr auto kDpmsPollInterval = 1s;

// How soon a frame of the runner's picture on Wayland that found every
// buffer still the compositor's tries again.
inline constexpr auto kPictureRetry = 4ms;
// A frame callback of the runner's picture on Wayland that the compositor
// has left unanswered this long means nobody sees the surface (its output
// off, the surface covered): the show pauses until the answer comes. A
// loaded machine answers a few hundred milliseconds late at worst.
inline constexpr auto kFrameAnswerLimit = 1000ms;

// A page whose web process ends (a crash, the system's memory killer) is
// loaded again; one that keeps ending this often is beyond repair, and a
// frozen or empty window must not sit on the screen.
inline constexpr int kWebProcessEndsMax = 3;
inline constexpr auto kWebProcessEndsWindow = 60s;
// A page process that stops answering is reloaded only once it has hung
// this long: the runtime reports a hang every few seconds while it lasts,
// and a machine busy for a moment must not restart the show again and
// again. Reports further apart than the gap belong to separate hangs.
inline constexpr auto kUnresponsiveBeforeReload = 5s;
inline constexpr auto kUnresponsiveReportGap = 15s;
// A reload after a crash that has not shown its document within this long
// is stuck (the Linux reload watch).
inline constexpr auto kLoadCheck = 4000ms;
// A shown page is asked this often whether its web process still answers;
// one that has not answered for kPageAnswerTimeout has stopped (the picture
// stands still) and gets a new process, counted as an end above. The show's
// busiest frames take a few milliseconds, a loaded machine's a few hundred.
inline constexpr auto kPageProbeInterval = 1000ms;
inline constexpr auto kPageAnswerTimeout = 5000ms;

// After the page's hello, its first frame must be painted within this long,
// or its canvas shows the show: a page that says hello and then sends
// nothing the host can paint must not leave the screen blank.
inline constexpr auto kFirstFrameTimeout = 3000ms;
// Frames are put on the screen at most this often; a page that sends more
// has them painted into the image, and the next put shows the newest.
inline constexpr auto kFramePutInterval = 4ms;

// A new document that sends no frame within this long paints on its
// canvas, which our frame window must then stop covering.
inline constexpr auto kCanvasCheck = 2000ms;

// The show run by the host itself (no browser). Which path: this variable,
// "webview" to force the web view, "runner" the runner.
inline constexpr const char* kRunnerVariable = "VEROD_LUNARA_RUNNER";
// What the log and the last-start record name as the runner's page.
inline constexpr std::string_view kRunnerAddress = "embedded:index.html";
// The path taken when the variable says neither.
inline constexpr bool kRunnerByDefault = true;
// What one put request costs the X server beside its pixels, as the number
// of device pixels copying costs as much (Xvfb: about 0.35 us a request,
// 0.3-0.45 ns a pixel). The show runner joins changed pixels into a
// rectangle only where the pixels it adds cost less than another request:
// the dream's spiral changes a thin ring each frame, whose 8 x 8 tiles were
// 24 times the pixels that changed.
inline constexpr int kPutRequestCostPx = 1000;
// Rectangles put on the screen at once; past that, one box around them.
inline constexpr std::size_t kMaxPutRects = 256;
// Animation frames when the display says no rate of its own, and the rates
// believed.
inline constexpr int kRunnerDefaultRateHz = 60;
inline constexpr int kRunnerMinRateHz = 24;
inline constexpr int kRunnerMaxRateHz = 240;
// The show runner's engine collects its heap whole after this many bytes
// are allocated: the page's live heap is a few megabytes, so a collection
// costs a few milliseconds, and between them the garbage stays small.
inline constexpr unsigned kRunnerCollectEveryBytes = 2u << 20;
// How much a function must run before the engine compiles it with its
// top tier (the engine's count: one a loop's turn, fifteen a return; its
// own default is 64,000): a hundred times the default, so that the show's
// scripts, compiled afresh after collections, stop at the tier below.
inline constexpr int kRunnerTopTierAfter = 6'400'000;
// While nothing is shown, timers still run the show's clock, this often at
// most.
inline constexpr auto kRunnerHiddenTick = 250ms;
// A page whose script has not come back to the loop within this long has
// hung; the runner starts the show afresh (the picture stays until then).
inline constexpr auto kRunnerHangLimit = 5000ms;
// Restarts after hangs before the runner gives up on the page for good.
inline constexpr int kRunnerRestartsMax = 3;
inline constexpr const char* kRunnerRestartsVariable = "VEROD_LUNARA_RUNNER_RESTARTS";
// Tests only: a script the runner evaluates after the page's own, as if it
// were one of them (a page that throws at load, each frame, or hangs).
inline constexpr const char* kRunnerTestScriptVariable = "VEROD_LUNARA_RUNNER_TEST_SCRIPT";
// Tests only: one evaluated before the page's (a fixed clock, a query).
inline constexpr const char* kRunnerTestStartVariable = "VEROD_LUNARA_RUNNER_TEST_START";

}  // namespace vl
