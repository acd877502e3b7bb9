#include "shell/callback_gate.h"

#include <chrono>
#include <memory>

#include "shell/trace_log.h"
#include "shell/ui_thread.h"

namespace zz::shell {

bool StateCallbackGate::run(std::string_view traced, bool deferred, std::function<bool()> call) {
  trace_log("callback " + std::string(traced));
  if (deferred) {
    ui_single_shot(std::chrono::milliseconds(0), [call = std::move(call)](AppState&) { call(); });
    return false;
  }
  // The action owns the call and its arguments: when the state is already borrowed (the
  // toolkit calling back from inside another action), with_app_state keeps a copy of it for
  // the next turn, long after this frame is gone.
  auto answer = std::make_shared<bool>(false);
  with_app_state([call = std::move(call), answer](AppState&) { *answer = call(); });
  return *answer;
}

}  // namespace zz::shell
