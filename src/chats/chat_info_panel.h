#pragma once

// The profile panel, which the chats feature owns: the info of the open group or channel (a
// private chat shows its partner) following the group's record, its members, adding and
// removing members, editing the group's name, description (in the account's edit form) and
// photo, the panel's avatar and contact button, and a user's profile as the account fills it
// (account::ProfilePanel).

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "account/profile_panel.h"
#include "chats/chat_list.h"
#include "chats/chat_picker.h"
#include "chats/chat_store.h"
#include "chats/chats_context.h"
#include "window/chats_rows.h"

namespace zz::chats {

// What the panel shows of a description or a bio: a few screens of its column. A 5 MB
// description laid out whole held the window for seconds, and for every frame after it when
// it was one unbroken word (model::shown_text).
inline constexpr std::size_t kShownDescriptionLength = 2000;
std::string shown_description(std::string_view text);
// Whether a description or a bio is longer than its row shows.
bool description_is_cut(std::string_view text);

// The whole of a description or a bio as the full text view lists it: pieces of at most
// kTextPieceLength code points, so that the view lays out only the few pieces in sight and
// none costs much, however long the text or its words. A piece ends at the last line break
// it would hold (the break itself is left out: the next piece starts on a new line), else
// after its last white space, else at the end of a grapheme cluster; such a piece `continues`
// its paragraph in the next. Each piece's id is its byte offset in the text.
inline constexpr std::size_t kTextPieceLength = 1000;
std::vector<window::TextPieceRow> text_pieces(std::string_view text);
// The window takes the pieces a portion a turn: the first portion shows the beginning, each
// of the rest goes in after it in a turn of its own. The window packs the rows it is given,
// and 5 MB of pieces handed over at once held it for 20–50 ms the first time (fresh memory to
// fill) in the very turn that lays out the first pieces. The ends (exclusive) of the portions
// in order: each holds at most kPiecePortionBytes of text, or one piece.
inline constexpr std::size_t kPiecePortionBytes = 256 * 1024;
std::vector<std::size_t> piece_portions(const std::vector<window::TextPieceRow>& pieces);

class ChatInfoPanel final : public ChatStoreObserver, public account::ProfilePanel {
 public:
  ChatInfoPanel(ChatsContext& ctx, ChatList& list, ChatPicker& picker, account::GroupEditForm& edit_form);

  void session_ended();

  // The panel for the open chat.
  void open_chat_info();
  // The member list of the chat the panel shows, or of that chat (none: nothing is listed).
  void open_members();
  void open_members_of(std::optional<std::string> chat_id);
  void open_add_members();
  // Removing the member the panel shows asks first; the confirmed question comes back to
  // remove_member with "chat:user".
  void ask_remove_member();
  void remove_member(const std::string& chat_and_user);
  std::optional<std::string> info_chat_id() const { return info_chat_id_; }

  // Group editing from the panel: the account's edit form opened with the group's name and
  // description, what was typed there sent for the chat the panel shows; and a new photo for
  // a chat.
  void edit_group_info();
  void start_group_info_save();
  void upload_group_photo(const std::string& chat_id, const std::filesystem::path& path);
  void copy_invite_link();
  // The panel's "write a message": the panel closes and the private chat with the user it
  // shows opens (see ChatPicker::open_private_chat_with); a chat the service has to make
  // first leaves the panel, and the focus in it, until the service answers.
  void start_private_chat();

  // The full text view over the panel: the whole about text ("about") or description
  // ("description"), its pieces made on a worker; closed, and its text copied whole.
  void show_full_text(const std::string& which);
  void close_full_text();
  void copy_full_text();

