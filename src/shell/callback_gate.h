#pragma once

// How the window's callbacks enter the program: one gate for all of them. The window's
// signals are connected once at start-up straight to the owning feature's method, through
// this gate, which borrows the application state for the call and traces it.

#include <functional>
#include <string_view>

#include "window/callback_gate.h"

namespace zz::shell {

class StateCallbackGate final : public window::CallbackGate {
 public:
  // Runs the call with the state borrowed (false, and nothing runs, without a state); a
  // deferred call runs from a 0 ms single-shot timer, outside the toolkit's dispatch, and
  // answers false now. An entry while the state is already borrowed is deferred likewise.
  bool run(std::string_view traced, bool deferred, std::function<bool()> call) override;
};

}  // namespace zz::shell
