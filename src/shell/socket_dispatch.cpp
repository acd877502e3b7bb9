#include "shell/socket_dispatch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "api/api_client.h"
#include "api/rest_calls.h"
#include "call/call_feature.h"
#include "chats/chats_feature.h"
#include "messages/messages_feature.h"
#include "model/chat.h"
#include "shell/app_state.h"
#include "shell/session.h"
#include "shell/trace_log.h"
#include "shell/ui_thread.h"
#include "tray/tray_texts.h"
#include "window/shell_view.h"

namespace zz::shell {

namespace {

using Json = nlohmann::json;

// The routing table: a server event, the feature that serves it and the feature's method. A
// message's new, edited or deleted change the chat records: chats serves them and tells the
// open chat (chats::OpenChatView). The
// rows that end a call remotely carry the notice the call screen shows. Every feature is built
// before the first event can arrive; a test may leave one out, and its events then reach nobody.
struct Features {
  chats::ChatsFeature* chats = nullptr;
  messages::MessagesFeature* messages = nullptr;
  call::CallFeature* calls = nullptr;
};
using Serve = void (*)(const Features&, const Json& payload, const char* call_notice);

struct Route {
  std::string_view name;
  std::string_view feature;
  Serve serve;
  const char* call_notice = nullptr;
};

template <auto feature, auto method>
void to(const Features& features, const Json& payload, const char*) {
  if (auto* served = features.*feature) (served->*method)(payload);
}
void call_closed(const Features& features, const Json& payload, const char* notice) {
  if (features.calls) features.calls->on_call_closed_remotely(payload, notice);
}

using chats::ChatsFeature;
using messages::MessagesFeature;
using call::CallFeature;
template <auto method>
constexpr Serve to_chats = to<&Features::chats, method>;
template <auto method>
constexpr Serve to_messages = to<&Features::messages, method>;
template <auto method>
constexpr Serve to_calls = to<&Features::calls, method>;

constexpr Route kRoutes[] = {
    {"message", "chats", to_chats<&ChatsFeature::message_event>},
    {"receive_message", "chats", to_chats<&ChatsFeature::message_event>},
    {"message_edited", "chats", to_chats<&ChatsFeature::message_edited_event>},
    {"message_deleted", "chats", to_chats<&ChatsFeature::message_deleted_event>},
    {"reaction_update", "messages", to_messages<&MessagesFeature::reactions_changed>},
    {"message_reaction_update", "messages", to_messages<&MessagesFeature::reactions_changed>},
    {"poll_vote_update", "messages", to_messages<&MessagesFeature::poll_changed>},
    {"chat_pinned_update", "chats", to_chats<&ChatsFeature::pinned_update>},
    {"messages_read_update", "messages", to_messages<&MessagesFeature::messages_read>},
    {"chat:activity", "messages", to_messages<&MessagesFeature::typing_activity>},
    {"user_stopped_typing", "messages", to_messages<&MessagesFeature::typing_stopped>},
    {"call_offer", "calls", to_calls<&CallFeature::on_call_offer>},
    {"call_answer", "calls", to_calls<&CallFeature::on_call_answer>},
    {"ice_candidate", "calls", to_calls<&CallFeature::on_remote_ice_candidate>},
    {"call_error", "calls", to_calls<&CallFeature::on_call_error>},
    {"call_accept_confirmed", "calls", to_calls<&CallFeature::on_call_accept_confirmed>},
    {"call_rejected_by_partner", "calls", call_closed, "Звонок отклонён"},
    {"call_answered_elsewhere", "calls", call_closed, "Звонок принят на другом устройстве"},
    {"call_canceled_incoming", "calls", call_closed, "Пропущенный звонок"},
    {"call_force_end", "calls", call_closed, "Звонок завершён"},
    {"call_ended_by_partner", "calls", call_closed, "Звонок завершён"},
    {"call_ended_elsewhere", "calls", call_closed, "Звонок завершён"},
};

const Route* find_route(std::string_view name) {
  for (const Route& r : kRoutes) {
    if (r.name == name) return &r;
  }
  return nullptr;
}

// What comes while the connection is down is missed: the open chat notes where its list
// stood, for the catch-up after the reconnect.
void connection_cut(AppState& state) {
  const bool was_connected = state.socket_connected;
  state.socket_connected = false;
  if (was_connected && state.messages) state.messages->connection_lost();
}

void route_event(AppState& state, const socket::SocketMessage::Event& event) {
  const Route* route = find_route(event.name);
  if (!route) return;
  route->serve(Features{state.chat_list.get(), state.messages.get(), state.call.get()}, event.payload,
               route->call_notice);
}

}  // namespace

bool route_call_event(call::CallFeature& calls, const socket::SocketMessage::Event& event) {
  const Route* route = find_route(event.name);
  if (!route || route->feature != "calls") return false;
  route->serve(Features{.calls = &calls}, event.payload, route->call_notice);
  return true;
}

namespace {

// A message on its way to the window thread, a new message read already.
struct InboxItem {
  socket::SocketMessage message;
  std::shared_ptr<chats::ArrivedMessage> read;
  // actions_posted() as it came: an action posted after it is one it must come before.
  std::uint64_t came_after = 0;
  bool handled = false;
};

// The messages posted and not yet handled, in their order. Each lives as long as the task
// posted for it (or, while the inbox waits for the next frame, as the wait): one whose task
// was dropped (no hand-back) is not handled later.
struct Inbox {
  std::mutex mutex;
  std::deque<std::weak_ptr<InboxItem>> items;
};

Inbox& inbox() {
  static Inbox box;
  return box;
}

std::atomic<int> pace_ms{0};

void handle_item(AppState& s, InboxItem& item) {
  if (!socket::socket_message_is_dispatched(item.message, s.socket_generations)) return;
  if (item.read) {
    if (s.chat_list) s.chat_list->message_arrived(std::move(*item.read));
    return;
  }
  dispatch_socket_message(s, item.message);
}

// The messages that came before the action posted as `before` (all of them: none given) are
// handled in one turn, in order: the chat list writes each row it changed, and the status
// line, once at the end (a busy account's messages arriving faster than frames are shown
// together). False when there was none to handle.
bool take_inbox(AppState& s, std::optional<std::uint64_t> before = std::nullopt) {
  std::vector<std::shared_ptr<InboxItem>> items;
  {
    std::lock_guard lock(inbox().mutex);
    std::deque<std::weak_ptr<InboxItem>>& waiting = inbox().items;
    while (!waiting.empty()) {
      std::shared_ptr<InboxItem> first = waiting.front().lock();
      if (first && before && first->came_after >= *before) break;
      if (first) items.push_back(std::move(first));
      waiting.pop_front();
    }
  }
  // The ones kept for the frame's end are let go once they are handled.
  if (!before) s.inbox_held.clear();
  if (items.empty()) return false;
  struct Changes {
    chats::ChatsFeature* list;
    explicit Changes(chats::ChatsFeature* l) : list(l) {
      if (list) list->list().begin_changes();
    }
    ~Changes() {
      if (list) list->list().end_changes();
    }
    Changes(const Changes&) = delete;
    Changes& operator=(const Changes&) = delete;
  } changes(s.chat_list.get());
  for (const std::shared_ptr<InboxItem>& item : items) {
    item->handled = true;
    handle_item(s, *item);
  }
  return true;
}

// Before an action posted after some of the waiting messages: those first.
void take_inbox_before(AppState& s, std::uint64_t posted_as) { take_inbox(s, posted_as); }

// The messages waiting are handled at once, and those that come within the next frame's time
// wait for its end, to be handled together: however many come, the window is written at most
// once a frame. The first after a quiet while is shown at once; the frame's timer stops when
// its end finds none.
void arm_pace(AppState& s) {
  const int pace = pace_ms.load();
  // Without a loop to time the frame (the program ending), nothing waits for it.
  if (pace <= 0 || !ui_proxy_ready()) return;
  s.inbox_paced = true;
  ui_single_shot(std::chrono::milliseconds(pace), [](AppState& state) {
    state.inbox_paced = false;
    if (take_inbox(state)) arm_pace(state);
  });
}

// The task posted for `item` runs.
void inbox_turn(AppState& s, const std::shared_ptr<InboxItem>& item) {
  if (s.inbox_paced) {
    // Kept for the frame's end: the task that brought it ends now.
    s.inbox_held.push_back(item);
    return;
  }
  if (take_inbox(s)) arm_pace(s);
}

}  // namespace

// Messages wait for a frame's end only with a pace; an action posted meanwhile then takes
// first those that came before it. Without one, each message's own task, posted before any
// later action, takes it in time.
void set_socket_pace(std::chrono::milliseconds frame) {
  pace_ms.store(static_cast<int>(frame.count()));
  set_before_posted_action(frame.count() > 0 ? &take_inbox_before : nullptr);
}

void post_socket_message(socket::SocketMessage message) {
  auto item = std::make_shared<InboxItem>();
  auto* event = std::get_if<socket::SocketMessage::Event>(&message.body);
  const Route* route = event ? find_route(event->name) : nullptr;
  if (route && route->serve == to_chats<&ChatsFeature::message_event>) {
    // A new message is read here, on the socket's thread, and reaches the window thread read:
    // one of megabytes read there (copied, unescaped, its line made) held the window for a
    // tenth of a second. Its payload is let go here too.
    item->read = std::make_shared<chats::ArrivedMessage>(chats::read_arrived_message(event->payload));
    event->payload = nullptr;
  }
  item->message = std::move(message);
  {
    std::lock_guard lock(inbox().mutex);
    item->came_after = actions_posted();
    inbox().items.push_back(item);
  }
  post_to_ui_unhooked([item](AppState& s) {
    if (!item->handled) inbox_turn(s, item);
  });
}

void hand_socket_message_to_ui(AppState& state, const socket::SocketMessage& message) {
  if (!socket::socket_message_is_dispatched(message, state.socket_generations)) return;
  dispatch_socket_message(state, message);
}

namespace {

tray::ConnectionStatus connection_status_of(const AppState& state) {
  return tray::connection_status(state.chats.size(), state.chats.unread_total(), state.socket_connected);
}

// A failed request about a chat that is no longer listed (deleted on the service, left) is
// over: nothing the user can do there will answer it.
void forget_failures_of_chats_gone(AppState& state) {
  std::erase_if(state.told_failures, [&](const AppState::ToldFailure& f) {
    const std::optional<std::string> chat = api::request_chat(f.request);
    return chat && !state.chats.find(*chat);
  });
}

// A failure told wins over the counts: the lasting one first.
void write_status_line(AppState& state, const tray::ConnectionStatus& status) {
  forget_failures_of_chats_gone(state);
  const std::string* failure = &state.lasting_failure;
  if (failure->empty() && !state.told_failures.empty()) failure = &state.told_failures.back().text;
  state.window->set_connection_status(failure->empty() ? status.status_text : *failure);
}

}  // namespace

void refresh_connection_status(AppState& state) {
  const tray::ConnectionStatus status = connection_status_of(state);
  state.window->set_connected(status.online);
  write_status_line(state, status);
  state.desktop->set_tray_tooltip(status.tooltip);
}

void tell_request_failure(AppState& state, std::string_view request, const std::string& text) {
  const std::string family = api::request_family(request);
  std::erase_if(state.told_failures, [&](const AppState::ToldFailure& f) { return f.family == family; });
  if (!text.empty()) state.told_failures.push_back({std::string(request), family, text});
  if (state.window) write_status_line(state, connection_status_of(state));
}

void request_answered(AppState& state, std::string_view request) {
  if (state.told_failures.empty()) return;
  const std::string family = api::request_family(request);
  const bool told = std::ranges::any_of(state.told_failures,
                                        [&](const AppState::ToldFailure& f) { return f.family == family; });
  if (told) tell_request_failure(state, request, "");
}

void dispatch_socket_message(AppState& state, const socket::SocketMessage& message) {
  std::visit(
      [&](const auto& body) {
        using T = std::decay_t<decltype(body)>;
        if constexpr (std::is_same_v<T, socket::SocketMessage::Connected>) {
          const bool was_connected = state.socket_connected;
          state.socket_connected = true;
          state.socket_token_retries = 0;
          state.told_failures.clear();  // the service is reached: every failure told is over
          refresh_connection_status(state);
          if (!was_connected) trace_log("socket connected");
          // Messages missed while the connection was down show up in a reloaded list.
          if (!was_connected && state.chat_list) state.chat_list->reconnected();
        } else if constexpr (std::is_same_v<T, socket::SocketMessage::Disconnected>) {
          // A cut connection is the news; a failed attempt to connect leaves the reason told.
          if (state.socket_connected) state.told_failures.clear();
          connection_cut(state);
          refresh_connection_status(state);
          trace_log("socket disconnected: " + body.reason);
        } else if constexpr (std::is_same_v<T, socket::SocketMessage::AuthRejected>) {
          connection_cut(state);
          trace_log("socket auth rejected: " + body.text);
          if (state.session_controller)
            state.session_controller->socket_token_refused(body.access_token, state.socket_generations.current);
        } else {
          route_event(state, body);
        }
      },
      message.body);
}

}  // namespace zz::shell
