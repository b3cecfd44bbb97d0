// vl_webview_check: drives the web view component the way settings mode
// does (bound functions, a start script, set content, a fixed size,
// terminate) and prints what the page reported, one line per call. Run on an
// X display by webview.test.js; exits 0 when the loop ended by terminate.
//   vl_webview_check [data-folder]   the web view
//   vl_webview_check --message       the missing-runtime message box; prints
//                                    the answer
//   vl_webview_check --show URL      the show at URL over the whole screen
//                                    until ended (make bench)
//   vl_webview_check --frames URL    the show at URL in a 768 x 480 window for
//                                    a few seconds, then stood still; prints
//                                    whether the window shows exactly the
//                                    page's picture at scale 2, and whether
//                                    the host or the page's canvas painted it
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "constants.h"
#include "platform.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
// Xlib's "Status" macro would replace the platform interface's class.
#undef Status

namespace {

constexpr const char* kPage = R"(<!DOCTYPE html><meta charset="utf-8"><body><script>
report('start', window.started, typeof luNotBound)
  .then(function (v) { return report('resolved', v); })
  .then(function () { return report('args', 1, 'to', null, 'æøå'); })
  .then(function () {
    return report('whole', '\uD800ab', 'a\u0000b', 'ab\uDC00', '\uDC00\uDC00x', '\uD83D\uDE00',
                  'x\uDBFF', '\uDBFF\uD800\uDC00', '\u0000');
  })
  .then(function () { return fail('x'); })
  .then(function () { return report('not rejected'); },
        function (e) { return report('rejected', e.message); })
  .then(function () { return report('done'); });
</script>)";

// Lets the show run (partial frames), stands it still, and reports the
// page's whole picture as hexadecimal RGBA.
constexpr const char* kStandStill = R"(addEventListener('load', function () {
  setTimeout(function () {
    LU.speed = -1;
    setTimeout(function () {
      var d = new Uint8Array(LU.image.data.buffer), s = '';
      for (var i = 0; i < d.length; i++) s += (d[i] < 16 ? '0' : '') + d[i].toString(16);
      var c = document.getElementById('c');
      report('picture', s, c && c.style.visibility === 'hidden' ? 'host' : 'canvas');
    }, 1500);
  }, 4000);
});)";

// The window's pixels against the picture (384 x 240 RGBA, hex) at scale 2.
std::string comparePicture(Window window, const std::string& hex) {
  constexpr int W = 384, H = 240, S = 2;
  if (hex.size() != std::size_t(W) * H * 8)
    return "picture of " + std::to_string(hex.size()) + " digits";
  Display* d = XOpenDisplay(nullptr);
  if (!d) return "no display";
  XImage* img = XGetImage(d, window, 0, 0, W * S, H * S, AllPlanes, ZPixmap);
  std::string result = "picture matches";
  if (!img) {
    result = "no image of the window";
  } else {
    for (int y = 0; y < H * S && result == "picture matches"; ++y) {
      for (int x = 0; x < W * S; ++x) {
        const std::size_t at = (std::size_t(y / S) * W + x / S) * 8;
        const unsigned long want = std::stoul(hex.substr(at, 6), nullptr, 16);
        const unsigned long got = XGetPixel(img, x, y) & 0xFFFFFF;
        if (got != want) {
          char text[96];
          std::snprintf(text, sizeof text, "differs at %d,%d: window %06lx, page %06lx", x, y, got,
                        want);
          result = text;
          break;
        }
      }
    }
    XDestroyImage(img);
  }
  XCloseDisplay(d);
  return result;
}

}  // namespace

// The show at url over the whole primary screen, as the saver places its
// window, until the process is ended (the benchmark's saver stand-in, for a
// page it can direct to one place).
int show(vl::Platform& platform, const char* url) {
  vl::ViewOptions options;
  options.title = "Verod Lunara";
  options.width = 640;
  options.height = 480;
  options.background = vl::kPageBackgroundRgb;
  auto created = platform.createWebView(options);
  if (!created) return 1;
  vl::WebView& view = *created.value();
  const vl::Size screen = platform.primaryScreenSize();
  (void)view.coverRect({0, 0, screen.w, screen.h});
  view.hidePointer();
  (void)view.navigate(url);
  view.run();
  return 0;
}

