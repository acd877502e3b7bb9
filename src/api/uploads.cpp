/*
 * Sends a local file to the service, either as one streamed multipart request or as chunks read by
 * offset. run_upload picks the way from the job. The chunked way must keep its order of init,
 * chunks, complete, because the later calls carry the upload id that init returns. upload_chunk
 * and http_upload_file hand a 401 back as a plain answer; their callers refresh the token and send
 * once more. The file size read at the start fixes the chunk count or the Content-Length, so a
 * change noticed later ends the upload with a local read error.
 */
#include "api/uploads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <set>
#include <thread>
#include <vector>

#include "api/secure_random.h"
#include "api/token_refresh.h"
#include "platform/file_read.h"

namespace zz::api {

namespace {

// Closes the descriptor when it goes out of scope.
struct FileHandle {
  // Negative means no open file, and the destructor then closes nothing.
  int fd = -1;
  explicit FileHandle(int f) : fd(f) {}
  ~FileHandle() {
    if (fd >= 0) ::close(fd);
  }
  // A copy would close the same number twice, and the second close could hit a descriptor opened
  // elsewhere in the meantime.
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
};

// A file the user picked: only a regular one is read, and its open never waits (a pipe would
// hold the upload for good, a device such as /dev/zero would never end).
int open_for_reading(const std::string& path) { return platform::open_regular_file(path); }

std::optional<std::uint64_t> descriptor_size(int fd) {
  struct stat st {};
  // Asks the open descriptor, not the path, so the answer concerns the file being read even if the
  // path now names another one.
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

ApiResult<std::uint64_t> file_size_of(const std::string& path) {
  FileHandle file(open_for_reading(path));
  if (file.fd < 0) return local_read_error(errno);
  const auto size = descriptor_size(file.fd);
  // The error is built before the destructor of file runs, so its close cannot overwrite the errno
  // left by fstat.
  if (!size) return local_read_error(errno);
  return *size;
}

// A JSON value as the upload id's text: a string unchanged, null as empty, anything else as
// its compact JSON.
std::string id_text(const nlohmann::json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return {};
  return json_body_text(v);
}

// A missing key, a null and a body that is not an object all give an empty string, so callers have
// one case to test.
std::string member_text(const nlohmann::json& body, const char* key) {
  if (!body.is_object()) return {};
  auto it = body.find(key);
  return it == body.end() ? std::string() : id_text(*it);
}

// Reads exactly `length` bytes at `offset`. Fails on a read error or an early end of file.
std::optional<ApiError> read_exactly(int fd, std::uint64_t offset, char* out, std::size_t length) {
  std::size_t got = 0;
  while (got < length) {
    // pread takes the position as an argument and does not move the descriptor's own offset, so
    // chunks can be skipped without seeking. After a short read, got advances the buffer and the
    // file position together.
    ssize_t n = ::pread(fd, out + got, length - got, static_cast<off_t>(offset + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return local_read_error(errno);
    }
    if (n == 0) return ApiError::local_read(kFileChangedText);
    got += static_cast<std::size_t>(n);
  }
  return std::nullopt;
}

// Works entirely on the calling thread, including the sleeps between retries, so the caller is
// blocked until the upload ends.
ApiResult<nlohmann::json> chunked_way(ApiClient& client, const UploadJob& job, const UploadProgress& progress) {
  auto size_result = file_size_of(job.path);
  if (!size_result) return size_result.error();
  const std::uint64_t size = size_result.value();

  // Opened first: a file that cannot be read starts no upload on the service.
  FileHandle file(open_for_reading(job.path));
  if (file.fd < 0) return local_read_error(errno);

  auto client_id = random_hex(16);
  if (!client_id) return ApiError::transport("нет доступа к источнику случайных чисел");
  // Rounds up so that a partial last chunk counts: 20000000 bytes give 3 chunks. An empty file
  // gives 0, and the chunk loop below is passed over straight to the complete call.
  const std::uint64_t chunks = (size + kUploadChunkSize - 1) / kUploadChunkSize;

  nlohmann::json init_body = {{"chunkSize", kUploadChunkSize},
                              {"fileName", job.file_name},
                              {"fileSize", size},
                              {"totalChunks", chunks},
                              {"uploadId", *client_id}};
  const RestCall start = rest::start_chunked_upload(std::move(init_body));
  auto init = api_request(client, start);
  if (!init) return init.error();

  // The id in the answer is the one used from here on; the random one sent in init is not a
  // fallback.
  const std::string upload_id = member_text(init.value(), "uploadId");
  if (upload_id.empty()) return ApiError::transport(kNoUploadIdText);

  // Indexes the service says it already holds. Entries that are not unsigned integers are ignored,
  // so their chunks are simply sent.
  std::set<std::uint64_t> already;
  if (init.value().is_object()) {
    auto it = init.value().find("uploadedChunks");
    if (it != init.value().end() && it->is_array())
      for (const auto& v : *it)
        if (v.is_number_unsigned()) already.insert(v.get<std::uint64_t>());
  }

  // A file smaller than one chunk gets a buffer of just its own size.
  std::vector<char> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(size, kUploadChunkSize)));
  const auto& timings = client.upload_timings();
  std::uint32_t last_percent = 0;

  for (std::uint64_t i = 0; i < chunks; ++i) {
    // A skipped chunk reports no progress itself; the next one sent accounts for it, since the
    // percent is worked out from the index.
    if (already.count(i)) continue;
    const std::uint64_t offset = i * kUploadChunkSize;
    // Only the last chunk can be shorter. With 20000000 bytes, chunk 2 starts at 16777216 and has
    // 3222784 bytes.
    const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(size - offset, kUploadChunkSize));
    // Read once, ahead of the attempts: retries resend the same buffer, and a read failure ends
    // the upload without a retry.
    if (auto failed = read_exactly(file.fd, offset, buffer.data(), length)) return *failed;
    const std::string_view bytes(buffer.data(), length);

    bool done = false;
    ApiError last_error = ApiError::transport("");
    // At most three attempts. Transport errors, failed refresh calls and statuses outside 200..499
    // lead to another one; a 4xx ends the upload at once, apart from the service host's 401, which
    // is handled first.
    for (int j = 0; j < 3 && !done; ++j) {
      // Waits of 1x and 2x the step after the first and second failed attempts.
      auto retry_or_end = [&](ApiError error) -> bool {
        // Stored even when no attempt is left, because the code that gets false returns
        // last_error.
        last_error = std::move(error);
        if (j < 2) {
          std::this_thread::sleep_for(timings.chunk_retry_step * (j + 1));
          return true;
        }
        return false;
      };

      // Taken anew for each attempt, so a retry uses a token another thread has refreshed
      // meanwhile. This copy also tells refresh_tokens which token was rejected.
      auto token = current_access_token(client);
      auto answer = upload_chunk(client, upload_id, i, bytes, token);
      if (!answer) {
        if (retry_or_end(answer.error())) continue;
        return last_error;
      }
      if (answer.value().status == 401 && answer.value().from_service_host) {
        auto refreshed = refresh_tokens(client, token);
        if (!refreshed) {
          if (retry_or_end(refreshed.error())) continue;
          return last_error;
        }
        if (refreshed.value() == RefreshState::NotRefreshed) return ApiError::session_expired();
        // The resend belongs to the same attempt and does not use up one of the three. A second
        // 401 ends the session instead of starting another refresh.
        answer = upload_chunk(client, upload_id, i, bytes, current_access_token(client));
        if (!answer) {
          if (retry_or_end(answer.error())) continue;
          return last_error;
        }
        if (answer.value().status == 401 && answer.value().from_service_host) return ApiError::session_expired();
      }
      const HttpAnswer& a = answer.value();
      if (a.status >= 200 && a.status <= 299) {
        done = true;
      } else if (a.status >= 400 && a.status <= 499) {
        return ApiError::http(a.status, a.body);
      } else {
        if (retry_or_end(ApiError::http(a.status, a.body))) continue;
        return last_error;
      }
    }
    if (!done) return last_error;

    // With 3 chunks the fractions give 33, 66 and 100, and all three are reported.
    if (auto percent = report_upload_progress(last_percent, static_cast<float>(i + 1) / static_cast<float>(chunks)))
      if (progress) progress(*percent);
  }

