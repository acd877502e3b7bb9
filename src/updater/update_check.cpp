/*
 * Fetches the release manifest, judges it and hands the outcome to a callback. The judgement runs
 * from cheap to strict: valid JSON, a newer version, an x64 entry, a complete address and digest,
 * then the host rule. Only a manifest that passes them all becomes an offer; a missing or not
 * newer version means up to date, and the other stops are failures with a text. The manual flag
 * plays no part in the decision and is attached at the end.
 */
#include "updater/update_check.h"

#include <nlohmann/json.hpp>

#include "api/http_agent.h"
#include "api/token_refresh.h"
#include "api/url_fetch.h"
#include "model/json_nesting.h"

namespace zz::updater {

namespace {

using Json = nlohmann::json;

// Absent, wrongly typed and empty members all read as empty text, so callers need one test for
// them.
std::string string_member(const Json& object, const char* key) {
  if (!object.is_object()) return {};
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

std::uint64_t size_member(const Json& object) {
  if (!object.is_object()) return 0;
  auto it = object.find("size");
  if (it == object.end()) return 0;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  // Reached by signed values: -5 gives 0, the same as no size, instead of wrapping to a huge
  // number.
  if (it->is_number_integer()) {
    const auto v = it->get<std::int64_t>();
    return v >= 0 ? static_cast<std::uint64_t>(v) : 0;
  }
  return 0;  // fractions, texts and everything else
}

std::string lower_ascii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// substr shortens to what is there, so a text shorter than the prefix simply compares unequal.
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

std::string release_manifest_address(std::string_view host) {
  return "https://" + std::string(host) + "/public/windows/zazi-release.json";
}

std::optional<std::string> absolute_file_url(std::string_view value, std::string_view host) {
  const std::string v = api::trim_unicode_whitespace(value);
  if (v.empty() || starts_with(v, "data:") || starts_with(v, "file:")) return std::nullopt;
  if (starts_with(v, "https://") || starts_with(v, "http://")) return v;
  if (v.front() == '/') return "https://" + std::string(host) + "/" + v.substr(1);
  return "https://" + std::string(host) + "/uploads/" + v;
}

UpdateCheckOutcome evaluate_release_manifest(std::string_view body, std::string_view host, std::string_view running) {
  // One JSON value; only white space may follow it.
  const Json manifest = model::parse_bounded_json(body);
  if (manifest.is_discarded()) return UpdateCheckOutcome::failed("описание обновления повреждено");

  const std::string version = string_member(manifest, "version");
  // A manifest that is not an object also ends here, since its version reads as empty. The member
  // lookups below therefore work on an object.
  if (version.empty() || !is_newer_version(version, running)) return UpdateCheckOutcome::up_to_date();

  // Must come before the lookup: operator[] on a const value requires the key to exist.
  if (!manifest.contains("x64")) return UpdateCheckOutcome::failed("нет сборки для этой разрядности");
  const Json& x64 = manifest["x64"];

  // If x64 is not an object, both texts are empty and the manifest is reported as incomplete.
  const std::string url = string_member(x64, "url");
  const std::string sha = lower_ascii(string_member(x64, "sha256"));
  // The digits themselves are not checked: a malformed digest can never match the file.
  if (url.empty() || sha.size() != 64) return UpdateCheckOutcome::failed("описание обновления неполное");

  // Relative references are resolved first, because the host rule below judges a full address.
  const auto absolute = absolute_file_url(url, host);
  if (!absolute) return UpdateCheckOutcome::failed("неверный адрес обновления");
  // Program files come only over https from the service host itself. A host that merely
  // begins with ours ("host.evil") fails because the "/" must follow at once.
  if (!api::url_is_on_host(*absolute, host))
    return UpdateCheckOutcome::failed("адрес обновления не на " + std::string(host));

  UpdateOffer offer;
  offer.version = version;
  offer.notes = string_member(manifest, "notes");
  offer.url = *absolute;
  offer.sha256 = sha;
  // The size is optional: 0 does not stop the offer.
  offer.size = size_member(x64);
  return UpdateCheckOutcome::offered(std::move(offer));
}

UpdateCheckOutcome check_release_manifest(api::ApiClient& client, bool manual) {
  UpdateCheckOutcome outcome;
  auto body = api::fetch_url_bytes(client, release_manifest_address(client.host()), kManifestLimit);
  if (!body)
    outcome = UpdateCheckOutcome::failed(api::api_error_text(body.error()));
  else
    outcome = evaluate_release_manifest(body.value(), client.host());
  // Set last, because either branch above replaces the whole outcome.
  outcome.manual = manual;
  return outcome;
}

void update_check_worker(std::shared_ptr<api::ApiClient> client, bool manual,
                         std::function<void(UpdateCheckOutcome)> deliver) {
  UpdateCheckOutcome outcome = check_release_manifest(*client, manual);
  // Drops this reference before the callback runs, so the worker does not keep the client alive
  // while delivering.
  client.reset();
  if (deliver) deliver(std::move(outcome));
}

}  // namespace zz::updater
