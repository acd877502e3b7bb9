// Profile view, edit form, photo, privacy, two-step settings, sessions, blocked users, theme,
// text size, local switches and the deferred hand-offs against a scripted service.

#include <gtest/gtest.h>

#include <algorithm>

#include "account_harness.h"

namespace zz::account::test {
namespace {

bool has_toast(const Harness& h, const std::string& text) {
  return std::find(h.host.toasts.begin(), h.host.toasts.end(), text) != h.host.toasts.end();
}

TEST(UserProfileView, OnlyTheAnswerOfTheProfileStillShownApplies) {
  Harness h;
  h.signed_in();
  h.api->reply("GET /users/profile/a", Json{{"user", {{"_id", "a"}, {"name", "Анна"}, {"bio", "A"}}}});
  h.api->reply("GET /users/profile/b", Json{{"user", {{"_id", "b"}, {"name", "Борис"}, {"bio", "B"}}}});
  h.actions->open_user_profile("a", "Анна", "");
  h.threads.run_workers();
  h.actions->open_user_profile("b", "Борис", "");
  h.threads.drain();
  EXPECT_EQ(h.props.get_text("profile_about"), "B");
  EXPECT_EQ(h.props.get_text("profile_name"), "Борис");

  // Opening a chat (a new view generation) voids the answer in flight.
  h.actions->open_user_profile("a", "Анна", "");
  h.threads.run_workers();
  ++h.host.view_generation;
  h.threads.drain();
  EXPECT_EQ(h.props.get_text("profile_about"), "");
  EXPECT_TRUE(h.props.get_bool("profile_loading"));

  // Closing the panel voids it too.
  h.actions->open_user_profile("a", "Анна", "");
  h.threads.run_workers();
  h.actions->close_profile_panel();
  h.threads.drain();
  EXPECT_EQ(h.props.get_text("profile_about"), "");
}

TEST(UserProfileView, OffersChatOwnProfileAndErrors) {
  struct Case {
    const char* name;
    std::string user_id;
    std::optional<std::string> open_partner;
    bool offers_chat;
    const char* status;
    int contact_loads;
  };
  const Case cases[] = {
      {"another user, no chat open", "u2", std::nullopt, true, "был(а) недавно", 1},
      {"the open chat's partner", "u2", std::string("u2"), false, "был(а) недавно", 1},
      {"a chat with someone else", "u2", std::string("u3"), true, "был(а) недавно", 1},
      {"open chat without partner", "u2", std::string(""), true, "был(а) недавно", 1},
      {"own profile", "u1", std::nullopt, false, "это вы", 0},
  };
  for (const auto& c : cases) {
    Harness h;
    h.signed_in("u1");
    h.host.open_chat_partner = c.open_partner;
    h.api->reply("GET /users/profile/" + c.user_id, Json{{"_id", c.user_id}});
    h.actions->open_user_profile(c.user_id, "Имя", "");
    h.threads.drain();
    EXPECT_EQ(h.props.get_bool("profile_offers_chat"), c.offers_chat) << c.name;
    EXPECT_EQ(h.props.get_text("profile_status"), c.status) << c.name;
    EXPECT_EQ(h.props.get_bool("profile_is_own"), c.user_id == "u1") << c.name;
    EXPECT_EQ(h.host.contact_loads, c.contact_loads) << c.name;
    EXPECT_EQ(h.props.get_text("profile_name"), "Имя") << c.name;
    EXPECT_FALSE(h.props.get_bool("profile_loading")) << c.name;
  }

  Harness h;
  h.signed_in();
  h.api->fail("GET /users/profile/x%2Fy", ApiError::http(404, Json{{"error", "Пользователь не найден"}}));
  h.actions->open_user_profile("x/y", "Кто-то", "");
  h.threads.drain();
  EXPECT_EQ(h.props.get_text("profile_error"), "Пользователь не найден");
  EXPECT_EQ(h.props.get_text("profile_letter"), "К");
  // An empty id never asks for the bare collection path.
  h.actions->open_user_profile("", "Без id", "");
  h.threads.drain();
  EXPECT_TRUE(h.api->sent_to("/users/profile/").empty());
  EXPECT_FALSE(h.props.get_bool("profile_loading"));
}

TEST(EditForm, OwnProfileSaveAndItsFailures) {
  Harness h;
  h.signed_in("u1", "Демо");
  h.props.set_text("profile_name", "");
  h.props.set_text("profile_handle", "@demo_user");
  h.props.set_text("profile_about", "a < b");
  h.actions->open_profile_edit_form();
  EXPECT_EQ(h.props.get_text("edit_form_name"), "Демо");
  EXPECT_EQ(h.props.get_text("edit_form_username"), "demo_user");
  EXPECT_EQ(h.props.get_text("edit_form_bio"), "a < b");
  EXPECT_TRUE(h.props.get_bool("edit_form_open"));

  h.props.set_text("edit_form_name", "Д");
  h.actions->on_save_edit_form();
  EXPECT_EQ(h.props.get_text("edit_form_error"), "Имя — хотя бы 2 символа");
  EXPECT_TRUE(h.threads.workers.empty());

  h.props.set_text("edit_form_name", " Демо Новый ");
  h.api->fail("POST /users/update", ApiError::http(409, Json{{"error", "Эта ссылка уже занята"}}));
  h.actions->on_save_edit_form();
  EXPECT_TRUE(h.props.get_bool("edit_form_busy"));
  h.threads.drain();
  EXPECT_EQ(h.props.get_text("edit_form_error"), "Эта ссылка уже занята");
  EXPECT_TRUE(h.props.get_bool("edit_form_open"));
  EXPECT_FALSE(h.props.get_bool("edit_form_busy"));

  h.api->reply("POST /users/update", Json::object());
  h.api->reply("GET /users/profile/u1", Json{{"_id", "u1"}, {"name", "Демо Новый"}});
  h.actions->on_save_edit_form();
  h.threads.drain();
  EXPECT_EQ(h.api->sent_to("/users/update").back().body.dump(), R"({"bio":"a < b","username":"Демо Новый"})");
  EXPECT_FALSE(h.props.get_bool("edit_form_open"));
  EXPECT_EQ(h.host.session->user_name, "Демо Новый");
  EXPECT_EQ(h.host.saved_session->user_name, "Демо Новый");
  EXPECT_EQ(h.props.get_text("own_name"), "Демо Новый");
  EXPECT_TRUE(has_toast(h, "Профиль сохранён"));
  EXPECT_EQ(h.api->sent_to("/users/profile/u1").size(), 1u);
  EXPECT_EQ(h.props.get_text("profile_status"), "это вы");
}

TEST(EditForm, GroupKind) {
  Harness h;
  h.signed_in();
  h.props.set_text("edit_form_kind", "group");
  h.props.set_text("edit_form_name", "  Проект  ");
  h.props.set_text("edit_form_bio", " описание ");
  h.actions->on_save_edit_form();  // no info panel chat: ignored
  EXPECT_TRUE(h.host.group_saves.empty());
  EXPECT_FALSE(h.props.get_bool("edit_form_busy"));

  h.host.info_chat_id = "c1";
  h.actions->on_save_edit_form();
  std::vector<std::string> expected = {"c1|Проект|описание"};
  EXPECT_EQ(h.host.group_saves, expected);
  EXPECT_TRUE(h.props.get_bool("edit_form_busy"));

  h.props.set_text("edit_form_name", "   ");
  h.actions->on_save_edit_form();
  EXPECT_EQ(h.props.get_text("edit_form_error"), "Название — от 1 до 50 символов");
  EXPECT_EQ(h.host.group_saves.size(), 1u);
}

TEST(Photo, UploadThenUpdateOrTheFailureToast) {
  struct Case {
    const char* name;
    std::optional<Json> upload;  // nothing: the upload fails with 413
    std::optional<ApiError> update_error;
    const char* toast;
    bool update_sent;
  };
  const Case cases[] = {
      {"stored", Json{{"url", "/uploads/new.jpg"}}, std::nullopt, "Фото профиля обновлено", true},
      {"no url", Json{{"ok", true}}, std::nullopt, "Фото не загружено: Нет связи с сервером (сервер не вернул адрес файла)",
       false},
      {"empty url", Json{{"url", ""}}, std::nullopt,
       "Фото не загружено: Нет связи с сервером (сервер не вернул адрес файла)", false},
      {"upload refused", std::nullopt, std::nullopt, "Фото не загружено: Файл слишком большой", false},
      {"update refused", Json{{"url", "/uploads/new.jpg"}}, ApiError::http(400, Json{{"error", "Плохой адрес"}}),
       "Фото не загружено: Плохой адрес", true},
  };
  for (const auto& c : cases) {
    Harness h;
    h.signed_in();
    h.props.set_bool("profile_panel_open", true);
    h.props.set_bool("profile_is_own", true);
    if (c.upload) h.api->reply("UPLOAD /upload", *c.upload);
    else h.api->fail("UPLOAD /upload", ApiError::http(413, Json{{"error", "Файл слишком большой"}}));
    if (c.update_error) h.api->fail("POST /users/update", *c.update_error);
    else h.api->reply("POST /users/update", Json::object());
    h.actions->upload_own_avatar("/tmp/me.png", "me.png", "image/png");
    h.threads.drain();
    EXPECT_EQ(h.host.toasts.front(), "Загрузка фото…") << c.name;
    EXPECT_EQ(h.host.toasts.back(), c.toast) << c.name;
    EXPECT_EQ(h.api->sent_to("/users/update").size(), c.update_sent ? 1u : 0u) << c.name;
    bool stored = std::string(c.toast) == "Фото профиля обновлено";
    EXPECT_EQ(h.actions->state().own_avatar_url, stored ? "/uploads/new.jpg" : "") << c.name;
    EXPECT_EQ(h.host.profile_avatars.size(), stored ? 1u : 0u) << c.name;
  }

  // Signed out between the upload and the profile update: the photo goes on no account.
  Harness h;
  h.signed_in();
  h.api->on("UPLOAD /upload", [&h](const SentRequest&) {
    h.actions->end_session("");  // stands in for a sign-out on the UI thread meanwhile
    return ApiResult<Json>(Json{{"url", "/uploads/new.jpg"}});
  });
  h.api->reply("POST /users/update", Json::object());
  h.actions->upload_own_avatar("/tmp/me.png", "me.png", "image/png");
  h.threads.drain();
  EXPECT_TRUE(h.api->sent_to("/users/update").empty());
  EXPECT_FALSE(has_toast(h, "Фото профиля обновлено"));
}

TEST(Photo, PickIsDeferred) {
  Harness h;
  h.actions->on_pick_photo();
  EXPECT_EQ(h.host.avatar_picks, 0);
  h.threads.drain();
  EXPECT_EQ(h.host.avatar_picks, 1);
}

TEST(Privacy, SwitchFlipsBackWhenTheSaveFails) {
  Harness h;
  h.signed_in();
  h.api->reply("GET /auth/me", Json{{"_id", "u1"}, {"settings", {{"privacy", {{"readReceipts", true}}}}}});
  h.actions->load_own_profile();
  h.threads.drain();
  ASSERT_TRUE(h.props.get_bool("read_receipts_on"));

  h.api->fail("POST /users/update", ApiError::transport("Connection refused"));
  h.actions->on_read_receipts_toggled(false);
  EXPECT_FALSE(h.props.get_bool("read_receipts_on"));  // shown at once
  h.threads.drain();
  EXPECT_TRUE(h.props.get_bool("read_receipts_on"));
  EXPECT_EQ(h.host.toasts.back(), "Не сохранено: Нет связи с сервером (Connection refused)");

  h.api->reply("POST /users/update", Json::object());
  h.actions->on_read_receipts_toggled(false);
  h.threads.drain();
  EXPECT_FALSE(h.props.get_bool("read_receipts_on"));
  EXPECT_EQ(h.host.toasts.back(), "Настройка сохранена");
  EXPECT_EQ(h.api->sent_to("/users/update").back().body.dump(),
            R"({"settings":{"privacy":{"readReceipts":false}}})");
}

TEST(Privacy, PickerChoiceSendsOnlyAChange) {
  Harness h;
  h.signed_in();
  h.api->reply("POST /users/update", Json::object());

  // Before the own profile is loaded the marked "Все" is only a guess: choosing it is sent.
  h.actions->on_open_privacy_settings("online");
  EXPECT_FALSE(h.host.picker_mode.has_value());  // deferred to the next turn
  h.threads.drain();
  EXPECT_EQ(h.host.picker_mode, "privacy");
  EXPECT_EQ(h.host.picker_context, "online");
  h.actions->privacy_picker_choice("online", "everyone");
  h.threads.drain();
  EXPECT_EQ(h.api->sent_to("/users/update").size(), 1u);
  EXPECT_FALSE(h.host.picker_mode.has_value());

  h.api->reply("GET /auth/me", Json{{"settings", {{"privacy", {{"online", "contacts"}}}}}});
  h.actions->load_own_profile();
  h.threads.drain();
  EXPECT_EQ(h.props.get_rows("privacy_rows").at(0).subtitle, "Мои контакты");
  h.actions->open_privacy_picker("online");
  EXPECT_EQ(h.host.picker_title, "Кто видит, что я в сети");
  EXPECT_EQ(h.host.picker_items.at(1).subtitle, "выбрано сейчас");
  h.actions->privacy_picker_choice("online", "contacts");
  h.threads.drain();
  EXPECT_EQ(h.api->sent_to("/users/update").size(), 1u);
  h.actions->privacy_picker_choice("online", "nobody");
  h.threads.drain();
  EXPECT_EQ(h.api->sent_to("/users/update").size(), 2u);
  EXPECT_EQ(h.props.get_rows("privacy_rows").at(0).subtitle, "Никто");

  // A key that is not in the table opens nothing.
  h.actions->open_privacy_picker("phone");
  EXPECT_FALSE(h.host.picker_mode.has_value());
}

TEST(TwoStep, RequestConfirmAndCancel) {
  Harness h;
  h.signed_in();
  h.api->reply("POST /users/2fa/request", Json{{"message", ""}});
  h.api->reply("GET /users/security-status", Json{{"twoFactorEnabled", true}});
  h.api->reply("GET /users/sessions", Json::array());

  h.actions->on_request_2fa_change(true);
  h.threads.drain();
  EXPECT_TRUE(h.props.get_bool("two_factor_dialog_open"));
  EXPECT_EQ(h.props.get_text("two_factor_dialog_title"), "Включить двухэтапную проверку");
  EXPECT_EQ(h.props.get_text("two_factor_dialog_message"), "Мы отправили код на почту аккаунта. Введите его ниже.");
  EXPECT_EQ(h.props.get_text("two_factor_code_label"), "Код из письма");

  h.actions->on_confirm_2fa_change(" \u00a0 ");
  EXPECT_EQ(h.props.get_text("two_factor_dialog_error"), "Введите код");
  EXPECT_TRUE(h.threads.workers.empty());

  // Only an answer that says so counts as done.
  const std::pair<Json, const char*> refusals[] = {
      {Json::object(), "Неверный код"},
      {Json{{"success", "true"}}, "Неверный код"},
      {Json{{"success", false}, {"error", "Код не подошёл"}}, "Код не подошёл"},
  };
  for (const auto& [answer, error] : refusals) {
    h.api->reply("POST /users/2fa/confirm", answer);
    h.actions->on_confirm_2fa_change(" 111111 ");
    h.threads.drain();
    EXPECT_EQ(h.props.get_text("two_factor_dialog_error"), error) << answer.dump();
    EXPECT_TRUE(h.props.get_bool("two_factor_dialog_open"));
    EXPECT_FALSE(h.actions->state().two_factor_enabled);
  }
  EXPECT_EQ(h.api->sent_to("/users/2fa/confirm").back().body.dump(), R"({"code":"111111","enabled":true})");

  h.api->reply("POST /users/2fa/confirm", Json{{"success", true}});
  h.actions->on_confirm_2fa_change("111111");
  h.threads.drain();
  EXPECT_FALSE(h.props.get_bool("two_factor_dialog_open"));
  EXPECT_TRUE(h.actions->state().two_factor_enabled);
  EXPECT_TRUE(h.props.get_bool("two_factor_switch_on"));
  EXPECT_EQ(h.host.toasts.back(), "Двухэтапная проверка включена");
  EXPECT_EQ(h.api->sent_to("/users/security-status").size(), 1u);

  // Switching off, then cancelling: the switch returns to the confirmed state.
  h.actions->on_request_2fa_change(false);
  h.threads.drain();
  h.props.set_bool("two_factor_switch_on", false);  // the page shows the flipped switch
  h.actions->on_two_factor_dialog_cancel();
  EXPECT_TRUE(h.props.get_bool("two_factor_switch_on"));
  EXPECT_FALSE(h.props.get_bool("two_factor_dialog_open"));
  h.actions->on_confirm_2fa_change("111111");  // nothing pending any more
  EXPECT_TRUE(h.threads.workers.empty());
}

TEST(TwoStep, FailedRequestPutsTheSwitchBack) {
  Harness h;
  h.signed_in();
  h.api->fail("POST /users/2fa/request", ApiError::http(403, Json{{"error", "Сначала подтвердите почту"}}));
  h.props.set_bool("two_factor_switch_on", true);
  h.actions->on_request_2fa_change(true);
  h.threads.drain();
  EXPECT_FALSE(h.props.get_bool("two_factor_switch_on"));
  EXPECT_EQ(h.host.toasts.back(), "Сначала подтвердите почту");
  EXPECT_FALSE(h.props.get_bool("two_factor_dialog_open"));
}

TEST(Sessions, RevokeOneOrAllOthersThenReload) {
  Harness h;
  h.signed_in();
  h.api->reply("GET /users/security-status", Json{{"twoFactorEnabled", false}, {"emailVerified", false}});
  h.api->reply("GET /users/sessions", Json::array({Json{{"id", "cur"}, {"isCurrent", true}},
                                                   Json{{"id", "a/b"}, {"deviceName", "Pixel"}}}));
  h.api->reply("DELETE /users/sessions/a%2Fb", Json::object());
  h.api->fail("DELETE /users/sessions/actions/revoke-others", ApiError::http(500, nullptr));

  h.actions->load_security_overview();
  h.threads.drain();
  EXPECT_EQ(h.props.get_text("two_factor_caption"), "Сначала подтвердите почту — без этого 2FA не включить");
  auto rows = h.props.get_rows("session_rows");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].subtitle, "этот компьютер");

