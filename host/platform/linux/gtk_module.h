#pragma once
// The part of the Linux backend that needs GTK, WebKitGTK and gtk-layer-shell
// lives in a module of its own (verod-lunara-gtk.so), which the executable
// loads only on the paths that use it: the web view (the settings dialog,
// the web-view saver and hack, on X11 or as a layer surface on Wayland) and
// message boxes. Preview mode and the show runner, on X11 and on Wayland,
// never load it, and so never pay for binding those libraries' two
// hundred-odd dependencies at start.
//
// The module and the executable come from one build and share this header;
// the one entry point checks that they agree on it (kGtkModuleVersion).
#include <memory>
#include <string>
#include <vector>

#include "platform.h"

namespace vl::linux_backend {

class WaylandInput;

// Raised with every change to GtkModule below.
inline constexpr unsigned kGtkModuleVersion = 3;
inline constexpr const char* kGtkModuleEntry = "verod_lunara_gtk_module";
inline constexpr const char* kGtkModuleFile = "verod-lunara-gtk.so";

class GtkModule {
 public:
  GtkModule() = default;
  GtkModule(const GtkModule&) = delete;
  GtkModule& operator=(const GtkModule&) = delete;
  virtual ~GtkModule() = default;

  // GTK on the X11 display, or on the Wayland one for the native saver's
  // web view;
  // opened once, on the first call, whose choice holds for the process.
  // False when there is no display to open.
  virtual bool open(bool wayland) = 0;
  // The web view library's version text.
  virtual std::string webViewVersion() = 0;
  // As Platform::createWebView, with GTK open. waylandInput: the native
  // saver, whose window is a layer surface whose events feed the input
  // watch. grabInput: the X11 saver takes the keyboard and pointer.
  virtual Result<std::unique_ptr<WebView>> createWebView(const ViewOptions& options,
                                                         std::shared_ptr<WaylandInput> waylandInput,
                                                         bool grabInput) = 0;
  virtual MessageAnswer messageBox(const MessageSpec& spec) = 0;
};

}  // namespace vl::linux_backend

// The module's one entry point: a new GtkModule, or null when the caller was
// built against another version of this header.
extern "C" {
using VlGtkModuleEntry = vl::linux_backend::GtkModule* (*)(unsigned version);
vl::linux_backend::GtkModule* verod_lunara_gtk_module(unsigned version);
}
