#pragma once

// The service double's browser call peer (its /peer/ page) in headless Chromium: the page
// signs in as a seeded user and carries one call on the browser's WebRTC; what it goes
// through, and what it heard, it posts to the double, where these helpers read it back.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "call/tone_judge.h"
#include "support/service_double.h"

namespace zz::test {

// Chromium's program, or "" when it is not installed.
inline std::string chromium_path() {
  for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
    if (access(path, X_OK) == 0) return path;
  return {};
}
inline constexpr const char* kNoChromium = "Chromium is not installed: scripts/setup installs the chromium package";


class BrowserPage {
 public:
  // Opens https://<double>/peer/?<query>&name=<name> in headless Chromium with its profile
  // under `dir`, in its own process group (all of it killed at the end, or with the test).
  BrowserPage(const ServiceDouble& service, std::string name, const std::string& query,
              const std::filesystem::path& dir)
      : service_(service),
        name_(std::move(name)),
        launched_ms_(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count()) {
    const std::string program = chromium_path();
    std::vector<std::string> args = {
        program, "--headless=new", "--ignore-certificate-errors", "--use-fake-ui-for-media-stream",
        "--use-fake-device-for-media-stream", "--allow-loopback-in-peer-connection",
        "--disable-features=WebRtcHideLocalIpsWithMdns",
        // The page's tone and its <audio> element start without a click.
        "--autoplay-policy=no-user-gesture-required", "--disable-gpu", "--no-first-run",
        // What the browser says, the page's console with it, goes to its log (see log()).
        "--enable-logging=stderr", "--user-data-dir=" + (dir / ("profile-" + name_)).string(),
        // Nothing but the page: no update, sync or field-trial requests (a closed network refuses
        // them, many at a time, while the page starts), no keyring asked over the session bus
        // (a test's own bus may be busy or gone), no QUIC probing.
        "--disable-background-networking", "--disable-component-update", "--disable-sync", "--disable-quic",
        "--password-store=basic", "--no-default-browser-check",
        "https://" + service.host() + "/peer/?" + query + "&name=" + name_};
    // Chromium refuses to start as root with its sandbox; an ordinary user keeps it.
    if (geteuid() == 0) args.insert(args.begin() + 1, "--no-sandbox");
    const std::string log = log_path_ = (dir / ("chromium-" + name_ + ".log")).string();
    const std::string home = dir.string();
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(out, STDOUT_FILENO);
      dup2(out, STDERR_FILENO);
      setenv("HOME", home.c_str(), 1);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    if (pid_ > 0) setpgid(pid_, pid_);
  }
  ~BrowserPage() {
    if (pid_ <= 0) return;
    killpg(pid_, SIGKILL);
    if (!ended_) waitpid(pid_, nullptr, 0);
  }
  BrowserPage(const BrowserPage&) = delete;
  BrowserPage& operator=(const BrowserPage&) = delete;

