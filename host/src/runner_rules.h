#pragma once
// The show run by the host itself, without a browser: the page's own scripts
// in a script engine of the host's, with a few host objects standing in for
// what a browser gives them, and the canvas's pixels painted by the host.
// These are its portable rules; the Linux backend runs it.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frames.h"

namespace vl {

enum class ShowPath { Runner, WebView };

// Which way the saver shows the page. variable: VEROD_LUNARA_RUNNER's value
// ("webview" forces the web view, "runner" the runner, anything else or
// unset the default); online: the online copy's address (a build with one
// shows that copy in the web view when it answers).
ShowPath chooseShowPath(std::optional<std::string_view> variable, std::string_view online);

// The scripts a document loads, in its order: each <script src="...">, with
// a leading "./" or "/" taken off. Inline scripts and other tags are not
// scripts to load.
std::vector<std::string> documentScripts(std::string_view html);

// The query of an address, "?" included ("" when it has none); a fragment
// is not part of it.
std::string queryOf(std::string_view url);

// A CSS length the page wrote into a style, "12px" or "-3.5px": the number;
// nullopt for anything else.
std::optional<double> cssPixels(std::string_view text);

// The canvas's pixels (R, G, B, A bytes, as a 2D context's image data holds
// them) painted into a window-sized surface at the page's placement, and
// the device rectangles to put: the pixels whose colour changed since the
// last take, joined into larger rectangles only where the pixels that adds
// cost the X server less than another request (kPutRequestCostPx), never
// one box around them all.
class CanvasPainter {
 public:
  CanvasPainter(PixelFormat format, std::uint32_t backgroundRgb, int width, int height);

  // Where the picture sits in the surface; true when that moved it (the
  // caller repaints the surface). A scale below 1 counts as 1.
  bool place(FramePlacement placement);
  const FramePlacement& placement() const { return place_; }
  // A window smaller than the picture shows all of it shrunk by zoom (0 to
  // 1, nearest pixels); true when that changed it.
  bool setZoom(double zoom);

  // Takes rectangle r of an image of imageWidth x imageHeight pixels (rgba
  // holds them, four bytes each) into the picture and paints what changed
  // into surface. A rectangle is clipped to the image and the picture; an
  // image whose bytes are fewer than its size changes nothing.
  void put(std::span<const std::uint8_t> rgba, int imageWidth, int imageHeight, FrameRect r,
           Surface surface);
  // The device rectangles (clipped to surface, none empty, at most
  // kMaxPutRects) that show everything painted since the last take; every
  // pixel counts as unchanged again after.
  std::span<const Rect> take(Surface surface);

  // The whole surface from the picture, the background around it.
  void repaint(Surface surface) const;
  // Whether any pixel came from the page yet.
  bool hasPicture() const { return painted_; }

 private:
  std::uint32_t device(std::uint32_t rgbaWord);
  void paintPixel(int x, int y, std::uint32_t value, Surface surface) const;
  void paintRun(int y, int x0, int x1, Surface surface) const;
  Rect deviceRect(int x0, int y0, int x1, int y1, Surface surface) const;
  void putRow(const std::uint32_t* src, int y, int x0, int x1, Surface surface);

  PixelFormat format_;
  std::uint32_t background_;
  int width_;
  int height_;
  FramePlacement place_;
  double zoom_ = 1.0;
  bool painted_ = false;
  std::vector<std::uint32_t> picture_;  // device pixel values, width_ x height_
  // The page's pixels as last put (R, G, B, A words; 0, which no opaque
  // colour is, before the first put).
  std::vector<std::uint32_t> seen_;
  // The picture pixels that changed since the last take.
  ChangedPixels changed_;
  std::vector<Rect> shown_;  // take's device rectangles
  // The colours seen, a direct-mapped cache: the page has a few dozen.
  struct Colour {
    std::uint32_t word = 0;
    std::uint32_t value = 0;
    bool set = false;
  };
  std::vector<Colour> colours_;
};

}  // namespace vl
