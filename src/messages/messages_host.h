#pragma once

// What the messages feature asks of the rest of the program: the service, the threads, and
// the shell's chat list, socket, dialogs and signed-in user.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/api_error.h"
#include "model/chat.h"

namespace zz::messages {

using Json = nlohmann::json;

// Blocking service calls, made on worker threads.
class MessagesApi {
 public:
  virtual ~MessagesApi() = default;
  // Authenticated request; a null body sends none. The path is already encoded.
  virtual api::ApiResult<Json> request(const std::string& method, const std::string& path, const Json& body) = 0;
};

struct MessagesThreads {
  std::function<void(std::function<void()>)> run_worker;  // starts the work off the UI thread
  std::function<void(std::function<void()>)> post_to_ui;  // hands a closure back to the UI thread
  // A single-shot UI timer.
  std::function<void(std::chrono::milliseconds, std::function<void()>)> single_shot;
  // The monotonic clock of the typing and highlight rules.
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
  // The local hour and minute of "now" (the schedule menu's tonight offer).
  std::function<std::pair<int, int>()> local_hour_minute;
  // The wall clock of scheduled messages.
  std::function<std::chrono::system_clock::time_point()> wall_now = [] { return std::chrono::system_clock::now(); };
};

class MessagesHost {
 public:
  virtual ~MessagesHost() = default;
  // The signed-in user's id; empty when signed out.
  virtual std::string own_user_id() const = 0;
  // The chat list (the chats feature keeps it); the open chat's entry is read from it.
  virtual std::vector<model::ChatEntry>& chats() = 0;
  // The chat list changed (an unread count cleared): show it again.
  virtual void refresh_chat_list() = 0;
  // The main window was shown by the program, is active and visible.
  virtual bool window_active() const = 0;
  // Sends one event over the real-time connection; dropped when there is none.
  virtual void emit_socket_event(const std::string& name, const Json& payload) = 0;
  virtual void show_toast(const std::string& text) = 0;
  // The common error step of signed-in requests: an expired session signs out, anything
  // else goes to the status line.
  virtual void handle_request_error(const api::ApiError& error) = 0;
  // Puts the text on the clipboard; false when it could not.
  virtual bool set_clipboard_text(const std::string& text) = 0;
  // The confirmation dialog; a confirmed answer comes back to MessagesFeature::confirmed().
  virtual void ask_confirmation(const std::string& key, const std::string& argument, const std::string& question,
                                const std::string& action_text) = 0;
  // Sign-in, sign-out and opening a chat raise it; answers of an older view are dropped.
  virtual std::uint64_t view_generation() const = 0;
};

}  // namespace zz::messages
