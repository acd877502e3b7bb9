#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/data_protection.h"
#include "platform/data_protector.h"
#include "platform/key_store.h"
#include "platform/secret_service_session.h"
#include "platform/trace.h"

namespace {

using zz::platform::DataProtector;
using zz::platform::KeySource;
using zz::platform::ProtectorOptions;
using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

struct TempDir {
  std::filesystem::path path;
  TempDir() {
    char pattern[] = "/tmp/zz-protect-XXXXXX";
    path = ::mkdtemp(pattern);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

ProtectorOptions file_only(const std::filesystem::path& key_file, std::string machine = "machine-a") {
  ProtectorOptions o;
  o.use_secret_service = false;
  o.key_file = key_file;
  o.machine_id = std::move(machine);
  return o;
}

std::string file_bytes_of(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

unsigned mode_of(const std::filesystem::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

// Sizes around the cipher's block and the empty input, which the encrypt path treats apart.
const std::vector<Bytes> payloads = {
    {},
    {0x00},
    bytes_of(R"({"access_token":"a","refresh_token":null,"user_id":"1","user_name":"Ира"})"),
    Bytes(16, 0xab),
    Bytes(100000, 0x5a),
};

TEST(DataProtectionKeyFile, RoundTripsAndKeepsTheKeyUserOnly) {
  TempDir dir;
  auto key_file = dir.path / "DuvuvuraZazi" / "protection.key";
  DataProtector protector(file_only(key_file));
  for (const Bytes& plain : payloads) {
    auto sealed = protector.protect(plain);
    ASSERT_TRUE(sealed.has_value()) << "size " << plain.size();
    EXPECT_EQ(sealed->size(), plain.size() + 33);
    if (plain.size() >= 16) {
      EXPECT_EQ(std::search(sealed->begin(), sealed->end(), plain.begin(), plain.begin() + 16),
                sealed->end())
          << "plain text visible in the sealed bytes";
    }
    auto opened = protector.unprotect(*sealed);
    ASSERT_TRUE(opened.has_value()) << "size " << plain.size();
    EXPECT_EQ(*opened, plain);
  }
  EXPECT_EQ(protector.key_source(), KeySource::key_file);
  EXPECT_EQ(mode_of(key_file), 0600u);
  EXPECT_EQ(mode_of(key_file.parent_path()), 0700u);
  EXPECT_EQ(std::filesystem::file_size(key_file), 32u);

  // The same key file in a later run opens what this run sealed.
  auto sealed = protector.protect(bytes_of("install key"));
  DataProtector later(file_only(key_file));
  EXPECT_EQ(later.unprotect(*sealed), bytes_of("install key"));
}

TEST(DataProtectionKeyFile, SealingTwiceGivesDifferentBytes) {
  TempDir dir;
  DataProtector protector(file_only(dir.path / "k"));
  auto a = protector.protect(bytes_of("same"));
  auto b = protector.protect(bytes_of("same"));
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b) << "nonce reused";
}

TEST(DataProtectionKeyFile, TamperedOrForeignDataDoesNotOpen) {
  TempDir dir;
  DataProtector protector(file_only(dir.path / "k"));
  const Bytes plain = bytes_of(R"({"access_token":"secret"})");
  auto sealed = protector.protect(plain);
  ASSERT_TRUE(sealed.has_value());

  struct Case {
    const char* what;
    Bytes data;
  };
  auto flipped = [&](std::size_t at) {
    Bytes b = *sealed;
    b[at] ^= 0x01;
    return b;
  };
  std::vector<Case> cases = {
      {"header", flipped(0)},
      {"version byte", flipped(4)},
      {"nonce", flipped(5)},
      {"first cipher byte", flipped(17)},
      {"last cipher byte", flipped(sealed->size() - 17)},
      {"tag", flipped(sealed->size() - 1)},
      {"truncated", Bytes(sealed->begin(), sealed->end() - 1)},
      {"extended", [&] { Bytes b = *sealed; b.push_back(0); return b; }()},
      {"shorter than a header", Bytes(sealed->begin(), sealed->begin() + 20)},
      {"empty", {}},
      {"plain text", plain},
  };
  for (const Case& c : cases) EXPECT_FALSE(protector.unprotect(c.data).has_value()) << c.what;

  // Another user's key, and the same key on another machine.
  DataProtector other_user(file_only(dir.path / "other"));
  EXPECT_FALSE(other_user.unprotect(*sealed).has_value()) << "other key";
  DataProtector other_machine(file_only(dir.path / "k", "machine-b"));
  EXPECT_FALSE(other_machine.unprotect(*sealed).has_value()) << "other machine id";
  // The untouched bytes still open after all of that.
  EXPECT_EQ(protector.unprotect(*sealed), plain);
}

// A key file others can read is refused: data sealed under it does not open (its key may have
// leaked, and the start tells the user to sign in again). A read alone leaves it there; the next
// seal (the sign-in's) puts a new key with mode 0600 in its place, so that the user signs in
// once rather than at every start. A file that is not a key at all is the user's to mend: never
// replaced.
TEST(DataProtectionKeyFile, RefusesAKeyFileOthersCanReadAndReplacesItAtTheNextSeal) {
  enum class Outcome { used, replaced, refused };
  struct Case {
    const char* what;
    unsigned mode;
    std::size_t size;
    Outcome outcome;
  };
  const Case cases[] = {
      {"user only", 0600, 32, Outcome::used},
      {"read-only for the user", 0400, 32, Outcome::used},
      {"group readable", 0640, 32, Outcome::replaced},
      {"world readable", 0644, 32, Outcome::replaced},
      {"short", 0600, 31, Outcome::refused},
      {"long", 0600, 33, Outcome::refused},
      {"short and world readable", 0644, 31, Outcome::refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    auto key_file = dir.path / "protection.key";
    const std::string old_key(c.size, 'k');
    std::ofstream(key_file, std::ios::binary) << old_key;
    ::chmod(key_file.c_str(), 0600);
    // What an earlier run sealed while the key was the user's alone.
    const auto old_sealed = DataProtector(file_only(key_file)).protect(bytes_of("old session"));
    ASSERT_EQ(old_sealed.has_value(), c.size == 32);
    ::chmod(key_file.c_str(), c.mode);
    std::vector<std::string> lines;
    zz::platform::set_trace_sink([&](const std::string& t) { lines.push_back(t); });
    DataProtector protector(file_only(key_file));
    // The start's read: what was sealed under a refused key does not open, and it is kept.
    if (old_sealed) {
      const zz::platform::Unsealed opened = protector.unprotect_checked(*old_sealed);
      EXPECT_EQ(opened.status, c.outcome == Outcome::used ? zz::platform::UnsealStatus::opened
                                                          : zz::platform::UnsealStatus::key_unreachable);
    }
    EXPECT_EQ(file_bytes_of(key_file), old_key) << "a read changed the key file";
    EXPECT_EQ(mode_of(key_file), c.mode);
    // The sign-in's seal.
    auto sealed = protector.protect(bytes_of("x"));
    zz::platform::set_trace_sink({});
    EXPECT_EQ(sealed.has_value(), c.outcome != Outcome::refused);
    if (c.outcome == Outcome::used) {
      EXPECT_TRUE(lines.empty());
    }
    if (c.outcome == Outcome::refused) {
      EXPECT_EQ(lines.size(), 1u);
      EXPECT_EQ(file_bytes_of(key_file), old_key) << "the file is the user's to mend, not ours to overwrite";
      continue;
    }
    if (c.outcome != Outcome::replaced) continue;
    EXPECT_EQ(mode_of(key_file), 0600u);
    EXPECT_EQ(std::filesystem::file_size(key_file), 32u);
    EXPECT_NE(file_bytes_of(key_file), old_key);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find(key_file.string()), std::string::npos) << "the trace names the file";
    // The next start's protector opens what the sign-in sealed; the old key's data opens no more.
    DataProtector next_start(file_only(key_file));
    ASSERT_TRUE(sealed.has_value());
    EXPECT_EQ(next_start.unprotect(*sealed), bytes_of("x"));
    EXPECT_EQ(next_start.unprotect_checked(*old_sealed).status, zz::platform::UnsealStatus::damaged);
    EXPECT_EQ(std::vector<std::filesystem::path>(std::filesystem::directory_iterator(dir.path), {}),
              std::vector<std::filesystem::path>{key_file})
        << "a temporary file stayed behind";
  }
}

TEST(DataProtectionFallback, NoSessionBusMeansTheKeyFileAndATraceLine) {
  TempDir dir;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dir.path / "no-bus").string()).c_str(), 1);
  ProtectorOptions o = file_only(dir.path / "DuvuvuraZazi" / "protection.key");
  o.use_secret_service = true;
  o.secret_application = "zz-test-fallback";
  std::vector<std::string> lines;
  zz::platform::set_trace_sink([&](const std::string& t) { lines.push_back(t); });
  DataProtector protector(o);
  auto sealed = protector.protect(bytes_of("kept"));
  zz::platform::set_trace_sink({});
  ASSERT_TRUE(sealed.has_value());
  EXPECT_EQ(protector.key_source(), KeySource::key_file);
  EXPECT_TRUE(std::filesystem::exists(o.key_file));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Secret Service"), std::string::npos) << lines[0];
  EXPECT_EQ(protector.unprotect(*sealed), bytes_of("kept"));
}

TEST(DataProtectionFallback, NothingUsableFailsInsteadOfSealingWithoutAKey) {
  TempDir dir;
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  ::unsetenv("XDG_RUNTIME_DIR");
  ProtectorOptions o;
  o.use_key_file = false;
  o.secret_application = "zz-test-nothing";
  DataProtector protector(o);
  EXPECT_FALSE(protector.protect(bytes_of("x")).has_value());
  EXPECT_EQ(protector.key_source(), KeySource::none);
}

TEST(DataProtectionProcess, DefaultProtectorUsesTheProgramFolder) {
  TempDir dir;
  ::setenv("APPDATA", dir.path.c_str(), 1);
  ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dir.path / "no-bus").string()).c_str(), 1);
  auto sealed = zz::platform::protect_data(bytes_of("session"));
  ASSERT_TRUE(sealed.has_value());
  EXPECT_EQ(zz::platform::unprotect_data(*sealed), bytes_of("session"));
  EXPECT_EQ(mode_of(dir.path / "DuvuvuraZazi" / "protection.key"), 0600u);
  Bytes bad = *sealed;
  bad[bad.size() / 2] ^= 0x80;
  EXPECT_FALSE(zz::platform::unprotect_data(bad).has_value());
}

