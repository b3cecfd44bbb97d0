#pragma once
// The show runner's window on X11, in plain Xlib on a connection of its own
// whose events the GLib main loop reads: the saver's covering window (the
// placement the web view's window has too: override-redirect over one
// monitor, raised again over managed windows mapped above it, keyboard and
// pointer grabbed, hidden from the show while covered or while the display
// sleeps), or a window inside XScreenSaver's (hack mode), following its
// size and ending with it. The picture is painted by an X11FrameWindow
// inside it.
#include <memory>

#include "show_window.h"

namespace vl::linux_backend {

// An error when there is no display, no such window to fill, or no visual
// the picture can be painted in.
Result<std::unique_ptr<ShowWindow>> openX11ShowWindow(const ShowWindowOptions& options);

}  // namespace vl::linux_backend
