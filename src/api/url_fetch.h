#pragma once

// Whole-URL fetches for the updater and the media cache: into memory or to a file, with a
// byte limit. The bearer token goes only to the service host (url_is_on_host), and only a
// 401 from there is answered with a token refresh and one repeat.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "api/api_client.h"
#include "api/api_error.h"

namespace zz::api {

// The body of a GET, at most `limit` bytes (more is Transport("файл слишком большой")).
// A status outside 200..299 (also a 401 that a refresh could not cure) is Http(status, null);
// a failed refresh is returned as it came.
ApiResult<std::string> fetch_url_bytes(ApiClient& client, std::string_view url, std::uint64_t limit);

// The same GET streamed to `target` through its ".part" file, moved over the target when
// complete. A 401 from the service host that a refresh and one repeat could not cure is
// SessionExpired. A 401 from any other host is Http(401): a foreign server says nothing
// about our session and must not end it.
ApiResult<std::uint64_t> download_url_to_file(ApiClient& client, std::string_view url,
                                              const std::filesystem::path& target, std::uint64_t limit);

}  // namespace zz::api