  // The chunks were cut from the size read at the start: a file that has grown or shrunk since
  // would be assembled into something else.
  auto now_size = descriptor_size(file.fd);
  if (!now_size || *now_size != size) return ApiError::local_read(kFileChangedText);

  ApiResult<nlohmann::json> result = ApiError::transport("");
  // Up to 30 calls with at most 29 waits. The k < 29 test lets a 409 on the last call reach the
  // break, so it is returned without a useless sleep.
  for (int k = 0; k < 30; ++k) {
    const RestCall complete = rest::complete_chunked_upload(upload_id);
    result = api_request(client, complete);
    if (!result.ok() && result.error().is_http() && result.error().status == 409 && k < 29) {
      // The service is still assembling the file, unless it says assembling failed.
      if (member_text(result.error().body, "error").find("ошибкой") != std::string::npos) break;
      std::this_thread::sleep_for(timings.complete_retry_wait);
      continue;
    }
    break;
  }
  return result;
}

}  // namespace

MultipartFrame multipart_frame(std::string_view boundary, std::string_view field_name, std::string_view file_name,
                               std::string_view content_type) {
  std::string safe_name(file_name);
  // Any of these three characters would end the quoted name or the header line early and spoil the
  // part's headers: a"b.txt becomes a_b.txt.
  for (char& c : safe_name)
    if (c == '"' || c == '\r' || c == '\n') c = '_';
  MultipartFrame f;
  f.head.append("--").append(boundary).append("\r\n");
  f.head.append("Content-Disposition: form-data; name=\"").append(field_name).append("\"; filename=\"");
  f.head.append(safe_name).append("\"\r\n");
  // The empty line closes the part's headers, so the file's first byte must follow head directly.
  f.head.append("Content-Type: ").append(content_type).append("\r\n\r\n");
  // The leading line break belongs to the boundary, not to the file, and the final two dashes mark
  // the end of the body.
  f.tail.append("\r\n--").append(boundary).append("--\r\n");
  return f;
}

