#pragma once

// The features' own timers (update checks, read marks and typing lines, voice recording, call
// supervision), each running its step with the state borrowed.

#include <QTimer>
#include <vector>

namespace zz::shell {
struct AppState;
}  // namespace zz::shell

namespace zz::app {

class FeatureTimers {
 public:
  FeatureTimers() = default;
  ~FeatureTimers() { stop_all(); }
  FeatureTimers(const FeatureTimers&) = delete;
  FeatureTimers& operator=(const FeatureTimers&) = delete;

  // Starts every feature's timer, once.
  void start_all();
  // Timers live no longer than their owner: a check still pending when the program finishes
  // must not fire into the next program started in the same process (tests start several).
  void stop_all();

 private:
  void start(const char* name, int interval_ms, bool single_shot, void (*run)(shell::AppState&));
  std::vector<QTimer*> timers_;
};

}  // namespace zz::app
