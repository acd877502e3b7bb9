// Generated from root_properties.tsv by gen_root_properties.py. Do not edit.
#pragma once

#include <functional>
#include <string_view>

namespace zz::window {

// How a raised callback enters the program: the program's gate borrows the application
// state for the call (or runs it after the current event when `deferred`) and traces it.
// `traced` is the call as a trace may show it: arguments the table marks secret read
// "***".
class CallbackGate {
 public:
  static constexpr const char* kHiddenArgument = "***";
  virtual ~CallbackGate() = default;
  // The call's answer (false when it does not run now).
  virtual bool run(std::string_view traced, bool deferred, std::function<bool()> call) = 0;
};

}  // namespace zz::window
