#pragma once

// Points every per-user folder of the process at a fresh temporary tree, and keeps the
// data protection on its key file (no desktop Secret Service during tests).

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "support/test_paths.h"

namespace zz::test {

inline std::filesystem::path isolated_home() {
  static const std::filesystem::path root = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "zz-shell-XXXXXX").string();
    const char* made = ::mkdtemp(pattern.data());
    std::filesystem::path r = made ? std::filesystem::path(made) : std::filesystem::path(pattern);
    ::setenv("HOME", r.c_str(), 1);
    ::setenv("APPDATA", (r / "roaming").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (r / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (r / "cache").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (r / "state").c_str(), 1);
    // GStreamer keeps its plugin registry in the cache folder, and rebuilding it costs each
    // test process that plays or calls well over a second of CPU on a busy machine. The tests
    // share one in the build tree; GStreamer replaces it by renaming, so side-by-side
    // processes never read a torn one.
    if (std::getenv("GST_REGISTRY") == nullptr) {
      std::filesystem::create_directories(test_output_dir());
      ::setenv("GST_REGISTRY", (test_output_dir() + "/gstreamer-registry.bin").c_str(), 1);
    }
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::unsetenv("XDG_RUNTIME_DIR");
    return r;
  }();
  return root;
}

// A fresh, empty folder below the isolated tree.
inline std::filesystem::path fresh_folder(const std::string& name) {
  std::filesystem::path p = isolated_home() / "cases" / name;
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
  return p;
}

}  // namespace zz::test
