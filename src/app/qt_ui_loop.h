#pragma once

// The event loop behind the hand-back: the application object's loop.

#include <QObject>
#include <chrono>
#include <functional>
#include <memory>

#include "shell/ui_thread.h"

namespace zz::app {

// Posts work into the application object's event loop (queued, so work of one thread keeps
// its order). Work handed over while no application object exists is refused. The work runs
// in an object of this loop's own: work not yet run when the loop goes (a run that ended, its
// timers still set) goes with it, and never reaches the state of a run that came after.
class QtUiLoop : public shell::UiLoop {
 public:
  QtUiLoop();
  ~QtUiLoop() override;
  bool hand_to_event_loop(std::function<void()> task) override;
  void start_single_shot(std::chrono::milliseconds delay, std::function<void()> task) override;
  void stop_event_loop() override;

 private:
  std::unique_ptr<QObject> context_;
};

}  // namespace zz::app
