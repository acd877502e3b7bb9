// Generated from root_properties.tsv by gen_root_properties.py. Do not edit.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace zz::window {

// How a raised callback enters the program: the program's gate borrows the application
// state for the call (or runs it after the current event when `deferred`) and traces it.
// `traced` is the call as a trace may show it: arguments the table marks secret read
// "***". A callback no built feature serves goes to unhandled().
class CallbackGate {
 public:
  static constexpr const char* kHiddenArgument = "***";
  virtual ~CallbackGate() = default;
  // The call's answer (false when it does not run now).
  virtual bool run(std::string_view traced, bool deferred, std::function<bool()> call) = 0;
  // The answer of an unserved callback with a result (the program answers false).
  virtual bool unhandled(std::string_view traced) = 0;
};

// The window's callbacks that the account feature serves.
class AccountCallbacks {
 public:
  virtual ~AccountCallbacks() = default;
  virtual bool on_sign_in(const std::string& login, const std::string& password) = 0;
};

// The window's callbacks that the shell feature serves.
class ShellCallbacks {
 public:
  virtual ~ShellCallbacks() = default;
};

// The window's callbacks that the updater feature serves.
class UpdaterCallbacks {
 public:
  virtual ~UpdaterCallbacks() = default;
};

// The window's callbacks that the chats feature serves.
class ChatsCallbacks {
 public:
  virtual ~ChatsCallbacks() = default;
  virtual void on_send(const std::string& text, int index) = 0;
  virtual void on_menu(bool wide) = 0;
};

// The window's callbacks that the messages feature serves.
class MessagesCallbacks {
 public:
  virtual ~MessagesCallbacks() = default;
};

// The window's callbacks that the call feature serves.
class CallCallbacks {
 public:
  virtual ~CallCallbacks() = default;
};

}  // namespace zz::window
