// The account actions over the real API client against the service double, over HTTPS:
// the sign-in branches, registration, sign-out, and the settings actions end to end.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "account/client_api.h"
#include "account_harness.h"
#include "support/service_double.h"
#include "support/test_paths.h"

namespace zz::account::test {
namespace {

using namespace std::chrono_literals;

// Real worker threads; results wait in a queue that the test thread (the "UI thread") runs.
class WorkerThreads {
 public:
  // A std::thread destroyed while joinable ends the program. The members still exist while this
  // body runs, so a worker that finishes now can post its result; nobody runs that result any
  // more.
  ~WorkerThreads() {
    for (auto& t : workers_) t.join();
  }
  // The three functions start a job, post a result to the UI thread, and set a zero-delay timer.
  // They hold `this` and `timers` by reference, so both must outlive the AccountActions that
  // receives them.
  AccountThreads threads(ManualThreads& timers) {
    // Each job gets a thread of its own. workers_ has no lock, so jobs have to be started from the
    // test thread.
    return {[this](std::function<void()> f) { workers_.emplace_back(std::move(f)); },
            [this](std::function<void()> f) {
              // Results are posted from the workers while the test thread may be reading the
              // queue, hence the lock; the notify wakes a waiting pump_until.
              std::lock_guard lock(mutex_);
              ui_.push_back(std::move(f));
              cv_.notify_all();
            },
            [&timers](std::function<void()> f) { timers.timers.push_back(std::move(f)); }};
  }
  // Runs posted results and zero-delay timers until `done` holds; false on timeout.
  bool pump_until(ManualThreads& timers, const std::function<bool()>& done, std::chrono::seconds limit = 15s) {
    // The deadline is set once for the whole wait, so a stream of results cannot extend it.
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      timers.run_timers();
      std::function<void()> next;
      {
        std::unique_lock lock(mutex_);
        // On timeout the condition is asked once more, because the timers run in this turn may
        // have made it true.
        if (!cv_.wait_until(lock, deadline, [this] { return !ui_.empty(); })) return done();
        // The result is taken out under the lock but run after its release: it may start work that
        // posts back, and the mutex is not recursive.
        next = std::move(ui_.front());
        ui_.pop_front();
      }
      next();
    }
    return true;
  }

 private:
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> ui_;
};

class AccountService : public ::testing::Test {
 protected:
  void SetUp() override {
    double_ = ServiceDoublePtr(zz::test::ServiceDouble::start());
    // start() can give null, and the lines below dereference the pointer.
    ASSERT_NE(double_, nullptr);
    api::ApiClientOptions options;
    options.host = double_->host();
    // The double is reached over HTTPS, so the client is given the CA file that belongs to it.
    options.agent.extra_ca_file = double_->ca_file();
    client_ = std::make_shared<api::ApiClient>(std::string(64, 'a'), "Test PC", options);
    api_ = std::make_shared<ClientAccountApi>(client_);
    actions_ =
        std::make_unique<AccountActions>(api_, view_, owner_, shell_, panel_, desktop_, workers_.threads(timers_));
    owner_.api = api_.get();
    // owner_ lives longer than actions_, which TearDown resets, so the callback checks the pointer
    // before using it.
    owner_.session_ended = [this] {
      if (actions_) actions_->session_ended();
    };
  }
  // The actions go first, while the view, the shell and the queue they refer to still exist.
  void TearDown() override { actions_.reset(); }

  bool wait(const std::function<bool()>& done) { return workers_.pump_until(timers_, done); }
  // Looks at the last toast only. If the same text is already there, the wait ends at once, so a
  // test should expect different texts in a row.
  bool wait_toast(const std::string& text) {
    return wait([&] { return !shell_.toasts.empty() && shell_.toasts.back() == text; });
  }
  // The requests the double received on a path (without the query).
  std::vector<Json> received(const std::string& path) const {
    std::vector<Json> out;
    for (const auto& r : double_->requests()) {
      // The double logs paths with the "/api" prefix. The whole path is compared, so "/auth/login"
      // does not also pick up "/auth/login-2fa".
      if (r.value("path", "") == "/api" + path) out.push_back(r);
    }
    return out;
  }