int main(int argc, char** argv) {
  if (argc > 2 && std::string(argv[1]) == "--show") return show(*vl::makePlatform(), argv[2]);
  // A page that never calls back must not hang the test run.
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::seconds(40));
    std::fprintf(stderr, "timed out\n");
    std::_Exit(3);
  }).detach();

  auto platform = vl::makePlatform();
  if (argc > 1 && std::string(argv[1]) == "--message") {
    const auto answer =
        platform->messageBox({"Verod Lunara", "Første linje\n\nTredje linje",
                              vl::MessageIcon::Warning, vl::MessageButtons::OkCancel});
    std::printf("answer %s\n", answer == vl::MessageAnswer::Ok ? "ok" : "cancel");
    return 0;
  }
  if (argc > 2 && std::string(argv[1]) == "--frames") {
    vl::ViewOptions options;
    options.title = "Verod Lunara";
    options.width = 768;
    options.height = 480;
    options.background = 0x14121f;
    auto created = platform->createWebView(options);
    if (!created) return 1;
    vl::WebView& view = *created.value();
    (void)view.bind("report", [&view](const std::vector<std::string>& args) {
      if (args.size() == 3 && args[0] == "picture") {
        std::printf("%s, painted by the %s\n",
                    comparePicture(static_cast<Window>(view.nativeWindow()), args[1]).c_str(),
                    args[2].c_str());
        std::fflush(stdout);
        view.terminate();
      }
      return vl::Status{};
    });
    (void)view.addStartScript(kStandStill);
    (void)view.setSize(768, 480, vl::SizeHint::Fixed);
    (void)view.navigate(argv[2]);
    view.run();
    return 0;
  }
  auto version = platform->webViewRuntimeVersion();
  std::printf("version %s\n", version ? version.value().c_str() : version.error().c_str());

  vl::ViewOptions options;
  options.title = "Verod Lunara";
  options.width = 640;
  options.height = 480;
  if (argc > 1) options.userDataFolder = argv[1];
  auto created = platform->createWebView(options);
  if (!created) {
    std::printf("create failed: %s\n", created.error().c_str());
    return 1;
  }
  vl::WebView& view = *created.value();

  auto report = [&view](const std::vector<std::string>& args) {
    std::string line = "report";
    for (const auto& a : args) line += " [" + a + "]";
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    if (!args.empty() && args[0] == "done") view.terminate();
    return vl::Status{};
  };
  auto fail = [](const std::vector<std::string>& args) {
    return vl::Status::failure("nej: " + (args.empty() ? std::string() : args[0]));
  };
  std::printf("bind report: %s\n", view.bind("report", report).ok() ? "ok" : "failed");
  std::printf("bind fail: %s\n", view.bind("fail", fail).ok() ? "ok" : "failed");
  std::printf("bind report again: %s\n", view.bind("report", report).ok() ? "ok" : "refused");
  std::printf("bind a bad name: %s\n", view.bind("x;alert(1)", fail).ok() ? "ok" : "refused");
  (void)view.addStartScript("window.started='yes';");
  const vl::Status size = view.setSize(500, 300, vl::SizeHint::Fixed);
  std::printf("set size: %s\n", size.ok() ? "ok" : size.error().c_str());
  (void)view.setContent(kPage);
  view.run();

  // The window the windowing system sees: its client size and whether the
  // user can still resize it.
  Display* display = XOpenDisplay(nullptr);
  const auto window = static_cast<Window>(view.nativeWindow());
  XWindowAttributes attributes{};
  XSizeHints hints{};
  long supplied = 0;
  if (display && window && XGetWindowAttributes(display, window, &attributes) &&
      XGetWMNormalHints(display, window, &hints, &supplied)) {
    const bool fixed = (hints.flags & PMinSize) && (hints.flags & PMaxSize) &&
                       hints.min_width == hints.max_width && hints.min_height == hints.max_height;
    std::printf("window %dx%d %s\n", attributes.width, attributes.height,
                fixed ? "fixed" : "resizable");
  } else {
    std::printf("window unknown\n");
  }
  if (display) XCloseDisplay(display);
  std::fflush(stdout);
  return 0;
}