class DataProtectionSecretService : public ::testing::Test {
 protected:
  void SetUp() override {
    if (session.reused()) GTEST_SKIP() << "run each case in its own process, as CTest does";
    ASSERT_TRUE(session.error().empty()) << session.error();
  }
  ProtectorOptions options(const std::filesystem::path& key_file) {
    ProtectorOptions o;
    o.key_file = key_file;
    o.machine_id = "machine-a";
    o.secret_application = "zz-test";
    return o;
  }
  zz::test::SecretServiceSession session;
};

TEST_F(DataProtectionSecretService, KeyLivesInTheServiceAndSurvivesARestart) {
  auto key_file = session.home() / "DuvuvuraZazi" / "protection.key";
  DataProtector first(options(key_file));
  std::vector<std::vector<std::uint8_t>> sealed;
  for (const Bytes& plain : payloads) {
    auto s = first.protect(plain);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(first.unprotect(*s), plain);
    sealed.push_back(*s);
  }
  EXPECT_EQ(first.key_source(), KeySource::secret_service);
  EXPECT_FALSE(std::filesystem::exists(key_file)) << "key written to disk although the service answered";
  auto stored = zz::platform::secret_service_lookup("zz-test", std::chrono::milliseconds(5000));
  EXPECT_EQ(stored.status, zz::platform::KeyLookup::found);

  DataProtector restarted(options(key_file));
  for (std::size_t i = 0; i < payloads.size(); ++i) EXPECT_EQ(restarted.unprotect(sealed[i]), payloads[i]);

  Bytes tampered = sealed[2];
  tampered[20] ^= 0x04;
  EXPECT_FALSE(restarted.unprotect(tampered).has_value());
  EXPECT_EQ(restarted.unprotect_checked(tampered).status, zz::platform::UnsealStatus::damaged);
  EXPECT_EQ(restarted.unprotect_checked(sealed[2]).plain, payloads[2]);

  // Another item (another user's keyring) cannot open it.
  ProtectorOptions other = options(key_file);
  other.secret_application = "zz-test-other";
  other.use_key_file = false;
  DataProtector foreign(other);
  EXPECT_FALSE(foreign.unprotect(sealed[2]).has_value());
  EXPECT_EQ(foreign.key_source(), KeySource::secret_service);
}

