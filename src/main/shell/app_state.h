#pragma once

// The application's mutable data, owned by the UI thread (see ui_thread.h). Worker
// threads never touch it: they post callables that change it on the UI thread.
//
// Fields join this record as the subsystems that use them are built; every field starts
// empty, zero or false except the window, the client and the settings, which start-up fills.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "account/account_actions.h"
#include "main/shell/main_window.h"
#include "model/chat.h"
#include "model/message.h"
#include "platform/startup_actions.h"
#include "socket/command_channel.h"
#include "socket/socket_generations.h"
#include "store/session.h"
#include "store/settings.h"
#include "updater/update_flow.h"

namespace zz {

class ApiClient;
struct AppState;

// An action waiting for the confirmation dialog's answer.
struct PendingConfirmation {
  std::string key;       // what to do: "send-files", "unblock", "scheduled", "chat-leave", ...
  std::string argument;  // whom it concerns: a chat, message or user id, or "chat:user"
  bool operator==(const PendingConfirmation&) const = default;
};

// Who is typing in a chat, as the last activity event said.
struct TypingState {
  std::string user_name;
  std::string action = "typing";
  std::chrono::steady_clock::time_point since;
};

// Outcome of the token check that follows a refused socket token.
struct SocketReauthOutcome {
  enum class Kind { Refreshed, NotRefreshed, Failed };
  Kind kind = Kind::NotRefreshed;
  // Failed: the error kind decides (a transport or HTTP failure still retries the token;
  // an expired session ends the signed-in state).
  bool session_expired = false;
  // The access token the check started from (the one the socket was refused with), when known.
  std::optional<std::string> token_checked;
};

using Json = nlohmann::json;
using ApiHandle = std::shared_ptr<ApiClient>;

// Operations of other subsystems that the shell's own steps call. Start-up fills each one
// as its subsystem is part of the program; an empty slot does nothing.
struct ShellHooks {
  // Chats and groups.
  std::function<void(AppState&)> load_chat_list;
  std::function<void(AppState&)> refresh_chat_list_view;
  std::function<void(AppState&, const std::string& action, const std::string& chat_id)> run_chat_action;
  std::function<void(ApiHandle, std::string chat_id, std::string user_id)> remove_member_worker;
  // Account: the confirmed "unblock" of the confirmation dialog.
  std::function<void(AppState&, const std::string& user_id)> unblock_user;
  // Messages.
  std::function<void(ApiHandle, std::string scheduled_id, bool send_now)> run_scheduled_action;
  std::function<void(std::string message_id, ApiHandle, bool for_everyone)> delete_message_worker;
  // Sends one confirmed file to the chat it was confirmed for.
  std::function<void(AppState&, const std::string& path, const std::string& chat_id)> send_file_to_chat;
  std::function<void(AppState&)> scroll_messages_to_bottom;
  // Tray and status line.
  std::function<void(AppState&)> refresh_connection_status;
  std::function<void(AppState&)> remove_tray_icon;
  std::function<void(AppState&, const std::string& tooltip)> set_tray_tooltip;
  // Start-up's timer actions (each owned by its subsystem) and the window-level actions.
  std::function<void(AppState&)> startup_update_and_whats_new;  // once, 5 s after start
  std::function<void(AppState&)> periodic_update_check;        // every 6 hours
  std::function<void(AppState&)> voice_record_tick;            // every 100 ms
  std::function<void(AppState&)> call_supervision_tick;        // every second
  std::function<void(AppState&)> typing_and_read_tick;         // every 800 ms
  // Recolours the window for a theme id (the account actions keep the choice).
  std::function<void(AppState&, const std::string& theme)> apply_theme;
  std::function<void(AppState&)> play_message_sound;
  // What an automatic update must not cut off: a call, an upload or file download.
  std::function<bool(const AppState&)> call_active;
  std::function<bool(const AppState&)> transfers_in_progress;
  std::function<void(AppState&, const std::string& chat_id)> open_chat;
  std::function<void(AppState&)> flush_pending_read_mark;      // when the window is shown again
  std::function<void(AppState&, const std::vector<std::string>& paths)> files_dropped;
  std::function<void(AppState&, platform::DemoScreen screen)> fill_demo_screen;
  // A row of a picker the account actions do not own (chat creation, members, forwarding).
  std::function<void(AppState&, const std::string& row_id)> picker_item_activated;
  // Signing out: the call is hung up and the signed-in user's lists are emptied.
  std::function<void(AppState&)> hang_up_for_sign_out;
  std::function<void(AppState&)> clear_signed_in_lists;

