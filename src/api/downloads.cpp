#include "api/downloads.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zz::api {

namespace {

constexpr std::size_t kBlock = 8192;

HttpRequest download_request(const ApiClient& client, std::string_view url, bool send_token,
                             const std::optional<std::string>& token) {
  HttpRequest request;
  request.method = "GET";
  request.url = std::string(url);
  request.headers.push_back("Accept: */*");
  // The token only ever goes over https to the service host; redirects elsewhere drop it.
  if (send_token && token && url_is_on_host(url, client.host()))
    request.headers.push_back("Authorization: Bearer " + *token);
  return request;
}

// Writes all of data, retrying interrupted writes; false with errno set on failure.
bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::filesystem::path part_path_for(const std::filesystem::path& target) {
  std::filesystem::path p = target;
  if (p.has_extension())
    p.replace_extension("part");
  else
    p += ".part";
  return p;
}

ApiResult<BytesAnswer> http_get_bytes(const ApiClient& client, std::string_view url, bool send_token,
                                      std::uint64_t limit, const std::optional<std::string>& token) {
  const HttpRequest request = download_request(client, url, send_token, token);
  std::string bytes;
  bool too_large = false;
  bool refused = false;
  HttpResponse r = client.agent().perform(request, [&](std::uint16_t status, std::string_view data) {
    if (status >= 400) {
      refused = true;  // the caller judges the status; the body is not read
      return false;
    }
    const std::uint64_t room = limit + 1 - bytes.size();
    if (data.size() >= room) {
      bytes.append(data.substr(0, static_cast<std::size_t>(room)));
    } else {
      bytes.append(data);
    }
    if (bytes.size() > limit) {
      too_large = true;
      return false;
    }
    return true;
  });
  if (!r.status_arrived) return ApiError::transport(r.failure);
  if (r.status >= 400 || refused) return BytesAnswer{r.status, {}};
  if (too_large) return ApiError::transport(kTooLargeText);
  if (!r.failure.empty()) return ApiError::transport(r.failure);
  return BytesAnswer{r.status, std::move(bytes)};
}

ApiResult<DownloadOutcome> http_download_to_file(const ApiClient& client, std::string_view url, bool send_token,
                                                 const std::filesystem::path& target, std::uint64_t limit,
                                                 const std::optional<std::string>& token) {
  const HttpRequest request = download_request(client, url, send_token, token);
  const std::filesystem::path part = part_path_for(target);

  int fd = -1;
  std::uint64_t written = 0;
  bool too_large = false;
  bool refused = false;
  int local_failure = 0;  // the errno of a failed write here: told as the disk's, not the connection's
  auto open_part = [&]() -> bool {
    fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
      local_failure = errno;
      return false;
    }
    return true;
  };

  HttpResponse r = client.agent().perform(request, [&](std::uint16_t status, std::string_view data) {
    if (status >= 400) {
      refused = true;
      return false;
    }
    if (fd < 0 && !open_part()) return false;
    // In blocks of at most 8 KiB, never past limit + 1 bytes in total.
    while (!data.empty()) {
      const std::uint64_t room = limit + 1 - written;
      std::size_t n = std::min<std::size_t>(data.size(), kBlock);
      if (n > room) n = static_cast<std::size_t>(room);
      if (!write_all(fd, data.data(), n)) {
        local_failure = errno;
        return false;
      }
      written += n;
      data.remove_prefix(n);
      if (written > limit) {
        too_large = true;
        return false;
      }
    }
    return true;
  });

  auto close_part = [&]() -> bool {
    if (fd < 0) return true;
    const int rc = ::close(fd);
    fd = -1;
    return rc == 0;
  };

  if (!r.status_arrived) {
    close_part();
    return local_failure != 0 ? local_file_error(local_failure) : ApiError::transport(r.failure);
  }
  if (r.status >= 400 || refused) {
    close_part();
    if (r.status == 401 && url_is_on_host(r.effective_url, client.host())) return DownloadOutcome{true, 0};
    return ApiError::http(r.status, nullptr);
  }
  if (local_failure != 0) {
    close_part();
    return local_file_error(local_failure);
  }
  if (too_large) {
    close_part();
    std::error_code ignored;
    std::filesystem::remove(part, ignored);
    return ApiError::transport(kTooLargeText);
  }
  if (!r.failure.empty()) {  // the body broke off: the ".part" file stays behind
    close_part();
    return ApiError::transport(r.failure);
  }
  // An empty body never reached the sink: the file is still made.
  if (fd < 0 && !open_part()) return local_file_error(local_failure);
  // On disk before it takes its name: a crash never leaves a short file under the final one.
  if (::fsync(fd) != 0) {
    const int err = errno;
    close_part();
    return local_file_error(err);
  }
  if (!close_part()) return local_file_error(errno);

  std::error_code ec;
  std::filesystem::rename(part, target, ec);
  if (ec) return local_file_error(ec.value());
  return DownloadOutcome{false, written};
}

}  // namespace zz::api
