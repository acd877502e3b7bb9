#pragma once

// What the account asks of the rest of the program: the session owner (the shell's session
// controller) and the shell's dialogs, toast and settings file.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/list_records.h"
#include "model/picker_mode.h"
#include "store/session.h"
#include "store/settings.h"

namespace zz::account {

inline constexpr std::string_view kSessionExpiredText = "Сеанс истёк, войдите снова";
inline constexpr std::string_view kSessionNotSavedText =
    "Не удалось сохранить вход на этом компьютере: после перезапуска нужно будет войти снова";
// On the sign-in screen when "session.bin" is there but cannot be read.
inline constexpr std::string_view kStoredSessionUnreadableText =
    "Не удалось прочитать сохранённый сеанс: войдите снова";

class SessionOwner {
 public:
  virtual ~SessionOwner() = default;
  virtual std::optional<store::Session> session() const = 0;
  // Sign-in, sign-out and opening a chat raise it; an answer started under an older one
  // belongs to a view that is gone.
  virtual std::uint64_t view_generation() const = 0;
  virtual void raise_view_generation() = 0;
  // Keeps and saves the session (a failed save shows kSessionNotSavedText once), enters the
  // signed-in state (window, lists, socket). The account has put the tokens into the client
  // before; it then loads the own profile itself.
  virtual void sign_in(const store::Session& session) = 0;
  // The signed-in user's name or id changed: keeps the changed session in memory only.
  virtual void update_session(const store::Session& session) = 0;
  // Keeps the changed session and saves it (a failed save shows kSessionNotSavedText once).
  virtual void save_session(const store::Session& session) = 0;
  // Ends every part of the session: call, socket, lists, overlays, the account's own state
  // (it calls AccountActions::session_ended()), tokens, stored session, sign-in screen with
  // the notice.
  virtual void sign_out(const std::string& notice) = 0;
  // An expired session: "session.bin" deleted, then sign_out(kSessionExpiredText).
  virtual void session_expired() = 0;
};

class ShellServices {
 public:
  virtual ~ShellServices() = default;
  virtual void show_toast(const std::string& text) = 0;
  // Opens the picker dialog empty of hint, search and busy state, with these candidates (its
  // search filters them).
  virtual void open_picker(model::PickerMode mode, const std::string& title,
                           const std::vector<model::PickerItem>& items) = 0;
  virtual void close_picker() = 0;
  virtual std::optional<model::PickerMode> picker_mode() const = 0;  // nothing while closed
  // Replaces the open picker's candidates.
  virtual void set_picker_items(const std::vector<model::PickerItem>& items) = 0;
  // The open picker's line under its search, and whether its rows are still loading.
  virtual void set_picker_hint(const std::string& text) = 0;
  virtual void set_picker_busy(bool busy) = 0;
  // What the open picker's rows choose for (the privacy setting's key).
  virtual void set_picker_context(const std::string& context) = 0;
  // The confirmation dialog; a confirmed "unblock" comes back to
  // PrivacyActions::confirm_unblock(argument).
  virtual void ask_confirmation(const std::string& key, const std::string& argument,
                                const std::string& question, const std::string& action_text) = 0;
  virtual store::Settings settings() const = 0;
  virtual void store_settings(const store::Settings& settings) = 0;  // keeps and saves
  virtual std::optional<std::string> offered_update_version() const = 0;
  // The updater's info dialog ("update" or "whats-new") is put away.
  virtual void close_info_dialog() = 0;
  // A request of the kind `request` (api::request_kind: "GET /chats") failed for another
  // reason than the session: the status line says why, until a request of its family
  // (api::request_family) succeeds or the socket connects.
  virtual void show_connection_status(std::string_view request, const std::string& text) = 0;
  // A request of the kind `request` succeeded: the failure the status line tells for its
  // family is over (not another family's).
  virtual void request_answered(std::string_view request) = 0;
  // Something the chat list shows changed on the service (a user unblocked): it is loaded anew.
  virtual void reload_chat_list() = 0;

  // The signed-in user's avatar URL changed (profile loaded, photo uploaded, signed out): the
  // own avatar shows its picture, or the letter.
  virtual void own_avatar_changed() = 0;
  // The group or channel the profile panel shows, when it shows one: its photo is what the
  // panel's photo action changes.
  virtual std::optional<std::string> shown_group_id() const = 0;
  // The partner of the open private chat, as the chat list has it: empty while no chat is
  // open, when the open chat is not listed, or when it has no partner (a group, a channel).
  // The profile panel offers no chat with the person whose chat is the one already open.
  virtual std::string open_chat_partner_id() const = 0;
  virtual void upload_group_photo(const std::string& chat_id, const std::filesystem::path& path) = 0;
  // The edit form of a group or channel was submitted: the group info panel reads what was
  // typed, saves it and tells the form through GroupEditForm.
  virtual void save_group_info() = 0;
};

}  // namespace zz::account
