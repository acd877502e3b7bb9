#include <gst/gst.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QTimer>

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QVariantMap>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "api/api_client.h"
#include "app/app.h"
#include "platform/autostart.h"
#include "platform/data_protector.h"
#include "platform/secret_service_session.h"
#include "shell/app_state.h"
#include "shell/socket_dispatch.h"
#include "shell/ui_thread.h"
#include "store/file_io.h"
#include "store/install_key.h"
#include "store/session.h"
#include "store/settings.h"
#include "support/isolated_home.h"
#include "support/qml_harness.h"
#include "support/service_double.h"
#include "support/window_values.h"
#include "updater/version.h"

namespace {

using zz::shell::AppState;
using zz::test::ServiceDouble;

// The program's start-up and the service round trips can take seconds on a loaded machine.
bool pump_start_until(const std::function<bool()>& done, int ms = 20000) {
  return zz::test::QmlHarness::wait_until(done, ms);
}

// The program started against the local service double with a stored session.
struct Started {
  std::unique_ptr<ServiceDouble> service;
  std::string user_id;
  std::unique_ptr<zz::app::ShellApp> app;

  bool prop(const char* name) const { return zz::test::window_value(app->window(), name).toBool(); }
  std::string text(const char* name) const {
    return zz::test::window_value(app->window(), name).toString().toStdString();
  }
  QObject* part(const char* feature) const { return zz::test::window_part(app->window(), feature); }
  nlohmann::json sockets() const { return service->request("GET", "/__control/sockets").body; }
  // How many requests reached this path of the service.
  int requests_to(const std::string& path) const {
    int n = 0;
    for (const auto& r : service->requests())
      if (r.value("path", "") == path) ++n;
    return n;
  }

