#pragma once

// The window's callbacks and their handlers. Each subsystem registers the handlers it owns
// before start-up connects them to the window; the window reports user actions only through
// them.
//
// A callback named by its handler "on_confirm_dialog_result" is the window's signal of the
// same name, as the window's registry (ui/main_window/root_properties.tsv) lists it, with the
// listed argument types: flag -> bool, integer -> int, text -> string.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zz {

struct AppState;

enum class CallbackArg { Flag, Integer, Text };
using CallbackValue = std::variant<bool, std::int32_t, std::string>;
using CallbackArgs = std::vector<CallbackValue>;

struct UiCallback {
  std::string handler;             // "on_confirm_dialog_result"
  std::vector<CallbackArg> args;   // the argument types, in order
  // Runs from a 0 ms single-shot timer instead of inside the toolkit's event dispatch
  // (its action could make the toolkit call back at once: menus, pickers, dialogs).
  bool deferred = false;
  // The work, with the state borrowed. The answer matters only for on_clipboard_paste.
  std::function<bool(AppState&, const CallbackArgs&)> run;
};

// Adds or replaces the handler of a callback (one handler per callback).
void register_ui_callback(UiCallback callback);
const std::vector<UiCallback>& registered_ui_callbacks();
const UiCallback* find_ui_callback(std::string_view handler);

// Runs a callback as the toolkit raised it: with the state borrowed, or on the next turn
// for a deferred one (arguments copied). Without a state, or for a deferred one, the
// answer is false (the neutral result: the text field pastes by itself).
bool invoke_ui_callback(const UiCallback& callback, CallbackArgs args);

// The shell's own handlers: the confirmation dialog's buttons.
void register_shell_callbacks();

// Argument accessors that never fail: a missing or other-typed argument gives false, 0, "".
bool arg_flag(const CallbackArgs& args, std::size_t i);
std::int32_t arg_int(const CallbackArgs& args, std::size_t i);
std::string arg_text(const CallbackArgs& args, std::size_t i);

}  // namespace zz
