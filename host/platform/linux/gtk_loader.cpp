// Finding and loading the GTK module (gtk_module.h), and the platform's calls
// that go to it: the web view and its version. The module is looked for only
// at fixed places beside this executable's own file, never through the
// working folder, the environment or the loader's search path: a saver runs
// in every session, and whatever it loads runs there.
#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "gtk_module.h"
#include "linux_platform.h"

// Defined only in a program that links the module's code in (the test
// programs); null in the executable, which loads the module instead.
extern "C" __attribute__((weak)) vl::linux_backend::GtkModule* verod_lunara_gtk_module(
    unsigned version);

namespace vl {
namespace {

namespace fs = std::filesystem;
using linux_backend::GtkModule;
using linux_backend::kGtkModuleEntry;
using linux_backend::kGtkModuleFile;
using linux_backend::kGtkModuleVersion;

// The places, relative to the executable's folder: where `make install` and
// the package put the module (from the bin folder to the library folder, as
// the build was configured), then beside it (the build tree).
std::vector<fs::path> modulePlaces(const fs::path& folder) {
  return {folder / VL_GTK_MODULE_FROM_BIN, folder / kGtkModuleFile};
}

std::unique_ptr<GtkModule> loadModule(std::string& why) {
  if (verod_lunara_gtk_module)
    return std::unique_ptr<GtkModule>(verod_lunara_gtk_module(kGtkModuleVersion));
  std::error_code ec;
  // The file itself, links resolved (XScreenSaver's libexec link among them).
  const fs::path self = fs::canonical("/proc/self/exe", ec);
  if (ec) {
    why = "cannot find this program: " + ec.message();
    return nullptr;
  }
  for (const fs::path& place : modulePlaces(self.parent_path())) {
    if (!fs::is_regular_file(place, ec)) continue;
    // Never closed: GTK and WebKit keep threads and registered types that
    // cannot be unloaded, and the process needs them until it ends.
    void* handle = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* error = dlerror();
      why = error ? error : "cannot load " + place.string();
      return nullptr;
    }
    auto entry = reinterpret_cast<VlGtkModuleEntry>(dlsym(handle, kGtkModuleEntry));
    std::unique_ptr<GtkModule> module(entry ? entry(kGtkModuleVersion) : nullptr);
    if (!module) why = place.string() + " is not this build's module";
    return module;
  }
  const std::vector<fs::path> places = modulePlaces(self.parent_path());
  why = "neither " + places[0].lexically_normal().string() + " nor " + places[1].string();
  return nullptr;
}

}  // namespace

linux_backend::GtkModule* LinuxPlatform::gtk() {
  if (!gtk_ && !gtkMissing_) {
    std::string why;
    gtk_ = loadModule(why);
    if (!gtk_) {
      gtkMissing_ = "no GTK module (" + why + ")";
      std::fprintf(stderr, "verod-lunara: %s; no web view or message box can be shown\n",
                   gtkMissing_->c_str());
    }
  }
  return gtk_.get();
}

Result<std::string> LinuxPlatform::webViewRuntimeVersion() {
  if (!gtk()) return Result<std::string>::failure(*gtkMissing_);
  return gtk()->webViewVersion();
}

Result<std::unique_ptr<WebView>> LinuxPlatform::createWebView(const ViewOptions& options) {
  if (!gtk()) return Result<std::unique_ptr<WebView>>::failure(*gtkMissing_);
  if (!gtkReady()) return Result<std::unique_ptr<WebView>>::failure(noDisplayText());
  // Only the saver's window is ever a layer surface; on the native path GTK
  // is on Wayland, where no other window of ours is made.
  const bool saver = options.coversScreen;
  return gtk()->createWebView(options, saver && saverOnWayland() ? waylandInput_ : nullptr,
                              saver && monitorSavers_->firstSaver == 0);
}

}  // namespace vl
