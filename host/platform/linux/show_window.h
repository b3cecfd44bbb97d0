#pragma once
// The window the show runner paints into, kept apart from the engine that
// runs the page (runner.h): the engine asks for a window's size and rate,
// paints the picture's changed rectangles into its surface and puts them;
// the window tells the engine when it was resized, hidden from view, given
// a key, or must end. The X11 window (x11_show_window.h) is one, the layer
// surface of the native Wayland saver (wayland_show_window.h) another.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "frames.h"
#include "platform.h"

namespace vl::linux_backend {

// What a show window is made for.
struct ShowWindowOptions {
  std::string title;
  // The size of a window that neither covers nor fills another.
  int width = 0;
  int height = 0;
  std::uint32_t background = 0;  // 0xRRGGBB
  // The saver's: cover() will put it over a monitor (on X11 an
  // override-redirect window from the start).
  bool coversScreen = false;
  // The first saver takes the keyboard and pointer once it covers.
  bool grabInput = false;
  // Hack mode: fill this window (0: the root) instead of one of our own.
  std::optional<std::uint64_t> embedInto;
};

// Called on the loop's thread.
class ShowWindowEvents {
 public:
  // The window's whole size, device pixels.
  virtual void windowResized(int width, int height) = 0;
  // Nobody can see the window (covered, the display asleep), or again can.
  virtual void windowHidden(bool hidden) = 0;
  // A key for the page, as the text it types (UTF-8).
  virtual void windowKey(const char* text) = 0;
  // The window is gone or the show must end (its owner's end, a signal).
  virtual void windowEnds() = 0;

 protected:
  ~ShowWindowEvents() = default;
};

class ShowWindow {
 public:
  ShowWindow() = default;
  ShowWindow(const ShowWindow&) = delete;
  ShowWindow& operator=(const ShowWindow&) = delete;
  virtual ~ShowWindow() = default;

  // Events go to events from now on (null: nowhere).
  virtual void listen(ShowWindowEvents* events) = 0;
  // The window's handle for the windowing system; 0 once it is gone.
  virtual std::uint64_t nativeWindow() const = 0;
  virtual Size size() const = 0;
  // The display's refresh rate, for the page's animation frames.
  virtual int refreshRateHz() = 0;
  // How the window's pixels keep their colours.
  virtual PixelFormat pixelFormat() const = 0;

  // Saver mode: borderless over rect, above every other window.
  virtual void cover(const Rect& rect) = 0;
  virtual void hidePointer() = 0;
  // The loop runs: a window not placed by cover() appears now.
  virtual void show() = 0;
  // The loop is about to run: in hack mode, the signals that end a display
  // mode end the show (windowEnds).
  virtual void watchEndSignals() = 0;

  // The picture's pixels: repaint paints a new or resized surface whole;
  // the caller paints into surface() and says with changed() what the next
  // put() shows. placePicture puts the picture's part of the window at x, y,
  // width x height; false (as from put) when the window server refused,
  // after which the window is of no use.
  virtual void usePainter(std::function<void(Surface)> repaint) = 0;
  virtual bool placePicture(int x, int y, int width, int height) = 0;
  virtual std::optional<Surface> surface() const = 0;
  virtual void changed(std::span<const Rect> rects) = 0;
  virtual void repaintAll() = 0;
  virtual bool hasChanges() const = 0;
  virtual bool put() = 0;
};

}  // namespace vl::linux_backend