  // The wait relies on on_login having marked the view busy before it returns; otherwise it would
  // end before the answer. A failed ASSERT here leaves only this helper, and the calling test goes
  // on.
  void sign_in(const std::string& email, const std::string& password) {
    actions_->on_login(email, password);
    ASSERT_TRUE(wait([&] { return !view_.auth_busy(); }));
  }
  void sign_in_demo() {
    sign_in("demo@zazi.test", "demo-pass-2026");
    ASSERT_TRUE(owner_.current.has_value()) << view_.auth_message();
    // Signing in and loading the profile are separate steps. Waiting for the privacy rows lets a
    // test start from a page that is already filled.
    ASSERT_TRUE(wait([&] { return view_.was_set("privacy_rows"); }));  // the own profile arrived
  }

  using ServiceDoublePtr = std::unique_ptr<zz::test::ServiceDouble>;
  // Members are destroyed in reverse order, so workers_ joins its threads while the client and the
  // double are still alive. Moving workers_ above them would let a running request outlive what it
  // uses.
  ServiceDoublePtr double_;
  std::shared_ptr<api::ApiClient> client_;
  std::shared_ptr<ClientAccountApi> api_;
  window::RecordingAccountView view_;
  FakeSessionOwner owner_;
  FakeShell shell_;
  FakeProfilePanel panel_;
  FakeDesktop desktop_;
  ManualThreads timers_;
  WorkerThreads workers_;
  std::unique_ptr<AccountActions> actions_;
};

TEST_F(AccountService, PlainSignInLoadsTheOwnProfile) {
  sign_in_demo();
  EXPECT_EQ(owner_.current->user_id, "6650a0000000000000000001");
  // "username" comes before "name" in the display name.
  EXPECT_EQ(owner_.current->user_name, "demo");
  // The session handed over for saving must carry the same access token that the client now uses.
  EXPECT_EQ(owner_.saved->access_token, api::current_access_token(*client_).value_or(""));
  auto rows = view_.privacy_rows();
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[0].subtitle, "Мои контакты");  // online: contacts
  EXPECT_EQ(rows[2].subtitle, "Никто");         // bio: nobody
  EXPECT_EQ(rows[4].subtitle, "По запросу");    // messages: permission
  EXPECT_FALSE(view_.read_receipts_on());

  // The sign-in went out without a bearer token, marked as the sign-in client.
  auto login = received("/auth/login");
  ASSERT_EQ(login.size(), 1u);
  EXPECT_EQ(login[0]["headers"].value("x-duvuvura-client", ""), "mobile");
  EXPECT_FALSE(login[0]["headers"].contains("authorization"));
  EXPECT_EQ(Json::parse(login[0].value("body", ""), nullptr, false)["authFlowVersion"], 2);
}

// The three accounts share one view in turn, so each message must also replace the one before it.
// None of them may open a code screen or leave a session.
TEST_F(AccountService, SignInAnswersThatStopShort) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"demo@zazi.test", "wrong", "Неверная почта или пароль"},
      {"unverified@zazi.test", "unverified-pass-2026", "Подтвердите почту по ссылке из письма и войдите снова."},
      {"passkey@zazi.test", "passkey-pass-2026", kUnsupportedChallengeText.data()},
  };
  for (const auto& [email, password, message] : cases) {
    sign_in(email, password);
    EXPECT_EQ(view_.auth_message(), message) << email;
    EXPECT_EQ(view_.auth_screen(), "") << email;
    EXPECT_FALSE(owner_.current.has_value()) << email;
  }
}

