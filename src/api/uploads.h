#pragma once

// Uploads: one multipart/form-data request for files up to 50 MiB, the resumable chunked
// protocol ("/upload/init", 8 MiB chunks to "/upload/chunk", "/upload/complete") above.
// Files are streamed: the multipart body straight from the file, chunks through one reused
// 8 MiB buffer.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "api/api_client.h"

namespace zz::api {

inline constexpr std::uint64_t kUploadChunkSize = 8388608;        // 8 MiB
inline constexpr std::uint64_t kMultipartUploadLimit = 52428800;  // larger files go in chunks

// Given (as a LocalRead failure) when the file's size changed between reading its size and
// sending its last byte.
inline constexpr const char* kFileChangedText = "файл изменился во время отправки";
inline constexpr const char* kNoUploadIdText = "сервер не вернул ID загрузки";

struct UploadJob {
  std::string path;          // local file
  std::string file_name;     // name shown to others
  std::string content_type;  // multipart only
  bool chunked = false;
  std::shared_ptr<ApiClient> client;
};

// Receives the percent to show ("Загрузка файла: N%").
using UploadProgress = std::function<void(std::uint32_t percent)>;

// Runs the multipart or the chunked upload; the answer JSON of "/upload" or "/upload/complete".
ApiResult<nlohmann::json> run_upload(const UploadJob& job, const UploadProgress& progress);

// One chunk: POST "/upload/chunk?uploadId=<id>&chunkIndex=<index>" with the bytes as
// application/octet-stream, a 120 s limit on the whole request. The id is percent-encoded.
ApiResult<HttpAnswer> upload_chunk(const ApiClient& client, std::string_view upload_id, std::uint64_t chunk_index,
                                   std::string_view bytes, const std::optional<std::string>& access_token);

// The multipart upload of one file under `field_name` (POST "/upload" with "file", or PUT of a
// chat path with "avatar"), with one token refresh on 401.
ApiResult<nlohmann::json> build_multipart_body(ApiClient& client, std::string_view method, std::string_view path,
                                               std::string_view field_name, const std::string& file_path,
                                               std::string_view file_name, std::string_view content_type);

// The text before and after the file's bytes in a multipart body. The file name has its double
// quotes, carriage returns and line feeds replaced by "_".
struct MultipartFrame {
  std::string head;
  std::string tail;
};
MultipartFrame multipart_frame(std::string_view boundary, std::string_view field_name, std::string_view file_name,
                               std::string_view content_type);

// Streams head, then exactly file_size bytes of the file, then tail, with Content-Length
// total_length and a 1800 s limit on the whole request. A file that turns out shorter or longer
// than file_size fails with LocalRead(kFileChangedText) instead of sending a body that does not
// match its length. A file that cannot be read fails with local_read_error: the user is told of
// the file, never of the connection.
ApiResult<HttpAnswer> http_upload_file(const ApiClient& client, std::string_view method, std::string_view path,
                                       std::string_view boundary, const std::string& head, const std::string& file_path,
                                       std::uint64_t file_size, const std::string& tail, std::uint64_t total_length,
                                       const std::optional<std::string>& access_token);

// Progress rule: percent = fraction x 100 truncated (negative gives 0, too large gives the
// maximum); reported when its tens digit rose above the last report's, and always at 100.
// Returns the percent to show, or nothing; `last` starts at 0 and is kept by the caller.
std::optional<std::uint32_t> report_upload_progress(std::uint32_t& last, float fraction);

}  // namespace zz::api
