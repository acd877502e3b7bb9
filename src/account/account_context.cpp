/*
 * Builds the context the account's parts share, puts a reporting layer around its service and
 * sorts request errors. A worker's call goes through the layer to the real service; an answer
 * queues a notice for the shell on the UI thread, then returns to the worker. Errors pass through
 * the layer unreported, and parts bring them to the handlers at the end, which run on the UI
 * thread. There an expired session goes to the owner and other failures to the status line or
 * nowhere.
 */
#include "account/account_context.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "api/rest_calls.h"

namespace zz::account {

namespace {

// The account's service as its parts call it: every request the service answers tells the
// shell so under the request's kind (a failure the status line tells for that kind is over), before the part's own result is handed
// back, so that an answer the part cannot read is told after it.
class AnsweredApi final : public AccountApi {
 public:
  AnsweredApi(std::shared_ptr<AccountApi> inner, platform::PostToUi post, ShellServices& shell)
      : inner_(std::move(inner)), post_(std::move(post)), shell_(shell) {}

  api::ApiResult<PublicReply> post_public(const std::string& path, const Json& body) override {
    return told(inner_->post_public(path, body), "POST", path);
  }
  api::ApiResult<Json> request(const std::string& method, const std::string& path, const Json& body) override {
    return told(inner_->request(method, path, body), method, path);
  }
  api::ApiResult<Json> upload(const std::string& method, const std::string& path, const std::string& field,
                              const std::string& file_path, const std::string& file_name,
                              const std::string& mime_type) override {
    return told(inner_->upload(method, path, field, file_path, file_name, mime_type), method, path);
  }
  api::ApiResult<Json> request_with_token(const std::string& method, const std::string& path, const Json& body,
                                          const std::string& access_token) override {
    return told(inner_->request_with_token(method, path, body, access_token), method, path);
  }
  // Overridden although the base class has a working version: that one would fetch the whole body
  // through request() and deliver it in one piece, losing the inner service's piecewise transfer.
  api::ApiResult<bool> request_pieces(const api::RestCall& call, const Pieces& pieces) override {
    return told(inner_->request_pieces(call, pieces), call.method, call.path);
  }
  api::ApiResult<bool> request_pieces_with_token(const api::RestCall& call, const std::string& access_token,
                                                 const Pieces& pieces) override {
    return told(inner_->request_pieces_with_token(call, access_token, pieces), call.method, call.path);
  }
  void set_tokens(std::optional<std::string> access, std::optional<std::string> refresh) override {
    inner_->set_tokens(std::move(access), std::move(refresh));
  }
  std::optional<std::string> access_token() const override { return inner_->access_token(); }

 private:
  template <typename Result>
  Result told(Result result, std::string_view method, std::string_view path) {
    // Tests whether there is an answer, not what it says. A public POST refused with status 401
    // still counts, and so does a piecewise transfer that ends with the value false.
    if (result && post_)
      post_([shell = &shell_, kind = api::request_kind(method, path)] { shell->request_answered(kind); });
    return result;
  }

  std::shared_ptr<AccountApi> inner_;
  platform::PostToUi post_;
  ShellServices& shell_;
};

}  // namespace

// untold_api is copied from the member api, so it must be declared after it. The generation
// counter is shared and atomic because workers read it and may still hold it when the context is
// gone.
AccountContext::AccountContext(std::shared_ptr<AccountApi> api_in, window::AccountView& view_in, SessionOwner& owner_in,
                               ShellServices& shell_in, platform::Desktop& desktop_in, AccountThreads threads_in)
    : api(std::move(api_in)),
      untold_api(api),
      view(view_in),
      owner(owner_in),
      shell(shell_in),
      desktop(desktop_in),
      threads(std::move(threads_in)),
      now([] { return std::time(nullptr); }),
      account_generation_(std::make_shared<std::atomic<std::uint64_t>>(0)) {
  // Only api is replaced; untold_api keeps the bare service. This waits for the body because the
  // poster comes from life_, the last member built. With no service or no way to post, both
  // pointers stay the same.
  if (api && threads.post_to_ui)
    api = std::make_shared<AnsweredApi>(std::move(api), life_.poster(threads.post_to_ui), shell);
}

// On true the sign-out has already run inside session_expired(), including
// AccountActions::session_ended(), so the caller should stop there and not rely on account state
// it read earlier.
bool AccountContext::ends_expired_session(const api::ApiError& error) {
  if (!error.is_session_expired()) return false;
  owner.session_expired();
  return true;
}

void AccountContext::handle_request_error(const api::ApiError& error, std::string_view request) {
  if (ends_expired_session(error)) return;
  shell.show_connection_status(request, zz::api::api_error_text(error));
}

void AccountContext::handle_silent_read_error(const api::ApiError& error, std::string_view request) {
  // Merely filters: the handler repeats the expiry check, so the owner is told once. A server that
  // cannot be reached matches neither test and is dropped.
  if (error.is_session_expired() || error.is_malformed_answer()) handle_request_error(error, request);
}

}  // namespace zz::account