ApiResult<HttpAnswer> http_upload_file(const ApiClient& client, std::string_view method, std::string_view path,
                                       std::string_view boundary, const std::string& head, const std::string& file_path,
                                       std::uint64_t file_size, const std::string& tail, std::uint64_t total_length,
                                       const std::optional<std::string>& access_token) {
  if (auto bad = check_request_path(path)) return *bad;
  FileHandle file(open_for_reading(file_path));
  if (file.fd < 0) return local_read_error(errno);

  HttpRequest request = common_request(client, method, path);
  request.overall_timeout = client.upload_timings().multipart_request_timeout;
  request.headers.push_back("Content-Type: multipart/form-data; boundary=" + std::string(boundary));
  // total_length must equal head, file_size and tail added together, because the reader below
  // produces exactly that many bytes.
  request.headers.push_back("Content-Length: " + std::to_string(total_length));
  request.headers.push_back("X-Duvuvura-Upload-Size: " + std::to_string(file_size));
  if (access_token) request.headers.push_back("Authorization: Bearer " + *access_token);

  // Head, then the file never beyond file_size, then tail.
  std::uint64_t head_sent = 0;
  std::uint64_t file_sent = 0;
  std::uint64_t tail_sent = 0;
  std::optional<ApiError> reader_failure;
  request.body_length = total_length;
  // Fills out with up to n bytes and returns the count, 0 once everything is sent, or -1 on
  // failure. The counters live outside the lambda, so each call resumes where the previous one
  // stopped. One call may cross parts: with a head of 200, a file of 300, a tail of 50 and n of
  // 1000 it returns 550. It captures locals by reference and must not be called after this
  // function returns.
  request.body_reader = [&](char* out, std::size_t n) -> long {
    std::size_t written = 0;
    while (written < n) {
      if (head_sent < head.size()) {
        const auto k = std::min<std::uint64_t>(n - written, head.size() - head_sent);
        std::memcpy(out + written, head.data() + head_sent, k);
        head_sent += k;
        written += k;
      } else if (file_sent < file_size) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(n - written, file_size - file_sent));
        ssize_t got = ::read(file.fd, out + written, want);
        if (got < 0) {
          if (errno == EINTR) continue;
          reader_failure = local_read_error(errno);
          return -1;
        }
        if (got == 0) {  // shorter than its Content-Length promised
          reader_failure = ApiError::local_read(kFileChangedText);
          return -1;
        }
        file_sent += static_cast<std::uint64_t>(got);
        written += static_cast<std::size_t>(got);
        // Reads are capped at file_size, so growth would go unnoticed without this check. It runs
        // before the tail, so on a mismatch the closing boundary is not sent.
        if (file_sent == file_size) {
          auto now_size = descriptor_size(file.fd);
          if (!now_size || *now_size != file_size) {
            reader_failure = ApiError::local_read(kFileChangedText);
            return -1;
          }
        }
      } else if (tail_sent < tail.size()) {
        const auto k = std::min<std::uint64_t>(n - written, tail.size() - tail_sent);
        std::memcpy(out + written, tail.data() + tail_sent, k);
        tail_sent += k;
        written += k;
      } else {
        break;
      }
    }
    return static_cast<long>(written);
  };

  auto answer = perform_json_request(client, request);
  // The file's own error takes precedence over whatever the broken-off request returned.
  if (reader_failure) return *reader_failure;
  return answer;
}

