/*
 * Runs the socket thread of a session and, on a separate worker, the check of a token the service
 * refused. Both take the session's generation number and hand it along, and the outcome of a check
 * returns to the session controller by way of the UI thread. A check that cannot even start is
 * answered too, with a made-up failure, so the waiting side still hears back.
 */
#include "shell/connection.h"

#include "api/api_client.h"
#include "api/token_refresh.h"
#include "shell/app_state.h"
#include "shell/session.h"
#include "shell/socket_dispatch.h"
#include "shell/trace_log.h"
#include "shell/ui_thread.h"
#include "socket/socket_thread.h"

namespace zz::shell {

namespace {

// Callable from the worker as well as from the caller's thread, because the controller is touched
// only inside the posted step. If the controller is gone when that step runs, the outcome is
// dropped.
void post_reauth_outcome(SocketReauthOutcome outcome, std::uint64_t generation) {
  post_to_ui([outcome = std::move(outcome), generation](AppState& s) {
    if (s.session_controller) s.session_controller->socket_reauth_result(outcome, generation);
  });
}

class ThreadConnection final : public Connection {
 public:
  bool start_socket(socket::SocketCommandReceiver receiver, std::string token, std::string host,
                    std::uint64_t generation) override {
    return socket_thread_.start(std::move(receiver), std::move(token), std::move(host), generation,
                                &post_socket_message);
  }

  void start_reauth(std::shared_ptr<api::ApiClient> client, std::optional<std::string> token,
                    std::uint64_t generation) override {
    if (!client) return;
    // The client and the token are copied into the task, not moved, since the token is needed
    // again below when the worker does not start. The task is mutable so that it can move its own
    // copy of the client on.
    const bool started = run_on_worker(nullptr, [client, token, generation]() mutable {
      api::socket_reauth_worker(token, generation, std::move(client),
                           [token_checked = token](api::ApiResult<api::RefreshState> result, std::uint64_t g) {
                             SocketReauthOutcome outcome;
                             outcome.token_checked = token_checked;
                             if (result.ok()) {
                               outcome.kind = result.value() == api::RefreshState::Refreshed
                                                  ? SocketReauthOutcome::Kind::Refreshed
                                                  : SocketReauthOutcome::Kind::NotRefreshed;
                             } else {
                               outcome.kind = SocketReauthOutcome::Kind::Failed;
                               outcome.session_expired = result.error().is_session_expired();
                             }
                             post_reauth_outcome(std::move(outcome), g);
                           });
    });
    if (!started) {
      // Without the check the socket thread would wait for a token for ever: let it try the
      // token the client holds, as after a check that failed on the way.
      trace_log("socket re-authentication worker could not start");
      SocketReauthOutcome outcome;
      outcome.kind = SocketReauthOutcome::Kind::Failed;
      outcome.token_checked = token;
      post_reauth_outcome(std::move(outcome), generation);
    }
  }

  bool stop_and_join(std::chrono::milliseconds limit) override { return socket_thread_.stop_and_join(limit); }

 private:
  // Shared by start_socket and stop_and_join. The token check never touches it, so stop_and_join
  // does not wait for a running check.
  socket::SocketThread socket_thread_;
};

}  // namespace

std::unique_ptr<Connection> make_thread_connection() { return std::make_unique<ThreadConnection>(); }

}  // namespace zz::shell
