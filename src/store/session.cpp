/*
 * Carries the signed-in session between memory and "session.bin": a save makes JSON text, seals it
 * and replaces the file, and a load goes the same way back. SessionFile adds a copy of the last
 * session it was given, and its mutex is held through the disk work, so its saves and its removal
 * run one after another. A session has to come in through write or adopt before
 * write_rotated_tokens can change its tokens.
 */
#include "store/session.h"

#include <cerrno>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/data_protection.h"
#include "platform/folders.h"
#include "platform/trace.h"
#include "store/file_io.h"
#include "store/install_key.h"
#include "store/strict_json.h"

namespace zz::store {

namespace {

std::vector<std::uint8_t> to_bytes(std::string_view s) { return {s.begin(), s.end()}; }

}  // namespace

std::string serialize_session(const Session& s) {
  using store::json_string_literal;
  std::string out = "{\"access_token\":" + json_string_literal(s.access_token);
  out += ",\"refresh_token\":";
  out += s.refresh_token ? json_string_literal(*s.refresh_token) : std::string("null");
  out += ",\"user_id\":" + json_string_literal(s.user_id);
  out += ",\"user_name\":" + json_string_literal(s.user_name);
  out += "}";
  return out;
}

std::optional<Session> parse_session(std::string_view text) {
  auto parsed = store::parse_record_text(text, {"access_token", "refresh_token", "user_id", "user_name"});
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const auto& obj = *parsed;
  Session s;
  auto required = [&](const char* key, std::string& out) {
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_string()) return false;
    out = it->get<std::string>();
    return true;
  };
  if (!required("access_token", s.access_token) || !required("user_id", s.user_id) ||
      !required("user_name", s.user_name))
    return std::nullopt;
  // A missing member and null both leave the token empty and the session valid; a number or an
  // object there refuses the whole text.
  auto rt = obj.find("refresh_token");
  if (rt != obj.end()) {
    if (rt->is_string())
      s.refresh_token = rt->get<std::string>();
    else if (!rt->is_null())
      return std::nullopt;
  }
  return s;
}

std::optional<std::filesystem::path> data_folder() {
  std::filesystem::path base = platform::roaming_data_dir();
  // Tested before the append: an empty base joined with the folder's name would be a relative
  // path, and the session would land in the current folder.
  if (base.empty()) return std::nullopt;
  std::filesystem::path folder = base / "DuvuvuraZazi";
  if (!store::ensure_folder(folder)) return std::nullopt;
  return folder;
}

std::optional<std::filesystem::path> session_file_path() {
  auto folder = data_folder();
  if (!folder) return std::nullopt;
  return *folder / "session.bin";
}

// When sealing fails the old file is not touched. A successful save also takes the install key's
// mutex, often with SessionFile's still held, so code under that mutex must not call into
// SessionFile.
bool save_session_in(const std::filesystem::path& folder, const Session& session) {
  auto sealed = platform::protect_data(to_bytes(serialize_session(session)));
  if (!sealed) return false;
  std::string_view bytes(reinterpret_cast<const char*>(sealed->data()), sealed->size());
  const std::filesystem::path file = folder / "session.bin";
  if (store::write_file_replacing(file, bytes, true)) {
    // Sealing works again: an install key this run kept aside for want of its file's key is
    // stored now if that file can no longer open.
    store_install_key_of_this_run();
    return true;
  }
  platform::trace("session not saved (" + file_failure_text(file, errno) + ")");
  return false;
}

void save_session(const Session& session) {
  if (auto folder = data_folder()) save_session_in(*folder, session);
}

StoredSession read_stored_session_from(const std::filesystem::path& folder) {
  const std::filesystem::path file = folder / "session.bin";
  const FileRead read = store::read_file(file);
  if (read.outcome == FileRead::Outcome::unreadable) {
    platform::trace("stored session not read (" + file_failure_text(file, read.error) + ")");
    return StoredSession{std::nullopt, true};
  }
  if (read.outcome != FileRead::Outcome::read) return {};
  const platform::Unsealed opened = platform::unprotect_data_checked(to_bytes(read.bytes));
  if (opened.status == platform::UnsealStatus::key_unreachable) {
    // The file is sound as far as anyone can tell, but its key is out of reach (a locked
    // keyring, a key file that cannot be used): the user is told why he must sign in again.
    platform::trace("stored session not opened (its key is out of reach)");
    return StoredSession{std::nullopt, true};
  }
  // Bytes that do not open count as a missing file does: no session, with unreadable left false.
  // Text that opens but does not parse ends the same way.
  if (opened.status != platform::UnsealStatus::opened) return {};
  const std::vector<std::uint8_t>& plain = opened.plain;
  return StoredSession{parse_session(std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size())),
                       false};
}

StoredSession read_stored_session() {
  auto folder = data_folder();
  if (!folder) return {};
  return read_stored_session_from(*folder);
}

std::optional<Session> load_session_from(const std::filesystem::path& folder) {
  return read_stored_session_from(folder).session;
}

std::optional<Session> load_session() { return read_stored_session().session; }

void delete_session_file_in(const std::filesystem::path& folder) {
  const std::filesystem::path file = folder / "session.bin";
  if (!store::remove_file(file)) platform::trace("stored session not removed (" + file_failure_text(file, errno) + ")");
}

void delete_session_file() {
  if (auto folder = data_folder()) delete_session_file_in(*folder);
}

SessionFile::SessionFile(std::function<std::optional<std::filesystem::path>()> folder) : folder_(std::move(folder)) {}

bool SessionFile::write(const Session& session) {
  std::lock_guard<std::mutex> lock(mutex_);
  // After a rotation from (a1, r1) to (a2, r2), a write for the same user that still carries r1 is
  // saved with a2 and r2 but keeps its own user name. replaced_refresh_ must be set: two empty
  // optionals compare equal, and a session without a refresh token would lose its access token to
  // the saved one.
  Session next = session;
  // The UI thread learns of a rotation after this file has: its copy must not bring the
  // replaced pair back.
  if (saved_ && replaced_refresh_ && session.refresh_token == replaced_refresh_ && session.user_id == saved_->user_id) {
    next.access_token = saved_->access_token;
    next.refresh_token = saved_->refresh_token;
  }
  saved_ = next;
  const auto folder = folder_ ? folder_() : std::nullopt;
  return folder && save_session_in(*folder, next);
}

// Fills saved_ for a session from an earlier run; with saved_ empty, write_rotated_tokens would
// refuse its first refresh.
void SessionFile::adopt(const Session& session) {
  std::lock_guard<std::mutex> lock(mutex_);
  saved_ = session;
  replaced_refresh_.reset();
}

// The match and the change happen under one lock. False means either that the tokens did not match
// and nothing changed, or that the new pair is held in memory but did not reach the disk.
bool SessionFile::write_rotated_tokens(const std::optional<std::string>& replaced_refresh, const std::string& access,
                                       const std::optional<std::string>& refresh) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!saved_ || saved_->refresh_token != replaced_refresh) return false;
  saved_->access_token = access;
  saved_->refresh_token = refresh;
  replaced_refresh_ = replaced_refresh;
  const auto folder = folder_ ? folder_() : std::nullopt;
  return folder && save_session_in(*folder, *saved_);
}

// With saved_ empty, a refresh that ends later is refused before it writes. A save under way
// finishes first, and its file is then removed.
void SessionFile::remove() {
  std::lock_guard<std::mutex> lock(mutex_);
  saved_.reset();
  replaced_refresh_.reset();
  if (const auto folder = folder_ ? folder_() : std::nullopt) delete_session_file_in(*folder);
}

}  // namespace zz::store
