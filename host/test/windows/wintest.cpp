// The Windows backend's checks under wine, one subcommand per area. Each
// prints what it saw and exits 0 when every check held, 1 otherwise; the
// Node driver (wine.test.js) runs them under Xvfb in one wine prefix.
//   vl_wintest store                     the registry store, real registry
//   vl_wintest clear-store               removes the settings key
//   vl_wintest words                     the quoting rules
//   vl_wintest fanout <file>             monitors, fan-out, a started process's words
//   vl_wintest record <file> <words...>  (child of fanout) writes its words
//   vl_wintest preview <scr> <w> <h> [hold-ms]  /p into a parent made here
//   vl_wintest ends <scr> <args...>      the program ends at once with 0
//   vl_wintest msgbox <scr> <args...>    the missing-runtime message, then Cancel
//   vl_wintest resources <scr>           string 1, version information, icon
//   vl_wintest loaderbox <scr> <args...> the loader-not-placed message, then OK
//   vl_wintest box <scr> <args...>       any message: its text and owner, then OK
//   vl_wintest view <scr> <steps> <args...>  the web view's window, input (see view())
//   vl_wintest bare                      a window of the view's class in the page's
//                                        colour at once: how soon wine shows any
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "args.h"
#include "page_files.h"
#include "picture.h"
#include "rules.h"
#include "settings.h"
#include "win_platform.h"

namespace {

using namespace vl;
using Clock = std::chrono::steady_clock;

int failures = 0;

void check(bool ok, const std::string& what) {
  std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
  if (!ok) ++failures;
}

long msSince(Clock::time_point t) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

// ---------------------------------------------------------------- the store

struct RawValue {
  DWORD type;
  std::wstring text;  // for string types; bytes as stored, NULs included
};

// Written out here, not taken from the backend: a wrong key in the backend
// must fail these checks.
constexpr const wchar_t* kKey = L"Software\\VerodLunara";

void deleteKey() { RegDeleteTreeW(HKEY_CURRENT_USER, kKey); }

void putValue(const wchar_t* name, DWORD type, const std::wstring& data) {
  HKEY key;
  RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
  RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                 static_cast<DWORD>(data.size() * sizeof(wchar_t)));
  RegCloseKey(key);
}

std::optional<RawValue> getValue(const wchar_t* name) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return std::nullopt;
  DWORD type = 0, bytes = 0;
  std::optional<RawValue> out;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS) {
    std::wstring text(bytes / 2, L'\0');
    RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &bytes);
    out = RawValue{type, text};
  }
  RegCloseKey(key);
  return out;
}

// Stores each case's raw values, loads through the backend and the core's
// cleaning, and compares with what the user must see.
void storeLoads(WindowsPlatform& p) {
  const std::wstring astral13 = [] {
    std::wstring s;
    for (int i = 0; i < 13; ++i) s += L"\U0001F600";
    return s;
  }();
  struct Case {
    const char* what;
    std::optional<std::pair<DWORD, std::wstring>> name, hyp;
    Settings want;
  };
  const Case cases[] = {
      {"no values", {}, {}, {"", "auto"}},
      {"spaces around the name",
       {{REG_SZ, std::wstring(L"  Ole Olsen \t") + L'\0'}},
       {{REG_SZ, std::wstring(L"man") + L'\0'}},
       {"Ole Olsen", "man"}},
      {"20 characters cut to 13",
       {{REG_SZ, L"ABCDEFGHIJKLMNOPQRST"}},
       {{REG_SZ, L"woman"}},
       {"ABCDEFGHIJKLM", "woman"}},
      {"13 astral characters stay whole", {{REG_SZ, astral13}}, {}, {narrow(astral13), "auto"}},
      {"a 14th astral character is cut",
       {{REG_SZ, astral13 + L"\U0001F600"}},
       {},
       {narrow(astral13), "auto"}},
      {"\"Man\" is no choice", {}, {{REG_SZ, L"Man"}}, {"", "auto"}},
      {"\" man\" is no choice", {}, {{REG_SZ, L" man"}}, {"", "auto"}},
      {"a number is no string",
       {{REG_DWORD, L"\x0001\x0000"}},
       {{REG_DWORD, L"\x0001\x0000"}},
       {"", "auto"}},
      {"expandable string read as it is",
       {{REG_EXPAND_SZ, std::wstring(L"%USERNAME%") + L'\0'}},
       {},
       {"%USERNAME%", "auto"}},
      {"no terminating NUL", {{REG_SZ, L"Kim"}}, {{REG_SZ, L"man"}}, {"Kim", "man"}},
      {"text after an inner NUL ignored",
       {{REG_SZ, std::wstring(L"Bo") + L'\0' + L"xx"}},
       {},
       {"Bo", "auto"}},
      {"multi-string is not a string",
       {{REG_MULTI_SZ, std::wstring(L"Eva") + L'\0' + L'\0'}},
       {},
       {"", "auto"}},
  };
  for (const auto& c : cases) {
    deleteKey();
    if (c.name) putValue(L"Name", c.name->first, c.name->second);
    if (c.hyp) putValue(L"Hypnotist", c.hyp->first, c.hyp->second);
    const Settings got = loadSettings(p);
    check(got == c.want,
          std::string("load: ") + c.what + " -> \"" + got.name + "\", \"" + got.hypnotist + "\"");
  }
}