  h.actions->on_revoke_session("");  // a row without id sends nothing
  EXPECT_TRUE(h.threads.workers.empty());

  h.actions->on_revoke_session(rows[1].id);
  h.threads.drain();
  EXPECT_EQ(h.host.toasts.back(), "Сеанс завершён");
  h.actions->on_revoke_other_sessions();
  h.threads.drain();
  EXPECT_EQ(h.host.toasts.back(), "Не удалось: Ошибка сервера (500)");
  EXPECT_EQ(h.api->sent_to("/users/sessions").size(), 3u);  // the first load and one per end
  EXPECT_TRUE(h.api->sent_to("/users/sessions/").empty());
}

TEST(Sessions, FailedHalvesKeepWhatIsShown) {
  Harness h;
  h.signed_in();
  h.api->reply("GET /users/security-status", Json{{"twoFactorEnabled", true}});
  h.api->reply("GET /users/sessions", Json::array({Json{{"id", "s1"}}}));
  h.actions->load_security_overview();
  h.threads.drain();
  h.api->fail("GET /users/security-status", ApiError::transport("timeout"));
  h.api->reply("GET /users/sessions", Json{{"not", "an array"}});
  h.actions->load_security_overview();
  h.threads.drain();
  EXPECT_TRUE(h.props.get_bool("two_factor_switch_on"));
  EXPECT_EQ(h.props.get_text("two_factor_caption"), "Включена: при входе с нового устройства нужен код");
  EXPECT_TRUE(h.props.get_rows("session_rows").empty());
  EXPECT_TRUE(h.host.toasts.empty());
}

