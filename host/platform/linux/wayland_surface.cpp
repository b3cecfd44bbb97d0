#include "wayland_surface.h"

#include <cstring>
#include <string_view>

#include <gtk-layer-shell.h>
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

void onGlobal(void* found, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
  if (std::string_view(interface) == "zwlr_layer_shell_v1") *static_cast<bool*>(found) = true;
}
void onGlobalRemove(void*, wl_registry*, std::uint32_t) {}
constexpr wl_registry_listener kRegistryListener = {onGlobal, onGlobalRemove};

class WaylandInputProbe final : public InputProbe {
 public:
  explicit WaylandInputProbe(std::shared_ptr<WaylandInput> input) : input_(std::move(input)) {}
  std::optional<Point> pointer() override { return input_->pointer(); }
  bool anyKeyDown() override { return input_->pressedSince(); }

 private:
  std::shared_ptr<WaylandInput> input_;
};

}  // namespace

bool compositorOffersLayerShell() {
  const std::unique_ptr<wl_display, DisplayDisconnect> display(wl_display_connect(nullptr));
  if (!display) return false;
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
  const std::uint64_t now = presses_.load(std::memory_order_relaxed);
  const bool pressed = now != seenPresses_;
  seenPresses_ = now;
  return pressed;
}

std::unique_ptr<InputProbe> makeWaylandInputProbe(std::shared_ptr<WaylandInput> input) {
  return std::make_unique<WaylandInputProbe>(std::move(input));
}

InputHook::InputHook(std::shared_ptr<WaylandInput> input) : input_(std::move(input)) {
  gdk_event_handler_set(onEvent, this, nullptr);
}

InputHook::~InputHook() {
  // GTK's own handler, as gtk_init set it.
  gdk_event_handler_set([](GdkEvent* event, gpointer) { gtk_main_do_event(event); }, nullptr,
                        nullptr);
}

void InputHook::onEvent(GdkEvent* event, gpointer self) {
  WaylandInput& input = *static_cast<InputHook*>(self)->input_;
  gdouble x = 0;
  gdouble y = 0;
  switch (gdk_event_get_event_type(event)) {
    case GDK_KEY_PRESS:
    case GDK_KEY_RELEASE:
    case GDK_BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
    case GDK_SCROLL:
    case GDK_TOUCH_BEGIN:
    case GDK_TOUCH_END:
      input.press();
      break;
    case GDK_MOTION_NOTIFY:
    case GDK_ENTER_NOTIFY:
    case GDK_TOUCH_UPDATE:
      // The surface's own coordinates: the surface covers one output, and
      // Wayland tells no client where its surfaces lie.
      if (gdk_event_get_root_coords(event, &x, &y))
        input.pointerAt(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
      break;
    default:
      break;
  }
  gtk_main_do_event(event);
}

LayerPlacement::LayerPlacement(GtkWidget* window) : window_(window) {
  GtkWindow* w = GTK_WINDOW(window_);
  gtk_layer_init_for_window(w);
  gtk_layer_set_namespace(w, kLayerNamespace);
  // Above the top layer, where bars and notifications live.
  gtk_layer_set_layer(w, GTK_LAYER_SHELL_LAYER_OVERLAY);
  for (const auto edge : {GTK_LAYER_SHELL_EDGE_LEFT, GTK_LAYER_SHELL_EDGE_RIGHT,
                          GTK_LAYER_SHELL_EDGE_TOP, GTK_LAYER_SHELL_EDGE_BOTTOM})
    gtk_layer_set_anchor(w, edge, TRUE);
  // -1: over the areas panels keep for themselves too, the whole output.
  gtk_layer_set_exclusive_zone(w, -1);
  // Every key to the saver, whatever window had the keyboard and whatever
  // keyboard is plugged in later: none reaches the program beneath.
  gtk_layer_set_keyboard_mode(w, GTK_LAYER_SHELL_KEYBOARD_MODE_EXCLUSIVE);
}

void LayerPlacement::cover(const Rect& rect) {
  GdkDisplay* display = gtk_widget_get_display(window_);
  GdkMonitor* chosen = nullptr;
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n && !chosen; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    if (rect.L >= area.x && rect.L < area.x + area.width && rect.T >= area.y &&
        rect.T < area.y + area.height)
      chosen = monitor;
  }
  gtk_layer_set_monitor(GTK_WINDOW(window_), chosen);
  refreshMilliHz_ = chosen ? gdk_monitor_get_refresh_rate(chosen) : 0;
  covering_ = true;
  gtk_widget_show(window_);
}

}  // namespace vl::linux_backend
