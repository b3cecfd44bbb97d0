#pragma once
// The Linux backend: X11 for windows, monitors, pointer and keys, the show
// runner (JavaScriptCore) for the show, files under the XDG folders for the
// settings store; WebKitGTK for the web view and GTK for message boxes, in a
// module loaded only when one is needed (gtk_module.h). Its member functions
// are spread over the files of this folder, one file per facility.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "platform.h"

namespace vl {

namespace linux_backend {
class WaylandInput;
class ShowWindow;
struct ShowWindowOptions;
class GtkModule;

// The other monitors' savers a first process started, which end with it.
// In a monitor's saver, the first saver that started it (0 elsewhere), which
// it ends with itself.
struct MonitorSavers {
  std::mutex mutex;
  std::vector<pid_t> pids;
  pid_t firstSaver = 0;
};

// Ends this process at once with status, with its helpers (SIGKILL: the web
// view's processes) and the monitors' savers (SIGTERM, so that each ends its
// own helpers in turn), or the first saver when this is a monitor's. From
// any thread.
[[noreturn]] void endTogether(MonitorSavers& savers, int status);

// Starts this program afresh in this process's place (the same process id,
// so the monitors' savers keep their first saver), with args and the
// environment changed by set (a value of nullopt removes the variable).
// lockFd, the session's lock (-1 for none), stays open across the start and
// is named in kSessionLockFdVariable for the program that follows. Returns
// only when the start failed, with the descriptor and the environment as
// they were.
struct EnvironmentChange {
  const char* name;
  std::optional<std::string> value;
};
void startAfresh(const std::vector<std::string>& args, int lockFd,
                 const std::vector<EnvironmentChange>& set);
}  // namespace linux_backend

class LinuxPlatform final : public Platform {
 public:
  LinuxPlatform();
  ~LinuxPlatform() override;
  Result<std::string> webViewRuntimeVersion() override;
  Result<std::unique_ptr<WebView>> createWebView(const ViewOptions& options) override;
  Result<std::unique_ptr<WebView>> createShowRunner(const ViewOptions& options) override;
  void setDpiAwareness() override;
  std::vector<Rect> monitors() override;
  Size primaryScreenSize() override;
  Result<std::unique_ptr<InputProbe>> openInputProbe() override;
  int runPreview(std::uint64_t parent, std::span<const std::uint8_t> png) override;
  StoredSettings readSettings() override;
  Status writeSettings(const std::string& name, const std::string& hypnotist) override;
  MessageAnswer messageBox(const MessageSpec& spec) override;
  Status openUrl(const std::string& url) override;
  Status startSelf(const std::vector<std::string>& args) override;
  Status setEnvironment(const std::string& name, const std::string& value) override;
  [[noreturn]] void endProcess(int status) override;
  SessionCheck claimSession() override;
  std::unique_ptr<SessionClaim> inheritedSession() override;
  void endOnSignals() override;
  void endHelpers() override;
  void restartForWebView(const std::optional<Rect>& rect) override;
  std::optional<std::filesystem::path> cacheFolder() override;
  std::optional<std::filesystem::path> configFolder() override;

  // Why no X display could be opened, for the log: unset, or which one.
  static std::string noDisplayText();

 private:
  // The GTK module, loaded on the first need; null (after one log line) when
  // it cannot be. gtkMissing_ says why.
  linux_backend::GtkModule* gtk();
  std::unique_ptr<linux_backend::GtkModule> gtk_;
  std::optional<std::string> gtkMissing_;
  // GTK on the X11 display (on the Wayland one for a native saver), opened
  // once on the first need; false when there is no display to open or no
  // module.
  bool gtkReady();
  bool gtkAsked_ = false;
  // Saver mode only: whether this saver is native on the Wayland compositor
  // (layer-shell) instead of on X11. Decided once, before GTK opens a display.
  bool saverOnWayland();
  std::optional<bool> wayland_;
  // GDK's monitors there, in the compositor's layout (logical pixels).
  std::vector<Rect> waylandMonitors();
  // The show runner's window: on X11, or the native saver's layer surface.
  Result<std::unique_ptr<linux_backend::ShowWindow>> openShowWindow(
      const linux_backend::ShowWindowOptions& options);
  // Whether a show runner was made: WebKit started after its engine in one
  // process never draws the page (WebKitGTK 2.4x), so the web view then
  // needs a fresh process.
  bool runnerMade_ = false;
  // The session lock's descriptor while claimSession's claim holds it; -1
  // without one. Kept open across a fresh start.
  int sessionLockFd_ = -1;
  // The native saver's input, fed by its surfaces' events.
  std::shared_ptr<linux_backend::WaylandInput> waylandInput_;
  // Shared with the thread that ends the process on a signal, which may
  // outlive this object by the moment the process takes to end.
  std::shared_ptr<linux_backend::MonitorSavers> monitorSavers_ =
      std::make_shared<linux_backend::MonitorSavers>();
};

}  // namespace vl
