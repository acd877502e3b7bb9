/*
 * Fetches a URL into memory or a file, with one repeat after a 401 from the service host. Both
 * functions read the token before the first request and pass that same value to refresh_tokens, so
 * it names the token that was refused; the repeat reads the client's token anew. A 401 that
 * persists is a plain HTTP error for the in-memory fetch, but an expired session for the download.
 */
#include "api/url_fetch.h"

#include <optional>
#include <utility>

#include "api/downloads.h"
#include "api/http_agent.h"
#include "api/token_refresh.h"

namespace zz::api {

ApiResult<std::string> fetch_url_bytes(ApiClient& client, std::string_view url, std::uint64_t limit) {
  const bool on_host = url_is_on_host(url, client.host());
  const std::optional<std::string> token = current_access_token(client);

  auto answer = http_get_bytes(client, url, on_host, limit, token);
  if (!answer) return answer.error();

  if (answer.value().status == 401 && on_host) {
    auto refreshed = refresh_tokens(client, token);
    if (!refreshed) return refreshed.error();
    // If nothing was refreshed, the first answer stays in place and its 401 becomes Http(401) at
    // the status check below.
    if (refreshed.value() == RefreshState::Refreshed) {
      answer = http_get_bytes(client, url, true, limit, current_access_token(client));
      if (!answer) return answer.error();
    }
  }

  const std::uint16_t status = answer.value().status;
  if (status < 200 || status > 299) return ApiError::http(status, nullptr);
  return std::move(answer.value().bytes);
}

ApiResult<std::uint64_t> download_url_to_file(ApiClient& client, std::string_view url,
                                              const std::filesystem::path& target, std::uint64_t limit) {
  const bool on_host = url_is_on_host(url, client.host());
  const std::optional<std::string> token = current_access_token(client);

  auto outcome = http_download_to_file(client, url, on_host, target, limit, token);
  if (!outcome) return outcome.error();
  if (!outcome.value().unauthorized) return outcome.value().bytes_written;

  // The downloader reports "unauthorized" only for a 401 that came from the service host.
  if (!on_host) return ApiError::http(401, nullptr);
  auto refreshed = refresh_tokens(client, token);
  if (!refreshed) return refreshed.error();
  if (refreshed.value() == RefreshState::NotRefreshed) return ApiError::session_expired();

  // Foreign hosts have already returned, so true is right here; a second 401 ends the attempt
  // instead of looping.
  auto again = http_download_to_file(client, url, true, target, limit, current_access_token(client));
  if (!again) return again.error();
  if (again.value().unauthorized) return ApiError::session_expired();
  return again.value().bytes_written;
}

}  // namespace zz::api
