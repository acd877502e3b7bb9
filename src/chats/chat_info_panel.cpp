#include "chats/chat_info_panel.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>

#include "desktop_files/desktop_files.h"
#include "model/format.h"
#include "model/json_access.h"
#include "model/text.h"
#include "window/chats_view.h"

namespace zz::chats {

namespace {

// The text of an answer's member, moved out of the answer when it is a string (which may be
// megabytes); "" when it is missing.
std::string take_text(Json& answer, const char* key) {
  if (!answer.is_object()) return {};
  const auto found = answer.find(key);
  if (found == answer.end()) return {};
  if (found->is_string()) return std::move(found->get_ref<std::string&>());
  return model::json_text(*found);
}

}  // namespace

ChatInfoPanel::ChatInfoPanel(ChatsContext& ctx, ChatList& list, ChatPicker& picker,
                             account::GroupEditForm& edit_form)
    : ctx_(ctx), list_(list), picker_(picker), edit_form_(edit_form) {
  picker_.set_mode_handler(PickerMode::members, [this](const std::string& row_id, const std::string&) {
    member_chosen(row_id);
  });
  // The members added are not in the details the panel holds: an addition asked for here is
  // newer than them, so they are asked again.
  picker_.set_members_added([this](const std::string& chat_id) {
    if (info_chat_id_ == chat_id && ctx_.view.profile_panel_open()) load_details(chat_id);
  });
}

namespace {

// The panel's line under a group's or channel's name.
std::string group_status(const model::ChatEntry& chat) {
  const std::string word = chat.kind == "group" ? "группа" : chat.kind == "channel" ? "канал" : chat.kind;
  return word + " · участников: " + std::to_string(chat.participants_count);
}

}  // namespace

void ChatInfoPanel::chats_replaced() { refresh_group_panel(); }

void ChatInfoPanel::chat_changed(const ChatChange& change) {
  if (info_chat_id_ == change.chat.id && change.fields.any_of(ChatField::title | ChatField::avatar | ChatField::members))
    refresh_group_panel();
}

void ChatInfoPanel::refresh_group_panel() {
  if (!info_chat_id_ || !ctx_.view.profile_panel_open()) return;
  const model::ChatEntry* chat = ctx_.chats.find(*info_chat_id_);
  if (!chat) return;
  ctx_.view.set_profile_name(model::shown_name(chat->title));
  ctx_.view.set_profile_letter(model::avatar_letter(chat->title));
  // The details' count (and a channel's "подписчиков") is the service's own: the list's count
  // stands in only until it comes.
  if (status_from_details_ != info_chat_id_) ctx_.view.set_profile_status(group_status(*chat));
  if (chat->avatar != profile_avatar_url_) show_profile_avatar_with_retry(chat->avatar);
}

void ChatInfoPanel::open_chat_info() {
  const std::optional<std::string> open = ctx_.open_chat_id();
  if (!open) return;
  auto index = ctx_.chats.index_of(*open);
  if (!index) return;
  // A copy: the record may change while the answer is awaited. Its members are shared, not
  // copied.
  const model::ChatEntry chat = ctx_.chats[*index];
  if (!chat.partner_id.empty()) {
    ctx_.host.open_user_profile(chat.partner_id, chat.title, chat.avatar);
    return;
  }
  ctx_.host.close_profile_panel();
  member_group_id_.reset();
  ctx_.view.set_profile_error("");
  ctx_.view.set_profile_letter(model::avatar_letter(chat.title));
  ctx_.view.set_profile_name(model::shown_name(chat.title));
  set_profile_panel_avatar(chat.avatar);
  ctx_.view.set_profile_handle("");
  user_name_.clear();
  user_handle_.clear();
  show_about("");
  ctx_.view.set_profile_numeric_id("");
  ctx_.view.set_profile_birthday("");
  ctx_.view.set_profile_is_own(false);
  ctx_.view.set_profile_not_me(false);
  ctx_.view.set_profile_in_contacts(false);
  ctx_.view.set_profile_offers_chat(false);
  ctx_.view.set_profile_can_remove(false);
  ctx_.view.set_profile_loading(false);
  ctx_.view.set_profile_status(group_status(chat));
  const bool group_or_channel = chat.kind == "group" || chat.kind == "channel";
  ctx_.view.set_profile_is_group_or_channel(group_or_channel);
  // Anyone in a group may add members; editing waits for the details to name the user the
  // owner or an admin.
  ctx_.view.set_profile_shows_members(chat.kind == "group" || (!chat.owner_id.empty() && chat.owner_id == ctx_.own_user_id()));
  ctx_.view.set_profile_can_manage(false);
  show_description("");
  ctx_.view.set_profile_invite_link("");
  ctx_.view.set_profile_panel_open(true);
  info_chat_id_ = chat.id;
  info_is_admin_ = false;
  status_from_details_.reset();
  load_details(chat.id);
}

void ChatInfoPanel::load_details(const std::string& chat_id) {
  const std::string own = ctx_.own_user_id();
  std::optional<api::RestCall> call = api::rest::chat_info(chat_id);
  if (!call) return;  // no chat the service can be asked about
  const std::uint64_t asked = ++details_asks_;
  ctx_.send(std::move(*call),
            [this, id = chat_id, own, asked, g = ctx_.host.session_generation()](api::ApiResult<Json> result) {
              if (!ctx_.host.session_live(g) || info_chat_id_ != id || !result.ok()) return;
              if (asked < details_shown_) return;  // what the panel shows is newer
              details_shown_ = asked;
              Json& answer = result.value();
              auto id_of = [](const Json& v) {
                if (const Json* inner = model::json_member(v, "_id")) return model::json_text(*inner);
                return model::json_text(v);
              };
              bool admin = false;
              if (const Json* owner = model::json_member(answer, "owner")) admin = id_of(*owner) == own;
              if (const Json* admins = model::json_member(answer, "admins"); admins && admins->is_array()) {
                for (const Json& a : *admins) admin = admin || id_of(a) == own;
              }
              info_is_admin_ = admin;
              if (admin) {
                ctx_.view.set_profile_can_manage(true);
                ctx_.view.set_profile_shows_members(true);
              }
              const Json* link = model::json_member(answer, "inviteLink");
              // Descriptions are shown as plain text: nothing is escaped. The text is taken out
              // of the answer, not copied: it may be megabytes.
              show_description(take_text(answer, "description"));
              ctx_.view.set_profile_invite_link(link ? model::json_text(*link) : std::string());
              if (const Json* count = model::json_member(answer, "participantsCount");
                  count && count->is_number_integer() && count->get<std::int64_t>() >= 0) {
                auto i = ctx_.chats.index_of(id);
                const bool channel = i && ctx_.chats[*i].kind == "channel";
                ctx_.view.set_profile_status(std::string(channel ? "канал · подписчиков" : "группа · участников") +
                                             ": " + std::to_string(count->get<std::int64_t>()));
                status_from_details_ = id;
              }
            });
}

namespace {

// A group's members in the order listed (the signed-in user at his place), as the member
// list's rows. It keeps a copy of the record, which shares its members, so a worker may make
// the rows.
struct MemberRows {
  model::ChatEntry chat;
  std::string own_id;

