#pragma once

// The signed-in session ("session.bin") and the program's data folder.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zz::store {

struct Session {
  std::string access_token;
  std::optional<std::string> refresh_token;
  std::string user_id;
  std::string user_name;

  bool operator==(const Session&) const = default;
};

// Compact JSON with the members in the record's order; no refresh token is written as null.
std::string serialize_session(const Session& session);
// The three texts must be JSON strings, the refresh token a string, null or missing; other
// members are ignored; anything else (a member twice, trailing data) gives nothing.
std::optional<Session> parse_session(std::string_view text);

// <roaming data folder>/DuvuvuraZazi, created when missing; nothing when it cannot be made,
// and then the session is kept in memory only.
std::optional<std::filesystem::path> data_folder();
std::optional<std::filesystem::path> session_file_path();

// Encrypts the session for the current user and replaces "session.bin" through
// "session.tmp". The tokens never reach the disk in clear. Failures are silent.
void save_session(const Session& session);
bool save_session_in(const std::filesystem::path& folder, const Session& session);

// Nothing when the file is missing, cannot be decrypted or is malformed.
std::optional<Session> load_session();
std::optional<Session> load_session_from(const std::filesystem::path& folder);

// Removes "session.bin"; a missing file or a failure is ignored.
void delete_session_file();
void delete_session_file_in(const std::filesystem::path& folder);

}  // namespace zz::store
