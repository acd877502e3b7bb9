/*
 * Keeps one list of window callbacks keyed by handler name and runs an entry either at once, with
 * the state borrowed, or later from a zero-delay timer. Registration fills the list, lookups
 * return pointers into it, and handlers read their arguments through accessors that turn a bad
 * value into a neutral one. The list takes no lock, so registering must not overlap with a lookup
 * on another thread.
 */
#include "main/shell/ui_callbacks.h"

#include <chrono>

#include "main/shell/app_state.h"
#include "main/shell/confirmation.h"
#include "main/shell/ui_thread.h"

namespace zz {

namespace {

std::vector<UiCallback>& table() {
  static std::vector<UiCallback> callbacks;
  return callbacks;
}

}  // namespace

void register_ui_callback(UiCallback callback) {
  for (UiCallback& existing : table()) {
    if (existing.handler == callback.handler) {
      existing = std::move(callback);
      return;
    }
  }
  // Growth may move the elements, so a pointer from find_ui_callback must not be kept across the
  // registration of a new name.
  table().push_back(std::move(callback));
}

const std::vector<UiCallback>& registered_ui_callbacks() { return table(); }

const UiCallback* find_ui_callback(std::string_view handler) {
  for (const UiCallback& c : table()) {
    if (c.handler == handler) return &c;
  }
  return nullptr;
}

bool invoke_ui_callback(const UiCallback& callback, CallbackArgs args) {
  if (!callback.run) return false;
  if (callback.deferred) {
    // The timer's lambda owns a copy of run and the arguments, so it does not depend on the list
    // entry staying unchanged.
    ui_single_shot(std::chrono::milliseconds(0),
                   [run = callback.run, args = std::move(args)](AppState& s) { run(s, args); });
    return false;
  }
  bool answer = false;
  with_app_state([&](AppState& s) { answer = callback.run(s, args); });
  return answer;
}

bool arg_flag(const CallbackArgs& args, std::size_t i) {
  if (i >= args.size()) return false;
  // The stored type must match exactly: an integer 1 read as a flag gives false.
  auto* v = std::get_if<bool>(&args[i]);
  return v && *v;
}

std::int32_t arg_int(const CallbackArgs& args, std::size_t i) {
  if (i >= args.size()) return 0;
  auto* v = std::get_if<std::int32_t>(&args[i]);
  return v ? *v : 0;
}

std::string arg_text(const CallbackArgs& args, std::size_t i) {
  if (i >= args.size()) return {};
  auto* v = std::get_if<std::string>(&args[i]);
  return v ? *v : std::string();
}

void register_shell_callbacks() {
  register_ui_callback(UiCallback{"on_confirm_dialog_result", {CallbackArg::Flag}, false,
                                  [](AppState& s, const CallbackArgs& a) {
                                    on_confirm_dialog_result(s, arg_flag(a, 0));
                                    return false;
                                  }});
  register_ui_callback(UiCallback{"on_scheduled_action", {}, false, [](AppState& s, const CallbackArgs&) {
                                    on_confirm_dialog_extra(s);
                                    return false;
                                  }});
}

}  // namespace zz
