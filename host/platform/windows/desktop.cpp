// Monitors, message boxes, the browser, new processes, the user's folders.
#include "constants.h"
#include "win_platform.h"

namespace vl {

std::unique_ptr<Platform> makePlatform() { return std::make_unique<WindowsPlatform>(); }

void WindowsPlatform::setDpiAwareness() {
  // Looked up by name: systems before Windows 10 1703 lack it, and then the
  // process simply stays as it is.
  using SetContext = BOOL(WINAPI*)(HANDLE);
  const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  if (!user32) return;
  if (auto set = moduleFunction<SetContext>(user32, "SetProcessDpiAwarenessContext")) {
    // Per-monitor aware, version 2 (the handle value -4).
    (void)set(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4)));
  }
}

namespace {

BOOL CALLBACK addMonitor(HMONITOR, HDC, LPRECT area, LPARAM list) {
  reinterpret_cast<std::vector<Rect>*>(list)->push_back(
      {static_cast<std::int32_t>(area->left), static_cast<std::int32_t>(area->top),
       static_cast<std::int32_t>(area->right), static_cast<std::int32_t>(area->bottom)});
  return TRUE;
}

}  // namespace

std::vector<Rect> WindowsPlatform::monitors() {
  // With no device context and no clip, each rectangle is the monitor's
  // whole area (taskbar included) in virtual-screen coordinates.
  std::vector<Rect> list;
  EnumDisplayMonitors(nullptr, nullptr, addMonitor, reinterpret_cast<LPARAM>(&list));
  return list;
}

Size WindowsPlatform::primaryScreenSize() {
  return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

Status WindowsPlatform::coverScreen(const Rect& rect) {
  if (cover_ && IsWindow(cover_.get())) return {};
  if (Status registered = registerViewClass(kPageBackgroundRgb); !registered) return registered;
  // Borderless and topmost at the monitor's rectangle from its creation:
  // never a framed window, never the desktop around it, while the slow part
  // (the runtime, the view inside this window) is still to come.
  cover_.reset(CreateWindowExW(WS_EX_TOPMOST, kViewClass, widen(kSaverTitle).c_str(), WS_POPUP,
                               rect.L, rect.T, rect.R - rect.L, rect.B - rect.T, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr));
  if (!cover_) return Status::failure(systemError("cannot cover the screen", GetLastError()));
  SetWindowLongPtrW(cover_.get(), 0, kCoversScreen);
  hidePointer(cover_.get());
  ShowWindow(cover_.get(), SW_SHOW);
  // Painted now, in the class's colour: nothing pumps messages until the
  // view is being made.
  UpdateWindow(cover_.get());
  SetForegroundWindow(cover_.get());
  return {};
}

MessageAnswer WindowsPlatform::messageBox(const MessageSpec& spec) {
  UINT type = spec.buttons == MessageButtons::OkCancel ? MB_OKCANCEL : MB_OK;
  type |= spec.icon == MessageIcon::Warning ? MB_ICONEXCLAMATION : MB_ICONERROR;
  // Over a covered screen the box belongs to the cover and stands above
  // it: the desktop stays hidden until the user has answered (Windows locks
  // a screen only once the saver has ended). The pointer shows again to
  // reach the buttons.
  HWND owner = cover_ && IsWindow(cover_.get()) ? cover_.get() : nullptr;
  if (owner) {
    type |= MB_TOPMOST | MB_SETFOREGROUND;
    SetWindowLongPtrW(owner, 0, GetWindowLongPtrW(owner, 0) & ~kCoversScreen);
    if (GetWindowLongPtrW(owner, 0) & kPointerHidden) ShowCursor(TRUE);
  }
  const int answer =
      MessageBoxW(owner, widen(spec.text).c_str(), widen(spec.caption).c_str(), type);
  return answer == IDOK ? MessageAnswer::Ok : MessageAnswer::Cancel;
}

Status WindowsPlatform::openUrl(const std::string& url) {
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, nullptr, widen(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // Values up to 32 are error codes.
  if (result <= 32) return Status::failure(systemError("cannot open " + url, GetLastError()));
  return {};
}

Status WindowsPlatform::startSelf(const std::vector<std::string>& args) {
  // The running file itself rather than the first word of the command line:
  // the same program, without the search path a bare name would go through.
  std::wstring path(MAX_PATH, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  if (n == 0 || n >= path.size()) return Status::failure("cannot name this program");
  path.resize(n);
  std::wstring line = quoteArgument(path);
  for (const auto& a : args) line += L" " + quoteArgument(widen(a));

  // A job that kills its processes when its last handle closes, which the
  // system does as this process ends: no monitor stays covered after the
  // first process is gone. Without one (a system that refuses it), the
  // others still start and end on input themselves.
  if (!othersJob_) {
    othersJob_.reset(CreateJobObjectW(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (othersJob_ && !SetInformationJobObject(othersJob_.get(), JobObjectExtendedLimitInformation,
                                               &limits, sizeof limits))
      othersJob_.reset();
  }

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // Suspended until it is in the job, so that it can start nothing of its
  // own outside it.
  if (!CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                      nullptr, &startup, &info))
    return Status::failure(systemError("cannot start a process", GetLastError()));
  UniqueHandle process(info.hProcess);
  UniqueHandle thread(info.hThread);
  if (othersJob_) (void)AssignProcessToJobObject(othersJob_.get(), process.get());
  ResumeThread(thread.get());
  return {};
}

Status WindowsPlatform::setEnvironment(const std::string& name, const std::string& value) {
  // The processes startSelf makes inherit this process's environment block.
  if (!SetEnvironmentVariableW(widen(name).c_str(), widen(value).c_str()))
    return Status::failure(systemError("cannot set " + name, GetLastError()));
  return {};
}

std::optional<std::filesystem::path> WindowsPlatform::cacheFolder() {
  if (auto local = environment(L"LOCALAPPDATA")) return std::filesystem::path(*local);
  return std::nullopt;
}

std::optional<std::filesystem::path> WindowsPlatform::configFolder() {
  // The settings live in the registry; this names the roaming folder for
  // anything else that is configuration.
  if (auto roaming = environment(L"APPDATA")) return std::filesystem::path(*roaming);
  return std::nullopt;
}

}  // namespace vl