TEST(Blocked, ListConfirmAndUnblock) {
  Harness h;
  h.signed_in();
  h.api->reply("GET /users/blocked", Json::array({Json{{"_id", "u3"}, {"name", "Борис &amp; Ко"}, {"handle", "boris"}},
                                                  Json{{"name", "без id"}}}));
  h.api->reply("POST /users/block", Json::object());
  h.actions->on_open_blocked_users();
  EXPECT_EQ(h.host.picker_mode, "blocked");
  EXPECT_EQ(h.host.picker_title, "Заблокированные");
  EXPECT_TRUE(h.props.get_bool("picker_busy"));
  h.threads.drain();
  EXPECT_FALSE(h.props.get_bool("picker_busy"));
  ASSERT_EQ(h.host.picker_items.size(), 1u);
  EXPECT_EQ(h.host.picker_items[0].subtitle, "@boris");
  EXPECT_EQ(h.props.get_text("picker_hint"), "Нажмите на человека, чтобы разблокировать.");

  h.actions->blocked_picker_choice("u3");
  EXPECT_FALSE(h.host.picker_mode.has_value());
  std::vector<std::string> expected = {"unblock", "u3",
                                       "Разблокировать «Борис & Ко»? Этот человек снова сможет писать и звонить вам.",
                                       "Разблокировать"};
  EXPECT_EQ(h.host.confirmation, expected);
  EXPECT_TRUE(h.threads.workers.empty());  // nothing before the confirmation

  h.actions->confirm_unblock("u3");
  h.threads.drain();
  EXPECT_EQ(h.api->sent_to("/users/block").at(0).body.dump(), R"({"blocked":false,"userId":"u3"})");
  EXPECT_EQ(h.host.toasts.back(), "Пользователь разблокирован");
  EXPECT_EQ(h.host.chat_list_loads, 1);
}

