#pragma once

// Plain GETs of absolute URLs with a hard size limit: into memory, or into a file through a
// temporary ".part" file that is moved over the target when complete. They know nothing of
// the API's paths or token refresh; their callers decide about the token and handle 401.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "api/api_client.h"

namespace zz::api {

inline constexpr const char* kTooLargeText = "файл слишком большой";

struct BytesAnswer {
  std::uint16_t status = 0;
  std::string bytes;  // empty for a status of 400 or above: that body is not read
};

struct DownloadOutcome {
  // The answer was 401 from the service host: no file was touched; the caller may refresh
  // and call again.
  bool unauthorized = false;
  std::uint64_t bytes_written = 0;
};

// GET with "Accept: */*" and, when send_token is set, a token is given and the URL is https on
// the service host, "Authorization: Bearer <token>". Reads at most limit + 1 bytes; more than
// limit is Transport(kTooLargeText). A status of 400 or above is returned with empty bytes.
ApiResult<BytesAnswer> http_get_bytes(const ApiClient& client, std::string_view url, bool send_token,
                                      std::uint64_t limit, const std::optional<std::string>& token);

// The same request, the body streamed in 8 KiB blocks into part_path_for(target) and then
// moved over the target. 401 from the service host gives unauthorized (a 401 from any other
// host is Http(401) like other refusals); other statuses of 400 or above give Http(status, null);
// both leave the target and its ".part" file untouched. Over the limit, the ".part" file is
// removed. Gives the number of bytes written.
ApiResult<DownloadOutcome> http_download_to_file(const ApiClient& client, std::string_view url, bool send_token,
                                                 const std::filesystem::path& target, std::uint64_t limit,
                                                 const std::optional<std::string>& token);

// The target with its extension replaced by "part" (report.pdf -> report.part, a.b.c ->
// a.b.part); a target without extension gets ".part" appended.
std::filesystem::path part_path_for(const std::filesystem::path& target);

}  // namespace zz::api
