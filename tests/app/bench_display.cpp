/*
 * Runs a private Xvfb as a child process and drives another program's window on it over a single
 * XCB connection. start() forks the server, reads its display number from a pipe, connects and
 * looks up the atoms; it returns an object only when all of that worked, so the other methods use
 * x_ unchecked. window_of() supplies the id that minimise(), restore() and ping() take. XCB only
 * queues requests, so the first two end in a sync() round trip, while ping() flushes and then
 * reads the connection's events, discarding those that are not its answer.
 */
#include "app/bench_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace zz::test {

namespace {

using Clock = std::chrono::steady_clock;

// ICCCM's WM_STATE values.
constexpr std::uint32_t kNormalState = 1;
constexpr std::uint32_t kIconicState = 3;

// The 0 lets the server create a name it does not know yet, as may be the case on a fresh server.
// A failed reply gives XCB_ATOM_NONE.
xcb_atom_t atom_named(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t a = r != nullptr ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(r);
  return a;
}

}  // namespace

struct BenchDisplay::Connection {
  xcb_connection_t* c = nullptr;
  xcb_window_t root = 0;
  xcb_atom_t protocols = 0, ping = 0, pid = 0, wm_state = 0;

  ~Connection() {
    if (c != nullptr) xcb_disconnect(c);
  }
  void set_wm_state(xcb_window_t window, std::uint32_t state) const {
    const std::uint32_t value[2] = {state, XCB_WINDOW_NONE};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, wm_state, wm_state, 32, 2, value);
  }
  // Every request sent so far has been handled by the server.
  bool sync() const {
    // The server handles a connection's requests in order, so this reply proves the earlier ones
    // were handled. An error raised by one of them goes to the event queue and does not make the
    // result false.
    xcb_get_input_focus_reply_t* r = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    std::free(r);
    return r != nullptr && xcb_connection_has_error(c) == 0;
  }
};

std::unique_ptr<BenchDisplay> BenchDisplay::start() {
  int numbers[2];
  if (::pipe2(numbers, O_CLOEXEC) != 0) return nullptr;
  std::unique_ptr<BenchDisplay> display(new BenchDisplay());
  // Stored at once, so that an early return below destroys display, which stops and reaps the
  // child.
  display->server_ = ::fork();
  if (display->server_ == 0) {
    // The display number the server picked comes on this descriptor, left open across exec.
    ::dup2(numbers[1], 3);
    const int quiet = ::open("/dev/null", O_WRONLY);
    ::dup2(quiet, 1);
    ::dup2(quiet, 2);
    ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset",
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(numbers[1]);
  // The number ends with a newline, so "99\n" becomes ":99". The 20 s limit holds for each byte; a
  // server that exits closes the pipe, which ends the loop with number still empty.
  std::string number;
  char ch = 0;
  pollfd p{numbers[0], POLLIN, 0};
  while (::poll(&p, 1, 20000) > 0 && ::read(numbers[0], &ch, 1) == 1 && ch != '\n') number.push_back(ch);
  ::close(numbers[0]);
  if (display->server_ < 0 || number.empty()) return nullptr;
  display->name_ = ":" + number;
  auto x = std::make_unique<Connection>();
  x->c = xcb_connect(display->name_.c_str(), nullptr);
  if (x->c == nullptr || xcb_connection_has_error(x->c) != 0) return nullptr;
  x->root = xcb_setup_roots_iterator(xcb_get_setup(x->c)).data->root;
  x->protocols = atom_named(x->c, "WM_PROTOCOLS");
  x->ping = atom_named(x->c, "_NET_WM_PING");
  x->pid = atom_named(x->c, "_NET_WM_PID");
  x->wm_state = atom_named(x->c, "WM_STATE");
  // A ping's answer is sent to the root window for those that hear its structure's changes.
  const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(x->c, x->root, XCB_CW_EVENT_MASK, &mask);
  if (!x->sync()) return nullptr;
  display->x_ = std::move(x);
  return display;
}

BenchDisplay::~BenchDisplay() {
  x_.reset();
  // A failed fork leaves -1 here, and kill(-1) would signal every process the user may signal.
  if (server_ > 0) {
    ::kill(server_, SIGTERM);
    ::waitpid(server_, nullptr, 0);
  }
}

std::uint32_t BenchDisplay::window_of(pid_t pid, std::chrono::milliseconds limit) {
  const auto until = Clock::now() + limit;
  xcb_connection_t* c = x_->c;
  while (Clock::now() < until) {
    std::uint32_t found = 0;
    std::uint32_t largest = 0;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, x_->root), nullptr);
    if (tree == nullptr) return 0;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int k = 0; k < xcb_query_tree_children_length(tree); ++k) {
      const xcb_window_t w = children[k];
      xcb_get_property_reply_t* owner = xcb_get_property_reply(
          c, xcb_get_property(c, 0, w, x_->pid, XCB_ATOM_CARDINAL, 0, 1), nullptr);
      // A window without the property answers with length 0, so the length is checked before the
      // value is read.
      const bool ours = owner != nullptr && xcb_get_property_value_length(owner) == 4 &&
                        *static_cast<const std::uint32_t*>(xcb_get_property_value(owner)) ==
                            static_cast<std::uint32_t>(pid);
      std::free(owner);
      if (!ours) continue;
      xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w),
                                                                             nullptr);
      const bool mapped = a != nullptr && a->map_state == XCB_MAP_STATE_VIEWABLE;
      std::free(a);
      xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
      const std::uint32_t area = g != nullptr ? static_cast<std::uint32_t>(g->width) * g->height : 0;
      std::free(g);
      // Several windows can carry the same pid; the largest viewable one wins, say 800x600 over
      // 1x1. A window destroyed meanwhile yields null replies and drops out.
      if (mapped && area > largest) {
        largest = area;
        found = w;
      }
    }
    std::free(tree);
    if (found != 0) return found;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return 0;
}