TEST(Blocked, EmptyFailedAndLateAnswers) {
  Harness h;
  h.signed_in();
  h.api->reply("GET /users/blocked", Json::array());
  h.actions->on_open_blocked_users();
  h.threads.drain();
  EXPECT_EQ(h.props.get_text("picker_hint"), "Вы никого не заблокировали.");

  h.api->fail("GET /users/blocked", ApiError::http(500, Json{{"error", "Сбой"}}));
  h.actions->on_open_blocked_users();
  h.threads.drain();
  EXPECT_EQ(h.props.get_text("picker_hint"), "Не удалось загрузить: Сбой");

  // The picker was reused for another purpose before the answer came.
  h.api->reply("GET /users/blocked", Json::array({Json{{"_id", "u3"}}}));
  h.actions->on_open_blocked_users();
  h.threads.run_workers();
  h.host.picker_mode = "forward";
  h.host.picker_items.clear();
  h.threads.drain();
  EXPECT_TRUE(h.host.picker_items.empty());

  h.api->fail("POST /users/block", ApiError::transport("reset"));
  h.actions->confirm_unblock("u3");
  h.threads.drain();
  EXPECT_EQ(h.host.toasts.back(), "Не удалось разблокировать: Нет связи с сервером (reset)");
  EXPECT_EQ(h.host.chat_list_loads, 0);
}

