/*
 * Opens files and links through a fake desktop and checks both the returned result and what the
 * registered program was given. Text files and https links have a program there, so other kinds
 * must answer no_program, while missing files and refused links answer failed.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/desktop_open.h"

#include "platform/fake_desktop.h"

namespace {

namespace fs = std::filesystem;
using zz::platform::OpenResult;

// A desktop of its own: one program registered for text files and for web links.
class DesktopOpen : public ::testing::Test {
 protected:
  std::string wait_marker() { return desktop_.opened(std::chrono::seconds(5)); }

  zz::test::FakeDesktop desktop_{"zz-open", {"text/plain", "x-scheme-handler/https"}, "%u"};
  // Must stay below desktop_: members are initialised in the order of declaration, and this one
  // reads from it.
  const fs::path root_ = desktop_.root();
};

TEST_F(DesktopOpen, FilesAndLinks) {
  const fs::path text = root_ / "notes.txt";
  std::ofstream(text) << "hello\n";
  const fs::path binary = root_ / "blob.bin";
  // The length is given because the first byte is zero; without it the string would end up empty.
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
  // Otherwise the record of notes.txt could answer the wait below.
  desktop_.forget_opened();
  // The scheme is matched without regard to case. The check below looks only at the part after it,
  // leaving open how the scheme is passed on.
  EXPECT_EQ(zz::platform::open_link("HTTPS://example.org/a?b=1"), OpenResult::opened);
  EXPECT_NE(wait_marker().find("example.org/a?b=1"), std::string::npos);
}

}  // namespace