TEST_F(AccountService, ChallengeThroughMethodChoiceAndCode) {
  sign_in("challenge@zazi.test", "challenge-pass-2026");
  ASSERT_EQ(view_.auth_screen(), "challenge-select");
  ASSERT_EQ(view_.auth_methods().size(), 2u);  // the unknown method is left out

  actions_->on_select_login_method("email");
  ASSERT_TRUE(wait([&] { return !view_.auth_busy(); }));
  EXPECT_EQ(view_.auth_screen(), "challenge-code");
  EXPECT_EQ(view_.auth_code_hint(), "Мы отправили код на c***@zazi.test");

  // The spaces around "wait" are trimmed. The word is sent like a code, and the answer changes the
  // hint instead of reporting an error.
  actions_->on_submit_login_code(" wait ");
  ASSERT_TRUE(wait([&] { return !view_.auth_busy(); }));
  EXPECT_EQ(view_.auth_code_hint(), "Ожидание подтверждения на другом устройстве…");

  // A wrong code leaves the challenge open, so the next code can be tried without choosing the
  // method again.
  actions_->on_submit_login_code("000000");
  ASSERT_TRUE(wait([&] { return !view_.auth_busy(); }));
  EXPECT_EQ(view_.auth_message(), "Неверный код");

  actions_->on_submit_login_code("123456");
  ASSERT_TRUE(wait([&] { return owner_.current.has_value(); }));
  EXPECT_EQ(owner_.current->user_name, "challenge");
  // The code went with the challenge that the method choice was made for.
  auto select = received("/auth/security/select");
  auto finish = received("/auth/security/finish");
  ASSERT_EQ(select.size(), 1u);
  // "wait", the wrong code and the right code each made a request; finish[2] is the one that
  // signed in.
  ASSERT_EQ(finish.size(), 3u);
  auto chosen = Json::parse(select[0].value("body", ""), nullptr, false)["challengeId"];
  EXPECT_EQ(Json::parse(finish[2].value("body", ""), nullptr, false)["challengeId"], chosen);
}

TEST_F(AccountService, TwoStepCodeAndBackDuringTheRequest) {
  sign_in("twofa@zazi.test", "twofa-pass-2026");
  ASSERT_EQ(view_.auth_screen(), "2fa");
  // "recover" goes through the same call as a code and ends in a message; the sign-in stays open
  // for the real code.
  actions_->on_submit_login_code("recover");
  ASSERT_TRUE(wait([&] { return !view_.auth_busy(); }));
  EXPECT_EQ(view_.auth_message(), "Восстановление доступа доступно в мобильном приложении.");

  // "Назад" while the correct code is on its way: the answer must not sign in.
  actions_->on_submit_login_code("654321");
  actions_->on_sign_in_back();
  // Two requests: one for "recover" and one for the code. This proves that the code had already
  // reached the service when its answer was to be ignored.
  ASSERT_TRUE(wait([&] { return received("/auth/login-2fa").size() == 2; }));
  // The condition never holds, so the pump runs for the full second and its false result is
  // expected.
  workers_.pump_until(timers_, [] { return false; }, 1s);  // let the answer arrive
  EXPECT_FALSE(owner_.current.has_value());
  EXPECT_EQ(view_.auth_screen(), "");
  // The client must not keep tokens from the ignored answer either, or later requests would go out
  // signed in.
  EXPECT_FALSE(api::current_access_token(*client_).has_value());

  // The same code works after a fresh sign-in, so going back spoils only the abandoned attempt.
  sign_in("twofa@zazi.test", "twofa-pass-2026");
  actions_->on_submit_login_code("654321");
  ASSERT_TRUE(wait([&] { return owner_.current.has_value(); }));
  EXPECT_EQ(owner_.current->user_name, "twofa");
}

