#include "store/unsent_uploads.h"

#include <nlohmann/json.hpp>
#include <system_error>

#include "store/file_io.h"
#include "store/strict_json.h"

namespace zz::store {

namespace {

constexpr std::string_view kFileName = "uploads.json";

}  // namespace

std::string serialize_unsent_uploads(const std::vector<UnsentUpload>& uploads) {
  nlohmann::json list = nlohmann::json::array();
  for (const UnsentUpload& u : uploads) list.push_back({{"path", u.path}, {"name", u.name}, {"chatId", u.chat_id}});
  return nlohmann::json{{"uploads", list}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<std::vector<UnsentUpload>> parse_unsent_uploads(std::string_view text) {
  const std::optional<nlohmann::json> record = parse_record_text(text, {"uploads"});
  if (!record || !record->is_object()) return std::nullopt;
  const auto list = record->find("uploads");
  if (list == record->end() || !list->is_array()) return std::nullopt;
  auto text_of = [](const nlohmann::json& entry, const char* key) {
    const auto it = entry.find(key);
    return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  std::vector<UnsentUpload> uploads;
  for (const nlohmann::json& entry : *list) {
    if (!entry.is_object()) continue;
    UnsentUpload u{text_of(entry, "path"), text_of(entry, "name"), text_of(entry, "chatId")};
    if (u.path.empty() || u.chat_id.empty()) continue;
    if (u.name.empty()) u.name = std::filesystem::path(u.path).filename().string();
    uploads.push_back(std::move(u));
  }
  return uploads;
}

std::vector<UnsentUpload> load_unsent_uploads(const std::filesystem::path& folder) {
  const std::optional<std::string> text = read_whole_file(folder / kFileName);
  if (!text) return {};
  return parse_unsent_uploads(*text).value_or(std::vector<UnsentUpload>{});
}

bool save_unsent_uploads(const std::filesystem::path& folder, const std::vector<UnsentUpload>& uploads) {
  const std::filesystem::path file = folder / kFileName;
  if (uploads.empty()) {
    std::error_code error;
    std::filesystem::remove(file, error);
    return !error;
  }
  return write_file_replacing(file, serialize_unsent_uploads(uploads), true);
}

}  // namespace zz::store
