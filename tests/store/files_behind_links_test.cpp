// The program's own files kept as symbolic links into the user's dotfiles: a save replaces the
// file the links lead to, in its own folder and with the mode the user gave it, and the links
// stay as they were; a start does not narrow what they lead to. A dangling link, or one to what
// is not a regular file, is read and saved at its own name as before.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/data_protector.h"
#include "platform/key_store.h"
#include "store/file_io.h"
#include "store/install_key.h"
#include "store/session.h"
#include "store/settings.h"
#include "store/unsent_uploads.h"
#include "support/isolated_home.h"

namespace {
namespace behind_links {

namespace fs = std::filesystem;

const fs::path kLinksHome = zz::test::isolated_home();

std::string bytes_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void put(const fs::path& p, const std::string& bytes, unsigned mode) {
  std::ofstream(p, std::ios::binary) << bytes;
  ::chmod(p.c_str(), mode);
}

unsigned mode_of(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

std::string sealed_text(const std::string& plain) {
  const auto s = zz::platform::protect_data(std::vector<std::uint8_t>(plain.begin(), plain.end()));
  return s ? std::string(s->begin(), s->end()) : std::string();
}

zz::platform::ProtectorOptions key_file_at(const fs::path& file) {
  zz::platform::ProtectorOptions o;
  o.use_secret_service = false;
  o.key_file = file;
  o.machine_id = "machine-a";
  return o;
}

// Every entry below a folder, with what a link says or a file holds and its mode.
std::map<std::string, std::string> tree_of(const fs::path& root) {
  std::map<std::string, std::string> tree;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = fs::relative(it->path(), root).string();
    if (it->is_symlink())
      tree[name] = "link to " + fs::read_symlink(it->path()).string();
    else if (it->is_regular_file())
      tree[name] = "file, mode " + std::to_string(mode_of(it->path())) + ": " + bytes_of(it->path());
    else
      tree[name] = "other";
  }
  return tree;
}

const zz::store::Session kOldSession{"access-0", std::string("refresh-0"), "u1", "Анна"};
const zz::store::Session kNewSession{"access-1", std::string("refresh-1"), "u1", "Анна"};
const std::vector<zz::store::UnsentUpload> kOldUploads{{"/home/a/old.pdf", "old.pdf", "c0"}};
const std::vector<zz::store::UnsentUpload> kNewUploads{{"/home/a/report.pdf", "report.pdf", "c1"}};

zz::store::Settings changed_settings() {
  zz::store::Settings s;
  s.theme = "dark";
  s.font_size = 18;
  return s;
}

// One own file: what its target holds before, the change a run makes to it, and whether a new
// load (the next start's) finds that change.
struct OwnFile {
  const char* name;
  unsigned mode_before;
  unsigned mode_after;
  std::function<std::string()> old_bytes;
  std::function<bool(const fs::path& folder)> change;
  std::function<bool(const fs::path& folder)> next_start_finds_it;
};

std::string g_install_key;
std::optional<std::vector<std::uint8_t>> g_sealed_under_new_key;

const OwnFile kFiles[] = {
    // Through the program's own settings path, which the start narrows.
    {"settings.json", 0644, 0644, [] { return zz::store::serialize_settings(zz::store::Settings{}); },
     [](const fs::path&) { return zz::store::save_settings(changed_settings()); },
     [](const fs::path&) { return zz::store::load_settings() == changed_settings(); }},
    {"session.bin", 0644, 0644, [] { return sealed_text(zz::store::serialize_session(kOldSession)); },
     [](const fs::path& folder) { return zz::store::save_session_in(folder, kNewSession); },
     [](const fs::path& folder) { return zz::store::load_session_from(folder) == kNewSession; }},
    // Something that is not a key: the start makes one and stores it at once.
    {"install.bin", 0644, 0644, [] { return std::string("not a sealed key"); },
     [](const fs::path& folder) {
       g_install_key = zz::store::load_or_create_install_key_in(folder);
       return zz::store::is_install_key_text(g_install_key);
     },
     [](const fs::path& folder) { return zz::store::load_or_create_install_key_in(folder) == g_install_key; }},
    {"uploads.json", 0644, 0644, [] { return zz::store::serialize_unsent_uploads(kOldUploads); },
     [](const fs::path& folder) { return zz::store::save_unsent_uploads(folder, kNewUploads); },
     [](const fs::path& folder) { return zz::store::load_unsent_uploads(folder) == kNewUploads; }},
    // A key others can read: the next seal puts a new one (0600) where the links lead.
    {"protection.key", 0644, 0600, [] { return std::string(zz::platform::kKeySize, 'k'); },
     [](const fs::path& folder) {
       zz::platform::DataProtector protector(key_file_at(folder / "protection.key"));
       const std::string plain = "sealed under the new key";
       g_sealed_under_new_key = protector.protect(std::vector<std::uint8_t>(plain.begin(), plain.end()));
       return g_sealed_under_new_key.has_value();
     },
     [](const fs::path& folder) {
       zz::platform::DataProtector next_start(key_file_at(folder / "protection.key"));
       const std::string plain = "sealed under the new key";
       return g_sealed_under_new_key &&
              next_start.unprotect(*g_sealed_under_new_key) == std::vector<std::uint8_t>(plain.begin(), plain.end());
     }},
};

// (each own file) × (a link to a regular file in another folder, a link to a link there): after a
// change and a new load the link is still a link, the file it leads to has the new content, and
// nothing else changed: the links' texts, the folders' entries (no temporary file left), the
// target's mode (but for a key file open to others, which becomes the user's alone).
TEST(FilesBehindLinks, AChangeReplacesWhatTheLinkLeadsToAndKeepsTheLink) {
  for (const OwnFile& file : kFiles) {
    for (bool through_a_second_link : {false, true}) {
      SCOPED_TRACE(std::string(file.name) + (through_a_second_link ? ", a link to a link" : ", a link to a file"));
      const fs::path root = zz::test::fresh_folder(std::string("links-") + file.name +
                                                   (through_a_second_link ? "-2" : "-1"));
      const bool settings = std::string(file.name) == "settings.json";
      const fs::path own = settings ? zz::store::settings_file_path().parent_path() : root / "own";
      fs::create_directories(own);
      fs::remove(own / file.name);
      const fs::path dotfiles = root / "dotfiles";
      const fs::path other_links = root / "links";
      fs::create_directories(dotfiles);
      fs::create_directories(other_links);
      // Another name than the link's: the temporary file goes beside the target, by its name.
      const fs::path target = dotfiles / (std::string("zazi-") + file.name);
      put(target, file.old_bytes(), file.mode_before);
      ASSERT_FALSE(file.old_bytes().empty());
      if (through_a_second_link) {
        // A relative link to an absolute one.
        fs::create_symlink(target, other_links / file.name);
        fs::create_symlink(fs::relative(other_links / file.name, own), own / file.name);
      } else {
        fs::create_symlink(target, own / file.name);
      }
      std::map<std::string, std::string> own_before = tree_of(own);
      const std::map<std::string, std::string> links_before = tree_of(other_links);
      const std::set<std::string> dotfiles_before = [&] {
        std::set<std::string> names;
        for (const auto& [name, what] : tree_of(dotfiles)) names.insert(name);
        return names;
      }();

      ASSERT_TRUE(file.change(own));
      EXPECT_TRUE(file.next_start_finds_it(own));

      EXPECT_TRUE(fs::is_symlink(own / file.name)) << "the link was replaced by a file";
      EXPECT_EQ(tree_of(own), own_before);
      EXPECT_EQ(tree_of(other_links), links_before);
      std::set<std::string> dotfiles_after;
      for (const auto& [name, what] : tree_of(dotfiles)) dotfiles_after.insert(name);
      EXPECT_EQ(dotfiles_after, dotfiles_before) << "an entry came or went beside the target";
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
      EXPECT_NE(bytes_of(target), file.old_bytes()) << "the target kept the old content";
      EXPECT_EQ(mode_of(target), file.mode_after);
      if (settings) fs::remove(own / file.name);
    }
  }
}

// A link to the user's own key (0600) is the key: what it sealed opens at the next start, and
// nothing is written. A dangling link or one to a folder is there but no key: what was sealed is
// kept for the day it is mended (key out of reach), the link is left, and nothing is sealed.
TEST(FilesBehindLinks, TheKeyFileBehindALink) {
  const fs::path root = zz::test::fresh_folder("links-key");
  const fs::path own = root / "own";
  fs::create_directories(own);
  const fs::path key = own / "protection.key";
  const fs::path target = root / "dotfiles" / "zazi.key";
  fs::create_directories(target.parent_path());
  put(target, std::string(zz::platform::kKeySize, 'k'), 0600);
  fs::create_symlink(target, key);
  const std::string plain = "session";
  const std::vector<std::uint8_t> plain_bytes(plain.begin(), plain.end());
  const auto sealed = zz::platform::DataProtector(key_file_at(key)).protect(plain_bytes);
  ASSERT_TRUE(sealed.has_value());
  EXPECT_EQ(zz::platform::DataProtector(key_file_at(key)).unprotect(*sealed), plain_bytes);
  EXPECT_TRUE(fs::is_symlink(key));
  EXPECT_EQ(bytes_of(target), std::string(zz::platform::kKeySize, 'k'));

  const struct {
    const char* what;
    std::function<void()> make;
  } unusable[] = {
      {"a dangling link", [&] { fs::remove(target); }},
      {"a link to a folder", [&] { fs::create_directory(target); }},
  };
  for (const auto& c : unusable) {
    SCOPED_TRACE(c.what);
    c.make();
    zz::platform::DataProtector protector(key_file_at(key));
    EXPECT_EQ(protector.unprotect_checked(*sealed).status, zz::platform::UnsealStatus::key_unreachable);
    EXPECT_FALSE(protector.protect(plain_bytes).has_value());
    EXPECT_EQ(fs::read_symlink(key), target);
    EXPECT_EQ(tree_of(own).size(), 1u);
  }
}

// A dangling link, or one to a folder, is no file of the user's to follow: read as before (no
// record), and a save puts the file at the link's own name, leaving the place it named alone.
TEST(FilesBehindLinks, ADanglingLinkOrOneToAFolderIsSavedAtItsOwnName) {
  for (bool to_a_folder : {false, true}) {
    SCOPED_TRACE(to_a_folder ? "a link to a folder" : "a dangling link");
    const fs::path root = zz::test::fresh_folder(std::string("links-odd-") + (to_a_folder ? "folder" : "dangling"));
    const fs::path own = root / "own";
    fs::create_directories(own);
    const fs::path named = root / "dotfiles" / "zazi-uploads.json";
    fs::create_directories(named.parent_path());
    if (to_a_folder) fs::create_directory(named);
    fs::create_symlink(named, own / "uploads.json");
    EXPECT_TRUE(zz::store::load_unsent_uploads(own).empty());
    ASSERT_TRUE(zz::store::save_unsent_uploads(own, kNewUploads));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(own / "uploads.json")));
    EXPECT_EQ(zz::store::load_unsent_uploads(own), kNewUploads);
    EXPECT_EQ(to_a_folder, fs::is_directory(named));
    EXPECT_EQ(to_a_folder, fs::exists(fs::symlink_status(named)));
    EXPECT_EQ(tree_of(own).size(), 1u) << "a temporary file stayed behind";
  }
}

}  // namespace behind_links
}  // namespace