TEST_F(DataProtectionSecretService, DataSealedWhileTheServiceWasAwayStillOpens) {
  auto key_file = session.home() / "DuvuvuraZazi" / "protection.key";
  ProtectorOptions away = options(key_file);
  away.use_secret_service = false;
  auto sealed_away = DataProtector(away).protect(bytes_of("from the key file"));
  ASSERT_TRUE(sealed_away.has_value());

  DataProtector now(options(key_file));
  EXPECT_EQ(now.key_source(), KeySource::secret_service);
  EXPECT_EQ(now.unprotect(*sealed_away), bytes_of("from the key file"));
}

TEST_F(DataProtectionSecretService, ServiceGoneFallsBackToTheKeyFile) {
  auto key_file = session.home() / "DuvuvuraZazi" / "protection.key";
  session.stop_keyring();
  ProtectorOptions o = options(key_file);
  o.secret_service_timeout = std::chrono::milliseconds(2000);
  DataProtector protector(o);
  auto sealed = protector.protect(bytes_of("x"));
  ASSERT_TRUE(sealed.has_value());
  EXPECT_EQ(protector.key_source(), KeySource::key_file);
  EXPECT_EQ(mode_of(key_file), 0600u);
  // No service to hold a key back: what the key file does not open is damaged.
  Bytes foreign = *sealed;
  foreign[foreign.size() - 1] ^= 0x01;
  EXPECT_EQ(protector.unprotect_checked(foreign).status, zz::platform::UnsealStatus::damaged);
}

