#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/isolated_home.h"
#include "store/file_io.h"
#include "store/settings.h"

namespace {

const std::filesystem::path kHome = zz::test::isolated_home();

std::string read_text(const std::filesystem::path& p) {
  return zz::store::read_whole_file(p).value_or("<missing>");
}

void write_text(const std::filesystem::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

TEST(SettingsFile, DefaultsAreWrittenInTheFixedTenLineForm) {
  const std::string expected =
      "{\n"
      "  \"theme\": \"light\",\n"
      "  \"notify\": true,\n"
      "  \"sound\": true,\n"
      "  \"auto_update\": true,\n"
      "  \"update_dismissed\": \"\",\n"
      "  \"whats_new_version\": \"\",\n"
      "  \"whats_new_notes\": \"\",\n"
      "  \"font_size\": 14\n"
      "}";
  EXPECT_EQ(zz::store::serialize_settings(zz::store::Settings{}), expected);
}

// Every member survives a save and a load, texts with characters that need escaping too.
TEST(SettingsFile, RoundTripKeepsEveryMember) {
  auto folder = zz::test::fresh_folder("settings-roundtrip");
  zz::store::Settings s;
  s.theme = "forest";
  s.notify = false;
  s.sound = false;
  s.auto_update = false;
  s.update_dismissed = "0.8.1";
  s.whats_new_version = "0.7.0";
  s.whats_new_notes = "Строка 1\nстрока \"2\"\t\\ конец\x01";
  s.font_size = 4294967295u;
  ASSERT_TRUE(zz::store::save_settings_to(folder / "settings.json", s));
  EXPECT_EQ(zz::store::load_settings_from(folder / "settings.json"), s);
  // Non-ASCII text is written as it is, control characters escaped.
  const std::string text = read_text(folder / "settings.json");
  EXPECT_NE(text.find("Строка 1\\nстрока \\\"2\\\"\\t\\\\ конец\\u0001"), std::string::npos) << text;
  EXPECT_EQ(text.back(), '}');
}

TEST(SettingsFile, ReadingRules) {
  zz::store::Settings dark;
  dark.theme = "dark";
  zz::store::Settings positional;
  positional.theme = "neon";
  positional.notify = false;
  positional.sound = true;
  zz::store::Settings big_font;
  big_font.font_size = 4294967295u;
  const zz::store::Settings defaults;
  struct Case {
    std::string text;
    zz::store::Settings expected;
  };
  const Case cases[] = {
      {R"({"theme":"dark"})", dark},
      {R"({"theme":"dark","font_size":-1})", defaults},
      {R"({"theme":"dark","font_size":4294967296})", defaults},
      {R"({"font_size":4294967295})", big_font},
      {R"({"font_size":16.0})", defaults},
      {R"({"font_size":"16"})", defaults},
      {R"({"notify":null})", defaults},
      {R"({"notify":1})", defaults},
      {R"({"theme":null})", defaults},
      {"\xEF\xBB\xBF{\"theme\":\"dark\"}", defaults},
      {R"({"x":[1,2],"theme":"dark"})", dark},
      {R"({"x":1,"x":2,"theme":"dark"})", dark},
      {R"({"x":{"theme":1,"theme":2},"theme":"dark"})", dark},
      {R"({"theme":"dark","theme":"light"})", defaults},
      {R"({"theme":"dark"} x)", defaults},
      {"{\"theme\":\"dark\"}\n\t ", dark},
      {R"(["neon",false])", positional},
      {R"(["neon",false,true,true,"","","",14,"extra"])", defaults},
      {R"(["neon",1])", defaults},
      {R"("dark")", defaults},
      {"", defaults},
      {"{\"theme\":\"\xff\"}", defaults},
      {R"({"theme":"dark")", defaults},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zz::store::parse_settings(c.text), c.expected) << c.text;
  }
}

TEST(SettingsFile, MissingFileGivesDefaultsAndCreatesNothing) {
  auto folder = zz::test::fresh_folder("settings-missing");
  EXPECT_EQ(zz::store::load_settings_from(folder / "settings.json"), zz::store::Settings{});
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

// A run killed between writing "settings.tmp" and the rename leaves the temporary file:
// the old file still reads whole, and the next save replaces both.
TEST(SettingsFile, StaleTemporaryFileNeitherReadNorInTheWay) {
  auto folder = zz::test::fresh_folder("settings-stale");
  zz::store::Settings first;
  first.theme = "love";
  ASSERT_TRUE(zz::store::save_settings_to(folder / "settings.json", first));
  write_text(folder / "settings.tmp", "{\"theme\":\"da");
  EXPECT_EQ(zz::store::load_settings_from(folder / "settings.json"), first);

  zz::store::Settings second;
  second.theme = "sunset";
  ASSERT_TRUE(zz::store::save_settings_to(folder / "settings.json", second));
  EXPECT_EQ(zz::store::load_settings_from(folder / "settings.json"), second);
  EXPECT_FALSE(std::filesystem::exists(folder / "settings.tmp"));
}

TEST(SettingsFile, WriteFailureIsSilentAndKeepsTheOldFile) {
  auto folder = zz::test::fresh_folder("settings-fail");
  zz::store::Settings kept;
  kept.theme = "dark";
  ASSERT_TRUE(zz::store::save_settings_to(folder / "settings.json", kept));
  // A folder where the temporary file should go makes the write fail.
  std::filesystem::create_directory(folder / "settings.tmp");
  zz::store::Settings lost;
  lost.theme = "neon";
  EXPECT_FALSE(zz::store::save_settings_to(folder / "settings.json", lost));
  EXPECT_EQ(zz::store::load_settings_from(folder / "settings.json"), kept);
  EXPECT_FALSE(zz::store::save_settings_to(folder / "no" / "such" / "settings.json", lost));
}

// The file lives under "APPDATA" when it is set, else under the user's configuration
// folder; the program's folder is created on the way.
TEST(SettingsFile, PathFollowsTheRoamingFolder) {
  const char* appdata = std::getenv("APPDATA");
  ASSERT_NE(appdata, nullptr);
  std::filesystem::remove_all(std::filesystem::path(appdata) / "DuvuvuraZazi");
  EXPECT_EQ(zz::store::settings_file_path(), std::filesystem::path(appdata) / "DuvuvuraZazi" / "settings.json");
  EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(appdata) / "DuvuvuraZazi"));