void storeSaves(WindowsPlatform& p) {
  deleteKey();
  check(saveSettings(p, "  Ole  ", "Woman").ok(), "save: the first save creates the key");
  auto name = getValue(L"Name");
  auto hyp = getValue(L"Hypnotist");
  check(name && name->type == REG_SZ && name->text == std::wstring(L"Ole") + L'\0',
        "save: Name is REG_SZ \"Ole\" with its NUL");
  check(hyp && hyp->type == REG_SZ && hyp->text == std::wstring(L"auto") + L'\0',
        "save: \"Woman\" stores \"auto\"");
  check(saveSettings(p, "   ", "man").ok() && getValue(L"Name")->text == std::wstring(1, L'\0'),
        "save: a name of spaces stores the empty string");
  const Settings back = loadSettings(p);
  check(back == Settings{"", "man"}, "save: load gives back what was saved");
  check(toJson(Settings{"<b>", "man"}) == R"({"name":"\u003cb\u003e","hypnotist":"man"})",
        "json: < and > escaped");

  // A key the user may read but not write: the save fails, nothing changes.
  deleteKey();
  putValue(L"Name", REG_SZ, std::wstring(L"Gammel") + L'\0');
  putValue(L"Hypnotist", REG_SZ, std::wstring(L"man") + L'\0');
  HKEY key;
  RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, WRITE_DAC | READ_CONTROL, &key);
  PSECURITY_DESCRIPTOR sd = nullptr;
  // Everyone may read; nobody may set values.
  const bool made = ConvertStringSecurityDescriptorToSecurityDescriptorW(
      L"D:P(A;;KR;;;WD)", SDDL_REVISION_1, &sd, nullptr);
  const LONG set = made ? RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, sd) : -1;
  if (sd) LocalFree(sd);
  RegCloseKey(key);
  check(set == ERROR_SUCCESS, "read-only key: its access list is set");
  const Status s = saveSettings(p, "Ny", "woman");
  check(!s.ok(), "read-only key: the save reports " + s.error());
  check(loadSettings(p) == Settings{"Gammel", "man"},
        "read-only key: the stored values are unchanged");
  deleteKey();
}

int store() {
  WindowsPlatform p;
  storeLoads(p);
  storeSaves(p);
  return failures ? 1 : 0;
}

// ------------------------------------------------------------- pure rules

int words() {
  struct Quote {
    std::wstring in, out;
  };
  const Quote quotes[] = {{L"/s", L"/s"},
                          {L"-1920", L"-1920"},
                          {L"", L"\"\""},
                          {L"a b", L"\"a b\""},
                          {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
                          {L"C:\\dir with space\\", L"\"C:\\dir with space\\\\\""},
                          {L"a\\\\b", L"a\\\\b"},
                          // A backslash before a quote doubles, and the quote
                          // gets its own.
                          {L"a\\\"b", L"\"a\\\\\\\"b\""},
                          {L"\\\"", L"\"\\\\\\\"\""}};
  for (const auto& q : quotes)
    check(quoteArgument(q.in) == q.out,
          "quoted: " + narrow(q.in) + " -> " + narrow(quoteArgument(q.in)));
  check(scriptString("a\"b\\c</script>\u2028") == "\"a\\\"b\\\\c\\u003c/script\\u003e\\u2028\"",
        "script string escapes quotes, backslashes, <, > and U+2028");
  return failures ? 1 : 0;
}

// -------------------------------------------------------------- fan-out

int fanout(const std::string& file) {
  WindowsPlatform p;
  p.setDpiAwareness();
  const auto monitors = p.monitors();
  const Size screen = p.primaryScreenSize();
  for (const auto& m : monitors) std::printf("monitor %d %d %d %d\n", m.L, m.T, m.R, m.B);
  check(!monitors.empty(), "wine lists its monitors");
  const FanOut f = fanOut(monitors, screen);
  check(f.primary == Rect{0, 0, screen.w, screen.h}, "the primary monitor is this process's");
  for (const auto& args : f.others) {
    std::string line;
    for (const auto& a : args) line += a + " ";
    std::printf("would start: %s\n", line.c_str());
  }
  // Wine shows one monitor; the words for the others, on desks it cannot
  // show, are the rule the saver starts them with. Monitors whose width
  // and height differ, one above and left of the primary, one upright.
  using Words = std::vector<std::string>;
  const struct {
    std::vector<Rect> monitors;
    Rect primary;
    std::vector<Words> others;
  } desks[] = {
      {{{0, 0, 1920, 1080}, {-1280, -200, 0, 824}},
       {0, 0, 1920, 1080},
       {{"/s", "-1280", "-200", "1280", "1024"}}},
      {{{1920, 0, 3000, 1920}, {0, 0, 1920, 1080}, {0, 1080, 1600, 1980}},
       {0, 0, 1920, 1080},
       {{"/s", "1920", "0", "1080", "1920"}, {"/s", "0", "1080", "1600", "900"}}},
  };
  for (const auto& d : desks) {
    const FanOut planned = fanOut(d.monitors, screen);
    check(planned.primary == d.primary && planned.others == d.others,
          "the words for " + std::to_string(d.monitors.size()) + " monitors");
  }

  // What a started process receives, word for word, through the quoting,
  // and the grace instant handed to it in its environment.
  const std::vector<std::string> sent = {"record",   file,         "/s",   "1920",
                                         "0",        "1080",       "1920", "two words",
                                         "quote\"d", "trailing\\", "Ærø"};
  std::remove(file.c_str());
  check(p.setEnvironment("VEROD_LUNARA_GRACE_START", "123456789").ok(),
        "the grace instant is set for the processes started next");
  check(p.startSelf(sent).ok(), "startSelf starts this program");
  std::vector<std::string> got;
  for (auto t = Clock::now(); msSince(t) < 10000 && got.empty();) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::ifstream in(file, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (all.size() < 4 || all.substr(all.size() - 4) != "END\n") continue;
    size_t start = 0;
    for (size_t nl; (nl = all.find('\n', start)) != std::string::npos; start = nl + 1)
      got.push_back(all.substr(start, nl - start));
    got.pop_back();
  }
  std::vector<std::string> want(sent.begin() + 2, sent.end());
  want.push_back("grace 123456789");
  check(got == want, "the started process reads every word as sent, and the grace instant");
  for (const auto& g : got) std::printf("received: %s\n", g.c_str());
  return failures ? 1 : 0;
}

// Starts one process the way the saver starts another monitor's and ends at
// once; that process would write file after a few seconds if it outlived
// this one.
int orphan(const std::string& file) {
  WindowsPlatform p;
  std::remove(file.c_str());
  return p.startSelf({"linger", file}).ok() ? 0 : 1;
}

int linger(const std::string& file) {
  std::this_thread::sleep_for(std::chrono::seconds(4));
  std::ofstream(file, std::ios::binary) << "outlived the process that started it\n";
  return 0;
}

int record(int argc, char** argv) {
  const auto args = programArguments(argc, argv);
  std::ofstream out(args.at(1), std::ios::binary);
  for (size_t i = 2; i < args.size(); ++i) out << args[i] << "\n";
  // As the saver's core reads it.
  const char* grace = std::getenv("VEROD_LUNARA_GRACE_START");
  out << "grace " << (grace ? grace : "(none)") << "\n";
  out << "END\n";
  return 0;
}

// ------------------------------------------------------------- processes

struct Child {
  UniqueHandle process;
  DWORD id = 0;
};

Child start(const std::string& program, const std::vector<std::string>& args) {
  std::wstring line = quoteArgument(widen(program));
  for (const auto& a : args) line += L" " + quoteArgument(widen(a));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return {};
  CloseHandle(pi.hThread);
  return {UniqueHandle(pi.hProcess), pi.dwProcessId};
}

// Waits up to ms for the process; its exit status, or -1 while it runs.
long waitExit(const Child& c, DWORD ms) {
  if (WaitForSingleObject(c.process.get(), ms) != WAIT_OBJECT_0) return -1;
  DWORD code = 0;
  GetExitCodeProcess(c.process.get(), &code);
  return static_cast<long>(code);
}

// The word STALE stands for the handle of a window that no longer exists.
int ends(const std::string& scr, std::vector<std::string> args) {
  std::string line;
  for (auto& a : args) {
    if (a == "STALE") {
      HWND gone = CreateWindowExW(0, L"STATIC", L"gone", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                                  nullptr, nullptr, nullptr);
      DestroyWindow(gone);
      a = std::to_string(reinterpret_cast<std::uintptr_t>(gone));
      line += " (stale)";
    }
    line += " " + a;
  }
  const auto t = Clock::now();
  Child c = start(scr, args);
  const long code = waitExit(c, 5000);
  const long ms = msSince(t);
  check(code == 0 && ms < 3000, line + " ends at once with 0 (status " + std::to_string(code) +
                                    ", " + std::to_string(ms) + " ms)");
  if (code < 0) TerminateProcess(c.process.get(), 9);
  return failures ? 1 : 0;
}

// --------------------------------------------------------------- preview

LRESULT CALLBACK parentProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_ERASEBKGND) return 1;
  return DefWindowProcW(w, m, wp, lp);
}

