// Preview mode: the still picture in a disabled child of the control panel's
// preview window, until that window goes away.
#include <cstdlib>
#include <thread>

#include "picture.h"
#include "rules.h"
#include "win_platform.h"

namespace vl {

namespace {

constexpr const wchar_t* kPreviewClass = L"VerodLunaraPreview";
constexpr DWORD kParentWatchMs = 500;

// What the window procedure paints: made before the window exists, only
// read afterwards.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bgra;
  BITMAPINFO info{};
};

LRESULT CALLBACK previewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      const auto* picture =
          reinterpret_cast<const Picture*>(GetWindowLongPtrW(window, GWLP_USERDATA));
      RECT client{};
      GetClientRect(window, &client);
      if (picture && dc) {
        const int cw = client.right - client.left;
        const int ch = client.bottom - client.top;
        const Crop src = previewSource(cw, ch, picture->width, picture->height);
        SetStretchBltMode(dc, HALFTONE);
        // HALFTONE wants its brush origin reset after the mode is set.
        SetBrushOrgEx(dc, 0, 0, nullptr);
        // The crop's rows are handed over as a DIB of their own, read from
        // its first row: StretchDIBits counts a top-down DIB's source rows
        // from its last row (a crop that keeps the picture's top showed its
        // bottom rows), and with ySrc 0 over the whole DIB either reading
        // gives the same rows.
        BITMAPINFO rows = picture->info;
        rows.bmiHeader.biHeight = -src.h;
        const std::uint8_t* first =
            picture->bgra.data() + static_cast<std::size_t>(src.y) * picture->width * 4;
        if (src.h > 0)
          StretchDIBits(dc, 0, 0, cw, ch, src.x, 0, src.w, src.h, first, &rows, DIB_RGB_COLORS,
                        SRCCOPY);
      }
      EndPaint(window, &paint);
      return 0;
    }
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

int WindowsPlatform::runPreview(std::uint64_t parentHandle, std::span<const std::uint8_t> png) {
  if (parentHandle == 0) return 0;
  // The control panel measures its monitor picture in physical pixels; a
  // process the system scales would get a smaller client rectangle and fill
  // only part of it at 125-200 %.
  setDpiAwareness();
  const HWND parent = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(parentHandle));

  auto decoded = decodePng(png);
  if (!decoded) return 0;
  Picture picture;
  picture.width = decoded.value().width;
  picture.height = decoded.value().height;
  picture.bgra = bgraPixels(decoded.value());
  BITMAPINFOHEADER& header = picture.info.bmiHeader;
  header.biSize = sizeof(BITMAPINFOHEADER);
  header.biWidth = picture.width;
  header.biHeight = -picture.height;  // rows from top to bottom
  header.biPlanes = 1;
  header.biBitCount = 32;
  header.biCompression = BI_RGB;

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = previewProc;
  wc.lpszClassName = kPreviewClass;
  (void)RegisterClassExW(&wc);

  RECT client{};
  GetClientRect(parent, &client);
  const UniqueWindow child(CreateWindowExW(
      0, kPreviewClass, nullptr, WS_CHILD | WS_VISIBLE | WS_DISABLED, 0, 0,
      client.right - client.left, client.bottom - client.top, parent, nullptr, nullptr, nullptr));
  // A stale handle names no window: nothing is created and the mode ends.
  if (!child) return 0;
  SetWindowLongPtrW(child.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&picture));
  SetWindowPos(child.get(), HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW);

  // The control panel closes without telling its preview; the watch notices
  // and ends the process. Detached: it never returns, and the process's end
  // is its end.
  std::thread([parent] {
    for (;;) {
      Sleep(kParentWatchMs);
      if (!IsWindow(parent)) std::_Exit(0);
    }
  }).detach();

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}

}  // namespace vl
