// Profile view, edit form, photo, privacy, two-step settings, sessions, blocked users, theme,
// text size, local switches and the deferred hand-offs against a scripted service.

#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "account/profile.h"
#include "account_harness.h"
#include "model/text.h"
#include "platform/trace.h"
#include "support/test_paths.h"

namespace zz::account::test {
namespace {

bool has_toast(const Harness& h, const std::string& text) {
  return std::find(h.shell.toasts.begin(), h.shell.toasts.end(), text) != h.shell.toasts.end();
}

TEST(UserProfileView, OnlyTheAnswerOfTheProfileStillShownApplies) {
  Harness h;
  h.signed_in();
  h.api->reply("GET /users/profile/a", Json{{"user", {{"_id", "a"}, {"name", "Анна"}, {"bio", "A"}}}});
  h.api->reply("GET /users/profile/b", Json{{"user", {{"_id", "b"}, {"name", "Борис"}, {"bio", "B"}}}});
  h.actions->profile().open_user_profile("a", "Анна");
  h.threads.run_workers();
  h.actions->profile().open_user_profile("b", "Борис");
  h.threads.drain();
  EXPECT_EQ(h.panel.about, "B");
  EXPECT_EQ(h.panel.name, "Борис");

  // Opening a chat (a new view generation) voids the answer in flight.
  h.actions->profile().open_user_profile("a", "Анна");
  h.threads.run_workers();
  h.owner.raise_view_generation();
  h.threads.drain();
  EXPECT_EQ(h.panel.about, "");
  EXPECT_TRUE(h.panel.loading);

  // Closing the panel voids it too.
  h.actions->profile().open_user_profile("a", "Анна");
  h.threads.run_workers();
  h.actions->on_profile_panel_close();
  h.threads.drain();
  EXPECT_EQ(h.panel.about, "");
}

TEST(UserProfileView, OffersChatOwnProfileAndErrors) {
  // The open chat's partner is whom "write" would only open again: it is not offered.
  struct Case {
    const char* name;
    std::string user_id;
    std::string open_chat_partner;  // empty: no chat open, or not a private one
    Json answer;
    bool offers_chat;
    const char* status;
  };
  const Case cases[] = {
      {"another user", "u2", "", Json{{"_id", "u2"}}, true, "был(а) недавно"},
      {"own profile", "u1", "", Json{{"_id", "u1"}}, false, "это вы"},
      {"the open chat's partner", "u2", "u2", Json{{"_id", "u2"}}, false, "был(а) недавно"},
      {"the partner, the answer naming it by id", "u2", "u2", Json{{"user", {{"id", "u2"}}}}, false, "был(а) недавно"},
      {"another chat's partner open", "u2", "u3", Json{{"_id", "u2"}}, true, "был(а) недавно"},
      {"own profile from the open chat", "u1", "u2", Json{{"_id", "u1"}}, false, "это вы"},
  };
  for (const auto& c : cases) {
    Harness h;
    h.signed_in("u1");
    h.shell.open_chat_partner = c.open_chat_partner;
    h.api->reply("GET /users/profile/" + c.user_id, c.answer);
    h.actions->profile().open_user_profile(c.user_id, "Имя");
    EXPECT_FALSE(h.panel.offers_chat) << c.name;  // nothing offered while it loads
    h.threads.drain();
    EXPECT_EQ(h.panel.offers_chat, c.offers_chat) << c.name;
    EXPECT_EQ(h.panel.status, c.status) << c.name;
    EXPECT_EQ(h.panel.is_own, c.user_id == "u1") << c.name;
    EXPECT_EQ(h.panel.name, "Имя") << c.name;
    EXPECT_FALSE(h.panel.loading) << c.name;
  }

  Harness h;
  h.signed_in();
  h.api->fail("GET /users/profile/x%2Fy", api::ApiError::http(404, Json{{"error", "Пользователь не найден"}}));
  h.actions->profile().open_user_profile("x/y", "Кто-то");
  h.threads.drain();
  EXPECT_EQ(h.panel.error, "Пользователь не найден");
  EXPECT_EQ(h.panel.letter, "К");
  // An empty id never asks for the bare collection path.
  h.actions->profile().open_user_profile("", "Без id");
  h.threads.drain();
  EXPECT_TRUE(h.api->sent_to("/users/profile/").empty());
  EXPECT_FALSE(h.panel.loading);
}

TEST(EditForm, OwnProfileSaveAndItsFailures) {
  Harness h;
  h.signed_in("u1", "Демо");
  h.panel.name = "";
  h.panel.handle = "@demo_user";
  h.panel.about = "a < b";
  h.actions->on_edit_profile();
  EXPECT_EQ(h.view.edit_form_name(), "Демо");
  EXPECT_EQ(h.view.edit_form_username(), "demo_user");
  EXPECT_EQ(h.view.edit_form_bio(), "a < b");
  EXPECT_TRUE(h.view.edit_form_open());

  // Each typed field comes back as a callback; the form keeps what was typed, and a save
  // checks it.
  h.actions->on_edit_form_username_edited("demo_2");
  h.actions->on_edit_form_bio_edited("");
  EXPECT_EQ(h.view.edit_form_username(), "demo_2");
  EXPECT_EQ(h.view.edit_form_bio(), "");
  h.actions->on_edit_form_username_edited("demo_user");
  h.actions->on_edit_form_bio_edited("a < b");
  h.actions->on_edit_form_name_edited("Д");
  EXPECT_EQ(h.view.edit_form_name(), "Д");
  h.actions->on_save_edit_form();
  EXPECT_EQ(h.view.edit_form_error(), "Имя — хотя бы 2 символа");
  EXPECT_TRUE(h.threads.workers.empty());

  h.view.set_edit_form_name(" Демо Новый ");
  h.api->fail("POST /users/update", api::ApiError::http(409, Json{{"error", "Эта ссылка уже занята"}}));
  h.actions->on_save_edit_form();
  EXPECT_TRUE(h.view.edit_form_busy());
  h.threads.drain();
  EXPECT_EQ(h.view.edit_form_error(), "Эта ссылка уже занята");
  EXPECT_TRUE(h.view.edit_form_open());
  EXPECT_FALSE(h.view.edit_form_busy());

  h.api->reply("POST /users/update", Json::object());
  h.api->reply("GET /users/profile/u1", Json{{"_id", "u1"}, {"name", "Демо Новый"}});
  h.actions->on_save_edit_form();
  h.threads.drain();
  EXPECT_EQ(h.api->sent_to("/users/update").back().body.dump(), R"({"bio":"a < b","username":"Демо Новый"})");
  EXPECT_FALSE(h.view.edit_form_open());
  EXPECT_EQ(h.owner.current->user_name, "Демо Новый");
  EXPECT_EQ(h.owner.saved->user_name, "Демо Новый");
  EXPECT_EQ(std::count(h.owner.events.begin(), h.owner.events.end(), "save"), 1);
  EXPECT_EQ(h.view.own_name(), "Демо Новый");
  EXPECT_TRUE(has_toast(h, "Профиль сохранён"));
  EXPECT_EQ(h.api->sent_to("/users/profile/u1").size(), 1u);
  EXPECT_EQ(h.panel.status, "это вы");
}

// A bio or a description of megabytes (or one unbroken word of them) gives the form's one-line
// field only its beginning, which the window lays out at once; the whole text stays with the
// form: a save made without editing that field checks the whole text, and the group info
// reads the whole description back. Once the field is edited, what was typed is what counts.
TEST(EditForm, AHugeTextGivesTheFieldItsBeginningAndIsKeptWhole) {
  std::string words;
  while (words.size() < 5'000'000) words += "описание клуба ";
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"5 MB of words", words},
      {"one unbroken 5 MB word", std::string(5'000'000, 'x')},
      {"emoji across the bound",
       [] {
         std::string e(account::kEditFieldLength - 1, 'x');
         for (int i = 0; i < 10; ++i) e += "👨‍👩‍👧‍👦";
         return e;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.signed_in("u1", "Демо");
    h.panel.handle = "@demo_user";
    h.panel.about = c.text;
    h.actions->on_edit_profile();
    const std::string field = h.view.edit_form_bio();
    EXPECT_LE(model::utf8_length(field), account::kEditFieldLength);
    EXPECT_GE(model::utf8_length(field), account::kEditFieldLength - 10);
    EXPECT_TRUE(c.text.starts_with(field));
    // Cut between clusters: the field ends in a whole character, never half a family.
    bool between_clusters = false;
    model::for_each_grapheme(c.text, [&](std::size_t, std::size_t end) {
      between_clusters = end == field.size();
      return end < field.size();
    });
    EXPECT_TRUE(between_clusters);
    // Saving with the name changed checks the whole bio, which is too long, and sends nothing.
    h.actions->on_edit_form_name_edited("Демо Новый");
    h.actions->on_save_edit_form();
    EXPECT_EQ(h.view.edit_form_error(), "«О себе» — не больше 300 символов");
    EXPECT_TRUE(h.api->sent_to("/users/update").empty());
    // What the user types in the field replaces the text.
    h.api->reply("POST /users/update", Json::object());
    h.actions->on_edit_form_bio_edited("короче");
    h.actions->on_save_edit_form();
    h.threads.drain();
    ASSERT_EQ(h.api->sent_to("/users/update").size(), 1u);
    EXPECT_EQ(h.api->sent_to("/users/update").back().body.value("bio", ""), "короче");

    // The group form: the field bounded, the description kept whole for the group info.
    h.actions->profile().open_group_form("Клуб", std::make_shared<const std::string>(c.text));
    EXPECT_EQ(h.view.edit_form_bio(), field);
    EXPECT_TRUE(h.actions->profile().typed_group_description() == c.text);
    h.actions->on_edit_form_bio_edited("новое описание");
    EXPECT_EQ(h.actions->profile().typed_group_description(), "новое описание");
    // Opened again with a short description, nothing of the long one is left.
    h.actions->profile().open_group_form("Клуб", std::make_shared<const std::string>("о клубе"));
    EXPECT_EQ(h.view.edit_form_bio(), "о клубе");
    EXPECT_EQ(h.actions->profile().typed_group_description(), "о клубе");
  }
}

// The heap in use now: the arena's and the blocks mapped on their own (a text of megabytes).
std::size_t heap_in_use() {
  const struct mallinfo2 m = ::mallinfo2();
  return m.uordblks + m.hblkhd;
}

// The group info holds its description once; the form opened on a description of megabytes
// keeps that one text, not a copy of its own, until the field is edited.
TEST(EditForm, AHugeDescriptionIsSharedWithTheFormNotCopied) {
  std::string words;
  while (words.size() < 5'000'000) words += "описание клуба ";
  const auto description = std::make_shared<const std::string>(std::move(words));
  Harness h;
  h.signed_in("u1", "Демо");
  const std::size_t before = heap_in_use();
  h.actions->profile().open_group_form("Клуб", description);
  const std::size_t grown = heap_in_use() - std::min(before, heap_in_use());
  EXPECT_LT(grown, 1'000'000u) << "the form took " << grown << " bytes for a description of " << description->size();
  EXPECT_TRUE(h.actions->profile().typed_group_description() == *description);
}

TEST(EditForm, GroupKindIsSavedByTheGroupInfo) {
  // The group form belongs to the group info panel: the account sends nothing of its own and
  // leaves the form to it.
  Harness h;
  h.signed_in();
  h.view.set_edit_form_kind("group");
  h.view.set_edit_form_name("  Проект  ");
  h.view.set_edit_form_bio(" описание ");
  h.view.clear_calls();
  h.actions->on_save_edit_form();
  EXPECT_TRUE(h.threads.workers.empty());
  EXPECT_FALSE(h.view.edit_form_busy());
  EXPECT_TRUE(h.view.calls().empty());
  EXPECT_EQ(h.shell.group_calls, std::vector<std::string>{"save"});
}

TEST(Photo, UploadThenUpdateOrTheFailureToast) {
  struct Case {
    const char* name;
    std::optional<Json> upload;  // nothing: the upload fails with 413
    std::optional<api::ApiError> update_error;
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
      {"update refused", Json{{"url", "/uploads/new.jpg"}}, api::ApiError::http(400, Json{{"error", "Плохой адрес"}}),
       "Фото не загружено: Плохой адрес", true},
  };
  for (const auto& c : cases) {
    Harness h;
    h.signed_in();
    h.panel.panel_open = true;
    h.panel.is_own = true;
    if (c.upload) h.api->reply("UPLOAD /upload", *c.upload);
    else h.api->fail("UPLOAD /upload", api::ApiError::http(413, Json{{"error", "Файл слишком большой"}}));
    if (c.update_error) h.api->fail("POST /users/update", *c.update_error);
    else h.api->reply("POST /users/update", Json::object());
    h.actions->profile().upload_own_avatar("/tmp/me.png", "me.png", "image/png");
    h.threads.drain();
    EXPECT_EQ(h.shell.toasts.front(), "Загрузка фото…") << c.name;
    EXPECT_EQ(h.shell.toasts.back(), c.toast) << c.name;
    EXPECT_EQ(h.api->sent_to("/users/update").size(), c.update_sent ? 1u : 0u) << c.name;
    bool stored = std::string(c.toast) == "Фото профиля обновлено";
    EXPECT_EQ(h.actions->state().own_avatar_url, stored ? "/uploads/new.jpg" : "") << c.name;
  }

  // Signed out between the upload and the profile update: the photo goes on no account.
  Harness h;
  h.signed_in();
  h.api->on("UPLOAD /upload", [&h](const SentRequest&) {
    h.actions->session_ended();  // stands in for a sign-out on the UI thread meanwhile
    return api::ApiResult<Json>(Json{{"url", "/uploads/new.jpg"}});
  });
  h.api->reply("POST /users/update", Json::object());
  h.actions->profile().upload_own_avatar("/tmp/me.png", "me.png", "image/png");
  h.threads.drain();
  EXPECT_TRUE(h.api->sent_to("/users/update").empty());
  EXPECT_FALSE(has_toast(h, "Фото профиля обновлено"));
}

// Files for the photo dialog to choose, in a folder of this test process.
struct PhotoFiles {
  std::filesystem::path dir =
      std::filesystem::path(zz::test::test_output_dir()) / ("account-photo-" + std::to_string(::getpid()));
  PhotoFiles() { std::filesystem::create_directories(dir); }
  ~PhotoFiles() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  // A file of `size` bytes (sparse: big ones cost nothing).
  std::filesystem::path make(const std::string& name, std::uintmax_t size) const {
    std::filesystem::path path = dir / name;
    { std::ofstream create(path, std::ios::binary); }
    std::filesystem::resize_file(path, size);
    return path;
  }
};

// The chosen own photo is checked before any request: its type by the file name first, then
// its size (1 byte to 15 MiB; a file that cannot be read counts as too big).
TEST(Photo, ChosenFileIsCheckedBeforeAnyRequest) {
  const PhotoFiles files;
  const std::string wrong_type = kPhotoTypeRefusedText;
  const std::string wrong_size = kPhotoSizeRefusedText;
  struct Case {
    const char* what;
    std::string name;
    std::optional<std::uintmax_t> size;  // nothing: the file does not exist
    std::string refusal;                 // empty: uploaded
    std::string mime_type;
  };
  const Case cases[] = {
      {"one byte", "one.png", 1, "", "image/png"},
      {"exactly 15 MiB", "big.JPG", 15'728'640, "", "image/jpeg"},
      {"one byte more", "over.webp", 15'728'641, wrong_size, ""},
      {"empty", "empty.gif", 0, wrong_size, ""},
      {"gone before it was read", "gone.png", std::nullopt, wrong_size, ""},
      {"not a picture", "notes.txt", 10, wrong_type, ""},
      {"no extension", "photo", 10, wrong_type, ""},
      {"the type is looked at first", "big.pdf", 15'728'641, wrong_type, ""},
  };
  for (const Case& c : cases) {
    Harness h;
    h.signed_in();
    h.api->reply("UPLOAD /upload", Json{{"url", "/uploads/x.png"}});
    h.api->reply("POST /users/update", Json::object());
    const std::filesystem::path path = c.size ? files.make(c.name, *c.size) : files.dir / c.name;
    h.actions->on_pick_photo();
    h.threads.drain();
    ASSERT_EQ(h.desktop.photo_dialogs.size(), 1u) << c.what;
    h.desktop.photo_dialogs[0](path);
    h.threads.drain();
    if (!c.refusal.empty()) {
      EXPECT_EQ(h.shell.toasts, std::vector<std::string>{c.refusal}) << c.what;
      EXPECT_TRUE(h.api->sent().empty()) << c.what;
      EXPECT_EQ(h.actions->state().own_avatar_url, "") << c.what;
      continue;
    }
    EXPECT_EQ(h.shell.toasts, (std::vector<std::string>{"Загрузка фото…", "Фото профиля обновлено"})) << c.what;
    auto upload = h.api->sent_to("/upload");
    ASSERT_EQ(upload.size(), 1u) << c.what;
    EXPECT_EQ(upload[0].body["name"], c.name) << c.what;
    EXPECT_EQ(upload[0].body["type"], c.mime_type) << c.what;
  }
}

TEST(Photo, PickIsDeferredAndTheChosenFileIsUploaded) {
  const PhotoFiles files;
  const std::filesystem::path chosen = files.make("Я на море.PNG", 2048);
  Harness h;
  h.signed_in();
  h.actions->on_pick_photo();
  EXPECT_TRUE(h.desktop.photo_dialogs.empty());
  h.threads.drain();
  ASSERT_EQ(h.desktop.photo_dialogs.size(), 1u);

  h.api->reply("UPLOAD /upload", Json{{"url", "/uploads/x.png"}});
  h.api->reply("POST /users/update", Json::object());
  h.desktop.photo_dialogs[0](chosen);
  h.threads.drain();
  auto upload = h.api->sent_to("/upload");
  ASSERT_EQ(upload.size(), 1u);
  EXPECT_EQ(upload[0].body["file"], chosen.string());
  EXPECT_EQ(upload[0].body["name"], "Я на море.PNG");
  EXPECT_EQ(upload[0].body["type"], "image/png");
  EXPECT_EQ(h.shell.toasts.back(), "Фото профиля обновлено");

  // A file chosen after the account is gone goes nowhere.
  h.actions->on_pick_photo();
  h.threads.drain();
  ASSERT_EQ(h.desktop.photo_dialogs.size(), 2u);
  h.actions.reset();
  h.desktop.photo_dialogs[1]("/tmp/late.png");
  h.threads.drain();
  EXPECT_EQ(h.api->sent_to("/upload").size(), 1u);
}

// The photo action of a panel showing a group changes that group's photo: the group is the
// one shown at the click, even when the panel shows someone else once the file is chosen.
TEST(Photo, PanelShowingAGroupChangesTheGroupsPhoto) {
  const PhotoFiles files;
  const std::filesystem::path mine = files.make("me.png", 2048);
  Harness h;
  h.signed_in();
  h.shell.shown_group = "g1";
  h.view.set_profile_is_group_or_channel(true);
  h.actions->on_pick_photo();
  h.shell.shown_group.reset();
  h.view.set_profile_is_group_or_channel(false);
  h.threads.drain();
  // A flag left over without a group shown is the own photo again.
  h.view.set_profile_is_group_or_channel(true);
  h.actions->on_pick_photo();
  h.threads.drain();
  ASSERT_EQ(h.desktop.photo_dialogs.size(), 2u);
  h.api->reply("UPLOAD /upload", Json{{"url", "/uploads/x.png"}});
  h.api->reply("POST /users/update", Json::object());
  h.desktop.photo_dialogs[0]("/tmp/club.png");
  h.desktop.photo_dialogs[1](mine);
  h.threads.drain();
  EXPECT_EQ(h.shell.group_calls, std::vector<std::string>{"photo:g1:club.png"});
  ASSERT_EQ(h.api->sent_to("/upload").size(), 1u);
  EXPECT_EQ(h.api->sent_to("/upload")[0].body["name"], "me.png");
}

TEST(Privacy, SwitchFlipsBackWhenTheSaveFails) {
  Harness h;
  h.signed_in();
  h.api->reply("GET /auth/me", Json{{"_id", "u1"}, {"settings", {{"privacy", {{"readReceipts", true}}}}}});
  h.actions->profile().load_own_profile();
  h.threads.drain();
  ASSERT_TRUE(h.view.read_receipts_on());

  h.api->fail("POST /users/update", api::ApiError::transport("Connection refused"));
  h.actions->on_read_receipts_toggled(false);
  EXPECT_FALSE(h.view.read_receipts_on());  // shown at once
  h.threads.drain();
  EXPECT_TRUE(h.view.read_receipts_on());
  EXPECT_EQ(h.shell.toasts.back(), "Не сохранено: Нет связи с сервером (Connection refused)");

  h.api->reply("POST /users/update", Json::object());
  h.actions->on_read_receipts_toggled(false);
  h.threads.drain();
  EXPECT_FALSE(h.view.read_receipts_on());
  EXPECT_EQ(h.shell.toasts.back(), "Настройка сохранена");
  EXPECT_EQ(h.api->sent_to("/users/update").back().body.dump(),
            R"({"settings":{"privacy":{"readReceipts":false}}})");
}

TEST(Privacy, PickerChoiceSendsOnlyAChange) {
  Harness h;
  h.signed_in();
  h.api->reply("POST /users/update", Json::object());

  // Before the own profile is loaded the marked "Все" is only a guess: choosing it is sent.
  h.actions->on_open_privacy_settings("online");
  EXPECT_FALSE(h.shell.mode.has_value());  // deferred to the next turn
  h.threads.drain();
  EXPECT_EQ(h.shell.mode, zz::model::PickerMode::privacy);
  EXPECT_EQ(h.shell.picker_context, "online");
  h.actions->privacy().picker_choice("online", "everyone");
  h.threads.drain();
  EXPECT_EQ(h.api->sent_to("/users/update").size(), 1u);
  EXPECT_FALSE(h.shell.mode.has_value());

  h.api->reply("GET /auth/me", Json{{"settings", {{"privacy", {{"online", "contacts"}}}}}});
  h.actions->profile().load_own_profile();
  h.threads.drain();
  EXPECT_EQ(h.view.privacy_rows().at(0).subtitle, "Мои контакты");
  h.actions->privacy().open_picker("online");
  EXPECT_EQ(h.shell.picker_title, "Кто видит, что я в сети");
  EXPECT_EQ(h.shell.picker_rows.at(1).subtitle, "выбрано сейчас");
  h.actions->privacy().picker_choice("online", "contacts");
  h.threads.drain();
  EXPECT_EQ(h.api->sent_to("/users/update").size(), 1u);
  h.actions->privacy().picker_choice("online", "nobody");
  h.threads.drain();
  EXPECT_EQ(h.api->sent_to("/users/update").size(), 2u);
  EXPECT_EQ(h.view.privacy_rows().at(0).subtitle, "Никто");

  // A key that is not in the table opens nothing.
  h.actions->privacy().open_picker("phone");
  EXPECT_FALSE(h.shell.mode.has_value());
}

// A choice shows on its row as it is made, before the service has answered (the picker
// closes and the focus goes back to that row at once); a refused save shows the value in
// force again.
TEST(Privacy, RowShowsTheChoiceAtOnceAndTheValueInForceAfterARefusal) {
  Harness h;
  h.signed_in();
  h.api->reply("GET /auth/me", Json{{"settings", {{"privacy", {{"online", "contacts"}}}}}});
  h.actions->profile().load_own_profile();
  h.threads.drain();
  ASSERT_EQ(h.view.privacy_rows().at(0).subtitle, "Мои контакты");
  h.api->fail("POST /users/update", api::ApiError::http(500, Json{{"error", "Сбой"}}));
  h.actions->privacy().open_picker("online");
  h.actions->privacy().picker_choice("online", "nobody");
  EXPECT_FALSE(h.shell.mode.has_value());
  EXPECT_EQ(h.view.privacy_rows().at(0).subtitle, "Никто");
  h.threads.drain();
  EXPECT_EQ(h.api->sent_to("/users/update").size(), 1u);
  EXPECT_EQ(h.view.privacy_rows().at(0).subtitle, "Мои контакты");
}

TEST(TwoStep, RequestConfirmAndCancel) {
  Harness h;
  h.signed_in();
  h.api->reply("POST /users/2fa/request", Json{{"message", ""}});
  h.api->reply("GET /users/security-status", Json{{"twoFactorEnabled", true}});
  h.api->reply("GET /users/sessions", Json::array());

  h.actions->on_request_2fa_change(true);
  h.threads.drain();
  EXPECT_TRUE(h.view.two_factor_dialog_open());
  EXPECT_EQ(h.view.two_factor_dialog_title(), "Включить двухэтапную проверку");
  EXPECT_EQ(h.view.two_factor_dialog_message(), "Мы отправили код на почту аккаунта. Введите его ниже.");
  EXPECT_EQ(h.view.two_factor_code_label(), "Код из письма");

  h.actions->on_confirm_2fa_change(" \u00a0 ");
  EXPECT_EQ(h.view.two_factor_dialog_error(), "Введите код");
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
    EXPECT_EQ(h.view.two_factor_dialog_error(), error) << answer.dump();
    EXPECT_TRUE(h.view.two_factor_dialog_open());
    EXPECT_FALSE(h.actions->state().two_factor_enabled);
  }
  EXPECT_EQ(h.api->sent_to("/users/2fa/confirm").back().body.dump(), R"({"code":"111111","enabled":true})");

