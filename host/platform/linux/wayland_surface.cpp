/*
 * Probes the compositor for layer-shell over a short-lived connection, and carries the seat's
 * input from the thread that hears it to the input watch that polls it. The two sides share one
 * WaylandInput, whose atomics stand in for a lock.
 */
#include "wayland_surface.h"

#include <cstring>
#include <string_view>

#include <wayland-client.h>

#include "constants.h"

namespace vl::linux_backend {
namespace {

struct DisplayDisconnect {
  void operator()(wl_display* display) const { wl_display_disconnect(display); }
};
struct RegistryDestroy {
  void operator()(wl_registry* registry) const { wl_registry_destroy(registry); }
};

// Runs inside the round trip, once per global; found is only ever set, so later globals cannot
// undo a match.
void onGlobal(void* found, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
  if (std::string_view(interface) == "zwlr_layer_shell_v1") *static_cast<bool*>(found) = true;
}
// libwayland aborts on an event whose listener entry is null, so this one stays even though it
// does nothing.
void onGlobalRemove(void*, wl_registry*, std::uint32_t) {}
constexpr wl_registry_listener kRegistryListener = {onGlobal, onGlobalRemove};

class WaylandInputProbe final : public InputProbe {
 public:
  explicit WaylandInputProbe(std::shared_ptr<WaylandInput> input) : input_(std::move(input)) {}
  std::optional<Point> pointer() override { return input_->pointer(); }
  // Asking uses up the answer: a second probe on the same input would miss these presses.
  bool anyKeyDown() override { return input_->pressedSince(); }

 private:
  std::shared_ptr<WaylandInput> input_;
};

}  // namespace

bool compositorOffersLayerShell() {
  const std::unique_ptr<wl_display, DisplayDisconnect> display(wl_display_connect(nullptr));
  if (!display) return false;
  // Declared after display, so destroyed before it: a proxy must not outlive its connection.
  const std::unique_ptr<wl_registry, RegistryDestroy> registry(
      wl_display_get_registry(display.get()));
  if (!registry) return false;
  bool found = false;
  wl_registry_add_listener(registry.get(), &kRegistryListener, &found);
  // One round trip: the compositor lists its globals in answer to the
  // registry request.
  if (wl_display_roundtrip(display.get()) < 0) return false;
  return found;
}

void WaylandInput::pointerAt(std::int32_t x, std::int32_t y) {
  // The unsigned casts stop a negative y from sign-extending over x: (-1, 5) packs to
  // 0xFFFFFFFF00000005.
  pointer_.store(std::uint64_t{static_cast<std::uint32_t>(x)} << 32 | static_cast<std::uint32_t>(y),
                 std::memory_order_relaxed);
}

std::optional<Point> WaylandInput::pointer() const {
  const std::uint64_t packed = pointer_.load(std::memory_order_relaxed);
  if (packed == kNoPointer) return std::nullopt;
  return Point{static_cast<std::int32_t>(static_cast<std::uint32_t>(packed >> 32)),
               static_cast<std::int32_t>(static_cast<std::uint32_t>(packed))};
}

bool WaylandInput::pressedSince() {
  // Compares running counts, so three presses between two calls give one true, then false.
  const std::uint64_t now = presses_.load(std::memory_order_relaxed);
  const bool pressed = now != seenPresses_;
  seenPresses_ = now;
  return pressed;
}

std::unique_ptr<InputProbe> makeWaylandInputProbe(std::shared_ptr<WaylandInput> input) {
  return std::make_unique<WaylandInputProbe>(std::move(input));
}

}  // namespace vl::linux_backend