  std::size_t size() const { return model::listed_participant_count(chat); }
  // The rows of the members [begin, end). The names are made fit to show with the rows
  // (chats::picker_rows), which are made only for the members the list shows.
  std::vector<PickerItem> rows(std::size_t begin, std::size_t end) const {
    std::vector<PickerItem> out;
    end = std::min(end, size());
    out.reserve(end > begin ? end - begin : 0);
    for (std::size_t i = begin; i < end; ++i) {
      const model::ChatParticipant& p = model::listed_participant(chat, i);
      std::string title = p.id == own_id ? "Вы" : p.name.empty() ? "Участник" : p.name;
      out.push_back({p.id, std::move(title), p.id == chat.owner_id ? "владелец" : "", p.avatar});
    }
    return out;
  }
};

// The members the list opens with, made at once; the rest are made on a worker.
constexpr std::size_t kFirstMemberRows = 500;

}  // namespace

void ChatInfoPanel::open_members() {
  if (!info_chat_id_) return;
  auto index = ctx_.chats.index_of(*info_chat_id_);
  if (!index) return;
  const model::ChatEntry& chat = ctx_.chats[*index];
  auto members = std::make_shared<const MemberRows>(MemberRows{chat, ctx_.own_user_id()});
  const std::string id = chat.id;
  const std::string title = "Участники · " + std::to_string(members->size());
  // A hundred thousand members made into items here held the window for a tenth of a second
  // (mostly fresh memory to fill): the list opens on its first page, and the whole list,
  // made on a worker, takes its place when it comes, if the list is still this one.
  picker_.open(PickerMode::members, title, members->rows(0, kFirstMemberRows));
  picker_.set_target(id);
  const PickerState* opened = picker_.picker();
  if (!opened || members->size() <= kFirstMemberRows) return;
  ctx_.on_worker<std::vector<PickerItem>>([members](account::AccountApi&) { return members->rows(0, members->size()); },
                                          [this, instance = opened->instance](std::vector<PickerItem> all) {
                                            picker_.set_items_of(instance, std::move(all));
                                          });
}

void ChatInfoPanel::open_members_of(std::optional<std::string> chat_id) {
  info_chat_id_ = std::move(chat_id);
  open_members();
}

void ChatInfoPanel::open_add_members() {
  if (!info_chat_id_) return;
  const std::string id = *info_chat_id_;
  if (list_.contacts().empty()) list_.load_contacts();
  std::vector<PickerItem> items = people_candidates(list_.contacts(), ctx_.chats.all(), ctx_.own_user_id());
  if (auto i = ctx_.chats.index_of(id)) {
    const model::ChatEntry& chat = ctx_.chats[*i];
    std::erase_if(items, [&](const PickerItem& item) { return model::has_participant(chat, item.id); });
  }
  picker_.open(PickerMode::add, "Добавить участников", std::move(items));
  picker_.set_target(id);
}

void ChatInfoPanel::ask_remove_member() {
  const std::optional<std::string> user = ctx_.host.viewed_profile_id();
  if (!member_group_id_ || !user) return;
  ctx_.shell.ask_confirmation("remove-member", *member_group_id_ + ":" + *user,
                          "Удалить «" + ctx_.view.profile_name() + "» из группы?", "Удалить");
}

void ChatInfoPanel::remove_member(const std::string& chat_and_user) {
  const std::size_t colon = chat_and_user.find(':');
  if (colon == std::string::npos) return;
  const std::string chat_id = chat_and_user.substr(0, colon);
  const std::string user_id = chat_and_user.substr(colon + 1);
  std::optional<api::RestCall> call = api::rest::remove_chat_member(chat_id, user_id);
  if (!call || user_id.empty()) return;
  ctx_.send(std::move(*call), [this, user_id, g = ctx_.host.session_generation()](api::ApiResult<Json> result) {
    if (!ctx_.host.session_live(g)) return;
    if (!result.ok()) {
      if (result.error().is_session_expired()) {
        ctx_.owner.session_expired();
        return;
      }
      ctx_.shell.show_toast("Не удалось удалить: " + api::api_error_text(result.error()));
      return;
    }
    // The panel is closed only while it still shows the member removed.
    if (ctx_.host.viewed_profile_id() == user_id) ctx_.host.close_profile_panel();
    ctx_.shell.show_toast("Участник удалён из группы");
    list_.load_chat_list();
  });
}

// --- Group editing and the panel's avatar

void ChatInfoPanel::profile_panel_refilled(const std::string& avatar_url) {
  close_full_text();
  shown_last_seen_.clear();
  info_chat_id_.reset();
  info_is_admin_ = false;
  status_from_details_.reset();
  member_group_id_.reset();
  ctx_.view.set_profile_is_group_or_channel(false);
  ctx_.view.set_profile_shows_members(false);
  ctx_.view.set_profile_can_manage(false);
  ctx_.view.set_profile_can_remove(false);
  show_description("");
  ctx_.view.set_profile_invite_link("");
  set_profile_panel_avatar(avatar_url);
  // A user shown by now gets the contact button; the list is loaded once to know its label.
  refresh_profile_contact_flags();
  if (ctx_.view.profile_not_me() && list_.contacts().empty()) list_.load_contacts();
}

bool ChatInfoPanel::set_profile_panel_avatar(const std::string& avatar_url) {
  profile_avatar_url_ = avatar_url;
  auto [key, shown] = avatar_of(avatar_url, ctx_.avatars);
  ctx_.view.set_profile_avatar_image(key);
  ctx_.view.set_profile_avatar_shown(shown);
  return shown;
}

void ChatInfoPanel::show_profile_avatar_with_retry(const std::string& avatar_url) {
  if (set_profile_panel_avatar(avatar_url) || avatar_url.empty()) return;
  ctx_.after(std::chrono::milliseconds(700), [this, avatar_url] {
    // The panel may show another profile by now, or be closed: then the retry does nothing.
    if (!ctx_.view.profile_panel_open() || profile_avatar_url_ != avatar_url) return;
    set_profile_panel_avatar(avatar_url);
  });
}

void ChatInfoPanel::refresh_profile_avatar() {
  if (ctx_.view.profile_panel_open()) set_profile_panel_avatar(profile_avatar_url_);
}

void ChatInfoPanel::copy_invite_link() {
  const std::string link = ctx_.view.profile_invite_link();
  if (link.empty() || !ctx_.host.set_clipboard_text(link)) return;
  ctx_.shell.show_toast("Ссылка-приглашение скопирована");
}

std::string shown_description(std::string_view text) { return model::shown_text(text, kShownDescriptionLength); }

bool description_is_cut(std::string_view text) {
  if (text.size() <= kShownDescriptionLength) return false;
  std::size_t length = 0;
  for (std::size_t pos = 0; pos < text.size(); model::utf8_next(text, pos))
    if (++length > kShownDescriptionLength) return true;
  return false;
}

std::vector<window::TextPieceRow> text_pieces(std::string_view text) {
  std::vector<window::TextPieceRow> pieces;
  constexpr std::size_t kNone = std::string_view::npos;
  std::size_t start = 0;   // the bytes of the piece being gathered
  std::size_t length = 0;  // its code points
  std::size_t line_break = kNone, after_break = kNone, after_space = kNone;
  const auto piece = [&](std::size_t end, std::size_t next) {
    pieces.push_back({std::to_string(start), std::string(text.substr(start, end - start)), end == next});
    start = next;
  };
  model::for_each_grapheme(text, [&](std::size_t begin, std::size_t end) {
    // Ill-formed bytes may read a little past a cluster's end; what was taken is not taken again.
    begin = std::max(begin, start);
    if (end <= begin) return true;
    std::size_t code_points = 0;
    for (std::size_t pos = begin; pos < end; model::utf8_next(text, pos)) ++code_points;
    if (code_points > kTextPieceLength) {
      // One enormous cluster (a letter with thousands of marks) is cut where the bound falls.
      if (length > 0) piece(begin, begin);
      for (std::size_t pos = begin; pos < end;) {
        for (std::size_t n = 0; n < kTextPieceLength && pos < end; ++n) model::utf8_next(text, pos);
        piece(std::min(pos, end), std::min(pos, end));
      }
      length = 0;
      line_break = after_break = after_space = kNone;
      return true;
    }
    if (length > 0 && length + code_points > kTextPieceLength) {
      if (line_break != kNone) {
        piece(line_break, after_break);
      } else if (after_space != kNone) {
        piece(after_space, after_space);
      } else {
        piece(begin, begin);
      }
      // What was gathered after the cut starts the next piece (it holds no line break).
      length = 0;
      for (std::size_t pos = start; pos < begin; model::utf8_next(text, pos)) ++length;
      line_break = after_break = after_space = kNone;
    }
    std::size_t first_end = begin;
    const char32_t first = model::utf8_next(text, first_end);
    if (first == U'\n' || first == U'\r') {
      line_break = begin;
      after_break = end;
      after_space = kNone;
    } else if (model::is_white_space(first)) {
      after_space = end;
    }
    length += code_points;
    return true;
  });
  if (start < text.size()) piece(text.size(), text.size());
  if (!pieces.empty()) pieces.back().continues = false;
  return pieces;
}

std::vector<std::size_t> piece_portions(const std::vector<window::TextPieceRow>& pieces) {
  std::vector<std::size_t> ends;
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const std::size_t size = pieces[i].id.size() + pieces[i].text.size();
    if (bytes > 0 && bytes + size > kPiecePortionBytes) {
      ends.push_back(i);
      bytes = 0;
    }
    bytes += size;
  }
  if (!pieces.empty()) ends.push_back(pieces.size());
  return ends;
}

