#pragma once
// The web view component over WebKitGTK 4.1 (GTK 3), with GTK open.
#include <memory>

#include "platform.h"

namespace vl::linux_backend {

class WaylandInput;

// As Platform::createWebView. waylandInput: the native saver on a Wayland
// compositor, whose window is a layer surface whose events feed the input
// watch. grabInput: the X11 saver takes the keyboard and pointer.
Result<std::unique_ptr<WebView>> makeGtkWebView(const ViewOptions& options,
                                                std::shared_ptr<WaylandInput> waylandInput,
                                                bool grabInput);

}  // namespace vl::linux_backend