void pump(DWORD ms) {
  const auto t = Clock::now();
  MSG msg;
  while (msSince(t) < static_cast<long>(ms)) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    Sleep(10);
  }
}

// A w x h bitmap of this program's own, 32 bits a pixel, rows from the top,
// drawn into through dc; rgb() reads it back.
class Canvas {
 public:
  Canvas(int w, int h) : w_(w), h_(h), screen_(GetDC(nullptr)), dc_(CreateCompatibleDC(screen_)) {
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    bitmap_ = CreateDIBSection(dc_, &bi, DIB_RGB_COLORS, &bits_, nullptr, 0);
    old_ = SelectObject(dc_, bitmap_);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  ~Canvas() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
    ReleaseDC(nullptr, screen_);
  }
  HDC dc() const { return dc_; }
  HDC screen() const { return screen_; }
  std::vector<std::uint8_t> rgb() const {
    std::vector<std::uint8_t> out(static_cast<size_t>(w_) * h_ * 3);
    const auto* px = static_cast<const std::uint8_t*>(bits_);
    for (size_t i = 0; bits_ && i < static_cast<size_t>(w_) * h_; ++i)
      for (int k = 0; k < 3; ++k) out[i * 3 + k] = px[i * 4 + 2 - k];
    return out;
  }

 private:
  int w_, h_;
  HDC screen_;
  HDC dc_;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  void* bits_ = nullptr;
};

// The screen's pixels under r, as RGB.
std::vector<std::uint8_t> grab(const RECT& r) {
  Canvas canvas(r.right - r.left, r.bottom - r.top);
  BitBlt(canvas.dc(), 0, 0, r.right - r.left, r.bottom - r.top, canvas.screen(), r.left, r.top,
         SRCCOPY);
  return canvas.rgb();
}

// Mean absolute difference per channel between screen pixels and an image.
double difference(const std::vector<std::uint8_t>& rgb, const Image& img) {
  double sum = 0;
  const size_t n = static_cast<size_t>(img.width) * img.height;
  if (rgb.size() != n * 3) return 255;
  for (size_t i = 0; i < n; ++i)
    for (int c = 0; c < 3; ++c) sum += std::abs(int(rgb[i * 3 + c]) - int(img.rgba[i * 4 + c]));
  return sum / (n * 3.0);
}

// What StretchDIBits makes of the picture's crop at w x h in mode (HALFTONE,
// COLORONCOLOR) in a bitmap of this program's own: the reference for the
// child's pixels, made by the same call.
std::vector<std::uint8_t> stretched(const Image& picture, int w, int h, int mode) {
  const std::vector<std::uint8_t> bgra = bgraPixels(picture);
  const Crop c = previewSource(w, h, picture.width, picture.height);
  // The crop's rows as a DIB of their own, as the preview hands them over.
  BITMAPINFO src{};
  src.bmiHeader = {sizeof(BITMAPINFOHEADER), picture.width, -c.h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  Canvas canvas(w, h);
  SetStretchBltMode(canvas.dc(), mode);
  SetBrushOrgEx(canvas.dc(), 0, 0, nullptr);
  StretchDIBits(canvas.dc(), 0, 0, w, h, c.x, 0, c.w, c.h,
                bgra.data() + static_cast<std::size_t>(c.y) * picture.width * 4, &src,
                DIB_RGB_COLORS, SRCCOPY);
  return canvas.rgb();
}

double difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 255;
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
  return sum / static_cast<double>(a.size());
}

