/*
 * Builds sample profiles as plain values and writes them to the window's chats part through its
 * setters. A builder starts from the defaults of Profile and overrides what its kind of profile
 * needs; apply then pushes the whole set and opens the panel.
 */
#pragma once

// Profiles as the program shows them: every profile property of the window at once, so that
// each case starts from a clean panel as an opening does.

#include <QString>

#include "main_window/app_window_base.h"
#include "main_window/chats_part.h"

namespace zz::test {

struct Profile {
  // The letter is not derived from the name, so a case that changes one sets the other too, as "К"
  // goes with "Команда".
  QString name = "Анна Петрова";
  QString letter = "А";
  bool loading = false;
  QString status;
  QString error;
  QString handle, numeric_id, about, birthday, description, invite_link;
  // Nothing here keeps the flags consistent, so own and other could both be true. Some reach the
  // window under another name: other as not_me, add as shows_members, write as offers_chat.
  bool own = false, other = false, contact = false, group = false, add = false, manage = false,
       remove = false, write = false;

  // Empty strings and false flags are written too: group_owner applied after other_user clears the
  // birthday "1990-04-01".
  void apply(ui::AppWindowBase* w) const {
    w->chats()->set_profile_name(name);
    w->chats()->set_profile_letter(letter);
    w->chats()->set_profile_loading(loading);
    w->chats()->set_profile_status(status);
    w->chats()->set_profile_error(error);
    w->chats()->set_profile_handle(handle);
    w->chats()->set_profile_numeric_id(numeric_id);
    w->chats()->set_profile_about(about);
    w->chats()->set_profile_birthday(birthday);
    w->chats()->set_profile_description(description);
    w->chats()->set_profile_invite_link(invite_link);
    w->chats()->set_profile_is_own(own);
    w->chats()->set_profile_not_me(other);
    w->chats()->set_profile_in_contacts(contact);
    w->chats()->set_profile_is_group_or_channel(group);
    w->chats()->set_profile_shows_members(add);
    w->chats()->set_profile_can_manage(manage);
    w->chats()->set_profile_can_remove(remove);
    w->chats()->set_profile_offers_chat(write);
    // Comes last so that the panel opens on this profile's values, not the previous ones.
    w->chats()->set_profile_panel_open(true);
  }
};

inline Profile own_profile() {
  Profile p;
  p.name = "Демо Пользователь";
  p.letter = "Д";
  p.status = "это вы";
  p.handle = "@demo_user";
  p.numeric_id = "1001";
  p.about = "Пишу код и читаю книги.";
  p.own = true;
  return p;
}

// Keeps the default name and letter. The about text holds a literal tag and entities, for checking
// that they show as plain characters.
inline Profile other_user(bool contact) {
  Profile p;
  p.status = "в сети";
  p.handle = "@ann";
  p.numeric_id = "1234567";
  p.about = "<img src=\"/uploads/a.png\">&lt;b&gt;";
  p.birthday = "1990-04-01";
  p.other = true;
  p.contact = contact;
  p.write = true;
  return p;
}

inline Profile group_owner() {
  Profile p;
  p.name = "Команда";
  p.letter = "К";
  p.status = "группа · 3 участника";
  p.description = "Рабочие вопросы команды.";
  p.invite_link = "https://zazi.test/join/AbC123";
  p.group = true;
  p.add = true;
  p.manage = true;
  return p;
}

}  // namespace zz::test
