// vl_xparent: a window for the preview and hack tests to draw into, playing
// the part of a settings dialog's preview box. It prints its window id
// (decimal) on the first line, then obeys commands read line by line:
//   resize W H   changes its size; prints "ok"
//   children     prints "<n> <w>x<h> ..." for its children (n, then each size)
//   destroy      destroys the window; prints "ok"
// It ends at the end of its input. Its own background is magenta, so a pixel
// nobody painted stands out; with "inputonly" it is an InputOnly window
// instead, which cannot show anything.
//   vl_xparent W H [inputonly]
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
  const bool inputOnly = argc == 4 && std::string(argv[3]) == "inputonly";
  if (argc != 3 && !inputOnly) {
    std::fprintf(stderr, "usage: vl_xparent W H [inputonly]\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 1;
  const int screen = DefaultScreen(d);
  XSetWindowAttributes set{};
  set.background_pixel = 0xFF00FF;
  set.override_redirect = True;  // no window manager needed, placed at 0, 0
  const Window w =
      XCreateWindow(d, RootWindow(d, screen), 0, 0, std::atoi(argv[1]), std::atoi(argv[2]), 0,
                    inputOnly ? 0 : CopyFromParent, inputOnly ? InputOnly : InputOutput,
                    CopyFromParent, (inputOnly ? 0 : CWBackPixel) | CWOverrideRedirect, &set);
  XMapRaised(d, w);
  XSync(d, False);
  std::printf("%lu\n", w);
  std::fflush(stdout);
  for (std::string line; std::getline(std::cin, line);) {
    std::istringstream in(line);
    std::string command;
    in >> command;
    if (command == "resize") {
      unsigned width = 1;
      unsigned height = 1;
      in >> width >> height;
      XResizeWindow(d, w, width, height);
      XSync(d, False);
      std::printf("ok\n");
    } else if (command == "children") {
      Window root = 0;
      Window parent = 0;
      Window* children = nullptr;
      unsigned n = 0;
      XQueryTree(d, w, &root, &parent, &children, &n);
      std::printf("%u", n);
      for (unsigned i = 0; i < n; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, children[i], &a)) std::printf(" %dx%d", a.width, a.height);
      }
      std::printf("\n");
      if (children) XFree(children);
    } else if (command == "destroy") {
      XDestroyWindow(d, w);
      XSync(d, False);
      std::printf("ok\n");
    }
    std::fflush(stdout);
  }
  XCloseDisplay(d);
  return 0;
}