// A framed window whose client area is w x h, standing in for the control
// panel's preview window.
HWND makeParent(int w, int h) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = parentProc;
  wc.lpszClassName = L"VlTestParent";
  RegisterClassExW(&wc);
  RECT want{0, 0, w, h};
  AdjustWindowRectEx(&want, WS_OVERLAPPEDWINDOW, FALSE, 0);
  HWND parent = CreateWindowExW(0, L"VlTestParent", L"Preview parent",
                                WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, want.right - want.left,
                                want.bottom - want.top, nullptr, nullptr, nullptr, nullptr);
  pump(300);
  return parent;
}

// What the preview paints, compared with the picture's crop. Wine does not
// show what a process paints into a child of another process's window, so
// the backend's preview runs here on a thread of this process, into a window
// of this process; the real program's window is checked by `preview`.
int previewPixels(int w, int h, DWORD holdMs) {
  HWND parent = makeParent(w, h);
  std::thread([parent] {
    WindowsPlatform p;
    (void)p.runPreview(reinterpret_cast<std::uintptr_t>(parent), previewPicture());
  }).detach();
  HWND child = nullptr;
  for (auto t = Clock::now(); !child && msSince(t) < 10000; pump(50))
    child = FindWindowExW(parent, nullptr, L"VerodLunaraPreview", nullptr);
  check(child != nullptr, "the preview's child window exists");
  pump(800);
  auto picture = decodePreview();
  check(picture.ok(), "the embedded picture decodes");
  if (child && picture) {
    POINT origin{0, 0};
    ClientToScreen(parent, &origin);
    const auto shot = grab({origin.x, origin.y, origin.x + w, origin.y + h});
    const double crop = difference(shot, previewFrame(picture.value(), w, h));
    const Crop src = previewSource(w, h, 768, 480);
    std::printf("%dx%d: crop %d,%d %dx%d; mean difference %.2f\n", w, h, src.x, src.y, src.w, src.h,
                crop);
    check(crop < 12.0, "the child shows the picture's crop (mean difference per channel " +
                           std::to_string(crop) + ")");
    // Scaled with halftone averaging, not by dropping pixels: the same call
    // in this program gives the same pixels, and plain stretching other
    // ones.
    const double halftone = difference(shot, stretched(picture.value(), w, h, HALFTONE));
    const double plain = difference(shot, stretched(picture.value(), w, h, COLORONCOLOR));
    std::printf("against halftone %.3f, against plain stretching %.3f\n", halftone, plain);
    check(halftone < 0.5 && plain > 2 * halftone + 1.0,
          "the child is scaled with halftone (mean difference " + std::to_string(halftone) +
              "; plain stretching " + std::to_string(plain) + ")");
  }
  pump(holdMs);
  return failures ? 1 : 0;
}

int preview(const std::string& scr, int w, int h, DWORD holdMs) {
  HWND parent = makeParent(w, h);
  const std::string handle = std::to_string(reinterpret_cast<std::uintptr_t>(parent));
  Child c = start(scr, {"/p", handle});
  check(c.process != nullptr, "the preview starts with /p " + handle);

  HWND child = nullptr;
  for (auto t = Clock::now(); !child && msSince(t) < 15000; pump(50))
    child = FindWindowExW(parent, nullptr, L"VerodLunaraPreview", nullptr);
  check(child != nullptr, "the child window of class VerodLunaraPreview exists");
  if (!child) {
    TerminateProcess(c.process.get(), 9);
    return 1;
  }
  DWORD owner = 0;
  GetWindowThreadProcessId(child, &owner);
  check(owner == c.id, "the child belongs to the preview process");
  check(!IsWindowEnabled(child), "the child is disabled");
  check((GetWindowLongPtrW(child, GWL_STYLE) & WS_CHILD) != 0, "the child is a child window");
  RECT pc, cc;
  GetClientRect(parent, &pc);
  GetWindowRect(child, &cc);
  POINT origin{0, 0};
  ClientToScreen(parent, &origin);
  check(cc.left == origin.x && cc.top == origin.y && cc.right - cc.left == pc.right &&
            cc.bottom - cc.top == pc.bottom,
        "the child covers the parent's client area (" + std::to_string(cc.right - cc.left) + "x" +
            std::to_string(cc.bottom - cc.top) + ")");

  pump(holdMs);
  // Wine's DestroyWindow waits about 2 s for the other process's child;
  // the parent is gone when it returns.
  auto closed = Clock::now();
  DestroyWindow(parent);
  std::printf("DestroyWindow took %ld ms\n", msSince(closed));
  closed = Clock::now();
  const long code = waitExit(c, 3000);
  const long ms = msSince(closed);
  check(code == 0,
        "closing the parent ends the preview with 0 (status " + std::to_string(code) + ")");
  check(code >= 0 && ms <= 1000, "... within a second (" + std::to_string(ms) + " ms)");
  if (code < 0) TerminateProcess(c.process.get(), 9);
  return failures ? 1 : 0;
}

// -------------------------------------------------------- the web view

struct ViewFound {
  DWORD pid;
  HWND window;
};

BOOL CALLBACK findView(HWND w, LPARAM lp) {
  auto* f = reinterpret_cast<ViewFound*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  wchar_t cls[64] = {};
  GetClassNameW(w, cls, 64);
  if (pid == f->pid && std::wstring(cls) == L"VerodLunaraView") {
    f->window = w;
    return FALSE;
  }
  return TRUE;
}

