#pragma once

// The release manifest and the update check. The service publishes a small JSON document
// with the latest version and the program file's address, SHA-256 and size; the check reads
// it and answers with an offer, "up to date" or the reason it could not decide.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "api/api_client.h"
#include "updater/version.h"

namespace zz::updater {

// Longest manifest the check reads.
inline constexpr std::uint64_t kManifestLimit = 65536;

// An update the service offers. url has passed the host rule; sha256 is 64 characters with
// ASCII letters lowered; size is 0 when the manifest gave none.
struct UpdateOffer {
  std::string version;
  std::string notes;
  std::string url;
  std::string sha256;
  std::uint64_t size = 0;

  bool operator==(const UpdateOffer&) const = default;
};

struct UpdateCheckOutcome {
  enum class Kind { UpToDate, Offer, Failed };
  Kind kind = Kind::UpToDate;
  UpdateOffer offer;  // Offer
  std::string text;   // Failed: the reason, shown to the user
  // The user asked for this check: the UI announces "up to date" and failures too.
  bool manual = false;

  static UpdateCheckOutcome up_to_date() { return {}; }
  static UpdateCheckOutcome offered(UpdateOffer o) { return {Kind::Offer, std::move(o), {}, false}; }
  static UpdateCheckOutcome failed(std::string t) { return {Kind::Failed, {}, std::move(t), false}; }
};

// "https://" + host + "/public/windows/zazi-release.json"
std::string release_manifest_address(std::string_view host);

// A file reference as an absolute address: trimmed; empty text and "data:" or "file:"
// values give none; "https://" and "http://" addresses pass unchanged; "/path" goes to the
// service host; any other value is a file under the host's "/uploads/".
std::optional<std::string> absolute_file_url(std::string_view value, std::string_view host);

// Judges a manifest body fetched from `host` against the running version (steps after the
// fetch). The manual flag of the result is left false.
UpdateCheckOutcome evaluate_release_manifest(std::string_view body, std::string_view host,
                                             std::string_view running = kRunningVersion);

// Fetches the manifest through the client (bearer token and one refresh on 401, at most
// kManifestLimit bytes) and judges it; manual is copied into the outcome.
UpdateCheckOutcome check_release_manifest(api::ApiClient& client, bool manual);

// Worker thread body: one check, its outcome handed to `deliver` (the caller posts it to the
// UI thread). The client handle is released when the body returns.
void update_check_worker(std::shared_ptr<api::ApiClient> client, bool manual,
                         std::function<void(UpdateCheckOutcome)> deliver);

}  // namespace zz::updater