void ChatInfoPanel::show_description(std::string description) {
  if (description != *description_ && full_text_of_ == "description") close_full_text();
  description_ = std::make_shared<const std::string>(std::move(description));
  ctx_.view.set_profile_description(shown_description(*description_));
  ctx_.view.set_profile_description_cut(description_is_cut(*description_));
}

void ChatInfoPanel::show_about(std::string about) {
  if (about != *about_ && full_text_of_ == "about") close_full_text();
  about_ = std::make_shared<const std::string>(std::move(about));
  ctx_.view.set_profile_about(shown_description(*about_));
  ctx_.view.set_profile_about_cut(description_is_cut(*about_));
}

void ChatInfoPanel::show_full_text(const std::string& which) {
  if (which != "about" && which != "description") return;
  std::shared_ptr<const std::string> text = which == "about" ? about_ : description_;
  if (text->empty()) return;
  full_text_of_ = which;
  const std::uint64_t opening = ++full_text_openings_;
  window::ChatsView& view = ctx_.view;
  view.set_full_text_title(which == "about" ? "О себе" : "Описание");
  view.set_full_text_rows({});
  view.set_full_text_open(true);
  // Cutting megabytes walks their grapheme clusters: a worker's part, not the window's.
  ctx_.on_worker<std::vector<window::TextPieceRow>>(
      [text](account::AccountApi&) { return text_pieces(*text); },
      [this, opening](std::vector<window::TextPieceRow> pieces) { hand_over_pieces(opening, std::move(pieces)); });
}

