#pragma once

// The shell's side of the chats feature: the session's generation, the connection status,
// message notifications and the account's user profiles (shown in the chats feature's panel).

#include <functional>

#include "chats/chats_host.h"
#include "media/media_pictures.h"

namespace zz::shell {

struct AppState;

class ChatsServices final : public chats::ChatsHost {
 public:
  explicit ChatsServices(AppState& state) : s_(state) {}
  std::uint64_t session_generation() const override;
  bool session_live(std::uint64_t generation) const override;
  void refresh_connection_status() override;
  void notify_message(const std::string& title, const std::string& body, const std::string& chat_id) override;
  void announce_message(const std::string& text) override;
  void open_user_profile(const std::string& user_id, const std::string& name, const std::string& avatar_url) override;
  void open_own_profile() override;
  void close_profile_panel() override;
  std::optional<std::string> viewed_profile_id() const override;
  void settings_tab_opened() override;
  std::time_t now() const override;
  bool set_clipboard_text(const std::string& text) override;

  // The desktop's clipboard (the Qt side binds it at start-up).
  std::function<bool(const std::string&)> clipboard;
  // The wall clock of now(); the system's when empty (a test sets its own day).
  std::function<std::time_t()> clock;

 private:
  AppState& s_;
};

// A decoded picture: the chat list's views that show it rebuild (the chat rows, contacts and
// call history whole, the profile panel's avatar, the picker's rows); their builders then find
// its key.
void chat_list_picture_arrived(AppState& state, const media::PictureMatch& shows);

}  // namespace zz::shell
