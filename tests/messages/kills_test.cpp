// Uploads, sends and token rotations ended by kill -9 at random moments, as a crash or a
// killed process ends them, against the service double. Each round runs the program's own
// code in a child process (the shell's messages feature over the real client, or the client's
// refresh with the session file the program keeps) and kills it somewhere in its work; the
// parent then looks as the next start would:
//   - a file whose upload was cut off is either in the chat or named in "uploads.json" (the
//     next start tells the user and offers it again): never gone without a word;
//   - a text is stored at most once;
//   - the session file still holds a refresh token the service takes, unless a strict service
//     refused the recovery of a token it had rotated just before the kill (counted, printed).

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <thread>

#include "api/api_client.h"
#include "api/token_refresh.h"
#include "messages/client_messages_api.h"
#include "messages_harness.h"
#include "shell/features.h"
#include "shell/messages_media.h"
#include "shell/messages_wiring.h"
#include "shell/shell_fakes.h"
#include "store/session.h"
#include "store/unsent_uploads.h"
#include "support/service_double.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using zz::messages::Json;
using zz::shell::AppState;

constexpr const char* kAnnaChat = "6650b0000000000000000001";
const std::string kInstallKey(64, 'b');

enum class Work { upload, send, rotate };

struct Campaign {
  std::unique_ptr<zz::test::ServiceDouble> service;
  fs::path root;
  fs::path data;  // the program's data folder ("uploads.json", "session.bin")
  std::string user_id;
  std::string access;  // the demo account's tokens for uploads and sends
  std::string anna_id;

  bool start() {
    service = zz::test::ServiceDouble::start();
    if (!service) return false;
    char name[] = "/tmp/zz_kills_XXXXXX";
    root = ::mkdtemp(name);
    ::setenv("APPDATA", (root / "roaming").c_str(), 1);
    data = root / "roaming" / "DuvuvuraZazi";
    fs::create_directories(data);
    auto tokens = service->control("/__control/issue-tokens", {{"email", "demo@zazi.test"}});
    auto anna = service->control("/__control/issue-tokens", {{"email", "anna@zazi.test"}});
    if (tokens.status != 200 || anna.status != 200) return false;
    user_id = tokens.body["user"].value("_id", "");
    access = tokens.body.value("accessToken", "");
    anna_id = anna.body["user"].value("_id", "");
    return new_session();
  }
  ~Campaign() {
    if (!root.empty()) fs::remove_all(root);
  }

  std::shared_ptr<zz::api::ApiClient> client() const {
    zz::api::ApiClientOptions options;
    options.host = service->host();
    options.agent.extra_ca_file = service->ca_file();
    return std::make_shared<zz::api::ApiClient>(kInstallKey, "kill-pc", options);
  }
  // A signed-in session saved as the program saves one (the rotation rounds' own tokens).
  bool new_session() const {
    auto tokens = service->control("/__control/issue-tokens", {{"email", "demo@zazi.test"}});
    if (tokens.status != 200) return false;
    return zz::store::save_session_in(data, zz::store::Session{tokens.body.value("accessToken", ""),
                                                               tokens.body.value("refreshToken", ""), user_id, "Демо"});
  }

  // The messages of anna's chat the service stores whose `key` reads `value`.
  int stored(const char* key, const std::string& value) const {
    auto page = service->request("GET", std::string("/api/chats/") + kAnnaChat + "/messages", nullptr, access);
    int n = 0;
    if (page.body.is_array())
      for (const Json& m : page.body) n += m.value(key, "") == value ? 1 : 0;
    return n;
  }

  // --- The child's side

