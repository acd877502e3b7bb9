/*
 * Keeps the list of unfinished uploads as one JSON record and reads it back tolerantly. Saving
 * serializes the whole list or removes the file when the list is empty, so a missing file and an
 * empty list mean the same. Reading separates a file that could not be read from one that holds no
 * usable record, and only the first is flagged to the caller.
 */
#include "store/unsent_uploads.h"

#include <cerrno>
#include <nlohmann/json.hpp>

#include "platform/trace.h"
#include "store/file_io.h"
#include "store/strict_json.h"

namespace zz::store {

namespace {

constexpr std::string_view kFileName = "uploads.json";

}  // namespace

std::string serialize_unsent_uploads(const std::vector<UnsentUpload>& uploads) {
  nlohmann::json list = nlohmann::json::array();
  for (const UnsentUpload& u : uploads) list.push_back({{"path", u.path}, {"name", u.name}, {"chatId", u.chat_id}});
  // Invalid UTF-8 in a path or name is replaced, because the default handler would throw and lose
  // the whole list.
  return nlohmann::json{{"uploads", list}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<std::vector<UnsentUpload>> parse_unsent_uploads(std::string_view text) {
  const std::optional<nlohmann::json> record = parse_record_text(text, {"uploads"});
  if (!record || !record->is_object()) return std::nullopt;
  const auto list = record->find("uploads");
  if (list == record->end() || !list->is_array()) return std::nullopt;
  // A missing member or one of another type reads as empty text, so one bad entry cannot make the
  // whole parse throw.
  auto text_of = [](const nlohmann::json& entry, const char* key) {
    const auto it = entry.find(key);
    return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  std::vector<UnsentUpload> uploads;
  for (const nlohmann::json& entry : *list) {
    if (!entry.is_object()) continue;
    UnsentUpload u{text_of(entry, "path"), text_of(entry, "name"), text_of(entry, "chatId")};
    // Without a path or a chat there is nothing to send or nowhere to send it; the other entries
    // still count.
    if (u.path.empty() || u.chat_id.empty()) continue;
    if (u.name.empty()) u.name = std::filesystem::path(u.path).filename().string();
    uploads.push_back(std::move(u));
  }
  return uploads;
}

UnsentUploadsRead read_unsent_uploads(const std::filesystem::path& folder) {
  const std::filesystem::path file = folder / kFileName;
  const FileRead read = read_file(file);
  if (read.outcome == FileRead::Outcome::unreadable) {
    platform::trace("unsent uploads not read (" + file_failure_text(file, read.error) + ")");
    return UnsentUploadsRead{{}, true};
  }
  if (read.outcome != FileRead::Outcome::read) return {};
  // Text that is no such record gives an empty list with the flag false, unlike the failed read
  // above.
  return UnsentUploadsRead{parse_unsent_uploads(read.bytes).value_or(std::vector<UnsentUpload>{}), false};
}

std::vector<UnsentUpload> load_unsent_uploads(const std::filesystem::path& folder) {
  return read_unsent_uploads(folder).uploads;
}

bool save_unsent_uploads(const std::filesystem::path& folder, const std::vector<UnsentUpload>& uploads) {
  const std::filesystem::path file = folder / kFileName;
  const bool done = uploads.empty() ? remove_file(file)
                                    : write_file_replacing(file, serialize_unsent_uploads(uploads), true);
  // errno must still be that of the failed remove or write, so nothing that could change it may
  // come in between.
  if (!done) platform::trace("unsent uploads not saved (" + file_failure_text(file, errno) + ")");
  return done;
}

}  // namespace zz::store