// One address shows two outcomes: first an account that waits for its letter, then a refusal
// because the address is taken. A short password is refused with the service's own text, and the
// last registration returns a session and signs in directly.
TEST_F(AccountService, RegistrationAndRecovery) {
  actions_->on_register("Новичок", "newbie@zazi.test", "secret-1");
  ASSERT_TRUE(wait([&] { return !view_.auth_busy(); }));
  EXPECT_EQ(view_.auth_message(),
            "Аккаунт создан. Мы отправили письмо на newbie@zazi.test — перейдите по ссылке, затем войдите.");
  actions_->on_register("Ещё раз", "newbie@zazi.test", "secret-1");
  ASSERT_TRUE(wait([&] { return !view_.auth_busy(); }));
  EXPECT_EQ(view_.auth_message(), "Эта почта уже занята");
  actions_->on_register("Коротыш", "short@zazi.test", "123");
  ASSERT_TRUE(wait([&] { return !view_.auth_busy(); }));
  EXPECT_EQ(view_.auth_message(), "Пароль слишком короткий");
  actions_->on_register("instant Сразу", "instant@zazi.test", "secret-2");
  ASSERT_TRUE(wait([&] { return owner_.current.has_value(); }));
  EXPECT_EQ(owner_.current->user_name, "instant Сразу");

  // This address was not registered above; the toast is the general text and does not say whether
  // an account exists.
  actions_->on_forgot_password("nobody@zazi.test");
  EXPECT_TRUE(wait_toast(std::string(kRecoverySentText)));
}

TEST_F(AccountService, SignOutEndsTheSessionOnTheServiceToo) {
  sign_in_demo();
  // Copied before the sign-out, because the checks below still need the token after the session is
  // gone.
  std::string token = owner_.current->access_token;
  actions_->on_logout();
  // Nothing is pumped between the sign-out and this check: the client must drop its token at once,
  // without waiting for the service.
  EXPECT_FALSE(api::current_access_token(*client_).has_value());
  ASSERT_TRUE(wait([&] { return received("/auth/logout").size() == 1; }));
  auto logout = received("/auth/logout")[0];
  // The request has to carry the old token although the client has already dropped it, or the
  // service could not tell which session to end.
  EXPECT_EQ(logout["headers"].value("authorization", ""), "Bearer " + token);
  // The old token no longer opens anything.
  ASSERT_TRUE(wait([&] { return double_->request("GET", "/api/auth/me", nullptr, token).status == 401; }));
  // The empty text marks a sign-out the user asked for; an expired session passes
  // kSessionExpiredText here.
  EXPECT_EQ(owner_.sign_outs, std::vector<std::string>{""});
  EXPECT_EQ(owner_.expirations, 0);
}

// A token renewal that finishes after the sign-out must not bring tokens back into the client.
TEST_F(AccountService, RenewalFinishingAfterSignOutStoresNoTokens) {
  sign_in_demo();
  std::string token = owner_.current->access_token;
  // The delay is set before the token expires, so the renewal is sure to be slow. With 1500 ms
  // there is time to sign out while it is under way.
  double_->control("/__control/refresh-delay", Json{{"ms", 1500}});
  double_->control("/__control/expire-token", Json{{"token", token}});
  // Loading the overview with the expired token is what makes the client ask for a renewal.
  actions_->security().load_overview();
  ASSERT_TRUE(wait([&] { return !received("/auth/refresh").empty(); }));
  actions_->on_logout();
  // Three seconds cover the 1.5-second delay, so the late renewal has had time to finish before
  // the tokens are checked.
  workers_.pump_until(timers_, [] { return false; }, 3s);
  EXPECT_FALSE(api::current_access_token(*client_).has_value());
  // Both halves of the token pair must stay empty; either one left behind would mean that the
  // renewal had stored its result.
  EXPECT_FALSE(client_->tokens().second.has_value());
}

TEST_F(AccountService, ExpiredSessionEndsOnTheNextSettingsAction) {
  sign_in_demo();
  // The service ends the sessions without telling the client, which learns of it from the answer
  // to its next request.
  double_->control("/__control/account/end-sessions", Json{{"email", "demo@zazi.test"}});
  actions_->on_read_receipts_toggled(true);
  ASSERT_TRUE(wait([&] { return owner_.expirations == 1; }));
  // Exactly one sign-out with the expiry text: the ended session must not be reported twice.
  EXPECT_EQ(owner_.sign_outs, std::vector<std::string>{std::string(kSessionExpiredText)});
  EXPECT_FALSE(api::current_access_token(*client_).has_value());
  // The page shows nothing of the ended account.
  EXPECT_TRUE(view_.privacy_rows().empty());
  EXPECT_EQ(view_.own_name(), "");
}

