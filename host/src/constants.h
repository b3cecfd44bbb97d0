#pragma once
// Every fixed value of the host in one place, with its unit in the name.
#include <chrono>
#include <cstddef>
#include <string_view>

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
inline constexpr std::uint32_t kPageBackgroundRgb = 0x14121F;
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
// How long a connection may stay silent (before a request, between requests,
// within one) before it is closed and its thread serves another.
inline constexpr auto kConnectionIdleTimeout = 2000ms;
// What one request may send: its request line and headers together, and a
// body, which is read and dropped (the page is only ever fetched). A longer
// head is refused; a longer or chunked body closes the connection after the
// reply.
inline constexpr std::size_t kMaxRequestHeadBytes = 32 * 1024;
inline constexpr std::size_t kMaxSkippedBodyBytes = 64 * 1024;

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
inline constexpr int kMoveThresholdPx = 10;

// Preview picture.
inline constexpr int kPreviewWidthPx = 768;
inline constexpr int kPreviewHeightPx = 480;
// The largest picture preview mode paints, on either side: a 4K screen's
// width. A larger parent gets the picture at this size, centred, and the
// rest painted in the page background; at 32767 x 16400 a picture of the
// parent's own size needed 2 GB and overflowed the scaler's int arithmetic.
inline constexpr int kMaxPreviewFrameSidePx = 4096;
// How often preview mode checks that its parent window still exists.
inline constexpr auto kPreviewParentPoll = 500ms;
// Limits of the PNG decoder: far above the preview picture, far below what
// could exhaust memory or the decoder's int arithmetic.
inline constexpr int kMaxImageSidePx = 16384;
inline constexpr std::size_t kMaxPngBytes = 64u << 20;

}  // namespace vl
