#pragma once

// The event loop behind the hand-back: the application object's loop.

#include <chrono>
#include <functional>

#include "shell/ui_thread.h"

namespace zz::app {

// Posts work into the application object's event loop (queued, so work of one thread keeps
// its order). Work handed over while no application object exists is refused.
class QtUiLoop : public shell::UiLoop {
 public:
  bool hand_to_event_loop(std::function<void()> task) override;
  void start_single_shot(std::chrono::milliseconds delay, std::function<void()> task) override;
  void stop_event_loop() override;
};

}  // namespace zz::app