TEST_F(AccountService, PrivacyAndTwoStepSettings) {
  sign_in_demo();
  actions_->privacy().open_picker("online");
  actions_->privacy().picker_choice("online", "nobody");
  ASSERT_TRUE(wait_toast("Настройка сохранена"));
  // The profile is loaded again so that the row shows what the service stored and not just the
  // local choice.
  actions_->profile().load_own_profile();
  ASSERT_TRUE(wait([&] { return view_.privacy_rows().at(0).subtitle == "Никто"; }));

  actions_->on_request_2fa_change(true);
  ASSERT_TRUE(wait([&] { return view_.two_factor_dialog_open(); }));
  EXPECT_EQ(view_.two_factor_dialog_message(), "Код отправлен на d***@zazi.test");
  actions_->on_confirm_2fa_change("000000");
  ASSERT_TRUE(wait([&] { return !view_.two_factor_dialog_error().empty(); }));
  EXPECT_EQ(view_.two_factor_dialog_error(), "Код не подошёл");
  // A wrong code must leave the setting off, with the dialog showing the error for another try.
  EXPECT_FALSE(actions_->state().two_factor_enabled);

  actions_->on_confirm_2fa_change(" 111111 ");
  ASSERT_TRUE(wait_toast("Двухэтапная проверка включена"));
  // The caption is waited for on its own, as it need not be updated by the time the toast appears.
  ASSERT_TRUE(wait([&] {
    return view_.two_factor_caption() == "Включена: при входе с нового устройства нужен код";
  }));
  EXPECT_TRUE(view_.two_factor_switch_on());
  EXPECT_FALSE(view_.two_factor_dialog_open());
}

TEST_F(AccountService, ActiveSessionsAndBlockedUsers) {
  sign_in_demo();
  actions_->security().load_overview();
  ASSERT_TRUE(wait([&] { return view_.session_rows().size() == 3; }));
  auto rows = view_.session_rows();
  EXPECT_EQ(rows[0].subtitle, "этот компьютер");
  // The title begins with "Test PC", the name this client was created with in SetUp.
  EXPECT_EQ(rows[0].title, "Test PC · DUVUVURA WINDOWS ZAZI");
  EXPECT_EQ(rows[1].title, "Pixel 8 · Duvuvura Android");
  // A session id shaped like another route ends only that session.
  ASSERT_EQ(rows[2].id, "actions/revoke-others");
  actions_->on_revoke_session(rows[2].id);
  ASSERT_TRUE(wait_toast("Сеанс завершён"));
  // Two rows must remain. Had the id been taken as the route that ends all other sessions, only
  // the current one would be left.
  ASSERT_TRUE(wait([&] { return view_.session_rows().size() == 2; }));
  actions_->on_revoke_other_sessions();
  ASSERT_TRUE(wait_toast("Все другие сеансы завершены"));
  ASSERT_TRUE(wait([&] { return view_.session_rows().size() == 1; }));

  actions_->on_open_blocked_users();
  ASSERT_TRUE(wait([&] { return !shell_.picker_busy; }));
  ASSERT_EQ(shell_.picker_rows.size(), 2u);
  EXPECT_EQ(shell_.picker_rows[0].title, "boris");
  EXPECT_EQ(shell_.picker_rows[1].title, "Спамер <bot>");
  EXPECT_EQ(shell_.picker_rows[1].subtitle, "@spam_bot");
  actions_->privacy().blocked_choice(shell_.picker_rows[0].id);
  // The checks stop here if the confirmation does not have its four parts, because the second one
  // is passed on as the id to unblock.
  ASSERT_EQ(shell_.confirmation.size(), 4u);
  actions_->privacy().confirm_unblock(shell_.confirmation[1]);
  ASSERT_TRUE(wait_toast("Пользователь разблокирован"));
  // The list is opened again to read it from the service: of two people, one must be left.
  actions_->on_open_blocked_users();
  ASSERT_TRUE(wait([&] { return !shell_.picker_busy; }));
  EXPECT_EQ(shell_.picker_rows.size(), 1u);
}

