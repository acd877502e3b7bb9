#include "socket/socket_session.h"

#include <type_traits>

#include "api/service_host.h"
#include "socket/socket_packets.h"
#include "socket/wss_client.h"

namespace zz::socket {

namespace {

using Clock = std::chrono::steady_clock;

// The deadline before the open packet has arrived.
constexpr std::chrono::seconds kOpenDeadline{60};

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

std::string socket_address_for_host(const std::string& host) {
  return "wss://" + host + "/socket.io/?EIO=4&transport=websocket";
}

SessionEnd run_socket_session(const std::string& address, const std::string& access_token,
                              SocketCommandReceiver& commands, std::uint64_t generation,
                              const SocketMessagePoster& post) {
  using End = SessionEnd;
  std::string error;
  auto parsed = parse_wss_address(address, error);
  if (!parsed) return End{End::Disconnected{error, false}};

  WssClientOptions options;
  options.user_agent = kSocketUserAgent;
  options.extra_ca_file = api::extra_ca_file();
  WssConnectResult connect = wss_connect(*parsed, options);
  if (!connect.connection) return End{End::Disconnected{"connect: " + connect.error, false}};
  WssConnection& link = *connect.connection;
  // Declared after the connection, so it is removed before the connection goes away.
  ScopedSocketWaker waker(commands, link.waker());

  SocketSessionState state;
  state.ping_deadline = Clock::now() + kOpenDeadline;

  for (;;) {
    // Every waiting command first, so a burst of emits goes out back to back.
    for (;;) {
      auto received = commands.try_receive();
      if (received.kind == SocketCommandReceiver::Received::Kind::Nothing) break;
      if (received.kind == SocketCommandReceiver::Received::Kind::Closed) return End{End::Shutdown{}};
      std::optional<End> end = std::visit(
          Overloaded{
              [&](SocketCommand::Emit& emit) -> std::optional<End> {
                // Not connected: dropped, or kept for the connection to come.
                if (!state.connected) {
                  commands.held().hold(std::move(emit), Clock::now());
                  return std::nullopt;
                }
                if (auto e = link.send_text(encode_socket_emit(emit.name, emit.payload))) {
                  commands.held().hold(std::move(emit), Clock::now());
                  return End{End::Disconnected{*e, true}};
                }
                commands.held().sent(emit, Clock::now());
                return std::nullopt;
              },
              [&](SocketCommand::SetToken& set) -> std::optional<End> {
                link.start_close();
                return End{End::NewToken{std::move(set.access_token)}};
              },
              [&](SocketCommand::Shutdown&) -> std::optional<End> {
                (void)link.send_text("41");
                link.start_close();
                return End{End::Shutdown{}};
              },
          },
          received.command.value);
      if (end) return std::move(*end);
    }

    // Sleeps until a message, a command (the waker cuts the wait short) or the ping deadline:
    // an idle connection costs no wake-ups between the server's pings.
    auto message = link.read_until(state.ping_deadline);
    switch (message.kind) {
      case WssConnection::ReadKind::Text: {
        const bool was_connected = state.connected;
        if (auto end = handle_socket_text(message.text, state, access_token, generation, link, post, Clock::now())) {
          return std::move(*end);
        }
        // Connected again: what was kept while the connection was down goes first.
        if (!was_connected && state.connected) {
          for (SocketCommand::Emit& emit : commands.held().take(Clock::now())) {
            if (auto e = link.send_text(encode_socket_emit(emit.name, emit.payload))) {
              commands.held().hold(std::move(emit), Clock::now());
              return End{End::Disconnected{*e, true}};
            }
            commands.held().sent(emit, Clock::now());
          }
        }
        break;
      }
      case WssConnection::ReadKind::Closed:
        return End{End::Disconnected{"closed by server", state.connected}};
      case WssConnection::ReadKind::Ignored:
        break;
      case WssConnection::ReadKind::Idle:
        if (Clock::now() >= state.ping_deadline) return End{End::Disconnected{"ping timeout", state.connected}};
        break;
      case WssConnection::ReadKind::Failed:
        return End{End::Disconnected{message.text, state.connected}};
    }
  }
}

}  // namespace zz::socket
