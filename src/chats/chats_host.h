#pragma once

// What the chats ask of the rest of the program besides the account's session owner and
// shell services: the session's generation, the connection status, notifications and the
// account's user profiles (the account asks for them and fills the panel, which is the chats
// feature's, through account::ProfilePanel).

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace zz::chats {

class ChatsHost {
 public:
  virtual ~ChatsHost() = default;
  // The generation of the signed-in session; a result started under it applies only while it
  // is still live (a sign-out or a new sign-in ends it).
  virtual std::uint64_t session_generation() const = 0;
  virtual bool session_live(std::uint64_t generation) const = 0;
  // The status line and the tray tooltip from the chat list.
  virtual void refresh_connection_status() = 0;
  // A message to tell the user of: sound, balloon and taskbar alert as the settings allow.
  virtual void notify_message(const std::string& title, const std::string& body, const std::string& chat_id) = 0;
  // Words for a screen reader, told by the window's live region: a message from someone
  // else, the count an in-chat search found.
  virtual void announce_message(const std::string& text) = 0;
  // The profile panel of a user; the avatar URL the row already has is shown at once (the
  // profile's answer may bring another, or never come).
  virtual void open_user_profile(const std::string& user_id, const std::string& name,
                                 const std::string& avatar_url) = 0;
  virtual void open_own_profile() = 0;
  // Closes the profile panel and forgets the user it showed.
  virtual void close_profile_panel() = 0;
  // The user of the open profile panel, if any.
  virtual std::optional<std::string> viewed_profile_id() const = 0;
  // The settings tab was chosen: its switches and lists are loaded.
  virtual void settings_tab_opened() = 0;
  virtual std::time_t now() const = 0;
  // Puts the text on the clipboard; false when the clipboard refused it.
  virtual bool set_clipboard_text(const std::string& text) = 0;
};

}  // namespace zz::chats
