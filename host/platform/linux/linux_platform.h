#pragma once
// The Linux backend: WebKitGTK for the web view, X11 for windows, monitors,
// pointer and keys, files under the XDG folders for the settings store.
// Its member functions are spread over the files of this folder, one file per
// facility.

#include <optional>

#include "platform.h"

namespace vl {

class LinuxPlatform final : public Platform {
 public:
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
  void endHelpers() override;
  std::optional<std::filesystem::path> cacheFolder() override;
  std::optional<std::filesystem::path> configFolder() override;

  // Why no X display could be opened, for the log: unset, or which one.
  static std::string noDisplayText();

 private:
  // GTK on the X11 display, opened once on the first need; false when there
  // is no display to open.
  bool gtkReady();
  std::optional<bool> gtk_;
};

}  // namespace vl
