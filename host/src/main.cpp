// verod-lunara: the screensaver executable.
//   /s [x y w h]   the show, full screen (on the given rectangle)
//   /p <handle>    the still preview inside a window
//   /c, nothing    the settings dialog
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "args.h"

int main(int argc, char** argv) {
  try {
    const std::vector<std::string> args = vl::programArguments(argc, argv);
    auto platform = vl::makePlatform();
    return vl::dispatch(*platform, args);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "verod-lunara: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "verod-lunara: unexpected failure\n");
  }
  return 1;
}
