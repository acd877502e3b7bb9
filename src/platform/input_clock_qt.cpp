#include "platform/input_clock_qt.h"

#include <QGuiApplication>
#include <cstdlib>
#include <memory>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

namespace zz::platform {

#if QT_CONFIG(xcb)
namespace {

// The X server tells its time only in what it sends: a property change on a window of ours
// comes back stamped with it. Qt's own connection reads its events on a thread of its own,
// so the question goes over a second one, to a window no one sees.
class ServerTime {
 public:
  ServerTime() : c_(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(c_)) return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    if (!screen) return;
    window_ = xcb_generate_id(c_);
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    static constexpr char kName[] = "_ZZ_SERVER_TIME";
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, sizeof kName - 1, kName), nullptr), &std::free);
    if (atom) atom_ = atom->atom;
  }
  ~ServerTime() { xcb_disconnect(c_); }
  ServerTime(const ServerTime&) = delete;
  ServerTime& operator=(const ServerTime&) = delete;

  std::optional<std::uint64_t> now() {
    if (atom_ == XCB_NONE || xcb_connection_has_error(c_)) return std::nullopt;
    // Nothing appended: the property stays as it was, and its change is told all the same.
    xcb_change_property(c_, XCB_PROP_MODE_APPEND, window_, atom_, XCB_ATOM_STRING, 8, 0, nullptr);
    // The server answers in order: once a question asked after the change is answered, the
    // change's event has come.
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    std::optional<std::uint64_t> time;
    while (xcb_generic_event_t* e = xcb_poll_for_queued_event(c_)) {
      if ((e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY)
        time = reinterpret_cast<const xcb_property_notify_event_t*>(e)->time;
      std::free(e);
    }
    return time;
  }

 private:
  xcb_connection_t* c_;
  xcb_window_t window_ = XCB_NONE;
  xcb_atom_t atom_ = XCB_NONE;
};

}  // namespace
#endif

std::optional<std::uint64_t> input_stamp_now() {
#if QT_CONFIG(xcb)
  // Only the program's own display is asked (DISPLAY names it, as it did to Qt).
  if (qGuiApp && qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
    static ServerTime server;
    return server.now();
  }
#endif
  return std::nullopt;
}

}  // namespace zz::platform
