#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/desktop_open.h"

namespace {

namespace fs = std::filesystem;
using zz::platform::OpenResult;

// A desktop of its own: one program registered for text files and for web links, which
// writes what it was given into a marker file. No other program is visible.
class DesktopOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zz-open-XXXXXX";
    root_ = ::mkdtemp(pattern);
    fs::create_directories(root_ / "data/applications");
    fs::create_directories(root_ / "config");
    marker_ = root_ / "opened.txt";
    const fs::path script = root_ / "opener.sh";
    std::ofstream(script) << "#!/bin/sh\necho \"$1\" >> '" << marker_.string() << "'\n";
    ::chmod(script.c_str(), 0755);
    std::ofstream(root_ / "data/applications/zz-test-opener.desktop")
        << "[Desktop Entry]\nType=Application\nName=Opener\nExec=" << script.string()
        << " %u\nMimeType=text/plain;x-scheme-handler/https;\n";
    std::ofstream(root_ / "config/mimeapps.list")
        << "[Default Applications]\ntext/plain=zz-test-opener.desktop\n"
        << "x-scheme-handler/https=zz-test-opener.desktop\n";
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (root_ / "none").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (root_ / "none").c_str(), 1);
    ::setenv("XDG_CURRENT_DESKTOP", "", 1);
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string wait_marker() {
    for (int i = 0; i < 250; ++i) {
      std::ifstream in(marker_);
      std::string s((std::istreambuf_iterator<char>(in)), {});
      if (!s.empty() && s.back() == '\n') return s;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return {};
  }

  fs::path root_, marker_;
};

TEST_F(DesktopOpen, FilesAndLinks) {
  const fs::path text = root_ / "notes.txt";
  std::ofstream(text) << "hello\n";
  const fs::path binary = root_ / "blob.bin";
  std::ofstream(binary, std::ios::binary) << std::string("\x00\x01\x02\xff\xfe", 5);

  EXPECT_EQ(zz::platform::open_with_default_program(text), OpenResult::opened);
  EXPECT_NE(wait_marker().find("notes.txt"), std::string::npos);

  struct Case {
    const char* what;
    fs::path path;
    OpenResult expected;
  };
  const Case cases[] = {
      {"no program for this kind", binary, OpenResult::no_program},
      {"missing file", root_ / "missing.txt", OpenResult::failed},
  };
  for (const Case& c : cases)
    EXPECT_EQ(zz::platform::open_with_default_program(c.path), c.expected) << c.what;

  struct Link {
    const char* url;
    OpenResult expected;
  };
  const Link links[] = {
      {"http://example.org/", OpenResult::no_program},  // only https has a program here
      {"file:///etc/passwd", OpenResult::failed},        // local schemes are never opened
      {"javascript:alert(1)", OpenResult::failed},
      {"not a link", OpenResult::failed},
  };
  for (const Link& l : links) EXPECT_EQ(zz::platform::open_link(l.url), l.expected) << l.url;
  fs::remove(marker_);
  EXPECT_EQ(zz::platform::open_link("HTTPS://example.org/a?b=1"), OpenResult::opened);
  EXPECT_NE(wait_marker().find("example.org/a?b=1"), std::string::npos);
}

}  // namespace
