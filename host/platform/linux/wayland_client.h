#pragma once
// A connection of our own to the Wayland compositor, for the show runner's
// saver there, with no toolkit between: the compositor's globals the saver
// uses, and its outputs with where each lies in the layout. The layer
// surface itself is wayland_show_window.h's, the seat's input
// wayland_seat.h's.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform.h"

struct wl_display;
struct wl_registry;
struct wl_compositor;
struct wl_shm;
struct wl_output;
struct zwlr_layer_shell_v1;
struct wp_viewporter;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;

namespace vl::linux_backend {

struct WaylandOutput {
  wl_output* output = nullptr;
  zxdg_output_v1* xdg = nullptr;
  // From wl_output: the layout position, the current mode, the scale.
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t modeWidth = 0;
  std::int32_t modeHeight = 0;
  std::int32_t scale = 1;
  bool turned = false;  // a quarter or three-quarter turn: width and height swap
  int refreshMilliHz = 0;
  // From xdg-output, where the compositor offers it: the logical area.
  std::optional<Rect> logical;
  std::int32_t logicalX = 0;
  std::int32_t logicalY = 0;

  // The area in the layout, in the logical pixels surfaces are sized in.
  Rect area() const;
};

class WaylandClient {
 public:
  // Connected to the compositor named by the environment, its globals bound
  // and its outputs described; null when there is no compositor.
  static std::unique_ptr<WaylandClient> connect();
  ~WaylandClient();
  WaylandClient(const WaylandClient&) = delete;
  WaylandClient& operator=(const WaylandClient&) = delete;

  wl_display* display() const { return display_; }
  wl_registry* registry() const { return registry_; }
  const std::vector<std::unique_ptr<WaylandOutput>>& outputs() const { return outputs_; }
  // The output whose area holds point; null when none does.
  const WaylandOutput* outputAt(Point point) const;

  // Null where the compositor lacks one.
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  // The first seat's name among the globals (0: none), bound by whoever
  // listens to it from the start: what it can do is told once, at the bind.
  std::uint32_t seatName = 0;
  zwlr_layer_shell_v1* layerShell = nullptr;
  wp_viewporter* viewporter = nullptr;

 private:
  WaylandClient() = default;
  static void onGlobal(void* self, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version);
  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  zxdg_output_manager_v1* xdgOutputs_ = nullptr;
  std::vector<std::unique_ptr<WaylandOutput>> outputs_;
};

// The compositor's outputs in its layout, logical pixels, in the order it
// lists them; empty without a compositor.
std::vector<Rect> waylandOutputs();

}  // namespace vl::linux_backend