  // The page's reports with this step, oldest first.
  std::vector<nlohmann::json> steps(const std::string& step) const {
    const auto reply = service_.request("GET", "/__control/peer/reports?name=" + name_ + "&step=" + step);
    std::vector<nlohmann::json> out;
    if (reply.body.is_array())
      for (const nlohmann::json& r : reply.body) out.push_back(r);
    return out;
  }
  // How many reports the page has made, of any step.
  std::size_t report_count() const { return steps("").size(); }
  // The first report with this step that `match` takes.
  std::optional<nlohmann::json> find(const std::string& step,
                                     const std::function<bool(const nlohmann::json&)>& match = {}) const {
    for (nlohmann::json& r : steps(step))
      if (!match || match(r)) return std::move(r);
    return std::nullopt;
  }
  bool connected() const {
    return find("state", [](const nlohmann::json& r) { return r.value("state", "") == "connected"; }).has_value();
  }
  // What the page went through, for failure messages (recordings and descriptions left out),
  // and what the browser itself said: a page that never reported has only that to tell why.
  std::string log() const {
    const auto reply = service_.request("GET", "/__control/peer/reports?name=" + name_);
    // Each report after how long from the browser's launch (the double stamps them on the same
    // clock): a page that stopped shows whether it stopped at once or only came late.
    std::string out = "page reports (seconds from the browser's launch):\n";
    if (reply.body.is_array()) {
      for (nlohmann::json r : reply.body) {
        r.erase("samples");
        r.erase("sdp");
        char after[32];
        std::snprintf(after, sizeof after, "+%.1f ", double(r.value("at", launched_ms_) - launched_ms_) / 1000);
        out += after + r.dump() + "\n";
      }
    } else {
      // Not a page that said nothing: the double did not answer for it.
      out += "(the double answered the reports' request with status " + std::to_string(reply.status) +
             (reply.error.empty() ? "" : ", " + reply.error) + ")\n";
    }
    return out + browser_output();
  }
  // Whether the browser still runs, how it ended otherwise, and the end of its output.
  std::string browser_output() const {
    std::string out;
    if (pid_ <= 0) return "the browser did not start\n";
    int status = 0;
    if (ended_ || waitpid(pid_, &status, WNOHANG) == pid_) {
      if (!ended_) end_status_ = status;
      ended_ = true;
      out += WIFEXITED(end_status_)     ? "the browser exited with status " + std::to_string(WEXITSTATUS(end_status_))
             : WIFSIGNALED(end_status_) ? "the browser was killed by signal " + std::to_string(WTERMSIG(end_status_))
                                        : std::string("the browser ended");
      out += "\n";
    }
    if (!ended_) out += processes();
    std::ifstream in(log_path_, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    constexpr std::size_t kTail = 16'000;
    if (text.size() > kTail) text = "[...]" + text.substr(text.size() - kTail);
    return out + "browser output (" + log_path_ + "):\n" + text;
  }
  // The browser's processes: each one's kind (its --type, "browser" for the first), its state
  // and the processor time it had, so a page that stalls shows whether its renderer runs.
  std::string processes() const {
    std::string out = "browser processes (pid kind state cpu-ticks):\n";
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc", std::filesystem::directory_options::skip_permission_denied)) {
      const std::string pid = entry.path().filename().string();
      if (pid.empty() || !std::all_of(pid.begin(), pid.end(), ::isdigit)) continue;
      std::ifstream stat_file(entry.path() / "stat");
      std::string stat((std::istreambuf_iterator<char>(stat_file)), std::istreambuf_iterator<char>());
      // After the command's name, in parentheses: state, ppid, pgrp, ..., utime (12th), stime.
      const std::size_t close = stat.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream fields(stat.substr(close + 2));
      std::string state, skip;
      long pgrp = 0, utime = 0, stime = 0;
      fields >> state >> skip >> pgrp;
      if (pgrp != pid_) continue;
      for (int i = 0; i < 8; ++i) fields >> skip;
      fields >> utime >> stime;
      std::ifstream cmdline_file(entry.path() / "cmdline");
      std::string cmdline((std::istreambuf_iterator<char>(cmdline_file)), std::istreambuf_iterator<char>());
      // Chromium rewrites its children's command lines with spaces between the arguments.
      const auto argument = [&](const std::string& key) {
        const std::size_t at = cmdline.find(key);
        if (at == std::string::npos) return std::string();
        const std::size_t from = at + key.size();
        return cmdline.substr(from, cmdline.find_first_of(std::string("\0 ", 2), from) - from);
      };
      std::string kind = argument("--type=");
      if (kind.empty()) kind = "browser";
      if (const std::string sub = argument("--utility-sub-type="); !sub.empty()) kind += " " + sub;
      out += pid + " " + kind + " " + state + " " + std::to_string(utime + stime) + "\n";
    }
    return out;
  }

 private:
  const ServiceDouble& service_;
  std::string name_;
  std::int64_t launched_ms_;  // when the browser was launched, in ms of the system clock
  std::string log_path_;
  pid_t pid_ = -1;
  mutable bool ended_ = false;  // reaped already (its status in end_status_)
  mutable int end_status_ = 0;
};

}  // namespace zz::test
