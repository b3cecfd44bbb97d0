#include "wayland_layer.h"

#include <gtk-layer-shell.h>

#include "constants.h"

namespace vl::linux_backend {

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