// A locked keyring is never unlocked behind the user's back: the lookup reports the key as
// unavailable at once instead of asking the service for an unlock prompt (which nobody may
// answer and which would hold the caller until the watchdog gives up), and no new key is
// stored over the locked one.
TEST_F(DataProtectionSecretService, LockedKeyringIsUnavailableWithoutAPrompt) {
  auto key_file = session.home() / "DuvuvuraZazi" / "protection.key";
  ProtectorOptions o = options(key_file);
  o.secret_service_timeout = std::chrono::milliseconds(20000);
  auto sealed = DataProtector(o).protect(bytes_of("sealed before the lock"));
  ASSERT_TRUE(sealed.has_value());
  ASSERT_TRUE(session.lock_keyring());

  const auto started = std::chrono::steady_clock::now();
  auto looked_up = zz::platform::secret_service_lookup("zz-test", o.secret_service_timeout);
  EXPECT_EQ(looked_up.status, zz::platform::KeyLookup::unavailable);
  EXPECT_TRUE(looked_up.key.empty());
  EXPECT_TRUE(looked_up.withheld);
  // An item that is not there is still told apart from a locked one.
  EXPECT_EQ(zz::platform::secret_service_lookup("zz-test-none", o.secret_service_timeout).status,
            zz::platform::KeyLookup::absent);
  // Storing would need the keyring unlocked: refused instead of prompting.
  EXPECT_FALSE(zz::platform::secret_service_store("zz-test-new", zz::platform::Key(32, 1), o.secret_service_timeout));

  // The protector falls back to the key file for new data; the locked key's data stays sealed
  // (not opened, not replaced) until the keyring is unlocked again.
  DataProtector locked(o);
  EXPECT_FALSE(locked.unprotect(*sealed).has_value());
  // Told apart from damaged data, so that no caller replaces a file it cannot open today.
  EXPECT_EQ(locked.unprotect_checked(*sealed).status, zz::platform::UnsealStatus::key_unreachable);
  EXPECT_EQ(locked.unprotect_checked(bytes_of("not sealed at all")).status, zz::platform::UnsealStatus::damaged);
  EXPECT_EQ(locked.key_source(), KeySource::key_file);
  auto resealed = locked.protect(bytes_of("while locked"));
  ASSERT_TRUE(resealed.has_value());
  EXPECT_EQ(locked.unprotect(*resealed), bytes_of("while locked"));
  EXPECT_EQ(zz::platform::secret_service_lookup("zz-test", o.secret_service_timeout).status,
            zz::platform::KeyLookup::unavailable);
  // Far below the watchdog: nothing waited for a prompt.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(5000));
}

}  // namespace
