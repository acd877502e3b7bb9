#pragma once

// The two windows the account shares with the chats feature, each owned by one of them:
//  - the profile panel is the chats feature's (it shows groups and channels there too); the
//    account fills it with a user's profile through ProfilePanel, which chats implements;
//  - the edit form is the account's (the own profile's name, handle and about); the group
//    info panel opens it for a group or channel through GroupEditForm, which the account
//    implements, and the form's submit of a group goes back through
//    ShellServices::save_group_info to the group info panel, which reads what was typed here.
// The shell joins the two.

#include <memory>
#include <string>

#include "account/profile.h"

namespace zz::account {

// The user the panel shows, as the service gave him (its character references decoded): the
// own profile's edit form starts from it and a save compares the handle with it. Never the
// texts as shown, which are made for the window (a name isolated and cut, long runs broken):
// written back, they would change what the user saved.
struct ShownProfile {
  std::string name;
  std::string handle;  // with its "@"
  // Shared, not copied: it may be megabytes.
  std::shared_ptr<const std::string> about = std::make_shared<const std::string>();
};

class ProfilePanel {
 public:
  virtual ~ProfilePanel() = default;
  // Opens the panel for a user at once, with the name and the avatar URL at hand: whatever it
  // showed of a group is forgotten, the details are emptied and it shows loading. The account
  // has noted the user it shows before (the contact button follows that user).
  virtual void open_user(const std::string& name, const std::string& avatar_url, bool own) = 0;
  // The user's details arrived: `name` is the one to show; the avatar is shown when the
  // details carry one.
  virtual void show_user_details(const std::string& name, const ProfileView& details, bool offers_chat) = 0;
  // Loading ended without details: `error` is shown (empty when nothing was asked).
  virtual void show_no_details(const std::string& error) = 0;
  // The signed-in user's photo changed: a panel showing the own profile shows it.
  virtual void show_own_avatar(const std::string& avatar_url) = 0;
  // Closes the panel (the account has forgotten the user it showed).
  virtual void close_panel() = 0;
  // The session ended: the panel closes and nothing of what it showed stays.
  virtual void clear_panel() = 0;
  virtual ShownProfile shown_user() const = 0;
};

class GroupEditForm {
 public:
  virtual ~GroupEditForm() = default;
  // Opens the form for a group or channel with its name and description, no error, not busy.
  // The description is shared, not copied: it may be megabytes, and the form only keeps it.
  virtual void open_group_form(const std::string& name, std::shared_ptr<const std::string> description) = 0;
  // What the form holds as typed (untrimmed).
  virtual std::string typed_group_name() const = 0;
  virtual std::string typed_group_description() const = 0;
  virtual void set_group_form_busy(bool busy) = 0;
  // The form stays open with what was typed and shows the text (empty: no error).
  virtual void show_group_form_error(const std::string& text) = 0;
  virtual void close_group_form() = 0;
};

}  // namespace zz::account
