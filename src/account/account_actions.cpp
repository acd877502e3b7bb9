#include "account/account_actions.h"

#include <algorithm>
#include <array>
#include <utility>

#include "account/privacy.h"
#include "account/profile.h"
#include "account/security.h"
#include "model/json_access.h"
#include "model/text.h"
#include "tray/tray_texts.h"

namespace zz::account {

namespace {

template <typename F, typename... Args>
void call(const F& hook, Args&&... args) {
  if (hook) hook(std::forward<Args>(args)...);
}

template <typename R, typename F>
R ask(const F& hook, R fallback) {
  return hook ? hook() : fallback;
}

// Reads the kept settings, lets `change` edit them and stores them when it reports a change;
// nothing happens while the host keeps no settings.
template <typename Change>
void change_settings(const AccountHost& host, Change change) {
  if (!host.settings || !host.store_settings) return;
  Settings settings = host.settings();
  if (change(settings)) host.store_settings(settings);
}

const std::array<std::string_view, 6> kThemeIds = {"light", "dark", "neon", "love", "forest", "sunset"};

std::string error_text(const ApiError& error) { return zz::api_error_text(error); }

}  // namespace

AccountActions::AccountActions(std::shared_ptr<AccountApi> api, RootProperties& props, AccountHost host,
                               AccountThreads threads)
    : api_(std::move(api)),
      props_(props),
      host_(std::move(host)),
      threads_(std::move(threads)),
      account_generation_(std::make_shared<std::atomic<std::uint64_t>>(0)),
      alive_(std::make_shared<int>(0)),
      now_([] { return std::time(nullptr); }) {}

AccountActions::~AccountActions() = default;

// ---------------------------------------------------------------------------------------------
// Threads

void AccountActions::run(std::function<void(Poster)> work) {
  std::weak_ptr<int> alive = alive_;
  AccountActions* self = this;
  auto post_to_ui = threads_.post_to_ui;
  Poster poster = [alive, self, post_to_ui](UiCall call_back) {
    if (!post_to_ui) return;
    post_to_ui([alive, self, call_back = std::move(call_back)] {
      if (alive.lock()) call_back(*self);
    });
  };
  if (threads_.run_worker) threads_.run_worker([work = std::move(work), poster] { work(poster); });
}

void AccountActions::defer(std::function<void(AccountActions&)> fn) {
  if (!host_.defer) return;
  std::weak_ptr<int> alive = alive_;
  AccountActions* self = this;
  host_.defer([alive, self, fn = std::move(fn)] {
    if (alive.lock()) fn(*self);
  });
}

bool AccountActions::current(std::uint64_t account_generation) const {
  return account_generation == account_generation_->load();
}

bool AccountActions::ends_expired_session(const ApiError& error) {
  if (!error.is_session_expired()) return false;
  call(host_.delete_session_file);
  end_session(std::string(kSessionExpiredText));
  return true;
}

// ---------------------------------------------------------------------------------------------
// Sign-in

void AccountActions::set_auth_busy(bool busy) {
  state_.auth_busy = busy;
  props_.set_bool("auth_busy", busy);
}

void AccountActions::on_login(const std::string& email, const std::string& password) {
  if (state_.auth_busy) return;  // a second click must not send a second sign-in
  set_auth_busy(true);
  props_.set_text("auth_message", "");
  std::uint64_t generation = state_.sign_in_generation;
  run([api = api_, generation, body = login_body(email, password)](Poster post) {
    auto result = api->post_public("/auth/login", body);
    post([generation, result](AccountActions& self) { self.login_result(generation, result); });
  });
}

// A sign-in answer counts only for the step it was sent for; a transport failure ends the
// busy state with its text on the message line.
bool AccountActions::sign_in_answer_usable(std::uint64_t generation, const PublicResult& result) {
  if (generation != state_.sign_in_generation) return false;
  if (result) return true;
  set_auth_busy(false);
  props_.set_text("auth_message", error_text(result.error()));
  return false;
}

void AccountActions::login_result(std::uint64_t generation, const PublicResult& result) {
  if (!sign_in_answer_usable(generation, result)) return;
  apply_login_result(parse_login_reply(result.value().status, result.value().body));
}

void AccountActions::persist_session(const Session& session) {
  bool saved = host_.save_session ? host_.save_session(session) : true;
  if (saved) {
    state_.session_write_failure_shown = false;
  } else if (!state_.session_write_failure_shown) {
    state_.session_write_failure_shown = true;
    call(host_.show_toast, std::string(kSessionNotSavedText));
  }
}

void AccountActions::apply_login_result(const LoginReply& reply) {
  set_auth_busy(false);
  if (const auto* success = std::get_if<LoginSuccess>(&reply)) {
    Session session;
    session.access_token = success->access_token;
    session.refresh_token = success->refresh_token;
    session.user_id = login_user_id(success->user);
    session.user_name = zz::display_name(success->user);
    persist_session(session);
    api_->set_tokens(session.access_token, session.refresh_token);
    state_.pending_login = {};
    ++state_.sign_in_generation;
    ++*account_generation_;
    props_.set_text("auth_message", "");
    props_.set_text("auth_screen", "");
    call(host_.enter_signed_in_state, session);
    load_own_profile();
  } else if (const auto* two_factor = std::get_if<LoginTwoFactor>(&reply)) {
    state_.pending_login = {PendingLogin::Kind::TwoFactor, two_factor->user_id};
    props_.set_text("auth_screen", "2fa");
    props_.set_text("auth_code_hint", "");
    props_.set_text("auth_message", "");
  } else if (const auto* challenge = std::get_if<LoginChallenge>(&reply)) {
    auto methods = login_method_rows(challenge->methods);
    if (methods.empty()) {
      props_.set_text("auth_message", std::string(kUnsupportedChallengeText));
      return;
    }
    state_.pending_login = {PendingLogin::Kind::ChallengeOffered, challenge->challenge_id};
    std::vector<Row> rows;
    for (const auto& m : methods) rows.push_back(make_row(m.id, m.label));
    props_.set_rows("auth_methods", rows);
    props_.set_text("auth_screen", "challenge-select");
    props_.set_text("auth_message", "");
  } else if (std::holds_alternative<LoginNeedsVerification>(reply)) {
    props_.set_text("auth_message", std::string(kNeedsVerificationText));
  } else if (const auto* error = std::get_if<LoginError>(&reply)) {
    props_.set_text("auth_message", error->text);
  }
}

void AccountActions::on_select_login_method(const std::string& method) {
  if (state_.pending_login.kind != PendingLogin::Kind::ChallengeOffered || state_.auth_busy) return;
  set_auth_busy(true);
  std::uint64_t generation = state_.sign_in_generation;
  std::string challenge_id = state_.pending_login.id;
  run([api = api_, generation, challenge_id, body = select_method_body(challenge_id, method)](Poster post) {
    auto result = api->post_public("/auth/security/select", body);
    post([generation, challenge_id, result](AccountActions& self) {
      self.select_method_result(generation, challenge_id, result);
    });
  });
}

void AccountActions::select_method_result(std::uint64_t generation, const std::string& challenge_id,
                                          const PublicResult& result) {
  if (!sign_in_answer_usable(generation, result)) return;
  set_auth_busy(false);
  const auto& reply = result.value();
  if (reply.status >= 200 && reply.status <= 299) {
    state_.pending_login = {PendingLogin::Kind::ChallengeCode, challenge_id};
    const Json* message = zz::json_member(reply.body, "message");
    props_.set_text("auth_code_hint", message && message->is_string() ? message->get<std::string>() : "");
    props_.set_text("auth_screen", "challenge-code");
    props_.set_text("auth_message", "");
  } else {
    props_.set_text("auth_message", http_error_text(reply.status, reply.body));
  }
}

void AccountActions::on_submit_login_code(const std::string& code) {
  auto request = code_request(state_.pending_login, code);
  if (!request || state_.auth_busy) return;
  set_auth_busy(true);
  props_.set_text("auth_message", "");
  std::uint64_t generation = state_.sign_in_generation;
  run([api = api_, generation, request = *request](Poster post) {
    auto result = api->post_public(request.path, request.body);
    post([generation, result](AccountActions& self) { self.login_confirm_result(generation, result); });
  });
}

void AccountActions::login_confirm_result(std::uint64_t generation, const PublicResult& result) {
  if (!sign_in_answer_usable(generation, result)) return;
  const auto& reply = result.value();
  switch (classify_code_reply(reply.body)) {
    case CodeReplyKind::Waiting:
      set_auth_busy(false);
      props_.set_text("auth_code_hint", std::string(kWaitingHint));
      break;
    case CodeReplyKind::RecoveryGrant:
      set_auth_busy(false);
      props_.set_text("auth_message", std::string(kRecoveryGrantText));
      break;
    case CodeReplyKind::SignIn:
      apply_login_result(parse_login_reply(reply.status, reply.body));
      break;
  }
}

void AccountActions::on_sign_in_back() {
  state_.pending_login = {};
  ++state_.sign_in_generation;  // whatever is still on its way belongs to the step left behind
  props_.set_text("auth_screen", "");
  props_.set_text("auth_message", "");
  set_auth_busy(false);
}

void AccountActions::on_register(const std::string& name, const std::string& email,
                                 const std::string& password) {
  if (state_.auth_busy) return;
  set_auth_busy(true);
  props_.set_text("auth_message", "");
  std::uint64_t generation = state_.sign_in_generation;
  run([api = api_, generation, email, body = register_body(name, email, password)](Poster post) {
    auto result = api->post_public("/auth/register", body);
    post([generation, email, result](AccountActions& self) { self.register_result(generation, email, result); });
  });
}

void AccountActions::register_result(std::uint64_t generation, const std::string& typed_email,
                                     const PublicResult& result) {
  if (!sign_in_answer_usable(generation, result)) return;
  set_auth_busy(false);
  const auto& reply = result.value();
  RegisterReply outcome = classify_register_reply(reply.status, reply.body, typed_email);
  if (outcome.kind == RegisterReply::Kind::SignIn) {
    apply_login_result(parse_login_reply(reply.status, reply.body));
  } else {
    props_.set_text("auth_message", outcome.text);
  }
}

void AccountActions::on_forgot_password(const std::string& email) {
  run([api = api_, body = forgot_password_body(email)](Poster post) {
    auto result = api->post_public("/auth/forgot-password", body);
    post([result](AccountActions& self) {
      call(self.host_.show_toast, result ? std::string(kRecoverySentText) : error_text(result.error()));
    });
  });
}

// ---------------------------------------------------------------------------------------------
// Session end

void AccountActions::on_logout() {
  auto session = ask(host_.session, std::optional<Session>());
  std::string access = session ? session->access_token : api_->access_token().value_or("");
  Json body = Json::object();
  if (session && session->refresh_token) body["refreshToken"] = *session->refresh_token;
  if (!access.empty()) {
    // The ending session's own token travels with the request, so clearing the client's
    // tokens below cannot strip it or start a renewal.
    run([api = api_, access, body](Poster) { api->request_with_token("POST", "/auth/logout", body, access); });
  }
  call(host_.delete_session_file);
  end_session("");
}

void AccountActions::end_session(const std::string& message) {
  call(host_.hang_up_call, std::string("logout"));
  call(host_.raise_view_generation);
  call(host_.stop_socket);
  call(host_.set_session, std::optional<Session>());
  api_->set_tokens(std::nullopt, std::nullopt);
  call(host_.clear_session_data);
  call(host_.set_tray_tooltip, std::string(tray::signed_out_tooltip));
  call(host_.show_window_if_never_shown);
  state_.pending_login = {};
  ++state_.sign_in_generation;
  ++*account_generation_;
  reset_account_state();
  props_.set_text("open_chat_id", "");
  props_.set_bool("signed_in", false);
  set_auth_busy(false);
  props_.set_text("auth_screen", "");
  props_.set_text("auth_code_hint", "");
  props_.set_text("auth_message", message);
}

void AccountActions::reset_account_state() {
  // Nothing of the ending account may stay on screen over the sign-in form or reach the
  // next account: overlays close, and what was loaded for the account is forgotten.
  call(host_.close_overlays);
  state_.viewed_profile_id.reset();
  props_.set_bool("profile_panel_open", false);
  props_.set_bool("profile_loading", false);
  props_.set_bool("profile_is_own", false);
  for (std::string_view name : {"profile_name", "profile_letter", "profile_handle", "profile_status",
                                "profile_about", "profile_numeric_id", "profile_birthday", "profile_error"}) {
    props_.set_text(name, "");
  }
  props_.set_bool("edit_form_open", false);
  props_.set_bool("edit_form_busy", false);
  props_.set_text("edit_form_error", "");
  state_.pending_two_factor_mode.reset();
  state_.two_factor_enabled = false;
  props_.set_bool("two_factor_dialog_open", false);
  props_.set_text("two_factor_dialog_error", "");
  props_.set_bool("two_factor_switch_on", false);
  props_.set_text("two_factor_caption", "");
  props_.set_bool("info_dialog_open", false);
  props_.set_bool("picker_busy", false);
  state_.privacy_settings = nullptr;
  state_.blocked_items.clear();
  props_.set_rows("privacy_rows", {});
  props_.set_bool("read_receipts_on", true);
  props_.set_rows("session_rows", {});
  state_.own_avatar_url.clear();
  props_.set_bool("own_avatar_shown", false);
  props_.set_text("own_name", "");
}

void AccountActions::handle_request_error(const ApiError& error) {
  if (ends_expired_session(error)) return;
  props_.set_text("connection_status", error_text(error));
}

void AccountActions::store_refreshed_tokens(const std::string& access,
                                            const std::optional<std::string>& refresh) {
  auto session = ask(host_.session, std::optional<Session>());
  if (!session) return;
  session->access_token = access;
  session->refresh_token = refresh;
  call(host_.set_session, std::optional<Session>(*session));
  persist_session(*session);
}

// ---------------------------------------------------------------------------------------------
// Own profile

void AccountActions::load_own_profile() {
  std::uint64_t generation = account_generation_->load();
  run([api = api_, generation](Poster post) {
    auto result = api->request("GET", "/auth/me", nullptr);
    if (result) {
      OwnProfile profile = read_own_profile(result.value());
      post([generation, profile](AccountActions& self) {
        if (!self.current(generation)) return;
        self.state_.privacy_settings = profile.privacy.is_object() ? profile.privacy : Json::object();
        self.refresh_privacy_view();
        self.state_.own_avatar_url = profile.avatar_url;
        if (!profile.avatar_url.empty()) call(self.host_.request_own_avatar, profile.avatar_url);
        auto session = ask(self.host_.session, std::optional<Session>());
        if (session) {
          if (!profile.name.empty()) session->user_name = profile.name;
          if (!profile.id.empty()) session->user_id = profile.id;
          call(self.host_.set_session, std::optional<Session>(*session));
          self.props_.set_text("own_name", session->user_name);
        }
      });
    } else if (result.error().is_session_expired()) {
      post([generation](AccountActions& self) {
        if (self.current(generation)) self.ends_expired_session(ApiError::session_expired());
      });
    }
  });
}

// ---------------------------------------------------------------------------------------------
// User profile view

void AccountActions::open_user_profile(const std::string& user_id, const std::string& name,
                                       const std::string& avatar_url) {
  auto session = ask(host_.session, std::optional<Session>());
  bool own = session && !user_id.empty() && user_id == session->user_id;
  state_.viewed_profile_id = user_id;

  for (std::string_view field : {"profile_error", "profile_handle", "profile_status", "profile_about",
                                 "profile_numeric_id", "profile_birthday"}) {
    props_.set_text(field, "");
  }
  props_.set_text("profile_name", name);
  props_.set_text("profile_letter", zz::avatar_letter(name));
  props_.set_bool("profile_offers_chat", false);
  props_.set_bool("profile_not_me", false);
  props_.set_bool("profile_in_contacts", false);
  call(host_.profile_panel_header, name, avatar_url);
  props_.set_bool("profile_loading", true);
  props_.set_bool("profile_panel_open", true);
  props_.set_bool("profile_is_own", own);
  call(host_.refresh_profile_contact_flags);
  if (!own && ask(host_.contacts_empty, false)) call(host_.load_contacts);

  if (user_id.empty()) {  // "/users/profile/" alone is not a profile
    props_.set_bool("profile_loading", false);
    return;
  }
  std::uint64_t generation = ask(host_.view_generation, std::uint64_t{0});
  std::uint64_t account = account_generation_->load();
  run([api = api_, user_id, name, own, generation, account](Poster post) {
    auto result = api->request("GET", user_profile_path(user_id), nullptr);
    post([=](AccountActions& self) {
      if (!self.current(account) || self.state_.viewed_profile_id != user_id ||
          generation != ask(self.host_.view_generation, std::uint64_t{0})) {
        return;
      }
      self.props_.set_bool("profile_loading", false);
      if (!result) {
        if (self.ends_expired_session(result.error())) return;
        self.props_.set_text("profile_error", error_text(result.error()));
        return;
      }
      ProfileView view = read_user_profile(result.value(), own, self.now_());
      self.props_.set_text("profile_name", view.name.empty() ? name : view.name);
      self.props_.set_text("profile_handle", view.handle);
      self.props_.set_text("profile_status", view.status);
      self.props_.set_text("profile_about", view.about);
      self.props_.set_text("profile_numeric_id", view.numeric_id);
      self.props_.set_text("profile_birthday", view.birthday);
      bool offers_chat = false;
      if (!own) {
        auto partner = ask(self.host_.open_chat_partner_id, std::optional<std::string>());
        offers_chat = !partner || partner->empty() || *partner != view.id;
      }
      self.props_.set_bool("profile_offers_chat", offers_chat);
      if (!view.avatar_url.empty()) call(self.host_.show_profile_avatar, view.avatar_url);
    });
  });
}

void AccountActions::open_own_profile() {
  auto session = ask(host_.session, std::optional<Session>());
  if (!session) return;
  open_user_profile(session->user_id, session->user_name, state_.own_avatar_url);
}

void AccountActions::close_profile_panel() {
  props_.set_bool("profile_panel_open", false);
  state_.viewed_profile_id.reset();
}

// ---------------------------------------------------------------------------------------------
// Edit form

void AccountActions::open_profile_edit_form() {
  std::string name = props_.get_text("profile_name");
  if (name.empty()) {
    auto session = ask(host_.session, std::optional<Session>());
    if (session) name = session->user_name;
  }
  props_.set_text("edit_form_name", name);
  props_.set_text("edit_form_username", std::string(without_leading_at(props_.get_text("profile_handle"))));
  props_.set_text("edit_form_bio", props_.get_text("profile_about"));
  props_.set_text("edit_form_error", "");
  props_.set_bool("edit_form_busy", false);
  props_.set_text("edit_form_kind", "");
  props_.set_bool("edit_form_open", true);
}

void AccountActions::on_save_edit_form() {
  if (props_.get_text("edit_form_kind") == "group") {
    auto chat_id = ask(host_.info_panel_chat_id, std::optional<std::string>());
    if (!chat_id) return;
    GroupEditResult group = check_group_edit(props_.get_text("edit_form_name"), props_.get_text("edit_form_bio"));
    if (!group.ok) {
      props_.set_text("edit_form_error", group.error);
      return;
    }
    props_.set_bool("edit_form_busy", true);
    call(host_.start_group_info_save, *chat_id, group.title, group.description);
    return;
  }
  ProfileEditResult edit = check_profile_edit(props_.get_text("edit_form_name"),
                                              props_.get_text("edit_form_username"),
                                              props_.get_text("edit_form_bio"), props_.get_text("profile_handle"));
  if (!edit.body) {
    props_.set_text("edit_form_error", edit.error);
    return;
  }
  props_.set_bool("edit_form_busy", true);
  props_.set_text("edit_form_error", "");
  std::uint64_t account = account_generation_->load();
  run([api = api_, account, body = *edit.body, name = edit.name](Poster post) {
    auto result = api->request("POST", "/users/update", body);
    post([account, name, result](AccountActions& self) {
      // A save of an account that has been signed out since must not rename the next one.
      if (!self.current(account)) return;
      self.props_.set_bool("edit_form_busy", false);
      if (!result) {
        if (self.ends_expired_session(result.error())) return;
        self.props_.set_text("edit_form_error", error_text(result.error()));
        return;
      }
      self.props_.set_bool("edit_form_open", false);
      auto session = ask(self.host_.session, std::optional<Session>());
      if (session) {
        session->user_name = name;
        call(self.host_.set_session, std::optional<Session>(*session));
        self.persist_session(*session);
      }
      self.props_.set_text("own_name", name);
      call(self.host_.show_toast, std::string("Профиль сохранён"));
      self.open_own_profile();
    });
  });
}

// ---------------------------------------------------------------------------------------------
// Photo

void AccountActions::on_pick_photo() {
  defer([](AccountActions& self) { call(self.host_.pick_avatar); });
}

void AccountActions::upload_own_avatar(const std::string& file_path, const std::string& file_name,
                                       const std::string& mime_type) {
  call(host_.show_toast, std::string("Загрузка фото…"));
  std::uint64_t account = account_generation_->load();
  auto live_generation = account_generation_;
  run([api = api_, account, live_generation, file_path, file_name, mime_type](Poster post) {
    auto finish = [&](ApiResult<std::string> result) {
      post([account, result](AccountActions& self) {
        if (!self.current(account)) return;
        if (!result) {
          if (self.ends_expired_session(result.error())) return;
          call(self.host_.show_toast, "Фото не загружено: " + error_text(result.error()));
          return;
        }
        const std::string& url = result.value();
        self.state_.own_avatar_url = url;
        call(self.host_.request_own_avatar, url);
        call(self.host_.show_toast, std::string("Фото профиля обновлено"));
        if (self.props_.get_bool("profile_panel_open") && self.props_.get_bool("profile_is_own")) {
          call(self.host_.show_profile_avatar, url);
        }
      });
    };
    auto uploaded = api->upload("/upload", "file", file_path, file_name, mime_type);
    if (!uploaded) return finish(uploaded.error());
    std::string url = uploaded_file_url(uploaded.value());
    if (url.empty()) return finish(ApiError::transport("сервер не вернул адрес файла"));
    // Signed out or into another account meanwhile: the photo must not land on that account.
    if (live_generation->load() != account) return;
    auto updated = api->request("POST", "/users/update", Json{{"avatar", url}});
    if (!updated) return finish(updated.error());
    finish(url);
  });
}

// ---------------------------------------------------------------------------------------------
// Theme, text size, local switches

void AccountActions::apply_theme(const std::string& theme_id) {
  std::string id(kThemeIds.front());
  if (std::find(kThemeIds.begin(), kThemeIds.end(), theme_id) != kThemeIds.end()) id = theme_id;
  call(host_.apply_theme_colors, id);
  props_.set_text("theme_id", id);
  change_settings(host_, [&](Settings& settings) {
    if (settings.theme == id) return false;
    settings.theme = id;
    return true;
  });
}

void AccountActions::on_font_size_changed(int size) {
  int clamped = std::clamp(size, 12, 22);
  change_settings(host_, [&](Settings& settings) {
    settings.font_size = static_cast<std::uint32_t>(clamped);
    return true;
  });
  props_.set_int("message_font_size", clamped);
}

void AccountActions::on_sound_toggled(bool on) {
  change_settings(host_, [&](Settings& settings) {
    settings.sound = on;
    return true;
  });
  props_.set_bool("sound_on", on);
  if (on) call(host_.play_message_sound);
}

void AccountActions::on_notify_toggled(bool on) {
  change_settings(host_, [&](Settings& settings) {
    settings.notify = on;
    return true;
  });
  props_.set_bool("notify_on", on);
}

void AccountActions::on_autostart_toggled(bool on) {
  bool ok = host_.set_autostart ? host_.set_autostart(on) : false;
  if (!ok) call(host_.show_toast, std::string("Не удалось изменить автозапуск"));
  props_.set_bool("autostart_on", ask(host_.autostart_enabled, false));
}

void AccountActions::on_info_dialog_closed(bool dont_show) {
  std::string mode = props_.get_text("info_dialog_mode");
  props_.set_bool("info_dialog_open", false);
  if (mode != "update" || !dont_show) return;
  auto version = ask(host_.offered_update_version, std::optional<std::string>());
  if (!version) return;
  change_settings(host_, [&](Settings& settings) {
    settings.update_dismissed = *version;
    return true;
  });
}

void AccountActions::save_file_result(const ApiResult<std::string>& result) {
  if (result) {
    call(host_.show_toast, "Сохранено: " + result.value());
  } else if (!ends_expired_session(result.error())) {
    call(host_.show_toast, "Не удалось сохранить: " + error_text(result.error()));
  }
}

// ---------------------------------------------------------------------------------------------
// Blocked users

void AccountActions::on_open_blocked_users() {
  state_.blocked_items.clear();
  call(host_.open_picker, std::string("blocked"), std::string("Заблокированные"), std::vector<Row>());
  props_.set_bool("picker_busy", true);
  props_.set_text("picker_hint", "Нажмите на человека, чтобы разблокировать.");
  std::uint64_t account = account_generation_->load();
  run([api = api_, account](Poster post) {
    auto result = api->request("GET", "/users/blocked", nullptr);
    post([account, result](AccountActions& self) {
      if (!self.current(account)) return;
      if (ask(self.host_.picker_mode, std::optional<std::string>()) != std::optional<std::string>("blocked")) return;
      self.props_.set_bool("picker_busy", false);
      if (!result) {
        if (self.ends_expired_session(result.error())) return;
        self.props_.set_text("picker_hint", "Не удалось загрузить: " + error_text(result.error()));
        return;
      }
      self.state_.blocked_items = blocked_user_items(result.value());
      if (self.state_.blocked_items.empty()) self.props_.set_text("picker_hint", "Вы никого не заблокировали.");
      call(self.host_.set_picker_items, self.state_.blocked_items);
    });
  });
}

void AccountActions::blocked_picker_choice(const std::string& user_id) {
  auto it = std::find_if(state_.blocked_items.begin(), state_.blocked_items.end(),
                         [&](const Row& item) { return item.id == user_id; });
  if (it == state_.blocked_items.end()) return;
  Row item = *it;
  call(host_.close_picker);
  call(host_.ask_confirmation, std::string("unblock"), item.id,
       "Разблокировать «" + item.title + "»? Этот человек снова сможет писать и звонить вам.",
       std::string("Разблокировать"));
}

void AccountActions::confirm_unblock(const std::string& user_id) {
  if (user_id.empty()) return;
  std::uint64_t account = account_generation_->load();
  run([api = api_, account, user_id](Poster post) {
    auto result = api->request("POST", "/users/block", Json{{"userId", user_id}, {"blocked", false}});
    post([account, result](AccountActions& self) {
      if (!self.current(account)) return;
      if (!result) {
        if (self.ends_expired_session(result.error())) return;
        call(self.host_.show_toast, "Не удалось разблокировать: " + error_text(result.error()));
        return;
      }
      call(self.host_.show_toast, std::string("Пользователь разблокирован"));
      call(self.host_.load_chat_list);
    });
  });
}

// ---------------------------------------------------------------------------------------------
// Privacy

void AccountActions::refresh_privacy_view() {
  props_.set_rows("privacy_rows", privacy_rows(state_.privacy_settings));
  props_.set_bool("read_receipts_on", read_receipts_on(state_.privacy_settings));
}

void AccountActions::on_open_privacy_settings(const std::string& key) {
  defer([key](AccountActions& self) { self.open_privacy_picker(key); });
}

void AccountActions::open_privacy_picker(const std::string& key) {
  const PrivacySettingDefinition* setting = find_privacy_setting(key);
  if (!setting) return;
  call(host_.open_picker, std::string("privacy"), std::string(setting->title),
       privacy_picker_items(*setting, state_.privacy_settings));
  call(host_.set_picker_context, key);
}

void AccountActions::privacy_picker_choice(const std::string& key, const std::string& value) {
  call(host_.close_picker);
  // Before the own profile has been loaded the marked choice is only the default, so a
  // choice equal to it is still sent.
  if (state_.privacy_settings.is_object() && privacy_value(state_.privacy_settings, key) == value) return;
  save_privacy_setting(key, Json(value));
}

void AccountActions::on_read_receipts_toggled(bool on) {
  props_.set_bool("read_receipts_on", on);
  save_privacy_setting("readReceipts", Json(on));
}

void AccountActions::save_privacy_setting(const std::string& key, const Json& value) {
  std::uint64_t account = account_generation_->load();
  run([api = api_, account, key, value](Poster post) {
    auto result = api->request("POST", "/users/update", privacy_save_body(key, value));
    post([account, key, value, result](AccountActions& self) {
      if (!self.current(account)) return;
      if (!result) {
        if (self.ends_expired_session(result.error())) return;
        self.refresh_privacy_view();
        call(self.host_.show_toast, "Не сохранено: " + error_text(result.error()));
        return;
      }
      if (self.state_.privacy_settings.is_object()) self.state_.privacy_settings[key] = value;
      self.refresh_privacy_view();
      call(self.host_.show_toast, std::string("Настройка сохранена"));
    });
  });
}

// ---------------------------------------------------------------------------------------------
// Two-step verification

void AccountActions::on_request_2fa_change(bool enabled) {
  std::uint64_t account = account_generation_->load();
  run([api = api_, account, enabled](Poster post) {
    auto result = api->request("POST", "/users/2fa/request", Json{{"enabled", enabled}});
    post([account, enabled, result](AccountActions& self) {
      if (!self.current(account)) return;
      if (!result) {
        if (self.ends_expired_session(result.error())) return;
        self.props_.set_bool("two_factor_switch_on", self.state_.two_factor_enabled);
        call(self.host_.show_toast, error_text(result.error()));
        return;
      }
      self.state_.pending_two_factor_mode = enabled ? "2fa-on" : "2fa-off";
      self.props_.set_text("two_factor_dialog_title",
                           enabled ? "Включить двухэтапную проверку" : "Выключить двухэтапную проверку");
      self.props_.set_text("two_factor_dialog_message", two_factor_request_message(result.value()));
      self.props_.set_text("two_factor_code_label", "Код из письма");
      self.props_.set_text("two_factor_dialog_error", "");
      self.props_.set_bool("two_factor_dialog_open", true);
    });
  });
}

void AccountActions::on_confirm_2fa_change(const std::string& code) {
  if (!state_.pending_two_factor_mode) {
    props_.set_bool("two_factor_dialog_open", false);
    return;
  }
  std::string trimmed(zz::trim_white_space(code));
  if (trimmed.empty()) {
    props_.set_text("two_factor_dialog_error", "Введите код");
    return;
  }
  bool enabled = *state_.pending_two_factor_mode == "2fa-on";
  std::uint64_t account = account_generation_->load();
  run([api = api_, account, enabled, trimmed](Poster post) {
    auto result = api->request("POST", "/users/2fa/confirm", Json{{"enabled", enabled}, {"code", trimmed}});
    post([account, enabled, result](AccountActions& self) {
      if (!self.current(account)) return;
      if (!result) {
        if (self.ends_expired_session(result.error())) return;
        self.props_.set_text("two_factor_dialog_error", error_text(result.error()));
        return;
      }
      TwoFactorConfirmReply reply = read_two_factor_confirm(result.value());
      if (!reply.accepted) {
        self.props_.set_text("two_factor_dialog_error", reply.error);
        return;
      }
      self.state_.pending_two_factor_mode.reset();
      self.props_.set_bool("two_factor_dialog_open", false);
      self.state_.two_factor_enabled = enabled;
      self.props_.set_bool("two_factor_switch_on", enabled);
      call(self.host_.show_toast,
           std::string(enabled ? "Двухэтапная проверка включена" : "Двухэтапная проверка выключена"));
      self.load_security_overview();
    });
  });
}

void AccountActions::on_two_factor_dialog_cancel() {
  if (state_.pending_two_factor_mode) {
    state_.pending_two_factor_mode.reset();
    props_.set_bool("two_factor_switch_on", state_.two_factor_enabled);
  }
  props_.set_bool("two_factor_dialog_open", false);
}

// ---------------------------------------------------------------------------------------------
// Security overview and sessions

void AccountActions::load_security_overview() {
  std::uint64_t account = account_generation_->load();
  run([api = api_, account](Poster post) {
    auto status = api->request("GET", "/users/security-status", nullptr);
    auto sessions = api->request("GET", "/users/sessions", nullptr);
    post([account, status, sessions](AccountActions& self) {
      if (!self.current(account)) return;
      if (status) {
        SecurityStatus s = read_security_status(status.value());
        self.state_.two_factor_enabled = s.two_factor_enabled;
        self.props_.set_bool("two_factor_switch_on", s.two_factor_enabled);
        self.props_.set_text("two_factor_caption", s.caption);
      }
      if (sessions) self.props_.set_rows("session_rows", session_rows(sessions.value(), self.now_()));
      if (!status && self.ends_expired_session(status.error())) return;
      if (!sessions) self.ends_expired_session(sessions.error());
    });
  });
}

void AccountActions::on_revoke_session(const std::string& session_id) {
  auto path = session_revoke_path(session_id);
  if (!path) return;
  revoke_sessions(*path, "Сеанс завершён");
}

void AccountActions::on_revoke_other_sessions() {
  revoke_sessions(std::string(kRevokeOthersPath), "Все другие сеансы завершены");
}

// Ends one or all other sessions; either way the list is reloaded so it shows what the service
// now holds.
void AccountActions::revoke_sessions(std::string path, std::string done_text) {
  std::uint64_t account = account_generation_->load();
  run([api = api_, account, path = std::move(path), done_text = std::move(done_text)](Poster post) {
    auto result = api->request("DELETE", path, nullptr);
    post([account, result, done_text](AccountActions& self) {
      if (!self.current(account)) return;
      if (!result) {
        if (self.ends_expired_session(result.error())) return;
        call(self.host_.show_toast, "Не удалось: " + error_text(result.error()));
      } else {
        call(self.host_.show_toast, done_text);
      }
      self.load_security_overview();
    });
  });
}

void AccountActions::on_settings_tab_opened() {
  props_.set_bool("autostart_on", ask(host_.autostart_enabled, false));
  load_own_profile();
  load_security_overview();
}

void AccountActions::on_chat_menu_action(const std::string& key) {
  defer([key](AccountActions& self) { call(self.host_.chat_menu_action, key); });
}

// ---------------------------------------------------------------------------------------------
// PropertyStore

void PropertyStore::set_bool(std::string_view name, bool value) { values_[std::string(name)] = value; }
void PropertyStore::set_int(std::string_view name, int value) { values_[std::string(name)] = value; }
void PropertyStore::set_text(std::string_view name, const std::string& value) {
  values_[std::string(name)] = value;
}
void PropertyStore::set_rows(std::string_view name, const std::vector<Row>& rows) {
  rows_[std::string(name)] = rows;
}
bool PropertyStore::get_bool(std::string_view name) const {
  auto it = values_.find(name);
  return it != values_.end() && it->second.is_boolean() && it->second.get<bool>();
}
int PropertyStore::get_int(std::string_view name) const {
  auto it = values_.find(name);
  return it != values_.end() && it->second.is_number_integer() ? it->second.get<int>() : 0;
}
std::string PropertyStore::get_text(std::string_view name) const {
  auto it = values_.find(name);
  return it != values_.end() && it->second.is_string() ? it->second.get<std::string>() : std::string();
}
std::vector<Row> PropertyStore::get_rows(std::string_view name) const {
  auto it = rows_.find(name);
  return it != rows_.end() ? it->second : std::vector<Row>();
}
bool PropertyStore::has(std::string_view name) const {
  return values_.find(name) != values_.end() || rows_.find(name) != rows_.end();
}

}  // namespace zz::account
