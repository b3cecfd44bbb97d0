// The input watch's view of the system: the pointer, and the keys and
// buttons, both held ones and presses that came and went between two polls.
#include "win_platform.h"

namespace vl {

namespace {

constexpr const wchar_t* kSinkClass = L"VerodLunaraInputSink";
constexpr USHORT kGenericDesktopPage = 0x01;
constexpr USHORT kMouseUsage = 0x02;
constexpr USHORT kKeyboardUsage = 0x06;
constexpr USHORT kButtonsDown = RI_MOUSE_BUTTON_1_DOWN | RI_MOUSE_BUTTON_2_DOWN |
                                RI_MOUSE_BUTTON_3_DOWN | RI_MOUSE_BUTTON_4_DOWN |
                                RI_MOUSE_BUTTON_5_DOWN | RI_MOUSE_WHEEL | RI_MOUSE_HWHEEL;

// True when a raw input record is a key or button going down (or a wheel
// turn): a deliberate press. Movement is not: the pointer rule judges it,
// and sensor noise or a pointer pushed against the screen's edge moves
// nothing.
bool isPress(const RAWINPUT& input) {
  if (input.header.dwType == RIM_TYPEKEYBOARD)
    return (input.data.keyboard.Flags & RI_KEY_BREAK) == 0;
  if (input.header.dwType == RIM_TYPEMOUSE)
    return (input.data.mouse.usButtonFlags & kButtonsDown) != 0;
  return false;
}

class WinInputProbe final : public InputProbe {
 public:
  std::optional<Point> pointer() override {
    POINT p;
    if (!GetCursorPos(&p)) return std::nullopt;
    return Point{static_cast<std::int32_t>(p.x), static_cast<std::int32_t>(p.y)};
  }

  // A key or button down now, or pressed since the previous call: the
  // system's raw input reaches this process's hidden window even in the
  // background, so a tap of a few milliseconds between two polls counts.
  bool anyKeyDown() override {
    if (!sinkTried_) openSink();
    pressed_ = false;
    MSG msg;
    while (sink_ && PeekMessageW(&msg, sink_.get(), 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    bool down = pressed_;
    for (int key = 1; key <= 254 && !down; ++key) down = (GetAsyncKeyState(key) & 0x8000) != 0;
    return down;
  }

 private:
  // Made on the first poll, on the watch's own thread, whose polls empty its
  // queue. Without it only held keys and buttons count.
  void openSink() {
    sinkTried_ = true;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = sinkProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kSinkClass;
    (void)RegisterClassExW(&wc);
    sink_.reset(CreateWindowExW(0, kSinkClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                wc.hInstance, nullptr));
    if (!sink_) return;
    SetWindowLongPtrW(sink_.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    RAWINPUTDEVICE devices[2] = {
        {kGenericDesktopPage, kKeyboardUsage, RIDEV_INPUTSINK, sink_.get()},
        {kGenericDesktopPage, kMouseUsage, RIDEV_INPUTSINK, sink_.get()},
    };
    if (!RegisterRawInputDevices(devices, 2, sizeof devices[0])) sink_.reset();
  }

  static LRESULT CALLBACK sinkProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INPUT) {
      RAWINPUT input{};
      UINT size = sizeof input;
      auto* probe = reinterpret_cast<WinInputProbe*>(GetWindowLongPtrW(window, GWLP_USERDATA));
      if (probe &&
          GetRawInputData(reinterpret_cast<HRAWINPUT>(lParam), RID_INPUT, &input, &size,
                          sizeof(RAWINPUTHEADER)) != static_cast<UINT>(-1) &&
          isPress(input))
        probe->pressed_ = true;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }

  UniqueWindow sink_;
  bool sinkTried_ = false;
  bool pressed_ = false;
};

}  // namespace

Result<std::unique_ptr<InputProbe>> WindowsPlatform::openInputProbe() {
  return std::unique_ptr<InputProbe>(std::make_unique<WinInputProbe>());
}

}  // namespace vl
