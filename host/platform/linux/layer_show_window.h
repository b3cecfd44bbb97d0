#pragma once
// The show runner's window on a Wayland compositor that offers layer-shell:
// a GTK window made an overlay layer surface over one output (the placement
// the web view's saver window has there: every edge anchored, the keyboard
// to itself, no pointer), in the page's colour. The engine paints into an
// image of the picture's part of the window; only the rectangles it changed
// go to the compositor, through a subsurface of our own (wayland_picture.h),
// or drawn again by GTK where no subsurface could be made. Every event of
// the surface passes the saver's input watch first.
//
// No toolkit header here: the GTK behind it stays in its own file.
#include <memory>

#include "show_window.h"

namespace vl::linux_backend {

class WaylandInput;

// GTK must be open on the compositor already. input: what the surface's
// events tell the input watch. An error when no window could be made.
Result<std::unique_ptr<ShowWindow>> makeLayerShowWindow(const ShowWindowOptions& options,
                                                        std::shared_ptr<WaylandInput> input);

}  // namespace vl::linux_backend
