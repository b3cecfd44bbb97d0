#pragma once
// The show runner's window on X11, in plain Xlib on a connection of its own
// whose events the GLib main loop reads: the saver's covering window (the
// placement the web view's window has too: override-redirect over one
// monitor, raised again over managed windows mapped above it, keyboard and
// pointer grabbed, hidden from the show while covered or while the display
// sleeps), or a window inside XScreenSaver's (hack mode), following its
// size and ending with it. The picture is painted by an X11FrameWindow
// inside it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "show_window.h"

namespace vl::linux_backend {

struct ShowWindowOptions {
  std::string title;
  // The size of a window that neither covers nor fills another.
  int width = 0;
  int height = 0;
  std::uint32_t background = 0;  // 0xRRGGBB
  // Override-redirect from the start: cover() will put it over a monitor.
  bool coversScreen = false;
  // The first saver takes the keyboard and pointer once it covers.
  bool grabInput = false;
  // Hack mode: fill this window (0: the root) instead of one of our own.
  std::optional<std::uint64_t> embedInto;
};

// An error when there is no display, no such window to fill, or no visual
// the picture can be painted in.
Result<std::unique_ptr<ShowWindow>> openX11ShowWindow(const ShowWindowOptions& options);

}  // namespace vl::linux_backend