  h.api->reply("POST /users/2fa/confirm", Json{{"success", true}});
  h.actions->on_confirm_2fa_change("111111");
  h.threads.drain();
  EXPECT_FALSE(h.view.two_factor_dialog_open());
  EXPECT_TRUE(h.actions->state().two_factor_enabled);
  EXPECT_TRUE(h.view.two_factor_switch_on());
  EXPECT_EQ(h.shell.toasts.back(), "Двухэтапная проверка включена");
  EXPECT_EQ(h.api->sent_to("/users/security-status").size(), 1u);

  // Switching off, then cancelling: the switch returns to the confirmed state.
  h.actions->on_request_2fa_change(false);
  h.threads.drain();
  h.view.set_two_factor_switch_on(false);  // the page shows the flipped switch
  h.actions->on_two_factor_dialog_cancel();
  EXPECT_TRUE(h.view.two_factor_switch_on());
  EXPECT_FALSE(h.view.two_factor_dialog_open());
  h.actions->on_confirm_2fa_change("111111");  // nothing pending any more
  EXPECT_TRUE(h.threads.workers.empty());
}

TEST(TwoStep, FailedRequestPutsTheSwitchBack) {
  Harness h;
  h.signed_in();
  h.api->fail("POST /users/2fa/request", api::ApiError::http(403, Json{{"error", "Сначала подтвердите почту"}}));
  h.view.set_two_factor_switch_on(true);
  h.actions->on_request_2fa_change(true);
  h.threads.drain();
  EXPECT_FALSE(h.view.two_factor_switch_on());
  EXPECT_EQ(h.shell.toasts.back(), "Сначала подтвердите почту");
  EXPECT_FALSE(h.view.two_factor_dialog_open());
}

TEST(SessionActions, RevokeOneOrAllOthersThenReload) {
  Harness h;
  h.signed_in();
  h.api->reply("GET /users/security-status", Json{{"twoFactorEnabled", false}, {"emailVerified", false}});
  h.api->reply("GET /users/sessions", Json::array({Json{{"id", "cur"}, {"isCurrent", true}},
                                                   Json{{"id", "a/b"}, {"deviceName", "Pixel"}}}));
  h.api->reply("DELETE /users/sessions/a%2Fb", Json::object());
  h.api->fail("DELETE /users/sessions/actions/revoke-others", api::ApiError::http(500, nullptr));

  h.actions->security().load_overview();
  h.threads.drain();
  EXPECT_EQ(h.view.two_factor_caption(), "Сначала подтвердите почту — без этого 2FA не включить");
  auto rows = h.view.session_rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].subtitle, "этот компьютер");

  h.actions->on_revoke_session("");  // a row without id sends nothing
  EXPECT_TRUE(h.threads.workers.empty());

  h.actions->on_revoke_session(rows[1].id);
  h.threads.drain();
  EXPECT_EQ(h.shell.toasts.back(), "Сеанс завершён");
  h.actions->on_revoke_other_sessions();
  h.threads.drain();
  EXPECT_EQ(h.shell.toasts.back(), "Не удалось: Ошибка сервера (500)");
  EXPECT_EQ(h.api->sent_to("/users/sessions").size(), 3u);  // the first load and one per end
  EXPECT_TRUE(h.api->sent_to("/users/sessions/").empty());
}

