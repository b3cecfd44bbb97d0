/*
 * Connects to the Wayland compositor, binds the globals the saver uses and works out which
 * rectangle each output covers. The registry callback fills the client during the first roundtrip,
 * and the output listeners fill each WaylandOutput during the second, so positions and sizes are
 * complete only once connect() has returned. The client owns every proxy and the connection, and
 * its destructor releases them in dependency order. Output pointers handed out live no longer than
 * the client.
 */
#include "wayland_client.h"

#include <algorithm>
#include <string_view>

#include <wayland-client.h>

#include "viewporter-client-protocol.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace vl::linux_backend {
namespace {

// The versions bound: the oldest that has what is used (wl_output's scale
// and done came in 2), so that no event of a later one arrives unheard.
constexpr std::uint32_t kCompositorVersion = 4;
// The output listener depends on this number: libwayland aborts when an event arrives whose
// listener entry is null, so binding version 4 needs handlers for name and description first.
constexpr std::uint32_t kOutputVersion = 2;

// The cast is unchecked, so T must be the type that belongs to interface.
template <typename T>
T* bind(wl_registry* registry, std::uint32_t name, const wl_interface& interface,
        std::uint32_t offered, std::uint32_t wanted) {
  // Binding a higher version than was offered is a protocol error that ends the connection.
  // Offered 3 and wanted 4 binds 3; offered 6 and wanted 4 binds 4.
  return static_cast<T*>(wl_registry_bind(registry, name, &interface, std::min(offered, wanted)));
}

// The entries stand in the protocol's event order: geometry, mode, done, scale.
constexpr wl_output_listener kOutputListener = {
    [](void* self, wl_output*, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t,
       std::int32_t, const char*, const char*, std::int32_t transform) {
      auto* o = static_cast<WaylandOutput*>(self);
      o->x = x;
      o->y = y;
      // Odd transforms are the quarter turns, flipped or not, which swap width and height. A
      // transform of 3 (270 degrees) counts as turned, 2 (180 degrees) does not.
      o->turned = transform % 2 == 1;
    },
    [](void* self, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height,
       std::int32_t refresh) {
      // An output may list modes it is not using; their sizes must not overwrite the current one.
      if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
      auto* o = static_cast<WaylandOutput*>(self);
      o->modeWidth = width;
      o->modeHeight = height;
      o->refreshMilliHz = refresh;
    },
    [](void*, wl_output*) {},
    [](void* self, wl_output*, std::int32_t scale) {
      // Kept at 1 or more because area() divides by it.
      static_cast<WaylandOutput*>(self)->scale = std::max(scale, 1);
    },
    nullptr,  // name and description: version 4
    nullptr,
};

// Bound at version 1, the object sends only these three events, so the listener's remaining
// entries can stay null.
constexpr zxdg_output_v1_listener kXdgOutputListener = {
    [](void* self, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
      auto* o = static_cast<WaylandOutput*>(self);
      o->logicalX = x;
      o->logicalY = y;
    },
    [](void* self, zxdg_output_v1*, std::int32_t width, std::int32_t height) {
      auto* o = static_cast<WaylandOutput*>(self);
      // Stored as edges, not as a size: position 1920,0 with size 1280x720 becomes
      // 1920,0,3200,720.
      o->logical = Rect{o->logicalX, o->logicalY, o->logicalX + width, o->logicalY + height};
    },
    [](void* self, zxdg_output_v1*) {
      // The position may come after the size within one description.
      auto* o = static_cast<WaylandOutput*>(self);
      // If the size 1280x720 came while the position was still 0,0, the rectangle is 0,0,1280,720;
      // a position of 1920,0 that follows makes it 1920,0,3200,720 here. Without a size there is
      // nothing to move.
      if (o->logical)
        o->logical = Rect{o->logicalX, o->logicalY, o->logicalX + o->logical->R - o->logical->L,
                          o->logicalY + o->logical->B - o->logical->T};
    },
};

}  // namespace

// Prefers the compositor's own logical rectangle, else derives one from the mode. A 3840x2160 mode
// at scale 2, turned and placed at 1920,0, gives 1080x1920 and so 1920,0,3000,1920. The division
// drops any remainder.
Rect WaylandOutput::area() const {
  if (logical) return *logical;
  const std::int32_t w = (turned ? modeHeight : modeWidth) / scale;
  const std::int32_t h = (turned ? modeWidth : modeHeight) / scale;
  return {x, y, x + w, y + h};
}

