/*
 * Turns a server's file value into an absolute URL and that URL into the path of its cached copy.
 * The path is made in steps: file_url_key strips the signature, cache_file_stem hashes what is
 * left, cache_file_path adds folder and extension. A change to either of the first two gives
 * existing entries new names, so they are no longer found.
 */
#include "media/file_urls.h"

#include <openssl/evp.h>

#include <array>
#include <system_error>
#include <vector>

#include "model/text.h"
#include "platform/folders.h"

namespace zz::media {

namespace {

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

std::optional<std::string> absolute_file_url(std::string_view value, std::string_view host) {
  const std::string trimmed(model::trim_white_space(value));
  if (trimmed.empty()) return std::nullopt;
  if (starts_with(trimmed, "https://") || starts_with(trimmed, "http://")) return trimmed;
  if (starts_with(trimmed, "data:") || starts_with(trimmed, "file:")) return std::nullopt;
  std::string out = "https://";
  out += host;
  if (trimmed.front() != '/') out += "/uploads/";
  out += trimmed;
  return out;
}

std::string file_url_key(std::string_view url) {
  const auto question = url.find('?');
  if (question == std::string_view::npos) return std::string(url);
  const std::string_view path = url.substr(0, question);
  // Outside "/uploads/" a parameter named "e" or "s" may select different content, so such a URL
  // stays whole.
  if (path.find("/uploads/") == std::string_view::npos) return std::string(url);
  const std::string_view query = url.substr(question + 1);
  std::vector<std::string_view> kept;
  std::size_t start = 0;
  while (true) {
    const auto amp = query.find('&', start);
    const std::string_view param = query.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
    const std::string_view name = param.substr(0, param.find('='));
    // Names are compared whole: "e=1&size=2&s=3" keeps "size=2". The order of the kept parameters
    // stays, so the same parameters in another order give another key.
    if (name != "e" && name != "s") kept.push_back(param);
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }
  std::string key(path);
  if (kept.empty()) return key;
  key += '?';
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i) key += '&';
    key += kept[i];
  }
  return key;
}

std::string cache_file_stem(std::string_view key) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_Digest(key.data(), key.size(), digest.data(), &length, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    // The high half of the byte goes first, giving two digits per byte: 32 digest bytes make 64.
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

std::filesystem::path media_cache_dir() {
  // The user's chat pictures and files: for the user's eyes alone.
  const auto base = platform::local_data_dir() / "DuvuvuraZazi";
  platform::make_private_folder(base);
  auto dir = base / "cache";
  platform::make_private_folder(dir);
  return dir;
}

std::filesystem::path cache_file_path(const std::filesystem::path& dir, std::string_view url) {
  return dir / (cache_file_stem(file_url_key(url)) + ".bin");
}

}  // namespace zz::media
