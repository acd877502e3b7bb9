// A desktop of the test's own in a temporary folder: one program, registered as the default
// for the given types, which writes what it was given into a marker file; no other program
// is visible (the XDG folders point only here).
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace zz::test {

class FakeDesktop {
 public:
  // `field` is the Exec field code the program takes ("%u" or "%f").
  FakeDesktop(const std::string& prefix, const std::vector<std::string>& types, const std::string& field) {
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    root_ = ::mkdtemp(pattern.data());
    namespace fs = std::filesystem;
    fs::create_directories(root_ / "data/applications");
    fs::create_directories(root_ / "config");
    marker_ = root_ / "opened.txt";
    const fs::path script = root_ / "opener.sh";
    std::ofstream(script) << "#!/bin/sh\necho \"$1\" >> '" << marker_.string() << "'\n";
    ::chmod(script.c_str(), 0755);
    std::string mime, defaults;
    for (const std::string& type : types) {
      mime += type + ";";
      defaults += type + "=zz-test-opener.desktop\n";
    }
    std::ofstream(root_ / "data/applications/zz-test-opener.desktop")
        << "[Desktop Entry]\nType=Application\nName=Opener\nExec=" << script.string() << " " << field
        << "\nMimeType=" << mime << "\n";
    std::ofstream(root_ / "config/mimeapps.list") << "[Default Applications]\n" << defaults;
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (root_ / "none").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (root_ / "none").c_str(), 1);
    ::setenv("XDG_CURRENT_DESKTOP", "", 1);
  }
  ~FakeDesktop() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  FakeDesktop(const FakeDesktop&) = delete;
  FakeDesktop& operator=(const FakeDesktop&) = delete;

  const std::filesystem::path& root() const { return root_; }
  // Forgets what the program was given so far.
  void forget_opened() const {
    std::error_code ignored;
    std::filesystem::remove(marker_, ignored);
  }

  // What the program was given, once it has written it (empty when it never ran in `wait`).
  std::string opened(std::chrono::milliseconds wait) const {
    const auto end = std::chrono::steady_clock::now() + wait;
    do {
      std::ifstream in(marker_);
      std::string s((std::istreambuf_iterator<char>(in)), {});
      if (!s.empty() && s.back() == '\n') return s;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < end);
    return {};
  }

 private:
  std::filesystem::path root_, marker_;
};

}  // namespace zz::test
