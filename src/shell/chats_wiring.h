#pragma once

// The shell's side of the chats feature: the session's generation, the connection status,
// message notifications and the account's profile panel.

#include "chats/chats_host.h"

namespace zz::shell {

struct AppState;

class ChatsServices final : public chats::ChatsHost {
 public:
  explicit ChatsServices(AppState& state) : s_(state) {}
  std::uint64_t session_generation() const override;
  bool session_live(std::uint64_t generation) const override;
  void refresh_connection_status() override;
  void notify_message(const std::string& title, const std::string& body, const std::string& chat_id) override;
  void open_user_profile(const std::string& user_id, const std::string& name) override;
  void open_own_profile() override;
  std::optional<std::string> viewed_profile_id() const override;
  void settings_tab_opened() override;
  std::time_t now() const override;

 private:
  AppState& s_;
};

}  // namespace zz::shell