  // Starts the double and stores a session of its demo user (none when with_session is false).
  void prepare(bool with_session) {
    zz::test::isolated_home();
    service = ServiceDouble::start();
    ASSERT_NE(service, nullptr);
    ::setenv("DUVUVURA_ZAZI_HOST", service->host().c_str(), 1);
    ::setenv("DUVUVURA_ZAZI_CA_FILE", service->ca_file().c_str(), 1);
    zz::store::delete_session_file();
    if (!with_session) return;
    auto tokens = service->control("/__control/issue-tokens", {{"email", "demo@zazi.test"}});
    ASSERT_EQ(tokens.status, 200) << tokens.error;
    user_id = tokens.body["user"].value("_id", "");
    zz::store::save_session(zz::store::Session{tokens.body.value("accessToken", ""), tokens.body.value("refreshToken", ""),
                                 user_id, "Демо"});
  }
  // Issues the demo user's tokens and writes them to "session.bin" sealed as the program seals
  // it, by a protector of `options` whose key must come from `source`. Returns the file's bytes,
  // empty (with a failure recorded) when any step fails.
  std::string store_sealed_session(const zz::platform::ProtectorOptions& options, zz::platform::KeySource source) {
    auto tokens = service->control("/__control/issue-tokens", {{"email", "demo@zazi.test"}});
    EXPECT_EQ(tokens.status, 200) << tokens.error;
    const std::string plain = zz::store::serialize_session(zz::store::Session{
        tokens.body.value("accessToken", ""), tokens.body.value("refreshToken", ""), "u1", "Демо"});
    zz::platform::DataProtector sealer(options);
    auto sealed = sealer.protect(std::vector<std::uint8_t>(plain.begin(), plain.end()));
    const auto path = zz::store::session_file_path();
    if (tokens.status != 200 || !sealed.has_value() || sealer.key_source() != source || !path.has_value()) {
      ADD_FAILURE() << "the session could not be sealed with the expected key";
      return {};
    }
    std::string bytes(sealed->begin(), sealed->end());
    if (!zz::store::write_file_replacing(*path, bytes, true)) {
      ADD_FAILURE() << "session.bin could not be written";
      return {};
    }
    return bytes;
  }
  // A sign-in form that is shown and painted (every ancestor's opacity above zero).
  bool sign_in_form_painted() const {
    for (const zz::test::ItemInfo& i : zz::test::QmlHarness::walk(app->window()->contentItem())) {
      if (!i.visible || !i.object_name.endsWith(QLatin1String("_form"))) continue;
      qreal opacity = 1;
      for (QQuickItem* p = i.item; p != nullptr; p = p->parentItem()) opacity *= p->opacity();
      if (opacity > 0) return true;
    }
    return false;
  }
  // Starts the program and lets it open the stored session. start() itself never waits for
  // the session (nor its key): it returns with the window in the neutral state, which ends
  // once the worker's result comes back through the event loop; no sign-in form is painted
  // until then.
  void start(zz::app::StartOptions options = {}) {
    // These cases are about the stored session's outcome, not about the bound on the neutral
    // window (see tests/shell): a loaded machine may take longer than it to open the session.
    // It counts from this start, not from the test process's (several starts share one).
    options.stored_session_wait = std::chrono::minutes(1);
    options.started = std::chrono::steady_clock::now();
    app = std::make_unique<zz::app::ShellApp>();
    ASSERT_FALSE(app->start(options).has_value());
    // A toast goes again after a few seconds, which a loaded machine may spend before the test
    // looks: every text it showed is kept.
    toast_watch = std::make_unique<QTimer>();
    QObject::connect(toast_watch.get(), &QTimer::timeout, [this] {
      const QString now = QString::fromStdString(text("toast_text"));
      if (!now.isEmpty() && (toasts_seen.isEmpty() || toasts_seen.back() != now)) toasts_seen << now;
    });
    toast_watch->start(5);
    EXPECT_TRUE(prop("session_pending"));
    EXPECT_FALSE(prop("signed_in"));
    bool painted_while_pending = false;
    ASSERT_TRUE(pump_start_until([&] {
      const bool pending = prop("session_pending");
      if (pending && sign_in_form_painted()) painted_while_pending = true;
      return !pending;
    }));
    EXPECT_FALSE(painted_while_pending) << "a sign-in form showed before the stored session was known";
  }
  ~Started() {
    toast_watch.reset();
    if (app) app->finish();
  }
  // The toasts' texts shown since the start, in order.
  QStringList toasts_seen;
  std::unique_ptr<QTimer> toast_watch;
};

// Start-up with a stored session enters the signed-in state at once: the main screen, the
// socket thread, and the connection state shown once the service accepts the token.
TEST(StartUp, StoredSessionSignsInAndConnects) {
  Started s;
  ASSERT_NO_FATAL_FAILURE(s.prepare(true));
  // The own profile's answer renames the user as the service has him ("demo"): it is held
  // until the name stored with the session has been seen, or on a busy machine it can come
  // within the same turns as the session's opening.
  ASSERT_EQ(s.service->control("/__control/account/delays", {{"authMeMs", 3000}}).status, 200);
  ASSERT_NO_FATAL_FAILURE(s.start());
  EXPECT_TRUE(s.prop("signed_in"));
  EXPECT_EQ(s.text("own_name"), "Демо");
  EXPECT_TRUE(s.app->window()->isVisible());
  ASSERT_TRUE(pump_start_until([&] { return s.prop("connected"); }));
  EXPECT_NE(s.text("connection_status").find("в сети"), std::string::npos);
  const auto sockets = s.sockets();
  ASSERT_EQ(sockets.size(), 1u) << sockets.dump();
  EXPECT_EQ(sockets[0].value("userId", ""), s.user_id);
  // The account actions load the own profile once for the resumed session.
  ASSERT_TRUE(pump_start_until([&] { return s.requests_to("/api/auth/me") >= 1; }));
  pump_start_until([] { return false; }, 500);
  EXPECT_EQ(s.requests_to("/api/auth/me"), 1);
}

// A stored session's chat list is requested while the window is being made, not after the
// event loop hands the session over: the request reaches the service with the window thread
// still inside start() (no event is processed here), and that answer is the list shown, with
// no second request. (The socket is kept out: its first connection after a list is in loads
// the list again, to catch what came between.)
TEST(StartUp, TheStoredSessionsChatListIsRequestedBeforeTheEventLoopRuns) {
  Started s;
  ASSERT_NO_FATAL_FAILURE(s.prepare(true));
  s.service->control("/__control/refuse-sockets", {{"message", "server is full"}});
  s.app = std::make_unique<zz::app::ShellApp>();
  zz::app::StartOptions options;
  options.stored_session_wait = std::chrono::minutes(1);
  options.started = std::chrono::steady_clock::now();
  ASSERT_FALSE(s.app->start(options).has_value());
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (s.requests_to("/api/chats") == 0 && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(s.requests_to("/api/chats"), 1) << "no chat list request before the event loop ran";
  ASSERT_TRUE(pump_start_until([&] { return s.prop("signed_in") && !s.prop("session_pending"); }));
  ASSERT_TRUE(pump_start_until([&] { return s.text("connection_status").find("Чатов: 9") != std::string::npos; }))
      << s.text("connection_status");
  pump_start_until([] { return false; }, 500);
  EXPECT_EQ(s.requests_to("/api/chats"), 1);
}

// The service refuses the expired token: the shell refreshes it, hands the new token to the
// socket thread, which connects again; the new tokens reach "session.bin".
TEST(StartUp, RefusedSocketTokenIsRefreshedAndTheSocketReconnects) {
  Started s;
  ASSERT_NO_FATAL_FAILURE(s.prepare(true));
  const std::string old_access = zz::store::load_session()->access_token;
  ASSERT_NO_FATAL_FAILURE(s.start());
  ASSERT_TRUE(pump_start_until([&] { return s.prop("connected"); }));
  s.service->control("/__control/expire-token", {{"token", old_access}});
  s.service->control("/__control/drop-sockets");
  ASSERT_TRUE(pump_start_until([&] { return !s.prop("connected"); }));
  ASSERT_TRUE(pump_start_until([&] { return s.prop("connected"); }));
  EXPECT_TRUE(s.prop("signed_in"));
  ASSERT_TRUE(pump_start_until([&] {
    auto stored = zz::store::load_session();
    return stored && stored->access_token != old_access;
  }));
  auto stored = zz::store::load_session();
  EXPECT_EQ(stored->user_id, s.user_id);
  bool refreshed = false;
  for (const auto& r : s.service->requests())
    if (r.value("path", "") == "/api/auth/refresh") refreshed = true;
  EXPECT_TRUE(refreshed);
}

// Resuming with an expired access token: the own-profile request and the socket are both
// refused the same token. Whichever notices first renews it; the other takes the renewed
// token, so the service sees exactly one refresh and the socket connects with the new token.
TEST(StartUp, ExpiredStoredTokenIsRefreshedOnceForRequestsAndSocket) {
  for (int round = 0; round < 3; ++round) {  // the two refusals race; several orders get a go
    Started s;
    ASSERT_NO_FATAL_FAILURE(s.prepare(true));
    const std::string old_access = zz::store::load_session()->access_token;
    s.service->control("/__control/expire-token", {{"token", old_access}});
    ASSERT_NO_FATAL_FAILURE(s.start());
    ASSERT_TRUE(pump_start_until([&] { return s.prop("connected"); })) << "round " << round;
    // The profile request ends up carrying the renewed token: refused with the old one and sent
    // again, or, when the socket's renewal came first, sent with the new one at once.
    const auto me_with_renewed_token = [&] {
      const auto now = zz::store::load_session();
      if (!now || now->access_token == old_access) return false;
      for (const auto& r : s.service->requests())
        if (r.value("path", "") == "/api/auth/me" &&
            r["headers"].value("authorization", "") == "Bearer " + now->access_token)
          return true;
      return false;
    };
    ASSERT_TRUE(pump_start_until(me_with_renewed_token)) << "round " << round;
    // Long enough for a second refresh to have shown up (they came 60 ms apart).
    pump_start_until([] { return false; }, 1000);
    EXPECT_EQ(s.requests_to("/api/auth/refresh"), 1) << "round " << round;
    EXPECT_TRUE(s.prop("signed_in")) << "round " << round;
    auto stored = zz::store::load_session();
    ASSERT_TRUE(stored.has_value()) << "round " << round;
    EXPECT_NE(stored->access_token, old_access) << "round " << round;
    const auto sockets = s.sockets();
    ASSERT_EQ(sockets.size(), 1u) << sockets.dump();
  }
}

// The service answers the token refresh with server errors for a while. The refused token goes
// back to the socket only after the back-off (750 ms and up), so the service sees one refresh
// per wait instead of a tight loop of refused connections and refreshes; once the refresh
// works the socket connects with the new token.
TEST(StartUp, FailingRefreshIsRetriedAfterABackOff) {
  Started s;
  ASSERT_NO_FATAL_FAILURE(s.prepare(true));
  const std::string old_access = zz::store::load_session()->access_token;
  ASSERT_NO_FATAL_FAILURE(s.start());
  ASSERT_TRUE(pump_start_until([&] { return s.prop("connected"); }));
  const nlohmann::json unavailable = {{"status", 503}, {"body", {{"error", "Сервис недоступен"}}}};
  s.service->control("/__control/refresh-script", {{"answers", nlohmann::json::array({unavailable, unavailable})}});
  s.service->control("/__control/expire-token", {{"token", old_access}});
  s.service->control("/__control/drop-sockets");
  ASSERT_TRUE(pump_start_until([&] { return s.requests_to("/api/auth/refresh") >= 1; }));
  // The shortest first wait is 487 ms (750 ms less the jitter).
  pump_start_until([] { return false; }, 350);
  EXPECT_EQ(s.requests_to("/api/auth/refresh"), 1) << "the refused token went back without a wait";
  ASSERT_TRUE(pump_start_until([&] { return s.prop("connected"); }));
  EXPECT_EQ(s.requests_to("/api/auth/refresh"), 3);
  EXPECT_TRUE(s.prop("signed_in"));
  ASSERT_TRUE(pump_start_until([&] {
    auto stored = zz::store::load_session();
    return stored && stored->access_token != old_access;
  }));
}

// A refused token that cannot be refreshed ends the session with the expiry notice.
TEST(StartUp, UnrefreshableSocketTokenEndsTheSession) {
  Started s;
  ASSERT_NO_FATAL_FAILURE(s.prepare(true));
  const std::string old_access = zz::store::load_session()->access_token;
  ASSERT_NO_FATAL_FAILURE(s.start());
  ASSERT_TRUE(pump_start_until([&] { return s.prop("connected"); }));
  s.service->control("/__control/refresh-script",
                     {{"answers", nlohmann::json::array({{{"status", 401}, {"body", {{"error", "Refresh token invalid"}}}}})}});
  s.service->control("/__control/expire-token", {{"token", old_access}});
  s.service->control("/__control/drop-sockets");
  ASSERT_TRUE(pump_start_until([&] { return !s.prop("signed_in"); }));
  EXPECT_EQ(s.text("auth_message"), "Сеанс истёк, войдите снова");
  EXPECT_FALSE(s.prop("connected"));
  EXPECT_FALSE(zz::store::load_session().has_value());
  // The socket thread was stopped: nothing reconnects.
  pump_start_until([] { return false; }, 2000);
  EXPECT_EQ(s.sockets().size(), 0u);
}

// Without a stored session (or with an empty access token) the sign-in screens show and no
// socket thread runs.
TEST(StartUp, NoUsableSessionShowsTheSignInScreens) {
  for (bool empty_token : {false, true}) {
    Started s;
    ASSERT_NO_FATAL_FAILURE(s.prepare(false));
    if (empty_token) zz::store::save_session(zz::store::Session{"", std::string("rt"), "u1", "n"});
    ASSERT_NO_FATAL_FAILURE(s.start());
    EXPECT_FALSE(s.prop("signed_in"));
    EXPECT_TRUE(s.app->window()->isVisible());
    pump_start_until([] { return false; }, 1500);
    EXPECT_EQ(s.sockets().size(), 0u);
    bool sent_bearer = false;
    zz::shell::with_app_state([&](AppState& st) { sent_bearer = zz::api::current_access_token(*st.api_client).has_value(); });
    EXPECT_FALSE(sent_bearer) << "no tokens may be set on the client";
  }
}

// The data-protection key is behind a locked keyring: start-up neither prompts for it nor
// waits on it, leaves "session.bin" as it is (the session comes back once the keyring is
// unlocked) and shows the sign-in screens.
TEST(StartUp, LockedKeyringKeepsTheStoredSessionAndShowsTheSignIn) {
  zz::test::isolated_home();
  zz::test::SecretServiceSession keyring;
  ASSERT_TRUE(keyring.error().empty()) << keyring.error();
  Started s;
  ASSERT_NO_FATAL_FAILURE(s.prepare(false));
  // Sealed as the program seals it, with its key in the (then unlocked) keyring.
  const std::string bytes =
      s.store_sealed_session(zz::platform::default_protector_options(), zz::platform::KeySource::secret_service);
  ASSERT_FALSE(bytes.empty());
  const auto path = zz::store::session_file_path();
  ASSERT_TRUE(keyring.lock_keyring());

  ASSERT_NO_FATAL_FAILURE(s.start());
  EXPECT_FALSE(s.prop("signed_in"));
  ASSERT_TRUE(pump_start_until([&] { return s.sign_in_form_painted(); }));
  EXPECT_EQ(zz::store::read_whole_file(*path), bytes) << "session.bin changed while its key was out of reach";
  EXPECT_EQ(s.sockets().size(), 0u);
}

// A folder of the user's (holding a file) in the place of one of the program's own files: the
// program starts with its window all the same and leaves the folder alone. A stored session
// still resumes beside a settings or install key folder; in place of the session the sign-in
// screens tell why the user has to sign in again, in place of the unsent uploads' list a toast
// tells that it could not be read, and a setting changed over a settings folder is told unsaved.
TEST(StartUp, AFolderInPlaceOfAnOwnFileStillStartsTheWindow) {
  const struct {
    const char* file;
    bool signed_in;
    const char* notice_property;  // nullptr: nothing to tell
    const char* notice;
  } cases[] = {
      {"settings.json", true, "toast_text", "Настройки не сохранены: на месте файла — папка с тем же именем"},
      {"install.bin", true, nullptr, ""},
      {"session.bin", false, "auth_message", "Не удалось прочитать сохранённый сеанс: войдите снова"},
      {"uploads.json", true, "toast_text", "Не удалось прочитать список файлов, не отправленных в прошлый раз"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Started s;
    ASSERT_NO_FATAL_FAILURE(s.prepare(c.file != std::string("session.bin")));
    const auto data_folder = zz::store::data_folder();
    ASSERT_TRUE(data_folder.has_value());
    const std::filesystem::path folder = *data_folder / c.file;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    std::ofstream(folder / "kept.txt") << "the user's own";

    ASSERT_NO_FATAL_FAILURE(s.start());
    EXPECT_TRUE(s.app->window()->isVisible());
    EXPECT_EQ(s.prop("signed_in"), c.signed_in);
    if (!c.signed_in) {
      EXPECT_TRUE(pump_start_until([&] { return s.sign_in_form_painted(); }));
    }
    // A setting changed: the program goes on with it, saved or not.
    ASSERT_TRUE(
        QMetaObject::invokeMethod(s.part("account"), "on_theme_selected", Q_ARG(QString, QStringLiteral("dark"))));
    EXPECT_EQ(s.text("theme_id"), "dark");
    if (c.notice_property != nullptr) {
      const QString notice = QString::fromUtf8(c.notice);
      const bool toast = c.notice_property == std::string("toast_text");
      EXPECT_TRUE(pump_start_until([&] {
        return s.text(c.notice_property) == c.notice || (toast && s.toasts_seen.contains(notice));
      })) << c.notice_property
          << ": " << s.text(c.notice_property)
          << "; toasts shown: " << s.toasts_seen.join(QStringLiteral(" | ")).toStdString();
    }
    EXPECT_TRUE(std::filesystem::exists(folder / "kept.txt")) << "the folder was changed";
    s.app->finish();
    s.app.reset();
    std::filesystem::remove_all(folder);
  }
}

// A named pipe in the place of the autostart entry, read at every start: the start neither
// waits on it for good nor takes it for an entry; the window shows and the session resumes.
TEST(StartUp, APipeInPlaceOfTheAutostartEntryStillStartsTheWindow) {
  Started s;
  ASSERT_NO_FATAL_FAILURE(s.prepare(true));
  const std::filesystem::path entry = zz::platform::autostart_entry_path();
  std::filesystem::create_directories(entry.parent_path());
  std::filesystem::remove_all(entry);
  ASSERT_EQ(::mkfifo(entry.c_str(), 0600), 0);

  ASSERT_NO_FATAL_FAILURE(s.start());
  EXPECT_TRUE(s.app->window()->isVisible());
  EXPECT_TRUE(s.prop("signed_in"));
  EXPECT_TRUE(std::filesystem::is_fifo(entry)) << "the pipe was replaced";
}

// Something else in the place of the data-protection key file (no Secret Service): a named
// pipe, a folder, a file of another size. The start reads no key from it and does not wait on
// it; the sign-in screens tell why the stored session is gone (as for an unreadable
// "session.bin"), and a sign-in typed then goes through instead of hanging at «Вход…». What
// stands there is left alone.
TEST(StartUp, AnUnusableKeyFileIsToldAndASignInStillGoesThrough) {
  const struct {
    const char* what;
    std::function<void(const std::filesystem::path&)> damage;
    std::function<bool(const std::filesystem::path&)> left;
  } cases[] = {
      {"a named pipe", [](const std::filesystem::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       [](const std::filesystem::path& p) { return std::filesystem::is_fifo(p); }},
      {"a folder",
       [](const std::filesystem::path& p) {
         std::filesystem::create_directory(p);
         std::ofstream(p / "kept.txt") << "the user's own";
       },
       [](const std::filesystem::path& p) { return std::filesystem::exists(p / "kept.txt"); }},
      {"31 bytes",
       [](const std::filesystem::path& p) {
         std::ofstream(p, std::ios::binary) << std::string(31, 'k');
         std::filesystem::permissions(p, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
       },
       [](const std::filesystem::path& p) { return std::filesystem::file_size(p) == 31; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Started s;
    ASSERT_NO_FATAL_FAILURE(s.prepare(false));
    zz::platform::ProtectorOptions key_file_only = zz::platform::default_protector_options();
    key_file_only.use_secret_service = false;
    std::filesystem::remove_all(key_file_only.key_file);
    ASSERT_FALSE(s.store_sealed_session(key_file_only, zz::platform::KeySource::key_file).empty());
    std::filesystem::remove(key_file_only.key_file);
    ASSERT_NO_FATAL_FAILURE(c.damage(key_file_only.key_file));

    ASSERT_NO_FATAL_FAILURE(s.start());
    EXPECT_TRUE(s.app->window()->isVisible());
    EXPECT_FALSE(s.prop("signed_in"));
    EXPECT_TRUE(pump_start_until([&] { return s.sign_in_form_painted(); }));
    EXPECT_EQ(s.text("auth_message"), "Не удалось прочитать сохранённый сеанс: войдите снова");
    ASSERT_TRUE(QMetaObject::invokeMethod(s.part("account"), "on_login",
                                          Q_ARG(QString, QStringLiteral("demo@zazi.test")),
                                          Q_ARG(QString, QStringLiteral("demo-pass-2026"))));
    EXPECT_TRUE(pump_start_until([&] { return s.prop("signed_in") && !s.prop("auth_busy"); }));
    EXPECT_TRUE(c.left(key_file_only.key_file)) << "what stood in the key file's place was changed";
    s.app->finish();
    s.app.reset();
  }
}

// A key file open to other users (no Secret Service): the start refuses it and tells why the
// user signs in again; that sign-in puts a new key (0600) in its place and seals under it the
// session and the install key this run used, so the next start opens both: he signs in once.
TEST(StartUp, AKeyFileOpenToOthersIsReplacedAtTheSignIn) {
  Started s;
  ASSERT_NO_FATAL_FAILURE(s.prepare(false));
  zz::platform::ProtectorOptions key_file_only = zz::platform::default_protector_options();
  key_file_only.use_secret_service = false;
  const auto folder = zz::store::data_folder();
  ASSERT_TRUE(folder.has_value());
  ASSERT_FALSE(s.store_sealed_session(key_file_only, zz::platform::KeySource::key_file).empty());
  const std::string old_install_key(64, 'a');
  zz::platform::DataProtector old_keys(key_file_only);
  const auto install = old_keys.protect(std::vector<std::uint8_t>(old_install_key.begin(), old_install_key.end()));
  ASSERT_TRUE(install && zz::store::write_file_replacing(*folder / "install.bin",
                                                         std::string(install->begin(), install->end()), true));
  ::chmod(key_file_only.key_file.c_str(), 0644);
  const auto old_key = zz::store::read_whole_file(key_file_only.key_file);

  ASSERT_NO_FATAL_FAILURE(s.start());
  EXPECT_TRUE(pump_start_until([&] { return s.sign_in_form_painted(); }));
  EXPECT_EQ(s.text("auth_message"), "Не удалось прочитать сохранённый сеанс: войдите снова");
  EXPECT_EQ(zz::store::read_whole_file(key_file_only.key_file), old_key) << "the start's read changed the key file";
  ASSERT_TRUE(QMetaObject::invokeMethod(s.part("account"), "on_login", Q_ARG(QString, QStringLiteral("demo@zazi.test")),
                                        Q_ARG(QString, QStringLiteral("demo-pass-2026"))));
  ASSERT_TRUE(pump_start_until([&] { return s.prop("signed_in") && !s.prop("auth_busy"); }));
  std::string run_install_key;
  zz::shell::with_app_state([&](AppState& st) { run_install_key = st.api_client->install_key(); });
  EXPECT_NE(zz::store::read_whole_file(key_file_only.key_file), old_key);
  EXPECT_EQ(std::filesystem::status(key_file_only.key_file).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // The next start's reads, with the key as it is now on disk.
  zz::platform::DataProtector next_start(key_file_only);
  const auto unseal = [&](const std::vector<std::uint8_t>& b) { return next_start.unprotect_checked(b); };
  const auto seal = [&](const std::vector<std::uint8_t>& b) { return next_start.protect(b); };
  const auto session_bytes = zz::store::read_whole_file(*folder / "session.bin").value_or("");
  EXPECT_EQ(unseal(std::vector<std::uint8_t>(session_bytes.begin(), session_bytes.end())).status,
            zz::platform::UnsealStatus::opened);
  EXPECT_EQ(zz::store::load_or_create_install_key_in(*folder, unseal, seal), run_install_key)
      << "the next start takes an install key other than the one the session used";
}

// What a run killed while it saved its files left in the program's folder goes at the start; a
// file of the user's with a like name stays.
TEST(StartUp, TemporaryFilesOfAKilledRunAreRemoved) {
  Started s;
  ASSERT_NO_FATAL_FAILURE(s.prepare(false));
  const auto folder = zz::store::data_folder();
  ASSERT_TRUE(folder.has_value());
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const auto key_tmp = *folder / ("protection.key.tmp" + std::to_string(gone));
  for (const auto& p : {key_tmp, *folder / "session.tmp", *folder / "notes.tmp"}) std::ofstream(p) << "left";
  ASSERT_NO_FATAL_FAILURE(s.start());
  EXPECT_TRUE(pump_start_until([&] { return !std::filesystem::exists(key_tmp); }));
  EXPECT_FALSE(std::filesystem::exists(*folder / "session.tmp"));
  EXPECT_TRUE(std::filesystem::exists(*folder / "notes.tmp"));
}

// The first moment this test program's own code ran: the process started before it.
const std::chrono::steady_clock::time_point g_test_code_started = std::chrono::steady_clock::now();

// A Secret Service that never answers holds the key look-up for its whole timeout (5 s a
// call, up to three calls). The neutral window's wait counts from the process's start, not
// from when start-up got to the stored session: with a wait that the process has already
// lived through when start() runs (a start-up that took that long on a busy machine), the
// sign-in card is decided before the first frame, while the look-up is still held. The
// stored session stays; once the look-up gives up and the session opens from the key file it
// is resumed.
TEST(StartUp, HangingSecretServiceEndsTheNeutralWindowByItsWaitFromProcessStart) {
  zz::test::isolated_home();
  zz::test::HangingSecretService hanging;
  ASSERT_TRUE(hanging.error().empty()) << hanging.error();
  Started s;
  ASSERT_NO_FATAL_FAILURE(s.prepare(false));
  // The own profile's answer renames the user as the service has him ("demo"): held, so that
  // the name stored with the session is what the window shows as the session resumes.
  ASSERT_EQ(s.service->control("/__control/account/delays", {{"authMeMs", 3000}}).status, 200);
  // Sealed with the key file (the service never answered when it was written), by a protector
  // of its own: the program's look-up in this process must be its first.
  zz::platform::ProtectorOptions key_file_only = zz::platform::default_protector_options();
  key_file_only.use_secret_service = false;
  const std::string bytes = s.store_sealed_session(key_file_only, zz::platform::KeySource::key_file);
  ASSERT_FALSE(bytes.empty());
  const auto path = zz::store::session_file_path();

  const auto process_started = zz::app::process_start_time();
  EXPECT_LE(process_started, g_test_code_started) << "the process's start is placed after its own code ran";
  zz::app::StartOptions options;
  options.started = process_started;
  // The wait ends now: whatever start-up takes from here, it is over before start() returns.
  options.stored_session_wait =
      std::chrono::ceil<std::chrono::milliseconds>(std::chrono::steady_clock::now() - process_started);
  s.app = std::make_unique<zz::app::ShellApp>();
  ASSERT_FALSE(s.app->start(options).has_value());
  EXPECT_FALSE(s.prop("session_pending")) << "the wait from the process's start was over, the window is still neutral";
  EXPECT_FALSE(s.prop("signed_in"));
  bool swapped = false;
  bool pending_at_first_frame = true;
  bool sign_in_at_first_frame = false;
  QObject::connect(
      s.app->window(), &QQuickWindow::frameSwapped, s.app->window(),
      [&] {
        if (swapped) return;
        swapped = true;
        pending_at_first_frame = s.prop("session_pending");
        sign_in_at_first_frame = s.sign_in_form_painted();
      },
      Qt::DirectConnection);
  ASSERT_TRUE(pump_start_until([&] { return swapped; }));
  EXPECT_FALSE(pending_at_first_frame) << "the first frame was the neutral window";
  EXPECT_TRUE(sign_in_at_first_frame) << "the first frame had no sign-in card";
  // The look-up did reach the stand-in, which holds it.
  ASSERT_TRUE(pump_start_until([&] { return hanging.calls_held() >= 1; }));
  EXPECT_FALSE(s.prop("signed_in"));
  EXPECT_EQ(zz::store::read_whole_file(*path), bytes) << "session.bin changed while its key was out of reach";
  // Up to three held calls of 5 s each, then the key file: the stored session is resumed.
  ASSERT_TRUE(pump_start_until([&] { return s.prop("signed_in"); }, 60000));
  EXPECT_FALSE(s.prop("session_pending"));
  EXPECT_EQ(s.text("own_name"), "Демо");
}

// The names of this process's threads.
std::vector<std::string> thread_names() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream in(task.path() / "comm");
    std::string name;
    if (std::getline(in, name)) names.push_back(name);
  }
  return names;
}

// Nothing of sound or calls runs before the first frame: GStreamer's start (which builds its
// plugin registry when the cache is empty, seconds on a slow machine) waits until after it,
// and the call certificate until a call begins.
TEST(StartUp, NoSoundOrCallSetUpBeforeTheFirstFrame) {
  // An earlier case in this process started it (after its first frame).
  if (gst_is_initialized()) GTEST_SKIP() << "run each case in its own process, as CTest does";
  Started s;
  ASSERT_NO_FATAL_FAILURE(s.prepare(true));
  s.app = std::make_unique<zz::app::ShellApp>();
  ASSERT_FALSE(s.app->start({}).has_value());
  EXPECT_FALSE(gst_is_initialized()) << "GStreamer was started on the window thread before the first frame";
  bool swapped = false;
  bool gst_at_first_frame = true;
  std::vector<std::string> threads_at_first_frame;
  QObject::connect(
      s.app->window(), &QQuickWindow::frameSwapped, s.app->window(),
      [&] {
        if (swapped) return;
        swapped = true;
        gst_at_first_frame = gst_is_initialized();
        threads_at_first_frame = thread_names();
      },
      Qt::DirectConnection);
  ASSERT_TRUE(pump_start_until([&] { return swapped; }));
  EXPECT_FALSE(gst_at_first_frame);
  for (const std::string& name : threads_at_first_frame) EXPECT_NE(name, "call-cert");
  // Signed in with no call: still no certificate being made.
  ASSERT_TRUE(pump_start_until([&] { return s.prop("signed_in") && !s.prop("session_pending"); }));
  pump_start_until([] { return false; }, 300);
  for (const std::string& name : thread_names()) EXPECT_NE(name, "call-cert");
}

// The settings file's text size is shown limited to 12..22, and the theme list is filled.
TEST(StartUp, SettingsShownInTheWindow) {
  Started s;
  ASSERT_NO_FATAL_FAILURE(s.prepare(false));
  zz::store::Settings settings;
  settings.font_size = 30;
  settings.sound = false;
  zz::store::save_settings(settings);
  ASSERT_NO_FATAL_FAILURE(s.start());
  EXPECT_EQ(zz::test::window_value(s.app->window(), "message_font_size").toInt(), 22);
  EXPECT_FALSE(s.prop("sound_on"));
  EXPECT_TRUE(s.prop("notify_on"));
  EXPECT_EQ(s.text("app_version"), zz::updater::kRunningVersion);
  // The settings page's theme list holds the six themes, "Светлая" first, "Закат" last.
  QObject* themes = zz::test::window_value(s.app->window(), "theme_rows").value<QObject*>();
  ASSERT_NE(themes, nullptr);
  EXPECT_EQ(themes->property("count").toInt(), 6);
  for (const auto& [index, title] : {std::pair{0, "Светлая"}, std::pair{5, "Закат"}}) {
    QVariantMap row;
    ASSERT_TRUE(QMetaObject::invokeMethod(themes, "row", Q_RETURN_ARG(QVariantMap, row), Q_ARG(int, index)));
    EXPECT_EQ(row.value("title").toString().toStdString(), title);
  }
  EXPECT_EQ(s.text("theme_id"), "light");
}

// The sign-in screens call the window's on_login: the account actions sign in against the
// service, the session is written to "session.bin", the socket connects and the own profile
// is loaded once.
TEST(StartUp, SignInThroughTheWindowCallback) {
  Started s;
  ASSERT_NO_FATAL_FAILURE(s.prepare(false));
  ASSERT_NO_FATAL_FAILURE(s.start());
  ASSERT_FALSE(s.prop("signed_in"));
  ASSERT_TRUE(QMetaObject::invokeMethod(s.part("account"), "on_login", Q_ARG(QString, QStringLiteral("demo@zazi.test")),
                                        Q_ARG(QString, QStringLiteral("demo-pass-2026"))));
  ASSERT_TRUE(pump_start_until([&] { return s.prop("signed_in"); }));
  EXPECT_FALSE(s.prop("auth_busy"));
  const auto stored = zz::store::load_session();
  ASSERT_TRUE(stored.has_value()) << "session.bin was not written";
  EXPECT_FALSE(stored->access_token.empty());
  EXPECT_FALSE(stored->user_id.empty());
  ASSERT_TRUE(pump_start_until([&] { return s.prop("connected"); }));
  EXPECT_NE(s.text("connection_status").find("в сети"), std::string::npos);
  EXPECT_EQ(s.sockets().size(), 1u);
  ASSERT_TRUE(pump_start_until([&] { return !s.text("own_name").empty(); }));
  pump_start_until([] { return false; }, 500);
  EXPECT_EQ(s.requests_to("/api/auth/me"), 1) << "one own-profile load per sign-in";
}

// A wrong password keeps the sign-in screens with the service's answer and writes nothing.
TEST(StartUp, RefusedSignInKeepsTheSignInScreens) {
  Started s;
  ASSERT_NO_FATAL_FAILURE(s.prepare(false));
  ASSERT_NO_FATAL_FAILURE(s.start());
  ASSERT_TRUE(QMetaObject::invokeMethod(s.part("account"), "on_login", Q_ARG(QString, QStringLiteral("demo@zazi.test")),
                                        Q_ARG(QString, QStringLiteral("wrong"))));
  ASSERT_TRUE(pump_start_until([&] { return s.requests_to("/api/auth/login") == 1 && !s.prop("auth_busy"); }));
  EXPECT_FALSE(s.prop("signed_in"));
  EXPECT_FALSE(s.text("auth_message").empty());
  EXPECT_FALSE(zz::store::load_session().has_value());
}

// Sign-out through the window: the session ends on the service, "session.bin" is deleted, the
// socket goes away, and whatever the old socket thread still posts is dropped.
TEST(StartUp, SignOutEndsTheSessionAndDropsLateEvents) {
  Started s;
  ASSERT_NO_FATAL_FAILURE(s.prepare(true));
  ASSERT_NO_FATAL_FAILURE(s.start());
  ASSERT_TRUE(pump_start_until([&] { return s.prop("connected"); }));
  std::uint64_t old_generation = 0;
  zz::shell::with_app_state([&](AppState& st) {
    old_generation = st.socket_generations.current;
  });
  ASSERT_TRUE(QMetaObject::invokeMethod(s.part("account"), "on_logout"));
  EXPECT_FALSE(s.prop("signed_in"));
  EXPECT_FALSE(s.prop("connected"));
  EXPECT_FALSE(zz::store::load_session().has_value()) << "session.bin must be deleted";
  ASSERT_TRUE(pump_start_until([&] { return s.requests_to("/api/auth/logout") == 1; }));
  ASSERT_TRUE(pump_start_until([&] { return s.sockets().size() == 0; }));

  zz::shell::post_socket_message(zz::socket::SocketMessage{old_generation, zz::socket::SocketMessage::Connected{}});
  zz::shell::post_socket_message(zz::socket::SocketMessage{old_generation, zz::socket::SocketMessage::Event{"message_edited", zz::model::Json{{"_id", "m1"}}}});
  pump_start_until([] { return false; }, 300);
  EXPECT_FALSE(s.prop("connected"));
  bool tokens_left = true;
  zz::shell::with_app_state([&](AppState& st) {
    tokens_left = zz::api::current_access_token(*st.api_client).has_value();
    EXPECT_FALSE(st.session.has_value());
    EXPECT_FALSE(st.socket_sender.has_value());
  });
  EXPECT_FALSE(tokens_left);
  // Nothing reconnects afterwards.
  pump_start_until([] { return false; }, 1500);
  EXPECT_EQ(s.sockets().size(), 0u);
}

// The update check 5 s after start finds a newer release: the banner, the offered version and
// its notes reach the window, and the info dialog asks (window shown, signed in).
TEST(StartUp, UpdateCheckTimerShowsTheOffer) {
  Started s;
  ASSERT_NO_FATAL_FAILURE(s.prepare(true));
  zz::store::Settings settings;
  settings.auto_update = false;  // no download into the build folder
  zz::store::save_settings(settings);
  auto configured = s.service->control("/__control/updates", {{"case", "newer"}, {"version", "0.9.1"}, {"notes", "Быстрее"}});
  ASSERT_EQ(configured.status, 200) << configured.error;
  ASSERT_NO_FATAL_FAILURE(s.start());
  EXPECT_FALSE(s.prop("update_banner_visible"));
  ASSERT_TRUE(pump_start_until([&] { return s.prop("update_banner_visible"); }, 20000));
  EXPECT_EQ(s.text("update_version"), "0.9.1");
  EXPECT_EQ(s.text("update_notes"), "Быстрее");
  EXPECT_EQ(s.text("update_status"), "доступна версия 0.9.1");
  EXPECT_FALSE(s.prop("update_busy"));
  EXPECT_TRUE(s.prop("info_dialog_open"));
  EXPECT_EQ(s.text("info_dialog_mode"), "update");

  // "Not again" on the dialog keeps the offered version as dismissed.
  ASSERT_TRUE(QMetaObject::invokeMethod(s.part("account"), "on_info_dialog_closed", Q_ARG(bool, true)));
  EXPECT_FALSE(s.prop("info_dialog_open"));
  EXPECT_EQ(zz::store::load_settings().update_dismissed, "0.9.1");
}

// "DUVUVURA_ZAZI_SCREEN" names a demo screen that start-up shows 8 s after the start. The
// program starts signed in, so a sign-in form can only show through the demo screen; another
// name (unknown or differently written) shows nothing and is told in one line on standard
// error: the start is the normal one. The signed-in screens are SignedInDemoScreen's.
struct DemoCase {
  const char* name;
  const char* form;  // the sign-in form shown; nullptr: none
  const char* text;  // a text the screen shows (nullptr: none checked)
};

void PrintTo(const DemoCase& c, std::ostream* os) { *os << '"' << c.name << '"'; }

const char* const kSignInForms[] = {"login_form", "registration_form", "recovery_form", "method_choice_form",
                                    "code_entry_form"};

class StartUpDemoScreen : public ::testing::TestWithParam<DemoCase> {};

TEST_P(StartUpDemoScreen, ShowsTheNamedSignInScreen) {
  const DemoCase& c = GetParam();
  Started s;
  ASSERT_NO_FATAL_FAILURE(s.prepare(true));
  ::setenv("DUVUVURA_ZAZI_SCREEN", c.name, 1);
  ::testing::internal::CaptureStderr();
  s.start();
  const std::string errors = ::testing::internal::GetCapturedStderr();
  ::unsetenv("DUVUVURA_ZAZI_SCREEN");
  ASSERT_FALSE(HasFatalFailure());
  // A name the program cannot show is told once on standard error; a shown one is not.
  std::vector<std::string> told;
  for (std::size_t at = errors.find("DUVUVURA_ZAZI_SCREEN:"); at != std::string::npos;
       at = errors.find("DUVUVURA_ZAZI_SCREEN:", at + 1))
    told.push_back(errors.substr(at, errors.find('\n', at) - at));
  if (c.form) {
    EXPECT_TRUE(told.empty()) << errors;
  } else {
    ASSERT_EQ(told.size(), 1u) << errors;
    EXPECT_NE(told[0].find(std::string("\"") + c.name + "\""), std::string::npos) << told[0];
    EXPECT_NE(told[0].find("starting normally"), std::string::npos) << told[0];
  }
  QQuickItem* content = s.app->window()->contentItem();
  auto shown_forms = [&] {
    QStringList out;
    for (const zz::test::ItemInfo& i : zz::test::QmlHarness::walk(content))
      for (const char* f : kSignInForms)
        if (i.visible && i.object_name == QLatin1String(f)) out << i.object_name;
    return out;
  };
  auto shows_text = [&](const char* text) {
    for (const zz::test::ItemInfo& i : zz::test::QmlHarness::walk(content))
      if (i.visible && i.item->property("text").toString() == QString::fromUtf8(text)) return true;
    return false;
  };
  ASSERT_TRUE(s.prop("signed_in"));
  EXPECT_TRUE(shown_forms().isEmpty()) << shown_forms().join(',').toStdString();
  if (c.form) {
    ASSERT_TRUE(pump_start_until([&] { return shown_forms() == QStringList{QString::fromLatin1(c.form)}; }, 20000))
        << c.name << " shows " << shown_forms().join(',').toStdString();
    EXPECT_FALSE(s.prop("signed_in"));
    if (c.text) {
      EXPECT_TRUE(shows_text(c.text)) << c.name << ": " << c.text;
    }
  } else {
    pump_start_until([] { return false; }, 10000);
    EXPECT_TRUE(shown_forms().isEmpty()) << c.name << " shows " << shown_forms().join(',').toStdString();
    EXPECT_TRUE(s.prop("signed_in")) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, StartUpDemoScreen,
    ::testing::Values(DemoCase{"sign-in", "login_form", nullptr},
                      DemoCase{"register", "registration_form", "Регистрация"},
                      DemoCase{"forgot-password", "recovery_form", "Восстановление пароля"},
                      DemoCase{"sign-in-methods", "method_choice_form", "Резервный код"},
                      DemoCase{"sign-in-code", "code_entry_form", "Мы отправили код на почту"},
                      DemoCase{"sign-in-2fa", "code_entry_form", "Введите код двухфакторной аутентификации"},
                      DemoCase{"Sign-in", nullptr, nullptr}, DemoCase{"unknown", nullptr, nullptr}),
    [](const ::testing::TestParamInfo<DemoCase>& info) {
      std::string name = std::to_string(info.index) + "_";
      for (const char* p = info.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

}  // namespace