  // The messages feature as the program installs it, over the real client, with anna's chat
  // open; tells the parent (one byte on `ready`) before the work starts.
  [[noreturn]] void child(Work work, const std::string& unique, int ready) const {
    if (work == Work::rotate) rotate_in_child(ready);
    zz::test::ShellFixture f;
    auto messages_client = client();
    zz::api::set_api_tokens(*messages_client, access, std::nullopt);
    f.on_state([&](AppState& s) {
      zz::shell::install_messages(s, std::make_shared<zz::messages::ClientMessagesApi>(messages_client),
                                  zz::shell::messages_threads());
      s.messages->set_media(zz::shell::messages_media(s));
      zz::store::Session session;
      session.user_id = user_id;
      session.access_token = access;
      s.session = session;
      s.chats.replace_all({zz::messages::test::chat_entry(kAnnaChat, "Анна", "private", anna_id)});
      s.open_chat_view->open_chat(kAnnaChat);
    });
    const fs::path file = root / unique;
    if (work == Work::upload) std::ofstream(file, std::ios::binary) << std::string(1 << 20, 'k');
    // The kills fall from the moment the program has taken the file (its record written,
    // "Отправка…" shown, the upload handed to a worker) or the text (sent at once).
    if (work == Work::send && ::write(ready, "r", 1) != 1) ::_exit(3);
    f.on_state([&](AppState& s) {
      if (work == Work::upload) {
        s.messages->send_file_to_chat(file.string(), kAnnaChat);
      } else {
        s.messages->on_send_text(unique);
      }
    });
    if (work == Work::upload && ::write(ready, "r", 1) != 1) ::_exit(3);
    // Until the message is the service's (its row has the service's id) or the work failed.
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < end) {
      f.loop->advance(10ms);
      bool done = false;
      f.on_state([&](AppState& s) {
        for (const auto& m : s.messages->messages())
          done = done || ((m.text == unique || m.file_name == unique) && m.id.rfind("local:", 0) != 0);
        done = done || (!s.messages->uploads_running() && !f.window->toast_text().empty() &&
                        f.window->toast_text().find("не отправлен") != std::string::npos);
      });
      if (done) ::_exit(0);
      std::this_thread::sleep_for(2ms);
    }
    ::_exit(2);
  }

  // Token rotations one after another, each saved as the program saves it (on the refreshing
  // thread, into the session file) while requests go on with the new token.
  [[noreturn]] void rotate_in_child(int ready) const {
    auto c = client();
    zz::store::SessionFile file([this] { return std::optional<fs::path>(data); });
    const std::optional<zz::store::Session> stored = zz::store::load_session_from(data);
    if (!stored) ::_exit(4);
    file.adopt(*stored);
    c->set_token_saved_callback(
        [&file](const std::string& a, const std::optional<std::string>& r, const std::optional<std::string>& replaced) {
          file.write_rotated_tokens(replaced, a, r);
        });
    zz::api::set_api_tokens(*c, stored->access_token, stored->refresh_token);
    if (::write(ready, "r", 1) != 1) ::_exit(3);
    for (int i = 0; i < 8; ++i) {
      auto refreshed = zz::api::refresh_tokens(*c, zz::api::current_access_token(*c));
      if (!refreshed.ok() || refreshed.value() != zz::api::RefreshState::Refreshed) ::_exit(5);
      if (!zz::api::api_request(*c, "GET", "/auth/me").ok()) ::_exit(6);
    }
    ::_exit(0);
  }

  // --- The parent's side

  // One round: the child's work, killed `after` its start (never, when negative). The child's
  // exit status, or minus the signal that ended it; `took` is how long the work ran.
  int round(Work work, const std::string& unique, std::chrono::microseconds after,
            std::chrono::microseconds* took = nullptr) const {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return -1000;
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(pipe_fds[0]);
      child(work, unique, pipe_fds[1]);
    }
    ::close(pipe_fds[1]);
    char byte = 0;
    const bool ready = ::read(pipe_fds[0], &byte, 1) == 1;
    ::close(pipe_fds[0]);
    const auto started = std::chrono::steady_clock::now();
    if (ready && after.count() >= 0) {
      std::this_thread::sleep_for(after);
      ::kill(pid, SIGKILL);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (took) *took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
  }
};

// What the campaign counts.
struct Figures {
  int kills = 0;
  int silent_upload_losses = 0;
  int duplicates = 0;
  int sign_outs = 0;
};