void sendKey(WORD key, DWORD holdMs) {
  INPUT in[1] = {};
  in[0].type = INPUT_KEYBOARD;
  in[0].ki.wVk = key;
  SendInput(1, in, sizeof(INPUT));
  Sleep(holdMs);
  in[0].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(1, in, sizeof(INPUT));
}

void sendClick(DWORD holdMs) {
  INPUT in[1] = {};
  in[0].type = INPUT_MOUSE;
  in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  SendInput(1, in, sizeof(INPUT));
  Sleep(holdMs);
  in[0].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(1, in, sizeof(INPUT));
}

// Moves the pointer right by dx through injected input (dx 0: a pointer
// event that moves nothing, as sensor noise gives); prints where it is.
void sendMove(int dx) {
  POINT p;
  GetCursorPos(&p);
  INPUT in[1] = {};
  in[0].type = INPUT_MOUSE;
  in[0].mi.dwFlags = MOUSEEVENTF_MOVE;
  if (dx != 0) {
    // Absolute: wine accelerates relative moves (9 becomes 18).
    in[0].mi.dwFlags |= MOUSEEVENTF_ABSOLUTE;
    in[0].mi.dx = MulDiv(p.x + dx, 65536, GetSystemMetrics(SM_CXSCREEN)) + 32;
    in[0].mi.dy = MulDiv(p.y, 65536, GetSystemMetrics(SM_CYSCREEN)) + 32;
  }
  SendInput(1, in, sizeof(INPUT));
  Sleep(20);
  POINT q;
  GetCursorPos(&q);
  std::printf("sent %ld %ld\n", q.x - p.x, q.y - p.y);
  // Wine may scale relative moves; the pointer must end exactly dx away.
  if (q.x != p.x + dx || q.y != p.y) SetCursorPos(p.x + dx, p.y);
  GetCursorPos(&q);
  std::printf("moved %ld %ld\n", q.x - p.x, q.y - p.y);
}

// Starts scr with args and works through steps, comma-separated, printing
// what it sees; the Node side judges the lines.
//   painted=MS the colour near the window's corner once it is the page's,
//              or MS after the start, and when ("painted RRGGBB after MS")
//   pixel      the colour at the centre of the window's part on the screen
//              ("pixel RRGGBB")
//   placed     waits until the saver has placed the window (topmost, the
//              last thing it sets)
//   info       style, extended style, window and client rectangles
//   sleep=MS   waits
//   key=MS     a key pressed for MS milliseconds
//   click=MS   a left click held MS milliseconds
//   move=DX    the pointer DX pixels to the right (0: a motionless event)
//   close      WM_CLOSE to the window, as its close box sends
//   alive      "alive 1" when the program still runs
//   cursor     the pointer as the system shows it to every program
//              ("cursor shown|hidden"): over a saver, hidden
//   foreground a window of this program in the foreground, over the saver
//              (its raw input must still reach the saver)
// The first line after "window found" says how long after the start the
// window appeared ("found after MS").
// Then the exit status ("exit N", or "exit running" after the wait=MS given
// as the first step, default 10000, when it is ended).
int view(const std::string& scr, const std::string& steps, const std::vector<std::string>& args) {
  SetCursorPos(500, 400);
  DWORD waitMs = 10000;
  const auto started = Clock::now();
  Child c = start(scr, args);
  ViewFound f{c.id, nullptr};
  for (auto t = Clock::now(); !f.window && msSince(t) < 20000 && waitExit(c, 0) < 0; Sleep(5))
    EnumWindows(findView, reinterpret_cast<LPARAM>(&f));
  std::printf("window %s\nfound after %ld\n", f.window ? "found" : "none", msSince(started));
  UniqueWindow front;
  size_t start = 0;
  while (f.window && start <= steps.size()) {
    size_t end = steps.find(',', start);
    if (end == std::string::npos) end = steps.size();
    const std::string step = steps.substr(start, end - start);
    start = end + 1;
    const size_t eq = step.find('=');
    const std::string name = step.substr(0, eq);
    const int value = eq == std::string::npos ? 0 : std::atoi(step.c_str() + eq + 1);
    if (name == "wait") {
      waitMs = static_cast<DWORD>(value);
    } else if (name == "painted") {
      // The first moment the centre shows the page's colour, up to value ms
      // after the start: "painted RRGGBB after MS".
      RECT r;
      GetWindowRect(f.window, &r);
      const int x = std::max<int>(r.left, 0) + 10, y = std::max<int>(r.top, 0) + 10;
      std::vector<std::uint8_t> rgb;
      do {
        rgb = grab({x, y, x + 1, y + 1});
        if (rgb[0] == 0x14 && rgb[1] == 0x12 && rgb[2] == 0x1F) break;
        Sleep(5);
      } while (msSince(started) < value);
      std::printf("painted %02X%02X%02X after %ld\n", rgb[0], rgb[1], rgb[2], msSince(started));
    } else if (name == "pixel") {
      // The centre of the part of the window on the screen.
      RECT r, screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}, shown;
      GetWindowRect(f.window, &r);
      IntersectRect(&shown, &r, &screen);
      const int x = (shown.left + shown.right) / 2, y = (shown.top + shown.bottom) / 2;
      const auto rgb = grab({x, y, x + 1, y + 1});
      std::printf("pixel %02X%02X%02X\n", rgb[0], rgb[1], rgb[2]);
    } else if (name == "placed") {
      for (auto t = Clock::now(); msSince(t) < 20000; Sleep(20))
        if (GetWindowLongPtrW(f.window, GWL_EXSTYLE) & WS_EX_TOPMOST) break;
    } else if (name == "info") {
      RECT r, cr;
      GetWindowRect(f.window, &r);
      GetClientRect(f.window, &cr);
      std::printf("style %08lX\nexstyle %08lX\nrect %ld %ld %ld %ld\nclient %ld %ld\n",
                  static_cast<unsigned long>(GetWindowLongPtrW(f.window, GWL_STYLE)),
                  static_cast<unsigned long>(GetWindowLongPtrW(f.window, GWL_EXSTYLE)), r.left,
                  r.top, r.right, r.bottom, cr.right, cr.bottom);
    } else if (name == "sleep") {
      Sleep(static_cast<DWORD>(value));
    } else if (name == "key") {
      sendKey(VK_SPACE, static_cast<DWORD>(value));
    } else if (name == "click") {
      sendClick(static_cast<DWORD>(value));
    } else if (name == "move") {
      sendMove(value);
    } else if (name == "close") {
      PostMessageW(f.window, WM_CLOSE, 0, 0);
    } else if (name == "cursor") {
      CURSORINFO info{};
      info.cbSize = sizeof info;
      const bool read = GetCursorInfo(&info);
      // Hidden both ways: the display count below zero (no CURSOR_SHOWING)
      // and no cursor image over the window.
      std::printf("cursor %s\ncursor flags %lu handle %p\n",
                  !read                                           ? "unreadable"
                  : (info.flags & CURSOR_SHOWING) || info.hCursor ? "shown"
                                                                  : "hidden",
                  static_cast<unsigned long>(info.flags), static_cast<void*>(info.hCursor));
    } else if (name == "foreground") {
      front.reset(CreateWindowExW(WS_EX_TOPMOST, L"STATIC", L"in front", WS_POPUP | WS_VISIBLE, 10,
                                  10, 200, 100, nullptr, nullptr, nullptr, nullptr));
      SetForegroundWindow(front.get());
      pump(200);
      std::printf("foreground %s\n", GetForegroundWindow() == front.get() ? "ours" : "other");
    } else if (name == "alive") {
      POINT p;
      GetCursorPos(&p);
      std::printf("alive %d\npointer %ld %ld\n", waitExit(c, 0) < 0 ? 1 : 0, p.x, p.y);
    }
  }
  const auto last = Clock::now();
  const long code = waitExit(c, waitMs);
  std::printf("ended after %ld ms\n", msSince(last));
  if (code < 0) {
    std::printf("exit running\n");
    TerminateProcess(c.process.get(), 9);
    waitExit(c, 5000);
  } else {
    std::printf("exit %ld\n", code);
  }
  std::fflush(stdout);
  return 0;
}

