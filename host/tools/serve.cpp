// vl_serve: the host's file server alone, over the page embedded in this
// build. Prints the page's address on the first line of its output and
// serves until its input closes (Ctrl-D) or it is stopped.
#include <cstdio>

#include "server.h"

int main() {
  auto server = vl::FileServer::start();
  if (!server) {
    std::fprintf(stderr, "vl_serve: cannot open a loopback listener\n");
    return 1;
  }
  std::printf("%s\n", server->localAddress().c_str());
  std::fflush(stdout);
  while (std::getchar() != EOF) {
  }
  return 0;
}