ApiResult<nlohmann::json> build_multipart_body(ApiClient& client, std::string_view method, std::string_view path,
                                               std::string_view field_name, const std::string& file_path,
                                               std::string_view file_name, std::string_view content_type) {
  auto size = file_size_of(file_path);
  if (!size) return size.error();
  auto random = random_hex(12);
  if (!random) return ApiError::transport("нет доступа к источнику случайных чисел");
  // The file is not searched for the boundary; 24 random hex digits make a match inside it
  // extremely unlikely.
  const std::string boundary = "----DuvuvuraZazi" + *random;
  const MultipartFrame frame = multipart_frame(boundary, field_name, file_name, content_type);
  const std::uint64_t total = frame.head.size() + size.value() + frame.tail.size();

  auto token = current_access_token(client);
  auto answer = http_upload_file(client, method, path, boundary, frame.head, file_path, size.value(), frame.tail,
                                 total, token);
  if (!answer) return answer.error();
  if (answer.value().status == 401 && answer.value().from_service_host) {
    auto refreshed = refresh_tokens(client, token);
    if (!refreshed) return refreshed.error();
    if (refreshed.value() == RefreshState::NotRefreshed) return ApiError::session_expired();
    // http_upload_file opens the file again and starts its counters at zero, so the whole body is
    // repeated. Boundary, frame and total stay valid because the size is not read again.
    answer = http_upload_file(client, method, path, boundary, frame.head, file_path, size.value(), frame.tail, total,
                              current_access_token(client));
    if (!answer) return answer.error();
    if (answer.value().status == 401 && answer.value().from_service_host) return ApiError::session_expired();
  }
  const HttpAnswer& a = answer.value();
  if (a.status >= 200 && a.status <= 299) return a.body;
  return ApiError::http(a.status, a.body);
}

ApiResult<HttpAnswer> upload_chunk(const ApiClient& client, std::string_view upload_id, std::uint64_t chunk_index,
                                   std::string_view bytes, const std::optional<std::string>& access_token) {
  const RestCall chunk = rest::upload_chunk(upload_id, chunk_index);
  HttpRequest request = common_request(client, chunk.method, chunk.path);
  request.overall_timeout = client.upload_timings().chunk_request_timeout;
  request.headers.push_back("Content-Type: application/octet-stream");
  if (access_token) request.headers.push_back("Authorization: Bearer " + *access_token);
  request.has_body = true;
  // The request gets a pointer into the caller's buffer, which must stay unchanged until the call
  // returns.
  request.body_data = bytes.data();
  request.body_size = bytes.size();
  return perform_json_request(client, request);
}

std::optional<std::uint32_t> report_upload_progress(std::uint32_t& last, float fraction) {
  const float scaled = fraction * 100.0f;
  std::uint32_t percent = 0;
  // Converting a float outside the target range to an integer is undefined, so NaN and both ends
  // are settled before the cast. 4294967296 is the first value too large for 32 bits.
  if (std::isnan(scaled) || scaled <= 0.0f)
    percent = 0;
  else if (scaled >= 4294967296.0f)
    percent = std::numeric_limits<std::uint32_t>::max();
  else
    percent = static_cast<std::uint32_t>(scaled);
  // After a report of 33, 38 gives nothing and 41 is reported. Because last moves only on a
  // report, small steps add up until they reach the next ten.
  if (percent != 100 && percent / 10 <= last / 10) return std::nullopt;
  last = percent;
  return percent;
}

ApiResult<nlohmann::json> run_upload(const UploadJob& job, const UploadProgress& progress) {
  if (!job.client) return ApiError::transport("нет клиента API");
  // The size is not compared with kMultipartUploadLimit here, so the flag must already be right.
  // The multipart way does not call progress.
  if (!job.chunked) {
    const RestCall upload = rest::upload_file();
    return build_multipart_body(*job.client, upload.method, upload.path, "file", job.path, job.file_name,
                                job.content_type);
  }
  return chunked_way(*job.client, job, progress);
}

}  // namespace zz::api