TEST_F(AccountService, ProfileViewEditAndPhoto) {
  sign_in_demo();
  actions_->profile().open_user_profile("6650a0000000000000000002", "Анна");
  ASSERT_TRUE(wait([&] { return !panel_.loading; }));
  // The name "Анна" passed to the call gives way to the one in the answer.
  EXPECT_EQ(panel_.name, "anna");
  EXPECT_EQ(panel_.status, "в сети");
  EXPECT_TRUE(panel_.offers_chat);

  actions_->on_open_own_profile();
  ASSERT_TRUE(wait([&] { return !panel_.loading; }));
  EXPECT_EQ(panel_.status, "это вы");
  EXPECT_EQ(panel_.handle, "@demo_user");
  actions_->on_edit_profile();
  view_.set_edit_form_name("Демо Изменённый");
  view_.set_edit_form_username("@@demo_new");
  actions_->on_save_edit_form();
  ASSERT_TRUE(wait_toast("Профиль сохранён"));
  // The toast alone does not prove that the panel is up to date, so this waits until the reloaded
  // profile shows the new handle, now with a single "@".
  ASSERT_TRUE(wait([&] { return panel_.handle == "@demo_new" && !panel_.loading; }));
  EXPECT_EQ(panel_.name, "Демо Изменённый");
  // The name kept with the session must follow the edit as well, not only the panel.
  EXPECT_EQ(owner_.current->user_name, "Демо Изменённый");

  // A handle someone else has is refused by the service and shown in the form.
  actions_->on_edit_profile();
  view_.set_edit_form_username("anna_s");
  Json anna = double_->control("/__control/issue-tokens", Json{{"email", "anna@zazi.test"}}).body;
  // Anna takes the handle directly on the double after the form was filled in, so the form's own
  // rules pass and only the service can refuse it.
  double_->request("POST", "/api/users/update", Json{{"handle", "anna_s"}}, anna.value("accessToken", ""));
  actions_->on_save_edit_form();
  ASSERT_TRUE(wait([&] { return !view_.edit_form_busy(); }));
  EXPECT_EQ(view_.edit_form_error(), "Эта ссылка уже занята");

  // The process id in the name keeps test runs going on at the same time from writing to one file.
  std::string photo = zz::test::test_output_dir() + "/account-avatar-" + std::to_string(::getpid()) + ".png";
  std::filesystem::create_directories(std::filesystem::path(photo).parent_path());
  {
    // The inner block closes the stream, so the bytes are on disk before the upload reads the
    // file.
    std::ofstream out(photo, std::ios::binary);
    // Only the PNG signature at the start is real; the rest is plain text, so no step of the
    // upload may depend on decoding the picture.
    out << "\x89PNG\r\n\x1a\n-not-really-a-picture-";
  }
  // The file name holds a space and double quotes, which must not break the request it is sent in.
  actions_->profile().upload_own_avatar(photo, "me \"1\".png", "image/png");
  ASSERT_TRUE(wait_toast("Фото профиля обновлено"));
  std::string url = actions_->state().own_avatar_url;
  // rfind with position 0 tests the prefix: it gives 0 only if the text starts with "/uploads/".
  EXPECT_EQ(url.rfind("/uploads/", 0), 0u) << url;
  // Asked of the double directly, past the client and its state, to show that the service stored
  // the same address.
  auto me = double_->request("GET", "/api/auth/me", nullptr, owner_.current->access_token);
  EXPECT_EQ(me.body.value("avatar", ""), url);
}

}  // namespace
}  // namespace zz::account::test