  // The panel was filled anew or closed: the group it showed and the member context are
  // forgotten, its group rows emptied, and its avatar is that of the URL.
  void profile_panel_refilled(const std::string& avatar_url);
  // The contact button's flags for the user the panel shows (none shown: both off), and the
  // button's press.
  void refresh_profile_contact_flags();
  void toggle_contact();
  // The panel's avatar from the image cache; when not there yet, once more 700 ms later if
  // the panel still shows that avatar.
  void show_profile_avatar_with_retry(const std::string& avatar_url);
  const std::string& profile_avatar_url() const { return profile_avatar_url_; }
  // A picture arrived: the panel's avatar (the URL it shows) takes it.
  void refresh_profile_avatar();
  // The local day changed (`now` is in the new one): a user's last-seen time the panel shows
  // is shown against it, as the contact's row is.
  void local_day_changed(std::time_t now);

  // account::ProfilePanel: a user's profile.
  void open_user(const std::string& name, const std::string& avatar_url, bool own) override;
  void show_user_details(const std::string& name, const account::ProfileView& details, bool offers_chat) override;
  void show_no_details(const std::string& error) override;
  void show_own_avatar(const std::string& avatar_url) override;
  void close_panel() override;
  void clear_panel() override;
  account::ShownProfile shown_user() const override;

  // ChatStoreObserver: the group's name, letter, members and photo follow its record.
  void chats_replaced() override;
  void chat_changed(const ChatChange& change) override;
  void chat_removed(const std::string&) override {}

 private:
  void refresh_group_panel();
  // Asks the service for the details of the group or channel the panel shows (its count, who
  // may manage it, its description and link) and shows them when they come.
  void load_details(const std::string& chat_id);
  // A row of the members picker: that member's profile, with the remove button for admins.
  void member_chosen(const std::string& row_id);
  // The panel's avatar from the cache, or its letter; true when the picture is shown.
  bool set_profile_panel_avatar(const std::string& avatar_url);

  ChatsContext& ctx_;
  ChatList& list_;
  ChatPicker& picker_;
  account::GroupEditForm& edit_form_;
  // The panel's description as the service gave it; the panel shows a bounded part of it
  // (model::shown_text), and the edit form keeps the whole. It and the about text are shared,
  // never changed in place: the full text view's worker cuts them without a copy (a fresh copy
  // of megabytes cost the window thread tens of milliseconds, mostly in page faults).
  void show_description(std::string description);
  std::shared_ptr<const std::string> description_ = std::make_shared<const std::string>();
  // The user's about text as the service gave it (the panel shows a bounded part of it).
  std::shared_ptr<const std::string> about_ = std::make_shared<const std::string>();
  void show_about(std::string about);
  // The user's name and handle as given (the panel shows the name isolated and cut): what
  // shown_user tells, and the name «Написать» opens the chat with.
  std::string user_name_;
  std::string user_handle_;
  // Which text the full text view shows ("" while closed), and which opening it is: pieces
  // made for an earlier one are dropped.
  std::string full_text_of_;
  std::uint64_t full_text_openings_ = 0;
  // The pieces of that opening to the view, a portion a turn (piece_portions).
  void hand_over_pieces(std::uint64_t opening, std::vector<window::TextPieceRow> all);
  using Pieces = std::shared_ptr<const std::vector<window::TextPieceRow>>;
  using PortionEnds = std::shared_ptr<const std::vector<std::size_t>>;
  // Portion `n` of them, while the view is still this opening's; the next in a turn of its own.
  void hand_over_portion(std::uint64_t opening, Pieces pieces, PortionEnds ends, std::size_t n);
  std::optional<std::string> info_chat_id_;
  bool info_is_admin_ = false;
  // «Написать» was pressed and the chat is not open yet (the service is making it).
  bool making_chat_ = false;
  // The chat whose details wrote the line under its name: a refresh from the list leaves it.
  std::optional<std::string> status_from_details_;
  // The details' loads, counted as they are asked (a saved edit counts as one: it shows what
  // it saved), and the count of the one that wrote the panel last: the loads run side by side,
  // and one asked before it is older than what the panel shows. Never reset.
  std::uint64_t details_asks_ = 0;
  std::uint64_t details_shown_ = 0;
  std::optional<std::string> member_group_id_;
  std::string profile_avatar_url_;
  // The service's time of the user's "был(а) …" the panel shows; empty while it shows another
  // status (or a group).
  std::string shown_last_seen_;
};

}  // namespace zz::chats