void ChatInfoPanel::hand_over_pieces(std::uint64_t opening, std::vector<window::TextPieceRow> all) {
  auto pieces = std::make_shared<const std::vector<window::TextPieceRow>>(std::move(all));
  hand_over_portion(opening, pieces, std::make_shared<const std::vector<std::size_t>>(piece_portions(*pieces)), 0);
}

void ChatInfoPanel::hand_over_portion(std::uint64_t opening, Pieces pieces, PortionEnds ends, std::size_t n) {
  if (opening != full_text_openings_ || full_text_of_.empty() || n >= ends->size()) return;
  const std::size_t begin = n == 0 ? 0 : (*ends)[n - 1];
  const std::vector<window::TextPieceRow> rows(pieces->begin() + static_cast<std::ptrdiff_t>(begin),
                                               pieces->begin() + static_cast<std::ptrdiff_t>((*ends)[n]));
  if (n == 0) {
    ctx_.view.set_full_text_rows(rows);
  } else {
    ctx_.view.insert_full_text_rows_rows(static_cast<int>(begin), rows);
  }
  if (n + 1 < ends->size())
    ctx_.after(std::chrono::milliseconds(0),
               [this, opening, pieces, ends, n] { hand_over_portion(opening, pieces, ends, n + 1); });
}

