#pragma once

// The signed-in session ("session.bin") and the program's data folder.

#include <filesystem>
#include <functional>
#include <mutex>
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

// What start-up finds in "session.bin".
struct StoredSession {
  std::optional<Session> session;
  // The file is there but could not be read (a folder in its place, no access, a read error),
  // or its key is out of reach (a locked keyring, a key file that cannot be used): unlike a
  // missing or damaged one, the user would not know why they must sign in again.
  bool unreadable = false;
};
StoredSession read_stored_session();
StoredSession read_stored_session_from(const std::filesystem::path& folder);

// Nothing when the file is missing, cannot be read or decrypted, or is malformed.
std::optional<Session> load_session();
std::optional<Session> load_session_from(const std::filesystem::path& folder);

// Removes "session.bin" (never a folder of that name); a missing file or a failure is ignored.
void delete_session_file();
void delete_session_file_in(const std::filesystem::path& folder);

// "session.bin" as one record that the UI thread and a token refresh on a worker both write.
// A refresh's new pair is saved on the refreshing thread the moment it is known, before
// anything else runs (the service forgets the old refresh token when it rotates it; a run that
// ended before the save would come back signed out). The pair replaces the saved one only while
// the session it was rotated from is still the one saved: after a sign-out (removed) or another
// sign-in nothing is written. Any thread.
class SessionFile {
 public:
  // `folder` finds the data folder at each write (nothing: kept in memory only).
  explicit SessionFile(std::function<std::optional<std::filesystem::path>()> folder = data_folder);

  // The signed-in session, saved whole; false when it could not be written. A session that
  // still carries the pair a refresh has replaced keeps the saved newer pair.
  bool write(const Session& session);
  // The session read from the file at start-up: nothing is written.
  void adopt(const Session& session);
  // The pair a refresh gave in place of `replaced_refresh`; true when it was saved.
  bool write_rotated_tokens(const std::optional<std::string>& replaced_refresh, const std::string& access,
                            const std::optional<std::string>& refresh);
  // Sign-out: the file goes, and no refresh still running writes it again.
  void remove();

 private:
  std::mutex mutex_;
  std::function<std::optional<std::filesystem::path>()> folder_;
  std::optional<Session> saved_;
  std::optional<std::string> replaced_refresh_;  // of the last rotation saved
};

}  // namespace zz::store
