#pragma once

// The application's mutable data, owned by the UI thread (see ui_thread.h). Worker
// threads never touch it: they post callables that change it on the UI thread.
//
// Fields join this record as the features that use them are built; every field starts
// empty, zero or false except the window, the desktop, the client and the settings, which
// start-up fills.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chats/chat_store.h"
#include "model/chat.h"
#include "platform/desktop.h"
#include "shell/connection.h"
#include "socket/command_channel.h"
#include "socket/socket_generations.h"
#include "store/session.h"
#include "store/settings.h"
#include "updater/update_state.h"

// The features are held by declaration only, so that a file of the shell depends on the
// features (and the window views) it uses itself, not on all of them.
namespace zz::api {
class ApiClient;
}  // namespace zz::api
namespace zz::account {
class AccountActions;
}  // namespace zz::account
namespace zz::call {
class CallFeature;
class CallSessions;
}  // namespace zz::call
namespace zz::chats {
class ChatsFeature;
class OpenChatView;
}  // namespace zz::chats
namespace zz::messages {
class MessagesFeature;
}  // namespace zz::messages
namespace zz::window {
class RootView;
class ShellView;
class UpdaterView;
class CallView;
}  // namespace zz::window

namespace zz::shell {

class SessionController;
class AccountServices;
class ShellCallbackRoutes;
class UpdaterCallbackRoutes;
class StateCallbackGate;
class ChatsServices;
class MessagesServices;
class MediaServices;
class CallServices;

// An action waiting for the confirmation dialog's answer.
struct PendingConfirmation {
  std::string key;       // what to do: "send-files", "unblock", "scheduled", "chat-leave", ...
  std::string argument;  // whom it concerns: a chat, message or user id, or "chat:user"
  bool operator==(const PendingConfirmation&) const = default;
};

using ApiHandle = std::shared_ptr<api::ApiClient>;

struct AppState {
  AppState();
  ~AppState();
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  // Window, desktop and services. Declared first so that they outlive the features below.
  // The whole window hands each feature its own view (install_features); the shell itself
  // writes only its own properties, through `window`.
  void set_window(std::shared_ptr<window::RootView> root);
  // The parts of the whole window that the updater and the call feature write.
  window::UpdaterView& updater_window();
  window::CallView& call_window();
  std::shared_ptr<window::RootView> root_view;
  window::ShellView* window = nullptr;
  std::shared_ptr<platform::Desktop> desktop;
  ApiHandle api_client;
  // The real-time connection's threads (socket thread, token check).
  std::unique_ptr<Connection> connection;
  store::Settings settings;

  // The real-time connection of the signed-in session.
  std::optional<socket::SocketCommandSender> socket_sender;
  // current: the generation of the latest socket thread (the counter of sign-ins); ended:
  // every generation up to it belongs to a session that has ended.
  socket::SocketGenerations socket_generations;
  bool socket_connected = false;
  // The socket's inbox waits for the frame's end (set_socket_pace), keeping meanwhile the
  // messages whose tasks have run.
  bool inbox_paced = false;
  std::vector<std::shared_ptr<void>> inbox_held;
  // A failure that lasts (the open chat's list not caught up): the status line tells it, not
  // the counts, until it is over (empty).
  std::string lasting_failure;
  // Failed requests told on the status line in place of the counts, the latest last, one a
  // family of requests (api::request_family: a page of any chat's history is one). One stays
  // while the service does not answer it (the socket's failed attempts to connect leave it
  // readable) and goes when a request of its family succeeds, the socket connects, a live
  // connection is cut or the chat it was about is no longer listed: another family's success
  // says nothing of it (a page of a chat's history answering while the chat list fails).
  struct ToldFailure {
    std::string request;  // its kind (api::request_kind), naming the chat it was about
    std::string family;
    std::string text;
  };
  std::vector<ToldFailure> told_failures;
  // Hand-backs of an unchanged token after failed refreshes since the last successful refresh
  // or connection: the step of the back-off before the next one.
  std::uint32_t socket_token_retries = 0;

  // The signed-in session ("session.bin"), kept by the session controller.
  std::optional<store::Session> session;
  // "session.bin", written by the UI thread and, for a refreshed pair, by the refreshing worker.
  std::shared_ptr<store::SessionFile> session_file = std::make_shared<store::SessionFile>();
  // Start-up is opening the stored session off the UI thread (the window is neutral).
  bool session_pending = false;
  // Raised by sign-in, sign-out and opening a chat: results for an earlier view are dropped.
  std::uint64_t view_generation = 0;
  // The notice that the session could not be saved was shown (once until a save succeeds).
  bool session_write_failure_shown = false;

  // The chat records: every change goes through the store, which tells the views that show
  // them (the chat list, the open chat's header, the group panel; see install_features).
  chats::ChatStore chats;
  std::optional<std::string> balloon_chat_id;

  // Picker and dialogs.
  std::optional<PendingConfirmation> pending_confirmation;
  std::vector<std::string> pending_files;

  // Updates: the offer of this run, its downloaded file, a check or download running.
  updater::UpdateState update;

  // Window state.
  std::uint64_t toast_generation = 0;
  bool window_shown = false;
  bool window_ever_shown = false;
  bool tray_available = false;
  bool background_notice_shown = false;

  // Features and their entry points (see install_features): the session owner, the services
  // the account asks of the shell, the account, and the window's callback targets.
  std::unique_ptr<SessionController> session_controller;
  std::unique_ptr<AccountServices> account_services;
  std::unique_ptr<account::AccountActions> account;
  std::unique_ptr<ShellCallbackRoutes> shell_callbacks;
  std::unique_ptr<UpdaterCallbackRoutes> updater_callbacks;
  std::unique_ptr<StateCallbackGate> callback_gate;

  // The chats: the services they ask of the shell, the open chat's view (over the messages
  // feature, which keeps the open chat's id: read it with open_chat_id()) and the feature.
  std::unique_ptr<ChatsServices> chats_services;
  std::unique_ptr<chats::OpenChatView> open_chat_view;
  std::unique_ptr<chats::ChatsFeature> chat_list;
  // The open chat's messages and what they ask of the shell.
  std::unique_ptr<MessagesServices> messages_services;
  std::unique_ptr<messages::MessagesFeature> messages;
  // Pictures of server files: loader, what is in memory, the views they reach.
  std::unique_ptr<MediaServices> media;
  // Voice calls: what they ask of the shell, the sessions they start (declared first so that
  // they outlive the feature), and the feature with the current call.
  std::unique_ptr<CallServices> call_services;
  std::unique_ptr<call::CallSessions> call_sessions;
  std::unique_ptr<call::CallFeature> call;
};

}  // namespace zz::shell
