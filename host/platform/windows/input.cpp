// The input watch's view of the system: the pointer, the keys and the time
// of the last input.
#include "win_platform.h"

namespace vl {

namespace {

class WinInputProbe final : public InputProbe {
 public:
  WinInputProbe() : lastInput_(lastInputTick()), lastPointer_(pointer()) {}

  std::optional<Point> pointer() override {
    POINT p;
    if (!GetCursorPos(&p)) return std::nullopt;
    return Point{static_cast<std::int32_t>(p.x), static_cast<std::int32_t>(p.y)};
  }

  // A key or button down now, or (since the previous call) a press that came
  // and went between two polls: the system's last-input time moved while the
  // pointer stayed where it was, so the input was no movement.
  bool anyKeyDown() override {
    bool down = false;
    for (int key = 1; key <= 254 && !down; ++key) down = (GetAsyncKeyState(key) & 0x8000) != 0;
    const DWORD tick = lastInputTick();
    const std::optional<Point> now = pointer();
    const bool tapped = tick != lastInput_ && now == lastPointer_;
    lastInput_ = tick;
    lastPointer_ = now;
    return down || tapped;
  }

 private:
  static DWORD lastInputTick() {
    LASTINPUTINFO info{};
    info.cbSize = sizeof info;
    return GetLastInputInfo(&info) ? info.dwTime : 0;
  }

  DWORD lastInput_;
  std::optional<Point> lastPointer_;
};

}  // namespace

Result<std::unique_ptr<InputProbe>> WindowsPlatform::openInputProbe() {
  return std::unique_ptr<InputProbe>(std::make_unique<WinInputProbe>());
}

}  // namespace vl