// ------------------------------------------------------------ resources

// What Windows reads from the file itself: the Screen Saver list's name
// (string 1), the version's description, an icon.
int resources(const std::string& scr) {
  HMODULE m = LoadLibraryExW(widen(scr).c_str(), nullptr,
                             LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  check(m != nullptr, "the program opens as a resource file");
  if (!m) return 1;
  wchar_t name[64] = {};
  LoadStringW(m, 1, name, 64);
  check(std::wstring(name) == L"Verod Lunara", "string 1 is \"" + narrow(name) + "\"");
  const DWORD size = GetFileVersionInfoSizeW(widen(scr).c_str(), nullptr);
  std::vector<std::uint8_t> info(size);
  wchar_t* description = nullptr;
  UINT length = 0;
  const bool version = size && GetFileVersionInfoW(widen(scr).c_str(), 0, size, info.data()) &&
                       VerQueryValueW(info.data(), L"\\StringFileInfo\\040604B0\\FileDescription",
                                      reinterpret_cast<void**>(&description), &length);
  check(version && description && std::wstring(description) == L"Verod Lunara",
        "the version information describes it as Verod Lunara");
  wchar_t* fileVersion = nullptr;
  const bool versioned =
      version && VerQueryValueW(info.data(), L"\\StringFileInfo\\040604B0\\FileVersion",
                                reinterpret_cast<void**>(&fileVersion), &length);
  VS_FIXEDFILEINFO* fixed = nullptr;
  const bool numbered =
      version && VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length);
  const std::string numbers = numbered && fixed
                                  ? std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                                        std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                                        std::to_string(HIWORD(fixed->dwFileVersionLS))
                                  : "none";
  check(versioned && fileVersion && narrow(fileVersion) == VL_EXPECTED_VERSION &&
            numbers == VL_EXPECTED_VERSION,
        std::string("the version is the project's ") + VL_EXPECTED_VERSION + " (" +
            (fileVersion ? narrow(fileVersion) : "none") + ", " + numbers + ")");
  // The manifest's own assembly carries the same version (four numbers).
  HRSRC manifest = FindResourceW(m, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24) /* RT_MANIFEST */);
  const char* manifestText =
      manifest ? static_cast<const char*>(LockResource(LoadResource(m, manifest))) : nullptr;
  const std::string manifestXml =
      manifestText ? std::string(manifestText, SizeofResource(m, manifest)) : std::string();
  const std::string identity =
      std::string("name=\"VerodLunara.Screensaver\" version=\"") + VL_EXPECTED_VERSION + ".0\"";
  check(manifestXml.find(identity) != std::string::npos,
        std::string("the manifest's assembly is version ") + VL_EXPECTED_VERSION + ".0");
  for (int size : {16, 32, 48, 256}) {
    // The icon group's image of exactly that size, not a scaled one.
    HRSRC group = FindResourceW(m, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */);
    auto* dir = group ? static_cast<BYTE*>(LockResource(LoadResource(m, group))) : nullptr;
    const int id = dir ? LookupIconIdFromDirectoryEx(dir, TRUE, size, size, LR_DEFAULTCOLOR) : 0;
    HRSRC image =
        id ? FindResourceW(m, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(3) /* RT_ICON */) : nullptr;
    auto* bytes = image ? static_cast<const BYTE*>(LockResource(LoadResource(m, image))) : nullptr;
    int width = 0;
    if (bytes && std::memcmp(bytes, "\x89PNG", 4) == 0)
      width = (bytes[16] << 24) | (bytes[17] << 16) | (bytes[18] << 8) | bytes[19];
    else if (bytes)
      width = *reinterpret_cast<const std::int32_t*>(bytes + 4);
    check(width == size, "it has an icon image of " + std::to_string(size) + " pixels (" +
                             std::to_string(width) + ")");
  }
  FreeLibrary(m);
  return failures ? 1 : 0;
}