void ChatInfoPanel::close_full_text() {
  ++full_text_openings_;
  const bool open = !full_text_of_.empty();
  full_text_of_.clear();
  if (!open) return;
  ctx_.view.set_full_text_open(false);
  ctx_.view.set_full_text_rows({});
}

void ChatInfoPanel::copy_full_text() {
  if (full_text_of_.empty()) return;
  const std::string& text = *(full_text_of_ == "about" ? about_ : description_);
  if (!ctx_.host.set_clipboard_text(text)) return;
  ctx_.shell.show_toast("Текст скопирован");
}

void ChatInfoPanel::edit_group_info() {
  if (!info_chat_id_) return;
  std::string name;
  if (auto i = ctx_.chats.index_of(*info_chat_id_)) name = ctx_.chats[*i].title;
  edit_form_.open_group_form(name, description_);
}

void ChatInfoPanel::start_group_info_save() {
  if (!info_chat_id_) return;
  const std::string chat_id = *info_chat_id_;
  const std::string name(model::trim_white_space(edit_form_.typed_group_name()));
  const std::string description(model::trim_white_space(edit_form_.typed_group_description()));
  const std::size_t name_length = model::utf8_length(name);
  if (name_length < 1 || name_length > 50) {
    edit_form_.show_group_form_error("Название — от 1 до 50 символов");
    return;
  }
  if (model::utf8_length(description) > 255) {
    edit_form_.show_group_form_error("Описание — не больше 255 символов");
    return;
  }
  std::optional<api::RestCall> call = api::rest::update_chat(chat_id, name, description);
  if (!call) return;
  edit_form_.set_group_form_busy(true);
  edit_form_.show_group_form_error("");
  ctx_.send(std::move(*call),
            [this, chat_id, name, description, g = ctx_.host.session_generation()](api::ApiResult<Json> result) {
              if (!ctx_.host.session_live(g)) return;
              edit_form_.set_group_form_busy(false);
              if (!result.ok()) {
                if (result.error().is_session_expired()) {
                  ctx_.owner.session_expired();
                  return;
                }
                // The form stays open with what was typed.
                edit_form_.show_group_form_error(api::api_error_text(result.error()));
                return;
              }
              edit_form_.close_group_form();
              // Shown as typed: the list, the header and the panel follow the record.
              ctx_.chats.change(chat_id, ChatField::title, [&](model::ChatEntry& c) { c.title = name; });
              // The panel is changed only while it still shows that chat; details asked before
              // the save are older than it.
              if (info_chat_id_ == chat_id) {
                details_shown_ = ++details_asks_;
                ctx_.view.set_profile_name(name);
                ctx_.view.set_profile_letter(model::avatar_letter(name));
                show_description(description);
              }
              ctx_.shell.show_toast("Сохранено");
            });
}