bool BenchDisplay::minimise(std::uint32_t window) {
  // The focus leaves first, and the state is written before the unmap, so a program that reacts to
  // the unmap already finds WM_STATE iconic.
  xcb_set_input_focus(x_->c, XCB_INPUT_FOCUS_POINTER_ROOT, x_->root, XCB_CURRENT_TIME);
  x_->set_wm_state(window, kIconicState);
  xcb_unmap_window(x_->c, window);
  return x_->sync();
}

bool BenchDisplay::restore(std::uint32_t window) {
  x_->set_wm_state(window, kNormalState);
  xcb_map_window(x_->c, window);
  // With no window manager the map is done when the server takes it: the window can be
  // focused at once.
  xcb_set_input_focus(x_->c, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
  return x_->sync();
}

std::optional<double> BenchDisplay::ping(std::uint32_t window, std::chrono::milliseconds limit) {
  xcb_connection_t* c = x_->c;
  // A late answer to an earlier ping that timed out carries another number and is dropped instead
  // of ending this one too soon.
  const std::uint32_t serial = ++serial_;
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = x_->protocols;
  // The timestamp's place carries the ping's own number, which the answer brings back.
  event.data.data32[0] = x_->ping;
  event.data.data32[1] = serial;
  event.data.data32[2] = window;
  const auto sent = Clock::now();
  xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
  xcb_flush(c);
  const auto until = sent + limit;
  while (true) {
    // Queued events are taken before waiting on the socket, since XCB may have read them already
    // and poll would then not wake.
    while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
      bool answer = false;
      // The mask removes the top bit, which the server sets on events sent by a client, as the
      // answer is.
      if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
        const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(e);
        answer = m->type == x_->protocols && m->data.data32[0] == x_->ping && m->data.data32[1] == serial &&
                 m->data.data32[2] == window;
      }
      std::free(e);
      if (answer) return std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0 || xcb_connection_has_error(c) != 0) return std::nullopt;
    pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(left));
  }
}

}  // namespace zz::test
