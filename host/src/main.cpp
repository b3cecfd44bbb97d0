// verod-lunara: the screensaver executable.
//   /s [x y w h]   the show, full screen (on the given rectangle)
//   /p <handle>    the still preview inside a window
//   /c, nothing    the settings dialog
//   -root, -window-id ID
//                  the show inside XScreenSaver's window (hack mode)
//   -h, --help     usage; --version: the version
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "args.h"

int main(int argc, char** argv) {
  // Before anything opens a descriptor: see the function.
  vl::openClosedStandardStreams();
  try {
    const std::vector<std::string> args = vl::programArguments(argc, argv);
    auto platform = vl::makePlatform();
    const char* daemonWindow = std::getenv("XSCREENSAVER_WINDOW");
    return vl::dispatch(*platform, args,
                        daemonWindow ? std::optional<std::string>(daemonWindow) : std::nullopt);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "verod-lunara: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "verod-lunara: unexpected failure\n");
  }
  return 1;
}