// Two loads of the sessions on their way (the settings page opened again, a session ended and
// the list reloaded): the answer asked first may land last. It never takes back what the one
// asked after it showed: a session ended meanwhile does not come back.
TEST(SessionActions, AnAnswerAskedBeforeTheLastShownIsDropped) {
  const Json both = Json::array({Json{{"id", "cur"}, {"isCurrent", true}}, Json{{"id", "old"}}});
  const Json current = Json::array({Json{{"id", "cur"}, {"isCurrent", true}}});
  struct Case {
    const char* name;
    std::function<void(Harness&)> second;  // what asks the list the second time
    bool first_lands_last;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {"loaded twice, the first lands last", [](Harness& h) { h.actions->security().load_overview(); }, true, {"cur"}},
      {"a session ended, the load asked before lands last",
       [](Harness& h) { h.actions->on_revoke_session("old"); },
       true,
       {"cur"}},
      {"loaded twice, in order", [](Harness& h) { h.actions->security().load_overview(); }, false, {"cur"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.signed_in();
    h.api->reply("GET /users/security-status", Json{{"twoFactorEnabled", false}});
    h.api->reply("DELETE /users/sessions/old", Json::object());
    h.actions->security().load_overview();
    ASSERT_EQ(h.threads.workers.size(), 1u);
    std::function<void()> first = std::move(h.threads.workers.front());
    h.threads.workers.pop_front();
    const auto run_first = [&] {
      h.api->reply("GET /users/sessions", both);  // what the service held when it was asked
      first();
      h.threads.drain();
    };
    if (!c.first_lands_last) run_first();
    c.second(h);
    h.api->reply("GET /users/sessions", current);
    h.threads.drain();
    if (c.first_lands_last) run_first();
    std::vector<std::string> shown;
    for (const auto& row : h.view.session_rows()) shown.push_back(row.id);
    EXPECT_EQ(shown, c.shown);
  }
}

// A failed status keeps the switch; a sessions answer that is no list of session records is
// told on the status line and keeps the sessions shown (it used to empty the section).
TEST(SessionActions, FailedHalvesKeepWhatIsShown) {
  const std::vector<std::pair<const char*, Json>> bodies = {
      {"an object", Json{{"not", "an array"}}},
      {"null (a body that was not JSON)", Json(nullptr)},
      {"a list of numbers", Json::array({5, 6})},
      {"records without their id", Json::parse(R"([1,"x",null,true,{"_id":5},{"_id":"zz","type":7}])")},
  };
  for (const auto& [what, body] : bodies) {
    SCOPED_TRACE(what);
    Harness h;
    h.signed_in();
    h.api->reply("GET /users/security-status", Json{{"twoFactorEnabled", true}});
    h.api->reply("GET /users/sessions", Json::array({Json{{"id", "s1"}}}));
    h.actions->security().load_overview();
    h.threads.drain();
    ASSERT_EQ(h.view.session_rows().size(), 1u);
    h.api->fail("GET /users/security-status", api::ApiError::transport("timeout"));
    h.api->reply("GET /users/sessions", body);
    h.actions->security().load_overview();
    h.threads.drain();
    EXPECT_TRUE(h.view.two_factor_switch_on());
    EXPECT_EQ(h.view.two_factor_caption(), "Включена: при входе с нового устройства нужен код");
    ASSERT_EQ(h.view.session_rows().size(), 1u);
    EXPECT_EQ(h.view.session_rows()[0].id, "s1");
    EXPECT_EQ(h.shell.connection_status, "Неверный ответ сервера");
    EXPECT_TRUE(h.shell.toasts.empty());
  }
}

// The own profile: an answer whose user is no object, or whose name, id or avatar is a list
// or an object (shown as its JSON), is told and changes nothing; other failures stay silent.
TEST(OwnProfile, WrongShapedAnswersAreToldAndKeepTheName) {
  struct Case {
    const char* what;
    std::optional<Json> body;  // none: the request fails on the way
    const char* status;
  };
  const Case cases[] = {
      {"a name that is an object", Json{{"_id", "u1"}, {"customName", {{"a", 1}}}}, "Неверный ответ сервера"},
      {"a user that is a list", Json{{"user", Json::array({1})}}, "Неверный ответ сервера"},
      {"an avatar that is a list", Json{{"_id", "u1"}, {"avatar", Json::array({"/b.jpg"})}}, "Неверный ответ сервера"},
      {"an id that is an object", Json{{"_id", {{"$oid", "u1"}}}, {"name", "x"}}, "Неверный ответ сервера"},
      {"a list", Json::array(), "Неверный ответ сервера"},
      {"null (a body that was not JSON)", Json(nullptr), "Неверный ответ сервера"},
      {"no connection", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Harness h;
    h.signed_in("u1", "Демо");
    h.api->reply("GET /auth/me", Json{{"_id", "u1"}, {"name", "Демо Полное"}, {"avatar", "/a.jpg"}});
    h.actions->profile().load_own_profile();
    h.threads.drain();
    ASSERT_EQ(h.view.own_name(), "Демо Полное");
    if (c.body) {
      h.api->reply("GET /auth/me", *c.body);
    } else {
      h.api->fail("GET /auth/me", api::ApiError::transport("timeout"));
    }
    h.actions->profile().load_own_profile();
    h.threads.drain();
    EXPECT_EQ(h.view.own_name(), "Демо Полное");
    EXPECT_EQ(h.owner.current->user_name, "Демо Полное");
    EXPECT_EQ(h.owner.current->user_id, "u1");
    EXPECT_EQ(h.actions->state().own_avatar_url, "/a.jpg");
    EXPECT_EQ(h.shell.connection_status, c.status);
    EXPECT_TRUE(h.owner.current.has_value());
  }
}

// The blocked list opened again (someone unblocked in between): the first opening's answer,
// landing last, never shows him blocked again in the list opened since.
TEST(Blocked, AnEarlierOpeningsAnswerIsDropped) {
  const Json before = Json::array({Json{{"_id", "u3"}, {"name", "Борис"}}});
  for (const bool first_lands_last : {true, false}) {
    SCOPED_TRACE(first_lands_last ? "the first lands last" : "in order");
    Harness h;
    h.signed_in();
    h.actions->on_open_blocked_users();
    std::function<void()> first = std::move(h.threads.workers.front());
    h.threads.workers.pop_front();
    const auto run_first = [&] {
      h.api->reply("GET /users/blocked", before);  // what the service held when asked first
      first();
      h.threads.drain();
    };
    if (!first_lands_last) run_first();
    h.shell.close_picker();
    h.api->reply("GET /users/blocked", Json::array());
    h.actions->on_open_blocked_users();
    h.threads.drain();
    if (first_lands_last) run_first();
    EXPECT_TRUE(h.shell.picker_rows.empty());
    EXPECT_EQ(h.shell.picker_hint, "Вы никого не заблокировали.");
  }
}

TEST(Blocked, ListConfirmAndUnblock) {
  Harness h;
  h.signed_in();
  h.api->reply("GET /users/blocked", Json::array({Json{{"_id", "u3"}, {"name", "Борис &amp; Ко"}, {"handle", "boris"}},
                                                  Json{{"name", "без id"}}}));
  h.api->reply("POST /users/block", Json::object());
  h.actions->on_open_blocked_users();
  EXPECT_EQ(h.shell.mode, zz::model::PickerMode::blocked);
  EXPECT_EQ(h.shell.picker_title, "Заблокированные");
  EXPECT_TRUE(h.shell.picker_busy);
  h.threads.drain();
  EXPECT_FALSE(h.shell.picker_busy);
  ASSERT_EQ(h.shell.picker_rows.size(), 1u);
  EXPECT_EQ(h.shell.picker_rows[0].subtitle, "@boris");
  EXPECT_EQ(h.shell.picker_hint, "Нажмите на человека, чтобы разблокировать.");

  // The question is asked over the list, which goes with the answer.
  h.actions->privacy().blocked_choice("u3");
  EXPECT_EQ(h.shell.mode, zz::model::PickerMode::blocked);
  std::vector<std::string> expected = {"unblock", "u3",
                                       "Разблокировать «Борис & Ко»? Этот человек снова сможет писать и звонить вам.",
                                       "Разблокировать"};
  EXPECT_EQ(h.shell.confirmation, expected);
  EXPECT_TRUE(h.threads.workers.empty());  // nothing before the confirmation

  EXPECT_EQ(h.shell.chat_list_reloads, 0);
  h.actions->privacy().confirm_unblock("u3");
  h.threads.drain();
  EXPECT_EQ(h.api->sent_to("/users/block").at(0).body.dump(), R"({"blocked":false,"userId":"u3"})");
  EXPECT_EQ(h.shell.toasts.back(), "Пользователь разблокирован");
  EXPECT_EQ(h.shell.chat_list_reloads, 1);  // the person's chat shows them unblocked
}

TEST(Blocked, EmptyFailedAndLateAnswers) {
  Harness h;
  h.signed_in();
  h.api->reply("GET /users/blocked", Json::array());
  h.actions->on_open_blocked_users();
  h.threads.drain();
  EXPECT_EQ(h.shell.picker_hint, "Вы никого не заблокировали.");

  h.api->fail("GET /users/blocked", api::ApiError::http(500, Json{{"error", "Сбой"}}));
  h.actions->on_open_blocked_users();
  h.threads.drain();
  EXPECT_EQ(h.shell.picker_hint, "Не удалось загрузить: Сбой");

  // A list of nothing but junk is no list of blocked people: told, and no row made of it.
  h.api->reply("GET /users/blocked", Json::parse(R"([1,"x",null,true,{"name":"без id"},{"_id":""}])"));
  h.actions->on_open_blocked_users();
  h.threads.drain();
  EXPECT_TRUE(h.shell.picker_rows.empty());
  EXPECT_EQ(h.shell.picker_hint, "Не удалось загрузить: Неверный ответ сервера");

  // The picker was reused for another purpose before the answer came.
  h.api->reply("GET /users/blocked", Json::array({Json{{"_id", "u3"}}}));
  h.actions->on_open_blocked_users();
  h.threads.run_workers();
  h.shell.mode = zz::model::PickerMode::forward;
  h.shell.picker_rows.clear();
  h.threads.drain();
  EXPECT_TRUE(h.shell.picker_rows.empty());

  h.api->fail("POST /users/block", api::ApiError::transport("reset"));
  h.actions->privacy().confirm_unblock("u3");
  h.threads.drain();
  EXPECT_EQ(h.shell.toasts.back(), "Не удалось разблокировать: Нет связи с сервером (reset)");
  EXPECT_EQ(h.shell.chat_list_reloads, 0);  // nothing changed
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
    h.shell.kept_settings.theme = c.stored;
    h.actions->on_theme_selected(c.chosen);
    EXPECT_EQ(h.desktop.theme_colors, c.applied) << c.chosen;
    EXPECT_EQ(h.view.theme_id(), c.applied) << c.chosen;
    EXPECT_EQ(h.shell.kept_settings.theme, c.applied) << c.chosen;
    EXPECT_EQ(h.shell.settings_writes, c.writes) << c.chosen;
  }
  const std::pair<int, int> sizes[] = {{-5, 12}, {0, 12}, {12, 12}, {13, 13}, {17, 17}, {22, 22}, {23, 22}, {100, 22}};
  for (const auto& [given, shown] : sizes) {
    Harness h;
    h.actions->on_font_size_changed(given);
    EXPECT_EQ(h.view.message_font_size(), shown) << given;
    EXPECT_EQ(h.shell.kept_settings.font_size, static_cast<std::uint32_t>(shown)) << given;
  }
}

// The settings page's theme list: six rows in the table's order, each with its name and the
// four preview colours; each row's id is one the theme choice applies as it is.
TEST(Appearance, ThemeListHasEveryThemeWithItsPreviewColours) {
  Harness h;
  h.actions->preferences().show_theme_list();
  const std::vector<window::ThemeRow> rows = h.view.theme_rows();
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(h.view.times_set("theme_rows"), 1);
  const window::ThemeRow light{"light", "Светлая", "#FFFBFCFE", "#FFE2EDF7", "#FF355B7B", "#FFF0F3F7"};
  EXPECT_EQ(rows.front(), light);
  const window::ThemeRow sunset{"sunset", "Закат", "#FF2C2B2C", "#FF465261", "#FFBBC7D7", "#FF3B393C"};
  EXPECT_EQ(rows.back(), sunset);
  const char* ids[] = {"light", "dark", "neon", "love", "forest", "sunset"};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].id, ids[i]);
    h.actions->on_theme_selected(rows[i].id);
    EXPECT_EQ(h.view.theme_id(), rows[i].id);
    EXPECT_EQ(h.desktop.theme_colors, rows[i].id);
  }
}