// ---------------------------------------------------------- message box

struct Found {
  DWORD pid;
  HWND box;
};

BOOL CALLBACK findBox(HWND w, LPARAM lp) {
  auto* f = reinterpret_cast<Found*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  wchar_t cls[64] = {}, title[64] = {};
  GetClassNameW(w, cls, 64);
  GetWindowTextW(w, title, 64);
  if (pid == f->pid && std::wstring(cls) == L"#32770" && std::wstring(title) == L"Verod Lunara") {
    f->box = w;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK listButton(HWND w, LPARAM lp) {
  wchar_t cls[32] = {}, text[64] = {};
  GetClassNameW(w, cls, 32);
  if (lstrcmpiW(cls, L"Button") == 0 && IsWindowVisible(w)) {
    GetWindowTextW(w, text, 64);
    reinterpret_cast<std::vector<std::wstring>*>(lp)->push_back(text);
  }
  return TRUE;
}

BOOL CALLBACK findIcon(HWND w, LPARAM lp) {
  wchar_t cls[32] = {};
  GetClassNameW(w, cls, 32);
  if (lstrcmpiW(cls, L"Static") == 0 &&
      (GetWindowLongPtrW(w, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
    *reinterpret_cast<HWND*>(lp) = w;
    return FALSE;
  }
  return TRUE;
}

// The system icon a message box shows, by its IDI_ name; "none" or "other".
// Compared by the pixels on the screen: an icon handle of another process
// draws nothing here.
std::string boxIcon(HWND box) {
  HWND control = nullptr;
  EnumChildWindows(box, findIcon, reinterpret_cast<LPARAM>(&control));
  if (!control) return "none";
  RECT r;
  GetWindowRect(control, &r);
  r.right = r.left + 32;
  r.bottom = r.top + 32;
  const auto shown = grab(r);
  const std::pair<const wchar_t*, const char*> known[] = {{IDI_WARNING, "warning"},
                                                          {IDI_ERROR, "error"},
                                                          {IDI_INFORMATION, "information"},
                                                          {IDI_QUESTION, "question"}};
  for (const auto& [id, name] : known) {
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 32, -32, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bmp);
    // The control's own background under the icon's clear pixels.
    HBRUSH back = CreateSolidBrush(RGB(shown[0], shown[1], shown[2]));
    RECT all{0, 0, 32, 32};
    FillRect(mem, &all, back);
    DeleteObject(back);
    DrawIconEx(mem, 0, 0, LoadIconW(nullptr, id), 32, 32, 0, nullptr, DI_NORMAL);
    const auto* px = static_cast<const std::uint8_t*>(bits);
    double sum = 0;
    for (size_t i = 0; i < 32 * 32; ++i)
      for (int c = 0; c < 3; ++c) sum += std::abs(int(px[i * 4 + 2 - c]) - int(shown[i * 3 + c]));
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    if (sum / (32 * 32 * 3) < 8) return name;
  }
  return "other";
}

// What a message box stands over: its owner window ("owner none", or its
// class, whether it is topmost, its rectangle and the colour at its
// centre), and whether the box itself is topmost.
void describeOwner(HWND box) {
  HWND owner = GetWindow(box, GW_OWNER);
  std::printf("box topmost %d\n", (GetWindowLongPtrW(box, GWL_EXSTYLE) & WS_EX_TOPMOST) ? 1 : 0);
  if (!owner) {
    std::printf("owner none\n");
    return;
  }
  wchar_t cls[64] = {};
  GetClassNameW(owner, cls, 64);
  RECT r;
  GetWindowRect(owner, &r);
  // A corner, away from the box in the middle.
  const auto rgb = grab({r.left + 2, r.top + 2, r.left + 3, r.top + 3});
  std::printf("owner %s topmost %d rect %ld %ld %ld %ld pixel %02X%02X%02X\n", narrow(cls).c_str(),
              (GetWindowLongPtrW(owner, GWL_EXSTYLE) & WS_EX_TOPMOST) ? 1 : 0, r.left, r.top,
              r.right, r.bottom, rgb[0], rgb[1], rgb[2]);
}

// The program's box captioned "Verod Lunara", waited for up to 20 s; null
// (after a failed check, with the program ended) when none comes. what
// prefixes the check's text.
HWND awaitBox(const Child& c, const std::string& what) {
  Found f{c.id, nullptr};
  for (auto t = Clock::now(); !f.box && msSince(t) < 20000; Sleep(100))
    EnumWindows(findBox, reinterpret_cast<LPARAM>(&f));
  check(f.box != nullptr,
        (what.empty() ? "" : what + ": ") + "a message box captioned \"Verod Lunara\"");
  if (!f.box) TerminateProcess(c.process.get(), 9);
  return f.box;
}

// The message when the carried loader cannot be placed: its own text (not
// the missing runtime's), one OK button, status 1.
int loaderbox(const std::string& scr, const std::vector<std::string>& args) {
  Child c = start(scr, args);
  Found f{c.id, awaitBox(c, {})};
  if (!f.box) return 1;
  wchar_t text[2048] = {};
  GetDlgItemTextW(f.box, 0xFFFF, text, 2048);
  const std::string shown = narrow(text);
  std::printf("text:\n%s\n", shown.c_str());
  check(shown.starts_with("Verod Lunara kunne ikke lægge sin del WebView2Loader.dll i mappen"),
        "the text says the loader could not be placed");
  check(shown.find("ikke Microsoft Edge WebView2 Runtime, der mangler") != std::string::npos,
        "... and that the runtime is not what is missing");
  std::vector<std::wstring> buttons;
  EnumChildWindows(f.box, listButton, reinterpret_cast<LPARAM>(&buttons));
  check(buttons.size() == 1, "one button");
  const std::string icon = boxIcon(f.box);
  check(icon == "error", "the error icon (" + icon + ")");
  describeOwner(f.box);
  PostMessageW(f.box, WM_COMMAND, IDOK, 0);
  const long code = waitExit(c, 5000);
  check(code == 1, "OK ends the program with 1 (status " + std::to_string(code) + ")");
  if (code < 0) TerminateProcess(c.process.get(), 9);
  return failures ? 1 : 0;
}

// Any box the program shows: its text, what it stands over, then OK and the
// program's exit status ("box exit N").
int box(const std::string& scr, const std::vector<std::string>& args) {
  Child c = start(scr, args);
  Found f{c.id, awaitBox(c, {})};
  if (!f.box) return 1;
  // Found as it is made: its text may come a moment later.
  wchar_t text[2048] = {};
  for (auto t = Clock::now(); !text[0] && msSince(t) < 3000; Sleep(50))
    GetDlgItemTextW(f.box, 0xFFFF, text, 2048);
  std::printf("box text %s\n", narrow(text).c_str());
  describeOwner(f.box);
  PostMessageW(f.box, WM_COMMAND, IDOK, 0);
  const long code = waitExit(c, 5000);
  std::printf("box exit %ld\n", code);
  if (code < 0) TerminateProcess(c.process.get(), 9);
  return failures ? 1 : 0;
}

int msgbox(const std::string& scr, const std::vector<std::string>& args) {
  std::string line;
  for (const auto& a : args) line += " " + a;
  Child c = start(scr, args);
  Found f{c.id, awaitBox(c, line)};
  if (!f.box) return 1;
  wchar_t text[1024] = {};
  GetDlgItemTextW(f.box, 0xFFFF, text, 1024);
  // Wine's message box shows line feeds as CR LF in its text control.
  std::string shown = narrow(text);
  std::string plain;
  for (char ch : shown)
    if (ch != '\r') plain += ch;
  std::printf("text:\n%s\n", plain.c_str());
  check(plain == runtimeMissingText(), line + ": the text is the missing-runtime message");
  std::vector<std::wstring> buttons;
  EnumChildWindows(f.box, listButton, reinterpret_cast<LPARAM>(&buttons));
  std::string names;
  for (const auto& b : buttons) {
    names += '[';
    names += narrow(b);
    names += ']';
  }
  check(buttons.size() == 2 && GetDlgItem(f.box, IDOK) && GetDlgItem(f.box, IDCANCEL),
        line + ": two buttons, OK and Cancel " + names);
  const std::string icon = boxIcon(f.box);
  check(icon == "warning", line + ": the warning icon (" + icon + ")");
  describeOwner(f.box);
  PostMessageW(f.box, WM_COMMAND, IDCANCEL, 0);
  const long code = waitExit(c, 5000);
  check(code == 1, line + ": Cancel ends the program with 1 (status " + std::to_string(code) + ")");
  if (code < 0) TerminateProcess(c.process.get(), 9);
  return failures ? 1 : 0;
}

// The least a program can do before its window shows: the baseline for how
// soon the saver covers its screen under this wine, on this machine.
int bare() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.hbrBackground = CreateSolidBrush(RGB(0x14, 0x12, 0x1F));
  wc.lpszClassName = L"VerodLunaraView";
  RegisterClassExW(&wc);
  HWND w = CreateWindowExW(WS_EX_TOPMOST, L"VerodLunaraView", L"bare", WS_POPUP | WS_VISIBLE, 0, 0,
                           200, 200, nullptr, nullptr, nullptr, nullptr);
  UpdateWindow(w);
  pump(1500);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const auto args = programArguments(argc, argv);
  if (args.empty()) return 2;
  const std::string& mode = args[0];
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (mode == "store") return store();
  if (mode == "clear-store") {
    deleteKey();
    return 0;
  }
  if (mode == "words") return words();
  if (mode == "bare") return bare();
  if (mode == "fanout" && rest.size() == 1) return fanout(rest[0]);
  if (mode == "record") return record(argc, argv);
  if (mode == "orphan" && rest.size() == 1) return orphan(rest[0]);
  if (mode == "linger" && rest.size() == 1) return linger(rest[0]);
  if (mode == "ends" && !rest.empty()) return ends(rest[0], {rest.begin() + 1, rest.end()});
  if (mode == "view" && rest.size() >= 2)
    return view(rest[0], rest[1], {rest.begin() + 2, rest.end()});
  if (mode == "resources" && rest.size() == 1) return resources(rest[0]);
  if (mode == "loaderbox" && !rest.empty())
    return loaderbox(rest[0], {rest.begin() + 1, rest.end()});
  if (mode == "msgbox" && !rest.empty()) return msgbox(rest[0], {rest.begin() + 1, rest.end()});
  if (mode == "box" && !rest.empty()) return box(rest[0], {rest.begin() + 1, rest.end()});
  if (mode == "preview-pixels" && rest.size() >= 2)
    return previewPixels(std::atoi(rest[0].c_str()), std::atoi(rest[1].c_str()),
                         rest.size() > 2 ? static_cast<DWORD>(std::atoi(rest[2].c_str())) : 0);
  if (mode == "preview" && rest.size() >= 3)
    return preview(rest[0], std::atoi(rest[1].c_str()), std::atoi(rest[2].c_str()),
                   rest.size() > 3 ? static_cast<DWORD>(std::atoi(rest[3].c_str())) : 0);
  std::fprintf(stderr, "vl_wintest: unknown subcommand\n");
  return 2;
}