void ChatInfoPanel::upload_group_photo(const std::string& chat_id, const std::filesystem::path& path) {
  std::optional<api::RestCall> call = api::rest::upload_chat_photo(chat_id);
  if (!call) return;
  std::string file_name = path.filename().string();
  if (file_name.empty()) file_name = "avatar.jpg";
  const std::string mime_type = desktop_files::mime_type_for(file_name);
  if (mime_type.rfind("image/", 0) != 0) {
    ctx_.shell.show_toast("Выберите фото: JPG, PNG, WEBP или GIF");
    return;
  }
  ctx_.shell.show_toast("Загрузка фото группы…");
  ctx_.run_call(
      [call = std::move(*call), file = path.string(), file_name, mime_type](account::AccountApi& api) {
        return api.upload(call.method, call.path, "avatar", file, file_name, mime_type);
      },
      [this, chat_id, g = ctx_.host.session_generation()](api::ApiResult<Json> result) {
        if (!ctx_.host.session_live(g)) return;
        if (!result.ok()) {
          if (result.error().is_session_expired()) {
            ctx_.owner.session_expired();
            return;
          }
          ctx_.shell.show_toast("Фото не загружено: " + api::api_error_text(result.error()));
          return;
        }
        const Json* avatar_value = model::json_member(result.value(), "avatar");
        const std::string avatar = avatar_value ? model::json_text(*avatar_value) : std::string();
        if (!avatar.empty()) {
          ctx_.chats.change(chat_id, ChatField::avatar, [&](model::ChatEntry& c) { c.avatar = avatar; });
          if (ctx_.view.profile_panel_open() && info_chat_id_ == chat_id)
            show_profile_avatar_with_retry(avatar);
        }
        ctx_.shell.show_toast("Фото группы обновлено");
      });
}


void ChatInfoPanel::refresh_profile_contact_flags() {
  const std::optional<std::string> viewed = ctx_.host.viewed_profile_id();
  const bool shown = viewed && !viewed->empty();
  ctx_.view.set_profile_not_me(shown && *viewed != ctx_.own_user_id());
  ctx_.view.set_profile_in_contacts(
      shown && std::any_of(list_.contacts().begin(), list_.contacts().end(),
                           [&](const ContactEntry& c) { return c.id == *viewed; }));
}


void ChatInfoPanel::toggle_contact() {
  const std::optional<std::string> user = ctx_.host.viewed_profile_id();
  if (!user || user->empty()) return;
  const bool was_contact = ctx_.view.profile_in_contacts();
  const std::uint64_t g = ctx_.host.session_generation();
  ctx_.send(was_contact ? api::rest::remove_contact(*user) : api::rest::add_contact(*user),
            [this, g, was_contact, user = *user](api::ApiResult<Json> result) {
              if (!ctx_.host.session_live(g)) return;
              if (!result.ok()) {
                ctx_.show_failure(result.error());
                return;
              }
              // The panel may show someone else by now: its button is left alone then.
              if (ctx_.host.viewed_profile_id() == user) ctx_.view.set_profile_in_contacts(!was_contact);
              ctx_.shell.show_toast(was_contact ? "Убрано из контактов" : "Добавлено в контакты");
              list_.load_contacts();
            });
}



void ChatInfoPanel::member_chosen(const std::string& row_id) {
  const PickerState* p = picker_.picker();
  if (!p) return;
  const std::string group = p->target_chat_id;
  std::string title;
  std::string avatar;
  if (const PickerItem* item = picker_.shown_item(row_id)) {
    title = item->title;
    avatar = item->avatar_url;
  }
  // The rights come from the group's details, read before the panel shows the member.
  const bool admin = info_is_admin_;
  picker_.close();
  ctx_.host.close_profile_panel();
  ctx_.host.open_user_profile(row_id, title, avatar);
  member_group_id_ = group;
  std::string owner;
  if (const model::ChatEntry* chat = ctx_.chats.find(group)) owner = chat->owner_id;
  ctx_.view.set_profile_can_remove(admin && row_id != ctx_.own_user_id() && row_id != owner);
}