TEST(Kills, UploadsSendsAndRotationsLoseNothingSilentlyAndStoreNothingTwice) {
  Campaign c;
  ASSERT_TRUE(c.start());
  std::mt19937 random(55);  // NOLINT(cert-msc51-cpp): the same kill points in every run, on purpose

  // An uninterrupted round of each kind gives the span the kills fall in.
  // A strict service refuses a rotated refresh token at once: a kill after its rotation and
  // before the new pair reached the disk then signs the user out, which no order of the
  // client's own steps can prevent. Those are counted and printed, not held to 0.
  struct Kind {
    Work work;
    const char* name;
    int kills;
    bool strict;
    std::chrono::microseconds span;
    Figures figures;
  };
  Kind kinds[] = {{Work::upload, "uploads", 40, false, {}, {}},
                  {Work::send, "sends", 40, false, {}, {}},
                  {Work::rotate, "rotations", 30, false, {}, {}},
                  {Work::rotate, "rotations, strict service", 30, true, {}, {}}};
  // The shortest of three: the first round of a kind pays for cold caches and, on a busy
  // machine, any round may wait for the processor; kill points spread over such a span mostly
  // fall after the work has ended and the campaign runs out of tries before its kills.
  for (Kind& k : kinds) {
    for (int whole = 0; whole < 3; ++whole) {
      std::chrono::microseconds took{};
      ASSERT_EQ(c.round(k.work, std::string("whole-") + k.name + "-" + std::to_string(whole), -1us, &took), 0)
          << k.name;
      k.span = whole == 0 ? took : std::min(k.span, took);
    }
    k.span = std::max(k.span, std::chrono::microseconds(1000));
  }

  int round_no = 0;
  for (Kind& k : kinds) {
    c.service->control("/__control/refresh-grace", {{"ms", k.strict ? 0 : 30000}});
    for (int tries = 0; k.figures.kills < k.kills && tries < k.kills * 10; ++tries) {
      const std::string unique = std::string(k.name) + "-" + std::to_string(++round_no) + ".bin";
      const auto after = std::chrono::microseconds(random() % k.span.count());
      if (c.round(k.work, unique, after) == -SIGKILL) ++k.figures.kills;
      switch (k.work) {
        case Work::upload: {
          const int stored = c.stored("fileName", unique);
          bool listed = false;
          for (const auto& u : zz::store::load_unsent_uploads(c.data)) listed = listed || u.name == unique;
          if (stored == 0 && !listed) {
            ++k.figures.silent_upload_losses;
            std::cout << "lost without a word: " << unique << ", killed " << after.count() << " us in\n";
          }
          if (stored > 1) ++k.figures.duplicates;
          // The next start has told of it: the list is empty again.
          zz::store::save_unsent_uploads(c.data, {});
          break;
        }
        case Work::send:
          if (c.stored("content", unique) > 1) ++k.figures.duplicates;
          break;
        case Work::rotate: {
          // The next start: the saved pair must still be taken (the double's recovery of a
          // token rotated just before the kill stands for the service's).
          const std::optional<zz::store::Session> saved = zz::store::load_session_from(c.data);
          ASSERT_TRUE(saved);
          auto next = c.client();
          zz::api::set_api_tokens(*next, saved->access_token, saved->refresh_token);
          auto outcome = zz::api::refresh_tokens(*next, saved->access_token);
          ASSERT_TRUE(outcome.ok()) << zz::api::api_error_text(outcome.error());
          if (outcome.value() != zz::api::RefreshState::Refreshed) {
            ++k.figures.sign_outs;
            ASSERT_TRUE(c.new_session());
          } else {
            const auto [a, r] = next->tokens();
            ASSERT_TRUE(zz::store::save_session_in(c.data, zz::store::Session{*a, r, c.user_id, "Демо"}));
          }
          break;
        }
      }
    }
  }
  for (const Kind& k : kinds) {
    std::cout << k.name << ": " << k.figures.kills << " kills (span " << k.span.count() / 1000 << " ms), "
              << k.figures.silent_upload_losses << " silent upload losses, " << k.figures.duplicates << " duplicates, "
              << k.figures.sign_outs << " sign-outs\n";
    EXPECT_GE(k.figures.kills, k.kills) << k.name;
    EXPECT_EQ(k.figures.silent_upload_losses, 0) << k.name;
    EXPECT_EQ(k.figures.duplicates, 0) << k.name;
    if (!k.strict) {
      EXPECT_EQ(k.figures.sign_outs, 0) << k.name;
    }
  }
}

}  // namespace
