#pragma once

// The features' own timers (update checks, read marks and typing lines, voice recording, call
// supervision, the change of the local day), each running its step with the state borrowed.
// The repeating ticks run only while the state has work for them: at rest the program does
// not wake, but once a day at local midnight for the times the lists show.

#include <QTimer>
#include <optional>
#include <vector>

#include "shell/local_day_watch.h"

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

  // Starts the update checks and makes the ticks ready, once; from then on every action that
  // borrows the state starts or stops the ticks its outcome needs.
  void start_all();
  // Timers live no longer than their owner: a check still pending when the program finishes
  // must not fire into the next program started in the same process (tests start several).
  void stop_all();

  // Starts each tick the state has work for and stops each that has none (an action's end).
  void keep_ticks(const shell::AppState& state);

 private:
  struct Tick {
    QTimer* timer;
    bool (*wanted)(const shell::AppState&);
  };
  QTimer* make_timer(const char* name, int interval_ms, bool single_shot, void (*run)(shell::AppState&));
  // Sets the day's timer for just after the day's end.
  void arm_day_timer();
  // Once the day the timer was set in has ended, or the wall clock was set to another day:
  // the lists' times follow the day it is now and the timer is set again; a clock set within
  // the day sets the timer again. Also run at each action's end, for a timer held back while
  // the machine slept or a clock set while the timer waits.
  void check_day(shell::AppState& state);
  std::vector<QTimer*> timers_;
  QTimer* day_timer_ = nullptr;
  std::optional<shell::LocalDayWatch> day_;  // the day the lists' times were made for
  std::vector<Tick> ticks_;
};

}  // namespace zz::app
