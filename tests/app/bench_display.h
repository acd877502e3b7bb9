#pragma once
// An X display of a benchmark's own (Xvfb, no window manager), where the benchmark stands in
// for the window manager: it finds the program's window, minimises and restores it as a
// window manager does, and pings it (_NET_WM_PING) as a window manager does to tell a
// program that answers from one that hangs. The answer comes from the program's window
// thread, when it next takes its X events: the round trip is how long the program keeps
// its window manager (and so a restore, a click, a key) waiting.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zz::test {

class BenchDisplay {
 public:
  // A new Xvfb on a free display number, connected to; nullptr when none could be started.
  static std::unique_ptr<BenchDisplay> start();
  ~BenchDisplay();
  BenchDisplay(const BenchDisplay&) = delete;
  BenchDisplay& operator=(const BenchDisplay&) = delete;

  // ":N", for the program's DISPLAY.
  const std::string& name() const { return name_; }

  // The program's mapped top-level window (_NET_WM_PID `pid`) once it is there within `limit`;
  // 0 when none came.
  std::uint32_t window_of(pid_t pid, std::chrono::milliseconds limit);
  // As a window manager minimises a window: the keyboard goes to the root window, the window
  // is unmapped and its WM_STATE says iconic (the program sees its window minimised, not
  // exposed and not active). Restoring maps it again, normal, with the keyboard.
  bool minimise(std::uint32_t window);
  bool restore(std::uint32_t window);
  // A _NET_WM_PING sent to the window and its answer on the root window: the round trip in ms,
  // nothing when no answer came within `limit`.
  std::optional<double> ping(std::uint32_t window, std::chrono::milliseconds limit);

 private:
  BenchDisplay() = default;
  struct Connection;
  pid_t server_ = -1;
  std::string name_;
  std::unique_ptr<Connection> x_;
  std::uint32_t serial_ = 0;
};

}  // namespace zz::test
