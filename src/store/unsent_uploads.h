#pragma once

// "uploads.json" in the data folder: the files being uploaded right now. Written whole through
// a temporary file at each start and end of an upload, so that after the program was killed
// or crashed mid-upload the next start can name the files that were not sent and offer them.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zz::store {

struct UnsentUpload {
  std::string path;     // the file on this computer
  std::string name;     // as the user knows it
  std::string chat_id;  // where it was going

  bool operator==(const UnsentUpload&) const = default;
};

// {"uploads": [{"path", "name", "chatId"}, ...]}
std::string serialize_unsent_uploads(const std::vector<UnsentUpload>& uploads);
// Nothing for text that is not such a record; entries without a path or chat are skipped.
std::optional<std::vector<UnsentUpload>> parse_unsent_uploads(std::string_view text);

struct UnsentUploadsRead {
  std::vector<UnsentUpload> uploads;
  // The file is there but could not be read (a folder in its place, no access, a read error):
  // what it named is lost to this run, and the user is to be told.
  bool unreadable = false;
};
UnsentUploadsRead read_unsent_uploads(const std::filesystem::path& folder);
// The list in `folder`: empty when there is no file or it cannot be read.
std::vector<UnsentUpload> load_unsent_uploads(const std::filesystem::path& folder);
// Replaces the list; an empty one removes the file (never a folder of that name). False when
// it could not be written or removed.
bool save_unsent_uploads(const std::filesystem::path& folder, const std::vector<UnsentUpload>& uploads);

}  // namespace zz::store