// --- A user's profile, as the account fills it

void ChatInfoPanel::open_user(const std::string& name, const std::string& avatar_url, bool own) {
  profile_panel_refilled(avatar_url);
  window::ChatsView& view = ctx_.view;
  view.set_profile_error("");
  view.set_profile_handle("");
  view.set_profile_status("");
  show_about("");
  view.set_profile_numeric_id("");
  view.set_profile_birthday("");
  user_name_ = name;
  user_handle_.clear();
  view.set_profile_name(model::shown_name(name));
  view.set_profile_letter(model::avatar_letter(name));
  view.set_profile_offers_chat(false);
  view.set_profile_loading(true);
  view.set_profile_panel_open(true);
  view.set_profile_is_own(own);
}

void ChatInfoPanel::show_user_details(const std::string& name, const account::ProfileView& details,
                                      bool offers_chat) {
  window::ChatsView& view = ctx_.view;
  view.set_profile_loading(false);
  user_name_ = name;
  user_handle_ = details.handle;
  view.set_profile_name(model::shown_name(name));
  view.set_profile_handle(details.handle);
  view.set_profile_status(details.status);
  shown_last_seen_ = details.last_seen;
  show_about(details.about);
  view.set_profile_numeric_id(details.numeric_id);
  view.set_profile_birthday(details.birthday);
  view.set_profile_offers_chat(offers_chat);
  if (!details.avatar_url.empty()) show_profile_avatar_with_retry(details.avatar_url);
}

void ChatInfoPanel::show_no_details(const std::string& error) {
  ctx_.view.set_profile_loading(false);
  if (!error.empty()) ctx_.view.set_profile_error(error);
}

void ChatInfoPanel::show_own_avatar(const std::string& avatar_url) {
  if (ctx_.view.profile_panel_open() && ctx_.view.profile_is_own()) show_profile_avatar_with_retry(avatar_url);
}

void ChatInfoPanel::start_private_chat() {
  const std::optional<std::string> user = ctx_.host.viewed_profile_id();
  if (!user || making_chat_) return;
  making_chat_ = true;
  // The panel keeps the focus on «Написать» until the chat is there and closes as it opens.
  // Closed at once while the service still makes the chat, it would give the focus back to
  // the contact's row, told to a reader, and the chat's row would take it a moment later.
  // Refused, the panel closes and the focus goes back to the contact's row as the failure is
  // told.
  picker_.open_private_chat_with(*user, user_name_, [this, shown = *user] {
    making_chat_ = false;
    if (ctx_.view.profile_panel_open() && ctx_.host.viewed_profile_id() == shown)
      ctx_.view.set_profile_panel_open(false);
  });
}

void ChatInfoPanel::close_panel() {
  ctx_.view.set_profile_panel_open(false);
  profile_panel_refilled("");
}

void ChatInfoPanel::local_day_changed(std::time_t now) {
  if (shown_last_seen_.empty() || !ctx_.view.profile_panel_open()) return;
  model::LocalTimeFormatter times(now);
  std::string status = model::last_seen_line(times, shown_last_seen_);
  if (status != ctx_.view.profile_status()) ctx_.view.set_profile_status(status);
}

void ChatInfoPanel::clear_panel() {
  close_full_text();
  shown_last_seen_.clear();
  window::ChatsView& view = ctx_.view;
  view.set_profile_panel_open(false);
  view.set_profile_loading(false);
  view.set_profile_is_own(false);
  user_name_.clear();
  user_handle_.clear();
  view.set_profile_name("");
  view.set_profile_letter("");
  view.set_profile_handle("");
  view.set_profile_status("");
  show_about("");
  view.set_profile_numeric_id("");
  view.set_profile_birthday("");
  view.set_profile_error("");
}

account::ShownProfile ChatInfoPanel::shown_user() const { return {user_name_, user_handle_, about_}; }

void ChatInfoPanel::session_ended() {
  close_full_text();
  making_chat_ = false;
  info_chat_id_.reset();
  info_is_admin_ = false;
  status_from_details_.reset();
  member_group_id_.reset();
}

}  // namespace zz::chats
