#pragma once
// The seat's input for the show runner's saver on Wayland, read where a
// page caught in a loop cannot hold it up.
//
// The engine runs the page on the loop's thread, so whatever that thread
// reads waits while a script does not return. The input watch must not
// wait: SeatWatch reads the seat on a thread of its own, through keyboard,
// pointer and touch objects on an event queue of its own. The compositor
// sends the focused surface's input to every such object of the client, and
// libwayland lets two threads read one connection side by side (each
// prepares, reads, and dispatches only its own queue), so this thread reads
// the socket whenever the loop's thread does not. What it hears goes only
// to WaylandInput, which the input watch polls; the rules for what ends the
// saver stay the watch's.
//
// PageKeyboard, on the loop's queue, turns the same keys into the text the
// page is given (the period keys).
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform.h"

struct wl_display;
struct wl_event_queue;
struct wl_registry;
struct wl_seat;
struct wl_keyboard;
struct wl_pointer;
struct wl_touch;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace vl::linux_backend {

class WaylandInput;

class SeatWatch {
 public:
  // Its thread reads display's seats from now on; null when the queue or
  // the thread could not be made.
  static std::unique_ptr<SeatWatch> start(wl_display* display, std::shared_ptr<WaylandInput> input);
  ~SeatWatch();
  SeatWatch(const SeatWatch&) = delete;
  SeatWatch& operator=(const SeatWatch&) = delete;

  // From now on the pointer shows no image over our surfaces, at once if it
  // is over one already. From the loop's thread.
  void hidePointer();
  // The pointer entered one of our surfaces, or left it (serial 0).
  void pointerEntered(wl_pointer* pointer, std::uint32_t serial);
  // The record the thread writes, for its listeners.
  WaylandInput* input() const { return input_.get(); }

  struct Seat {
    SeatWatch* watch = nullptr;
    wl_seat* seat = nullptr;
    wl_keyboard* keyboard = nullptr;
    wl_pointer* pointer = nullptr;
    wl_touch* touch = nullptr;
  };

 private:
  SeatWatch() = default;
  void run();
  static void onGlobal(void* self, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version);
  static void onCapabilities(void* seat, wl_seat*, std::uint32_t capabilities);

  wl_display* display_ = nullptr;
  wl_event_queue* queue_ = nullptr;
  wl_display* wrapper_ = nullptr;  // the display, its replies on queue_
  wl_registry* registry_ = nullptr;
  std::vector<std::unique_ptr<Seat>> seats_;
  std::shared_ptr<WaylandInput> input_;
  // The pointer's image: both threads set it.
  std::mutex pointerLock_;
  bool hidePointer_ = false;
  wl_pointer* entered_ = nullptr;
  std::uint32_t enterSerial_ = 0;
  int stopFd_ = -1;  // an eventfd: written once, the thread ends
  std::thread thread_;
};

// The keys of one seat as text for the page, on the loop's queue.
class PageKeyboard {
 public:
  // Binds the seat seatName of registry (on the loop's queue); onText is
  // called with each pressed key's UTF-8 text, control characters left out.
  using OnText = void (*)(void* data, const char* text);
  PageKeyboard(wl_registry* registry, std::uint32_t seatName, OnText onText, void* data);
  ~PageKeyboard();
  PageKeyboard(const PageKeyboard&) = delete;
  PageKeyboard& operator=(const PageKeyboard&) = delete;

 private:
  void keymap(int fd, std::uint32_t size);
  void key(std::uint32_t code);
  wl_seat* seat_ = nullptr;
  wl_keyboard* keyboard_ = nullptr;
  OnText onText_;
  void* data_;
  xkb_context* context_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  xkb_state* state_ = nullptr;
};

}  // namespace vl::linux_backend
