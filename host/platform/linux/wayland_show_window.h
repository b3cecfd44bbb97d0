#pragma once
// The show runner's window on a Wayland compositor that offers layer-shell,
// spoken to directly (libwayland, no toolkit): an overlay layer surface over
// one output (every edge anchored, over the panels' areas too, the keyboard
// to itself), its background one pixel of the page's colour scaled to the
// output, the picture on a subsurface of its own (wayland_picture.h). The
// seat's input is read on a thread of its own (wayland_seat.h), so that a
// page caught in a loop never keeps a key or move from the input watch.
// While the compositor leaves the picture's frame callbacks unanswered (the
// output off), the window tells the show it is hidden.
#include <memory>

#include "show_window.h"

namespace vl::linux_backend {

class WaylandInput;

// input: what the seat tells the input watch. An error when the compositor
// cannot be reached or lacks what the window needs.
Result<std::unique_ptr<ShowWindow>> openWaylandShowWindow(const ShowWindowOptions& options,
                                                          std::shared_ptr<WaylandInput> input);

}  // namespace vl::linux_backend