TEST(LocalSwitches, SoundNotifyAutostartAndUpdateNotice) {
  Harness h;
  h.actions->on_sound_toggled(true);
  h.actions->on_sound_toggled(false);
  EXPECT_EQ(h.desktop.sounds, 1);
  EXPECT_FALSE(h.shell.kept_settings.sound);
  h.actions->on_notify_toggled(false);
  EXPECT_FALSE(h.shell.kept_settings.notify);
  EXPECT_FALSE(h.view.notify_on());

  h.actions->on_autostart_toggled(true);
  EXPECT_TRUE(h.view.autostart_on());
  h.desktop.autostart_writable = false;
  h.actions->on_autostart_toggled(false);
  EXPECT_TRUE(h.view.autostart_on());  // shows the real state
  EXPECT_EQ(h.shell.toasts, std::vector<std::string>{"Не удалось изменить автозапуск"});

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
    n.view.set_info_dialog_mode(c.mode);
    n.shell.offered_update = c.offered;
    n.actions->on_info_dialog_closed(c.dont_show);
    EXPECT_EQ(n.shell.info_dialog_closes, 1);
    EXPECT_EQ(n.shell.kept_settings.update_dismissed, c.stored) << c.mode << c.dont_show;
  }
}

TEST(SavedFile, NoticeOfTheSavedPathOrTheFailure) {
  Harness h;
  h.actions->save_file_result(std::string("/home/u/Downloads/Duvuvura/отчёт.pdf"));
  h.actions->save_file_result(api::ApiError::http(404, Json{{"error", "Файл удалён"}}));
  std::vector<std::string> expected = {"Сохранено: /home/u/Downloads/Duvuvura/отчёт.pdf",
                                       "Не удалось сохранить: Файл удалён"};
  EXPECT_EQ(h.shell.toasts, expected);
}

TEST(Lifetime, ResultsAfterTheActionsAreGoneAreDropped) {
  Harness h;
  h.signed_in();
  h.api->reply("GET /auth/me", Json{{"name", "x"}});
  h.actions->profile().load_own_profile();
  h.actions->on_open_privacy_settings("online");
  h.threads.run_workers();
  h.actions.reset();
  h.threads.drain();
  EXPECT_FALSE(h.shell.mode.has_value());
  EXPECT_FALSE(h.view.was_set("own_name"));
  EXPECT_FALSE(h.view.was_set("privacy_rows"));
}

}  // namespace
}  // namespace zz::account::test
