/*
 * Checks how a session and an install key are kept on disk: which texts are accepted, that the
 * stored bytes are sealed, and what a damaged, stale or unreachable file leads to. Tests that
 * touch files work in a fresh folder through the functions that take one, except one that goes
 * through APPDATA and so changes the environment and puts it back. The usual pattern is to save or
 * plant bytes, load them, then look at the raw file as well as the result. Where an install key
 * test needs a particular unseal outcome, it passes its own unseal and seal functions; the rest
 * use the platform's sealing.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/data_protection.h"
#include "support/isolated_home.h"
#include "store/file_io.h"
#include "store/install_key.h"
#include "store/session.h"

namespace {

// Set during static initialization, so the isolated home is in place before a test body runs or
// reads APPDATA.
const std::filesystem::path kSessionStoreHome = zz::test::isolated_home();

// A file that cannot be read gives the same empty string as an empty one, so a test that depends
// on the content has to rule out empty first.
std::string file_bytes(const std::filesystem::path& p) {
  return zz::store::read_whole_file(p).value_or("");
}

// Replaces the whole content. The temporary stream closes at the end of the statement, so the
// bytes can be read back on the next line.
void write_bytes(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// Builds a file that unseals properly around a text of the test's choice, so that a refusal comes
// from the text and not from the sealing. A failed seal gives an empty string.
std::string sealed(const std::string& plain) {
  auto s = zz::platform::protect_data(std::vector<std::uint8_t>(plain.begin(), plain.end()));
  return s ? std::string(s->begin(), s->end()) : std::string();
}

// The quotes and the non-ASCII letters in the name exercise escaping, and the token texts are
// distinctive enough to search for in the raw file.
zz::store::Session sample() {
  return zz::store::Session{"access-AAAA-secret", std::string("refresh-RRRR-secret"), "u42", "Анна \"A\""};
}

TEST(SessionFile, CompactFormInMemberOrder) {
  zz::store::Session s = sample();
  EXPECT_EQ(zz::store::serialize_session(s),
            R"({"access_token":"access-AAAA-secret","refresh_token":"refresh-RRRR-secret","user_id":"u42","user_name":"Анна \"A\""})");
  // Without a refresh token the member is still written, as null, so the set of members and their
  // order stay fixed.
  s.refresh_token.reset();
  EXPECT_EQ(zz::store::serialize_session(s),
            R"({"access_token":"access-AAAA-secret","refresh_token":null,"user_id":"u42","user_name":"Анна \"A\""})");
}

TEST(SessionFile, SavedEncryptedAndReadBack) {
  auto folder = zz::test::fresh_folder("session-roundtrip");
  // Both passes use the same folder, so the second save also has to replace the first file: a
  // leftover refresh token would make the loaded session differ.
  for (bool with_refresh : {true, false}) {
    zz::store::Session s = sample();
    if (!with_refresh) s.refresh_token.reset();
    ASSERT_TRUE(zz::store::save_session_in(folder, s));
    const std::string bytes = file_bytes(folder / "session.bin");
    // Needed before the searches below, which would pass on an empty or unreadable file.
    ASSERT_FALSE(bytes.empty());
    // Neither token nor any of the JSON text is on disk in clear.
    EXPECT_EQ(bytes.find("access-AAAA"), std::string::npos);
    EXPECT_EQ(bytes.find("refresh-RRRR"), std::string::npos);
    EXPECT_EQ(bytes.find("user_id"), std::string::npos);
    EXPECT_EQ(zz::store::load_session_from(folder), s);
    EXPECT_FALSE(std::filesystem::exists(folder / "session.tmp"));
    // Keeps the group and other bits only: mode 0600 leaves nothing, while 0640 would leave 0040
    // and fail.
    EXPECT_EQ(std::filesystem::status(folder / "session.bin").permissions() &
                  (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);
  }
}

// A session needs its access token, user id and user name as strings, though they may be empty.
// The refresh token may be missing or null but not of another type. Unknown members are ignored,
// while a repeated member or text after the object refuses the whole.
TEST(SessionFile, ReadingRules) {
  struct Case {
    std::string json;
    bool present;
    bool has_refresh;
  };
  const Case cases[] = {
      {R"({"access_token":"a","refresh_token":"r","user_id":"u","user_name":"n"})", true, true},
      {R"({"access_token":"a","refresh_token":null,"user_id":"u","user_name":"n"})", true, false},
      {R"({"access_token":"a","user_id":"u","user_name":"n"})", true, false},
      {R"({"access_token":"a","user_id":"u","user_name":"n","extra":{"x":1}})", true, false},
      {R"({"access_token":"","user_id":"u","user_name":""})", true, false},
      {R"({"access_token":"a","refresh_token":"r","user_name":"n"})", false, false},
      {R"({"access_token":"a","refresh_token":"r","user_id":7,"user_name":"n"})", false, false},
      {R"({"access_token":"a","refresh_token":5,"user_id":"u","user_name":"n"})", false, false},
      {R"({"access_token":null,"user_id":"u","user_name":"n"})", false, false},
      {R"({"access_token":"a","access_token":"b","user_id":"u","user_name":"n"})", false, false},
      {R"({"access_token":"a","user_id":"u","user_name":"n"}{})", false, false},
      {R"(["a","r","u","n"])", false, false},
      {"not json", false, false},
  };
  for (const Case& c : cases) {
    auto s = zz::store::parse_session(c.json);
    EXPECT_EQ(s.has_value(), c.present) << c.json;
    // Refused rows carry a has_refresh that means nothing, and a row refused against expectation
    // has no session to look into.
    if (s && c.present) {
      EXPECT_EQ(s->refresh_token.has_value(), c.has_refresh) << c.json;
    }
  }
}

// A file that does not decrypt (damaged, clear text, another machine's) counts as no session.
TEST(SessionFile, UndecryptableOrDamagedFilesCountAsAbsent) {
  auto folder = zz::test::fresh_folder("session-damaged");
  EXPECT_FALSE(zz::store::load_session_from(folder).has_value());

  ASSERT_TRUE(zz::store::save_session_in(folder, sample()));
  std::string bytes = file_bytes(folder / "session.bin");
  // One flipped bit in the middle is enough: the length stays the same, so only a check of the
  // content can notice it.
  bytes[bytes.size() / 2] ^= 0x01;
  write_bytes(folder / "session.bin", bytes);
  EXPECT_FALSE(zz::store::load_session_from(folder).has_value());

  // A valid session text, but not sealed: the loader must not fall back to reading clear JSON.
  write_bytes(folder / "session.bin", zz::store::serialize_session(sample()));
  EXPECT_FALSE(zz::store::load_session_from(folder).has_value());

  // This one unseals, but its text lacks user_id, so the refusal comes from the parsing step.
  write_bytes(folder / "session.bin", sealed(R"({"access_token":"a","user_name":"n"})"));
  EXPECT_FALSE(zz::store::load_session_from(folder).has_value());
}

// A kill between writing "session.tmp" and the rename leaves the old session readable, and
// the next save goes through.
TEST(SessionFile, StaleTemporaryFileLeavesTheOldSession) {
  auto folder = zz::test::fresh_folder("session-stale");
  zz::store::Session first = sample();
  ASSERT_TRUE(zz::store::save_session_in(folder, first));
  // The name is the one a save uses for its own temporary file, so the next save meets this
  // leftover.
  write_bytes(folder / "session.tmp", "half-written");
  EXPECT_EQ(zz::store::load_session_from(folder), first);
  zz::store::Session second = first;
  second.access_token = "access-2";
  ASSERT_TRUE(zz::store::save_session_in(folder, second));
  EXPECT_EQ(zz::store::load_session_from(folder), second);
  EXPECT_FALSE(std::filesystem::exists(folder / "session.tmp"));
}

TEST(SessionFile, DeleteRemovesTheFileAndToleratesItsAbsence) {
  auto folder = zz::test::fresh_folder("session-delete");
  ASSERT_TRUE(zz::store::save_session_in(folder, sample()));
  zz::store::delete_session_file_in(folder);
  EXPECT_FALSE(std::filesystem::exists(folder / "session.bin"));
  // The second delete finds no file and must pass quietly.
  zz::store::delete_session_file_in(folder);
  EXPECT_FALSE(zz::store::load_session_from(folder).has_value());
}

// Under "APPDATA" the data folder is made on demand; when it cannot be made (a file sits
// where it should be), there is no data folder and nothing is written or read.
TEST(SessionFile, DataFolderUnderTheRoamingFolder) {
  // Copied into a string because setenv may invalidate the pointer getenv returned, and the value
  // is needed to restore the variable at the end.
  const std::string appdata = std::getenv("APPDATA");
  // Clears a session an earlier run or test may have left here; remove_all accepts a missing path.
  std::filesystem::remove_all(std::filesystem::path(appdata) / "DuvuvuraZazi" / "session.bin");
  ASSERT_EQ(zz::store::data_folder(), std::filesystem::path(appdata) / "DuvuvuraZazi");
  zz::store::save_session(sample());
  EXPECT_EQ(zz::store::load_session(), sample());
  zz::store::delete_session_file();
  EXPECT_FALSE(zz::store::load_session().has_value());

  auto blocked = zz::test::fresh_folder("session-blocked");
  write_bytes(blocked / "DuvuvuraZazi", "a file, not a folder");
  ::setenv("APPDATA", blocked.c_str(), 1);
  // From here on the checks are EXPECT, not ASSERT: a fatal one would return before APPDATA is
  // restored, and later code would see the blocked folder. The folder is expected to follow the
  // variable's current value, not one remembered from the calls above.
  EXPECT_FALSE(zz::store::data_folder().has_value());
  EXPECT_FALSE(zz::store::session_file_path().has_value());
  zz::store::save_session(sample());
  EXPECT_FALSE(zz::store::load_session().has_value());
  ::setenv("APPDATA", appdata.c_str(), 1);
}

TEST(InstallKey, TextRule) {
  const std::string lower(64, 'a');
  struct Case {
    std::string text;
    bool ok;
  };
  // The rule is exactly 64 hex digits in either case. The rows of 63 and 65 digits test the length
  // alone; those with 63 digits plus "g" or a space have the right length and test the alphabet
  // alone.
  const Case cases[] = {
      {"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", true},
      {"0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789ABCDEF", true},
      {lower.substr(0, 63), false},
      {lower + "a", false},
      {lower.substr(0, 63) + "g", false},
      {lower.substr(0, 63) + " ", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(zz::store::is_install_key_text(c.text), c.ok) << c.text;
}

TEST(InstallKey, MadeOnceThenKept) {
  auto folder = zz::test::fresh_folder("install-once");
  const std::string key = zz::store::load_or_create_install_key_in(folder);
  ASSERT_EQ(key.size(), 64u);
  // Stricter than is_install_key_text, which also takes upper case: a newly made key is lower
  // case.
  for (char c : key) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << key;
  const std::string bytes = file_bytes(folder / "install.bin");
  EXPECT_EQ(bytes.find(key), std::string::npos) << "the key is on disk in clear";
  EXPECT_FALSE(std::filesystem::exists(folder / "install.tmp"));
  EXPECT_EQ(zz::store::load_or_create_install_key_in(folder), key);
  EXPECT_EQ(file_bytes(folder / "install.bin"), bytes);
}

TEST(InstallKey, StoredTextIsAcceptedOrReplaced) {
  // New keys are lower case, so getting this text back proves it was read from the file.
  const std::string upper = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";
  struct Case {
    std::string file;  // exact bytes of install.bin
    bool kept;
  };
  // The sealed rows open and are judged by their text, which is not trimmed: a trailing newline
  // makes 65 characters and loses the key. The last two rows do not open at all.
  const Case cases[] = {
      {sealed(upper), true},
      {sealed(upper.substr(0, 63)), false},
      {sealed(upper.substr(0, 63) + "g"), false},
      {sealed(upper + "\n"), false},
      {upper, false},  // clear text is not a sealed file
      {"garbage", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    auto folder = zz::test::fresh_folder("install-case-" + std::to_string(n++));
    write_bytes(folder / "install.bin", c.file);
    const std::string key = zz::store::load_or_create_install_key_in(folder);
    EXPECT_TRUE(zz::store::is_install_key_text(key));
    if (c.kept) {
      EXPECT_EQ(key, upper);
      EXPECT_EQ(file_bytes(folder / "install.bin"), c.file) << "a valid file must not be rewritten";
    } else {
      EXPECT_NE(key, upper);
      EXPECT_NE(file_bytes(folder / "install.bin"), c.file);
      EXPECT_EQ(zz::store::load_or_create_install_key_in(folder), key) << "the new key must be stored";
    }
  }
}

// The keyring holding the file's key is locked: the stored key is kept as it is for the day
// the keyring opens again, and this run gets a key of its own; it is not stored.
TEST(InstallKey, KeyOutOfReachLeavesTheFileAlone) {
  using zz::platform::UnsealStatus;
  const std::string stored = "stored-install-key-bytes-sealed-under-a-locked-keyring";
  struct Case {
    UnsealStatus status;
    bool file_kept;
  };
  const Case cases[] = {{UnsealStatus::key_unreachable, true}, {UnsealStatus::damaged, false}};
  int n = 0;
  for (const Case& c : cases) {
    auto folder = zz::test::fresh_folder("install-reach-" + std::to_string(n++));
    write_bytes(folder / "install.bin", stored);
    // Counts attempts to store, so that a rewrite with identical bytes would be noticed too.
    int seals = 0;
    auto unseal = [&](const std::vector<std::uint8_t>& bytes) {
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()), stored);
      zz::platform::Unsealed u;
      u.status = c.status;
      return u;
    };
    // Seals by returning the plain bytes, so the file can be compared directly with the key.
    auto seal = [&](const std::vector<std::uint8_t>& plain) -> std::optional<std::vector<std::uint8_t>> {
      ++seals;
      return plain;
    };
    const std::string key = zz::store::load_or_create_install_key_in(folder, unseal, seal);
    EXPECT_TRUE(zz::store::is_install_key_text(key));
    if (c.file_kept) {
      EXPECT_EQ(seals, 0);
      EXPECT_EQ(file_bytes(folder / "install.bin"), stored);
    } else {
      EXPECT_EQ(seals, 1);
      EXPECT_EQ(file_bytes(folder / "install.bin"), key);
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "install.tmp"));
  }
}

// The key this run took while "install.bin" waited for its key is stored once sealing works
// again (a sign-in saved its session) and the file opens under no key it can have: its key
// was replaced. A file whose key is still out of reach, or one another run stored a key in
// meanwhile, stays.
TEST(InstallKey, TheRunsOwnKeyIsStoredOnceItsFileOpensNoMore) {
  using zz::platform::UnsealStatus;
  const std::string stored = "install key sealed under a key out of reach";
  const std::string other_run = std::string(64, 'b');
  const struct {
    const char* what;
    UnsealStatus at_the_sign_in;
    bool stored;
  } cases[] = {
      {"its key replaced", UnsealStatus::damaged, true},
      {"its key still out of reach", UnsealStatus::key_unreachable, false},
      {"another run's key", UnsealStatus::opened, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto folder = zz::test::fresh_folder("install-run-key-" + std::to_string(n++));
    write_bytes(folder / "install.bin", stored);
    // Captured by reference in unseal, so changing it later changes what the same file appears to
    // be, as if time had passed between the start and the sign-in.
    UnsealStatus status = UnsealStatus::key_unreachable;
    auto unseal = [&](const std::vector<std::uint8_t>&) {
      zz::platform::Unsealed u;
      u.status = status;
      // A valid key text, so an opened file counts as holding a usable key and must not be
      // overwritten.
      if (status == UnsealStatus::opened) u.plain.assign(other_run.begin(), other_run.end());
      return u;
    };
    auto seal = [](const std::vector<std::uint8_t>& plain) -> std::optional<std::vector<std::uint8_t>> {
      return plain;
    };
    const std::string key = zz::store::load_or_create_install_key_in(folder, unseal, seal);
    EXPECT_EQ(file_bytes(folder / "install.bin"), stored);
    status = c.at_the_sign_in;
    // Takes no arguments: it works from what the load above left behind, so that load has to come
    // first.
    zz::store::store_install_key_of_this_run();
    EXPECT_EQ(file_bytes(folder / "install.bin"), c.stored ? key : stored);
    // Once is enough: a later save leaves what is there.
    write_bytes(folder / "install.bin", stored);
    // The status is still damaged in the first case, so a key still waiting to be stored would
    // overwrite the file again here.
    zz::store::store_install_key_of_this_run();
    if (c.stored) {
      EXPECT_EQ(file_bytes(folder / "install.bin"), stored);
    }
  }
}

// Each call stands for one start. The set drops duplicates, so a size of 4 means the four keys
// differ and none was remembered between calls.
TEST(InstallKey, WithoutDataFolderEveryStartMakesANewKey) {
  std::set<std::string> keys;
  for (int i = 0; i < 4; ++i) keys.insert(zz::store::load_or_create_install_key_in(std::nullopt));
  EXPECT_EQ(keys.size(), 4u);
}

}  // namespace