// Called once for each global announced. Of the single objects the first one offered is kept and
// later ones are passed over, while every output is added.
void WaylandClient::onGlobal(void* self, wl_registry* registry, std::uint32_t name,
                             const char* interface, std::uint32_t version) {
  auto* c = static_cast<WaylandClient*>(self);
  // A string_view makes the comparisons below compare text; two plain char pointers would compare
  // addresses.
  const std::string_view what(interface);
  if (what == wl_compositor_interface.name && !c->compositor) {
    c->compositor =
        bind<wl_compositor>(registry, name, wl_compositor_interface, version, kCompositorVersion);
  } else if (what == wl_shm_interface.name && !c->shm) {
    c->shm = bind<wl_shm>(registry, name, wl_shm_interface, version, 1);
  } else if (what == wl_seat_interface.name && !c->seatName) {
    // The seat is not bound here; only its registry name is kept, which a later bind needs.
    c->seatName = name;
  } else if (what == zwlr_layer_shell_v1_interface.name && !c->layerShell) {
    c->layerShell =
        bind<zwlr_layer_shell_v1>(registry, name, zwlr_layer_shell_v1_interface, version, 1);
  } else if (what == wp_viewporter_interface.name && !c->viewporter) {
    c->viewporter = bind<wp_viewporter>(registry, name, wp_viewporter_interface, version, 1);
  } else if (what == zxdg_output_manager_v1_interface.name && !c->xdgOutputs_) {
    c->xdgOutputs_ =
        bind<zxdg_output_manager_v1>(registry, name, zxdg_output_manager_v1_interface, version, 1);
  } else if (what == wl_output_interface.name) {
    auto o = std::make_unique<WaylandOutput>();
    o->output = bind<wl_output>(registry, name, wl_output_interface, version, kOutputVersion);
    // The listener keeps this raw pointer, so the output lives on the heap: when outputs_ grows,
    // only the unique_ptrs move and the address stays valid.
    wl_output_add_listener(o->output, &kOutputListener, o.get());
    c->outputs_.push_back(std::move(o));
  }
}

// Returns null when there is no compositor to reach or a roundtrip fails; the destructor then
// releases whatever had been made so far. Success does not mean that every global was found, so
// the members may still be null.
std::unique_ptr<WaylandClient> WaylandClient::connect() {
  std::unique_ptr<WaylandClient> c(new WaylandClient());
  c->display_ = wl_display_connect(nullptr);
  if (!c->display_) return nullptr;
  c->registry_ = wl_display_get_registry(c->display_);
  // Static because libwayland stores the pointer to the listener and does not copy it; a local
  // would be gone when later events are dispatched.
  static constexpr wl_registry_listener kRegistryListener = {
      onGlobal, [](void*, wl_registry*, std::uint32_t) {}};
  wl_registry_add_listener(c->registry_, &kRegistryListener, c.get());
  // The globals, then what each output says of itself.
  if (wl_display_roundtrip(c->display_) < 0) return nullptr;
  // Done after the first roundtrip because the manager may be announced after the outputs. Without
  // a manager, logical stays unset and area() falls back on the mode.
  if (c->xdgOutputs_)
    for (auto& o : c->outputs_) {
      o->xdg = zxdg_output_manager_v1_get_xdg_output(c->xdgOutputs_, o->output);
      zxdg_output_v1_add_listener(o->xdg, &kXdgOutputListener, o.get());
    }
  // The outputs were bound while the first roundtrip's events were handled, so their own events
  // are sure to have arrived only after this second one.
  if (wl_display_roundtrip(c->display_) < 0) return nullptr;
  return c;
}

// Proxies go before the connection they belong to. Each is checked because connect() can give up
// at any stage.
WaylandClient::~WaylandClient() {
  for (auto& o : outputs_) {
    if (o->xdg) zxdg_output_v1_destroy(o->xdg);
    if (o->output) wl_output_destroy(o->output);
  }
  if (xdgOutputs_) zxdg_output_manager_v1_destroy(xdgOutputs_);
  if (viewporter) wp_viewporter_destroy(viewporter);
  // The protocol's destroy request came only with version 3 and version 1 is bound, so just the
  // client's side of the object is freed.
  if (layerShell) wl_proxy_destroy(reinterpret_cast<wl_proxy*>(layerShell));
  if (shm) wl_shm_destroy(shm);
  if (compositor) wl_compositor_destroy(compositor);
  if (registry_) wl_registry_destroy(registry_);
  if (display_) wl_display_disconnect(display_);
}

// Right and bottom edges are exclusive, so neighbours never both claim a point: with outputs 0 to
// 1920 and 1920 to 3200, x = 1920 is in the second. Where outputs overlap, as when mirrored, the
// first announced wins; a point outside them all gives null.
const WaylandOutput* WaylandClient::outputAt(Point point) const {
  for (const auto& o : outputs_) {
    const Rect a = o->area();
    if (point.x >= a.L && point.x < a.R && point.y >= a.T && point.y < a.B) return o.get();
  }
  return nullptr;
}

// Opens a connection just for this question and closes it on return, which is why rectangles are
// copied out rather than outputs. The list is empty when connecting fails.
std::vector<Rect> waylandOutputs() {
  const auto client = WaylandClient::connect();
  std::vector<Rect> out;
  if (client)
    for (const auto& o : client->outputs()) out.push_back(o->area());
  return out;
}

}  // namespace vl::linux_backend