TEST(Appearance, ThemeAndTextSize) {
  struct ThemeCase {
    const char* stored;
    const char* chosen;
    const char* applied;
    int writes;
  };
  const ThemeCase themes[] = {
      {"light", "sunset", "sunset", 1}, {"dark", "", "light", 1},   {"dark", "Dark", "light", 1},
      {"neon", "neon", "neon", 0},      {"light", "nope", "light", 0},
  };
  for (const auto& c : themes) {
    Harness h;
    h.host.settings.theme = c.stored;
    h.actions->on_theme_selected(c.chosen);
    EXPECT_EQ(h.host.theme_colors, c.applied) << c.chosen;
    EXPECT_EQ(h.props.get_text("theme_id"), c.applied) << c.chosen;
    EXPECT_EQ(h.host.settings.theme, c.applied) << c.chosen;
    EXPECT_EQ(h.host.settings_writes, c.writes) << c.chosen;
  }
  const std::pair<int, int> sizes[] = {{-5, 12}, {0, 12}, {12, 12}, {13, 13}, {17, 17}, {22, 22}, {23, 22}, {100, 22}};
  for (const auto& [given, shown] : sizes) {
    Harness h;
    h.actions->on_font_size_changed(given);
    EXPECT_EQ(h.props.get_int("message_font_size"), shown) << given;
    EXPECT_EQ(h.host.settings.font_size, static_cast<std::uint32_t>(shown)) << given;
  }
}