  // The real-time connection. start_socket_thread starts the "socket.io" thread with
  // everything it needs moved in (false when it could not start); the re-authentication
  // worker runs on its own worker thread and its outcome comes back to socket_reauth_result.
  std::function<bool(SocketCommandReceiver, std::string token, std::string host, std::uint64_t generation)>
      start_socket_thread;
  std::function<void(ApiHandle, std::optional<std::string> token, std::uint64_t generation)> start_socket_reauth;

  // Routing of server events by name (the dispatcher's table names which slot serves which
  // event). The call notices are the texts of the rows that close a call.
  std::function<void(AppState&, const Json&)> on_new_message;
  std::function<void(AppState&, const Json&)> on_message_edited;
  std::function<void(AppState&, const Json&)> on_message_deleted;
  std::function<void(AppState&, const Json&)> on_reaction_update;
  std::function<void(AppState&, const Json&)> on_poll_update;
  std::function<void(AppState&, const Json&)> on_pinned_update;
  std::function<void(AppState&, const Json&)> on_read_receipts;
  std::function<void(AppState&, const Json&)> on_typing_activity;
  std::function<void(AppState&, const Json&)> on_typing_stop;
  std::function<void(AppState&, const Json&)> on_call_offer;
  std::function<void(AppState&, const Json&)> on_call_answer;
  std::function<void(AppState&, const Json&)> on_remote_ice_candidate;
  std::function<void(AppState&, const Json&)> on_call_error;
  std::function<void(AppState&, const Json&)> on_call_accept_confirmed;
  std::function<void(AppState&, const Json&, const std::string& notice)> on_call_closed_remotely;
};

struct AppState {
  // Window and services.
  std::shared_ptr<MainWindow> window;
  ApiHandle api_client;
  std::optional<SocketCommandSender> socket_sender;
  // current: the generation of the latest socket thread (the counter of sign-ins); ended:
  // every generation up to it belongs to a session that has ended.
  SocketGenerations socket_generations;
  bool socket_connected = false;
  // Hand-backs of an unchanged token after failed refreshes since the last successful refresh
  // or connection: the step of the back-off before the next one.
  std::uint32_t socket_token_retries = 0;
  Settings settings;
  ShellHooks hooks;

  // Account and sign-in. The account actions keep their own state (sign-in step, privacy,
  // two-step switch, own avatar); they reach the window through account_window. The
  // window view is declared first so that it outlives the actions.
  std::optional<Session> session;
  // Raised by sign-in, sign-out and opening a chat: results for an earlier view are dropped.
  std::uint64_t view_generation = 0;
  std::unique_ptr<account::RootProperties> account_window;
  std::unique_ptr<account::AccountActions> account;

  // Chat list.
  std::vector<ChatEntry> chats;
  std::optional<std::string> balloon_chat_id;

  // Open chat and messages.
  std::optional<std::string> open_chat_id;
  std::vector<MessageEntry> messages;
  std::uint64_t history_generation = 0;
  bool history_detached = false;
  std::uint32_t unread_below = 0;
  std::optional<std::pair<std::string, std::string>> pending_mark_read;
  std::unordered_map<std::string, TypingState> typing_states;

  // Picker and dialogs.
  std::uint64_t picker_search_generation = 0;
  std::optional<PendingConfirmation> pending_confirmation;
  // What the open picker's rows choose (the privacy setting's key of a "privacy" picker).
  std::string picker_context;
  std::vector<std::string> pending_files;

  // Updates: the offer of this run, its downloaded file, a check or download running.
  updater::UpdateState update;

  // Window state.
  std::uint64_t toast_generation = 0;
  bool window_shown = false;
  bool window_ever_shown = false;
  bool tray_available = false;
  bool background_notice_shown = false;
};

}  // namespace zz
