/*
 * Builds the service addresses by joining one host to fixed schemes and paths. The environment is
 * read again on each call; nothing is cached here.
 */
#include "api/service_host.h"

#include <cstdlib>

namespace zz::api {

namespace {

std::string trimmed_env(const char* name) {
  const char* raw = std::getenv(name);
  if (!raw) return {};
  std::string v(raw);
  const char* blanks = " \t\r\n";
  auto first = v.find_first_not_of(blanks);
  // A value made only of blanks ends up like an unset variable, so service_host needs a single
  // empty test.
  if (first == std::string::npos) return {};
  auto last = v.find_last_not_of(blanks);
  // last is an index, hence the + 1: " ab " gives first 1, last 2, length 2.
  return v.substr(first, last - first + 1);
}

}  // namespace

std::string service_host() {
  std::string host = trimmed_env("DUVUVURA_ZAZI_HOST");
  return host.empty() ? std::string(kDefaultServiceHost) : host;
}

std::string api_base_url() { return "https://" + service_host() + "/api"; }
std::string socket_url() { return "wss://" + service_host() + "/socket.io/?EIO=4&transport=websocket"; }
std::string uploads_url_prefix() { return "https://" + service_host() + "/uploads/"; }
std::string sticker_base_url() { return "https://" + service_host() + "/public/stickers/"; }
std::string release_manifest_url() { return "https://" + service_host() + "/public/windows/zazi-release.json"; }

std::string extra_ca_file() { return trimmed_env("DUVUVURA_ZAZI_CA_FILE"); }

}  // namespace zz::api