TEST(LocalSwitches, SoundNotifyAutostartAndUpdateNotice) {
  Harness h;
  h.actions->on_sound_toggled(true);
  h.actions->on_sound_toggled(false);
  EXPECT_EQ(h.host.sounds, 1);
  EXPECT_FALSE(h.host.settings.sound);
  h.actions->on_notify_toggled(false);
  EXPECT_FALSE(h.host.settings.notify);
  EXPECT_FALSE(h.props.get_bool("notify_on"));

  h.actions->on_autostart_toggled(true);
  EXPECT_TRUE(h.props.get_bool("autostart_on"));
  h.host.autostart_writable = false;
  h.actions->on_autostart_toggled(false);
  EXPECT_TRUE(h.props.get_bool("autostart_on"));  // shows the real state
  EXPECT_EQ(h.host.toasts, std::vector<std::string>{"Не удалось изменить автозапуск"});

  struct NoticeCase {
    const char* mode;
    bool dont_show;
    std::optional<std::string> offered;
    const char* stored;
  };
  const NoticeCase notices[] = {
      {"update", true, std::string("0.8.0"), "0.8.0"},
      {"update", false, std::string("0.8.0"), ""},
      {"whats-new", true, std::string("0.8.0"), ""},
      {"update", true, std::nullopt, ""},
  };
  for (const auto& c : notices) {
    Harness n;
    n.props.set_text("info_dialog_mode", c.mode);
    n.props.set_bool("info_dialog_open", true);
    n.host.offered_update = c.offered;
    n.actions->on_info_dialog_closed(c.dont_show);
    EXPECT_FALSE(n.props.get_bool("info_dialog_open"));
    EXPECT_EQ(n.host.settings.update_dismissed, c.stored) << c.mode << c.dont_show;
  }
}

