// Generated from root_properties.tsv by gen_root_properties.py. Do not edit.
#pragma once

#include <string>
#include <vector>

#include "window/account_callbacks.h"
#include "window/shell_callbacks.h"
#include "window/updater_callbacks.h"
#include "window/chats_callbacks.h"
#include "window/messages_callbacks.h"
#include "window/call_callbacks.h"

namespace zz::window {

// The tests' owners of the window's callbacks: each records its calls as
// name(arguments), strings quoted, in order; a callback with a result answers `answer`.
class RecordingAccountCallbacks : public AccountCallbacks {
 public:
  bool on_sign_in(const std::string& login, const std::string& password) override {
    calls.push_back(std::string("on_sign_in(") + '"' + login + '"' + ", " + '"' + password + '"' + ")");
    return answer;
  }
  void on_later() override {
    calls.push_back(std::string("on_later(") + "" + ")");
  }
  std::vector<std::string> calls;
  bool answer = false;
};

class RecordingShellCallbacks : public ShellCallbacks {
 public:
  std::vector<std::string> calls;
  bool answer = false;
};

class RecordingUpdaterCallbacks : public UpdaterCallbacks {
 public:
  std::vector<std::string> calls;
  bool answer = false;
};

class RecordingChatsCallbacks : public ChatsCallbacks {
 public:
  void on_send(const std::string& text, int index) override {
    calls.push_back(std::string("on_send(") + '"' + text + '"' + ", " + std::to_string(index) + ")");
  }
  void on_menu(bool wide) override {
    calls.push_back(std::string("on_menu(") + std::string(wide ? "true" : "false") + ")");
  }
  std::vector<std::string> calls;
  bool answer = false;
};

class RecordingMessagesCallbacks : public MessagesCallbacks {
 public:
  std::vector<std::string> calls;
  bool answer = false;
};

class RecordingCallCallbacks : public CallCallbacks {
 public:
  std::vector<std::string> calls;
  bool answer = false;
};

}  // namespace zz::window
