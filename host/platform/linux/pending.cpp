// Placeholders for the Linux facilities that are not built yet. Each fails
// with kNotAvailable or does nothing, so the executable links and every mode
// that does not need the facility runs. Replace them one by one.
#include "linux_platform.h"

namespace vl {

std::unique_ptr<Platform> makePlatform() { return std::make_unique<LinuxPlatform>(); }

Result<std::string> LinuxPlatform::webViewRuntimeVersion() {
  return Result<std::string>::failure(kNotAvailable);
}

Result<std::unique_ptr<WebView>> LinuxPlatform::createWebView(const ViewOptions&) {
  return Result<std::unique_ptr<WebView>>::failure(kNotAvailable);
}

void LinuxPlatform::setDpiAwareness() {}

std::vector<Rect> LinuxPlatform::monitors() { return {}; }

Size LinuxPlatform::primaryScreenSize() { return {}; }

Result<std::unique_ptr<InputProbe>> LinuxPlatform::openInputProbe() {
  return Result<std::unique_ptr<InputProbe>>::failure(kNotAvailable);
}

int LinuxPlatform::runPreview(std::uint64_t, std::span<const std::uint8_t>) { return 0; }

MessageAnswer LinuxPlatform::messageBox(const MessageSpec&) { return MessageAnswer::Cancel; }

Status LinuxPlatform::openUrl(const std::string&) { return Status::failure(kNotAvailable); }

Status LinuxPlatform::startSelf(const std::vector<std::string>&) {
  return Status::failure(kNotAvailable);
}

}  // namespace vl