TEST(SavedFile, NoticeOfTheSavedPathOrTheFailure) {
  Harness h;
  h.actions->save_file_result(std::string("/home/u/Downloads/Duvuvura/отчёт.pdf"));
  h.actions->save_file_result(ApiError::http(404, Json{{"error", "Файл удалён"}}));
  std::vector<std::string> expected = {"Сохранено: /home/u/Downloads/Duvuvura/отчёт.pdf",
                                       "Не удалось сохранить: Файл удалён"};
  EXPECT_EQ(h.host.toasts, expected);
}

TEST(ChatMenu, KeyReachesTheChatActionsOnceAfterTheCallback) {
  Harness h;
  h.actions->on_chat_menu_action("mute-480");
  EXPECT_TRUE(h.host.chat_menu_keys.empty());
  h.threads.drain();
  h.threads.drain();
  EXPECT_EQ(h.host.chat_menu_keys, std::vector<std::string>{"mute-480"});
}

TEST(Lifetime, ResultsAfterTheActionsAreGoneAreDropped) {
  Harness h;
  h.signed_in();
  h.api->reply("GET /auth/me", Json{{"name", "x"}});
  h.actions->load_own_profile();
  h.actions->on_chat_menu_action("pin");
  h.threads.run_workers();
  h.actions.reset();
  h.threads.drain();
  EXPECT_TRUE(h.host.chat_menu_keys.empty());
  EXPECT_FALSE(h.props.has("own_name"));
}

}  // namespace
}  // namespace zz::account::test