  const std::string saved = appdata;
  ::unsetenv("APPDATA");
  EXPECT_EQ(zz::store::settings_file_path(), kHome / "config" / "DuvuvuraZazi" / "settings.json");
  ::setenv("APPDATA", saved.c_str(), 1);

  zz::store::Settings s;
  s.sound = false;
  zz::store::save_settings(s);
  EXPECT_EQ(zz::store::load_settings(), s);
}

// The settings and the program's data folder are the user's alone, as the data-protection
// key is: created so, and narrowed when an earlier run left them open to others (reading the
// settings is enough for that).
TEST(SettingsFile, FileAndFolderAreTheOwnersAlone) {
  namespace fs = std::filesystem;
  const char* appdata = std::getenv("APPDATA");
  ASSERT_NE(appdata, nullptr);
  const fs::path folder = fs::path(appdata) / "DuvuvuraZazi";
  const fs::path file = folder / "settings.json";
  const auto mode = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; };
  const fs::perms owner_rw = fs::perms::owner_read | fs::perms::owner_write;
  for (const bool found_open : {false, true}) {
    fs::remove_all(folder);
    if (found_open) {
      fs::create_directories(folder);
      write_text(file, "{\"theme\": \"dark\"}");
      fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
      fs::permissions(file, owner_rw | fs::perms::group_read | fs::perms::others_read);
      EXPECT_EQ(zz::store::load_settings().theme, "dark");
      EXPECT_EQ(mode(folder), fs::perms::owner_all) << "found open, read";
      EXPECT_EQ(mode(file), owner_rw) << "found open, read";
    }
    zz::store::Settings s;
    s.theme = "forest";
    zz::store::save_settings(s);
    EXPECT_EQ(mode(folder), fs::perms::owner_all) << found_open;
    EXPECT_EQ(mode(file), owner_rw) << found_open;
    EXPECT_EQ(zz::store::load_settings(), s);
  }
}

}  // namespace
