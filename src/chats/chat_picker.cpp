/*
 * Drives the picker, a searchable list from which the user starts a chat, marks members for a
 * group or channel, or chooses a row that another feature handles. One PickerState holds the
 * candidates, marks and search hits; each change recomputes the shown items, and the rows go to
 * the view in pages spread over turns. Work that finishes later carries a number taken when it
 * began: row_fills_ for pages, search_generation_ for searches, the picker's instance for
 * submitted requests. A callback whose number is out of date leaves the current picker alone. A
 * created chat is put into the chat records and opened through the chat list.
 */
#include "chats/chat_picker.h"

#include <algorithm>
#include <utility>

#include "api/url_encoding.h"
#include "model/json_access.h"
#include "model/list_records.h"
#include "model/text.h"
#include "platform/trace.h"
#include "window/chats_view.h"

namespace zz::chats {

namespace {

// Rows made and handed to the list in one turn: a few milliseconds' work.
constexpr std::size_t kRowsPerTurn = 500;
// Rows of other items written at once, so that the list keeps its place when a few change.
constexpr std::size_t kRowsKeptInPlace = 2000;

}  // namespace

ChatPicker::ChatPicker(ChatsContext& ctx, ChatList& list) : ctx_(ctx), list_(list) {}

// Keeps one handler per mode, so setting a mode again replaces its handler. item_activated looks
// it up for modes whose rows are not served here.
void ChatPicker::set_mode_handler(PickerMode mode, Activation handler) {
  handlers_[mode] = std::move(handler);
}

// The state counts only while the view is open in the same mode, because other features can show
// their own picker in the same view. Callers treat null as nothing to do, which is also how late
// callbacks end after a close.
PickerState* ChatPicker::open_picker_state() {
  if (!picker_ || !ctx_.view.picker_open() || ctx_.view.picker_mode() != model::picker_mode_name(picker_->mode))
    return nullptr;
  return &*picker_;
}

const PickerState* ChatPicker::picker() const {
  // The check only reads, so the const version shares it through the cast instead of repeating it.
  return const_cast<ChatPicker*>(this)->open_picker_state();
}

// Mode alone cannot tell a picker from one opened later in the same mode; the instance number can.
// Answers to requests go through here so that they do not change a newer picker.
PickerState* ChatPicker::picker_of(std::uint64_t instance) {
  PickerState* p = open_picker_state();
  return p && p->instance == instance ? p : nullptr;
}

void ChatPicker::set_target(const std::string& chat_id) {
  if (PickerState* p = open_picker_state()) p->target_chat_id = chat_id;
}

void ChatPicker::set_context(const std::string& context) {
  if (PickerState* p = open_picker_state()) p->context = context;
}

// Fills whichever picker of this class is open now. Items that were asked for earlier belong in
// set_items_of, which checks that the same picker is still there.
void ChatPicker::set_items(std::vector<PickerItem> items) {
  PickerState* p = open_picker_state();
  if (!p) return;
  p->all_items = std::move(items);
  refresh_rows();
}

// Replaces the candidates without disturbing rows already in the view where it can. The ids of the
// written rows are hashed before and after the change: with 1500 rows written and a new list of
// 4000 that begins with the same 1500, those rows stay and the next page inserts 1500 to 1999.
void ChatPicker::set_items_of(std::uint64_t instance, std::vector<PickerItem> items) {
  PickerState* p = picker_of(instance);
  if (!p) return;
  const std::size_t written = std::min(rows_written_, p->shown_items.size());
  const std::uint64_t written_ids = hash_shown_ids(*p, written);
  p->all_items = std::move(items);
  p->shown_items = picker_shown_items(*p, search_needle(p->search_text));
  p->shown_ids_hash = hash_shown_ids(*p);
  // The length is compared first, so a list that became shorter than the written part is never
  // hashed past its end.
  if (written <= p->shown_items.size() && hash_shown_ids(*p, written) == written_ids) {
    // The rows written stay as they are (the list keeps its place): the others go in after
    // them, a page per turn.
    rows_written_ = written;
    write_page(++row_fills_, written);
  } else {
    // The beginning changed, so the rows are written anew, as many at once as the view held, up to
    // the cap: 1200 written gives 1200, 3500 gives 2000, and 300 is raised to one page of 500 by
    // write_rows.
    write_rows(std::min(rows_written_, kRowsKeptInPlace));
  }
}

// Replaces any earlier state and starts with an empty search. The new search generation makes a
// pending search of the previous picker drop its answer. write_rows has to come last: it goes
// through open_picker_state, which finds the picker only once the view has the mode and is open.
void ChatPicker::open(PickerMode mode, const std::string& title, std::vector<PickerItem> items) {
  PickerState p;
  p.mode = mode;
  p.all_items = std::move(items);
  p.shown_items = picker_shown_items(p, {});
  p.shown_ids_hash = hash_shown_ids(p);
  p.instance = ++picker_instances_;
  picker_ = std::move(p);
  ++search_generation_;
  const PickerModeTexts texts = picker_mode_texts(mode);
  ctx_.view.set_picker_mode(std::string(model::picker_mode_name(mode)));
  ctx_.view.set_picker_title(title);
  ctx_.view.set_picker_multi(texts.multi);
  ctx_.view.set_picker_name_shown(texts.name_field);
  ctx_.view.set_picker_name("");
  ctx_.view.set_picker_search("");
  ctx_.view.set_picker_busy(false);
  ctx_.view.set_picker_hint(std::string(texts.hint));
  ctx_.view.set_picker_ok_text(std::string(texts.confirm));
  ctx_.view.set_picker_open(true);
  write_rows(0);
}

void ChatPicker::close() {
  // Asked before the reset, since the answer depends on picker_. If the view now shows another
  // feature's picker, only the state here is dropped and the view is left as it is.
  const bool mine = open_picker_state() != nullptr;
  picker_.reset();
  if (!mine) return;
  ctx_.view.set_picker_open(false);
  ctx_.view.set_picker_mode("");
  ctx_.view.set_picker_model({});
}

// Unlike close, this clears the view whichever feature's picker it shows, because none of them
// outlives the session.
void ChatPicker::session_ended() {
  picker_.reset();
  ctx_.view.set_picker_open(false);
  ctx_.view.set_picker_mode("");
  ctx_.view.set_picker_model({});
  ctx_.view.set_picker_busy(false);
}


// Recomputes the shown items and compares the hash of their ids with the last one to choose
// between two ways of writing. A toggled mark leaves the ids alike and rewrites rows in place; a
// search that drops or adds items gives other ids and replaces the model.
void ChatPicker::refresh_rows() {
  PickerState* p = open_picker_state();
  if (!p) return;
  p->shown_items = picker_shown_items(*p, search_needle(p->search_text));
  const std::uint64_t ids = hash_shown_ids(*p);
  const bool same_items = ids == p->shown_ids_hash;
  p->shown_ids_hash = ids;
  if (same_items) {
    // A picture or a mark: the rows are made again in place, a page per turn.
    write_page(++row_fills_, 0);
  } else {
    write_rows(std::min(rows_written_, kRowsKeptInPlace));
  }
}

// Replaces the whole model with the first rows and leaves the rest to timed pages. With 1800 items
// and at_least 0, 500 rows go now and write_page follows from 500, 1000 and 1500, the last page
// holding 300.
void ChatPicker::write_rows(std::size_t at_least) {
  PickerState* p = open_picker_state();
  if (!p) return;
  // Taking a new number ends any earlier chain of pages, whose rows would be of the former list.
  const std::uint64_t fill = ++row_fills_;
  const std::size_t now = std::min(p->shown_items.size(), std::max(at_least, kRowsPerTurn));
  ctx_.view.set_picker_model(picker_rows(*p, 0, now, ctx_.avatars));
  rows_written_ = now;
  if (now < p->shown_items.size())
    ctx_.after(std::chrono::milliseconds(1), [this, fill, now] { write_page(fill, now); });
}

// Writes one page and schedules the next until the shown items run out. The chain stops by itself
// when the picker is gone or another fill has begun.
void ChatPicker::write_page(std::uint64_t fill, std::size_t from) {
  PickerState* p = open_picker_state();
  if (!p || fill != row_fills_ || from > p->shown_items.size()) return;
  const std::size_t to = std::min(p->shown_items.size(), from + kRowsPerTurn);
  std::vector<window::AvatarRow> rows = picker_rows(*p, from, to, ctx_.avatars);
  // Rows already written are replaced in place; the rest go in as one insertion, which the
  // model keeps as typed rows read field by field: a search that then replaces a hundred
  // thousand rows lets them go without freeing a map for each.
  const std::size_t replaced = rows_written_ > from ? std::min(rows_written_, to) - from : 0;
  for (std::size_t i = 0; i < replaced; ++i) ctx_.view.replace_picker_model_row(static_cast<int>(from + i), rows[i]);
  if (replaced < rows.size()) {
    rows.erase(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(replaced));
    ctx_.view.insert_picker_model_rows(static_cast<int>(from + replaced), rows);
  }
  // A rewrite that starts again at 0 must not lower the count: the view still holds the rows
  // beyond this page.
  rows_written_ = std::max(rows_written_, to);
  // While the list shows every candidate, its page's names are lower-cased for a search.
  if (p->search_text.empty() && p->search_hits.empty() && p->selected_items.empty()) lower_picker_texts(*p, from, to);
  if (to < p->shown_items.size()) ctx_.after(std::chrono::milliseconds(1), [this, fill, to] { write_page(fill, to); });
}

// Rebuilds the people offered after contacts or chats have changed; in other modes the items come
// from elsewhere and are left alone. When adding to a chat, those already in it are taken out,
// provided the target chat is found in the records.
void ChatPicker::refresh_candidates() {
  PickerState* p = open_picker_state();
  if (!p) return;
  if (p->mode != PickerMode::chat && p->mode != PickerMode::group && p->mode != PickerMode::channel &&
      p->mode != PickerMode::add)
    return;
  std::vector<PickerItem> items = people_candidates(list_.contacts(), ctx_.chats.all(), ctx_.own_user_id());
  if (p->mode == PickerMode::add) {
    if (auto i = ctx_.chats.index_of(p->target_chat_id)) {
      const model::ChatEntry& chat = ctx_.chats[*i];
      std::erase_if(items, [&](const PickerItem& item) { return model::has_participant(chat, item.id); });
    }
  }
  p->all_items = std::move(items);
  refresh_rows();
}

// search_edited writes the text to the view before it looks for a state, so this check keeps the
// text out of another feature's picker.
void ChatPicker::show_search(const std::string& text) {
  if (open_picker_state()) search_edited(text);
}

void ChatPicker::name_edited(const std::string& text) { ctx_.view.set_picker_name(text); }

void ChatPicker::set_hint(const std::string& text) { ctx_.view.set_picker_hint(text); }

std::string ChatPicker::hint() const { return ctx_.view.picker_hint(); }

void ChatPicker::set_busy(bool busy) { ctx_.view.set_picker_busy(busy); }

// Filters the candidates at once and asks the service only after 400 ms without another edit.
// Typing "an" and then "ann" 100 ms later raises the generation, so the timer for "an" finds its
// number out of date and sends nothing.
void ChatPicker::search_edited(const std::string& text) {
  ctx_.view.set_picker_search(text);
  PickerState* p = open_picker_state();
  if (!p) return;
  p->search_text = text;
  // The hits answered the former text, so they go before the rows are recomputed.
  p->search_hits.clear();
  const std::uint64_t g = ++search_generation_;
  refresh_rows();
  const std::string query(model::trim_white_space(text));
  if (picker_mode_searches_service(p->mode) && model::utf8_length(query) >= 2) {
    ctx_.view.set_picker_busy(true);
    const PickerMode mode = p->mode;
    ctx_.after(std::chrono::milliseconds(400), [this, query, mode, g] { start_search(query, mode, g); });
  } else {
    ctx_.view.set_picker_busy(false);
  }
}

void ChatPicker::start_search(const std::string& query, PickerMode mode, std::uint64_t generation) {
  // Checked when the timer fires, and again in apply_search when the answer comes, since the text
  // can change during either wait.
  if (!open_picker_state() || search_generation_ != generation) return;
  std::optional<api::RestCall> call;
  if (mode == PickerMode::message_search) {
    call = api::rest::search_chat_messages(ctx_.open_chat_id().value_or(""), query);
    if (!call) return;
  } else {
    call = api::rest::search_users(query);
  }
  ctx_.send(std::move(*call), [this, generation](api::ApiResult<Json> result) { apply_search(generation, result); });
}

void ChatPicker::apply_search(std::uint64_t generation, const api::ApiResult<Json>& result) {
  PickerState* p = open_picker_state();
  // An outdated answer does not touch the busy mark either: that now belongs to the later search
  // or picker.
  if (!p || search_generation_ != generation) return;
  ctx_.view.set_picker_busy(false);
  if (!result.ok()) {
    ctx_.view.set_picker_hint("Поиск не удался: " + api::api_error_text(result.error()));
    return;
  }
  const std::string own = ctx_.own_user_id();
  // An answer of another shape, or a list of nothing but junk, is told like a failure.
  const std::string failed = "Поиск не удался: " + api::api_error_text(api::ApiError::malformed_answer());
  std::vector<PickerItem> hits;
  if (p->mode != PickerMode::message_search) {
    std::optional<std::vector<model::FoundUser>> users = model::read_found_users(result.value(), own);
    if (!users) {
      ctx_.view.set_picker_hint(failed);
      return;
    }
    hits.reserve(users->size());
    for (model::FoundUser& u : *users)
      hits.push_back({std::move(u.id), std::move(u.name), std::move(u.subtitle), std::move(u.avatar)});
  } else {
    std::optional<std::vector<model::FoundMessage>> messages = model::read_found_messages(result.value(), own);
    if (!messages) {
      ctx_.view.set_picker_hint(failed);
      return;
    }
    hits.reserve(messages->size());
    for (model::FoundMessage& m : *messages)
      hits.push_back({std::move(m.message_id), std::move(m.sender_label), std::move(m.subtitle), std::move(m.avatar)});
    // Messages are shown in the reverse of the order in which they were read from the answer.
    std::reverse(hits.begin(), hits.end());
    const std::string outcome = hits.empty() ? std::string("Ничего не найдено")
                                             : "Найдено: " + std::to_string(hits.size());
    ctx_.view.set_picker_hint(outcome);
    // The count is told once a search ends (never per keystroke: a search starts only after a
    // pause in typing), the same count again included: the results under it are new.
    ctx_.host.announce_message(outcome);
  }
  p->search_hits = std::move(hits);
  refresh_rows();
}

// A click means one of three things: in group, channel and add modes it toggles a mark and the
// picker stays open; in chat mode it closes the picker and opens the chat; in other modes the
// registered handler decides.
void ChatPicker::item_activated(const std::string& row_id) {
  PickerState* p = open_picker_state();
  if (!p) {
    // Another feature's picker is shown: its mode's handler serves the row.
    const std::string name = ctx_.view.picker_open() ? ctx_.view.picker_mode() : std::string();
    const std::optional<PickerMode> mode = model::picker_mode_from_name(name);
    auto it = mode ? handlers_.find(*mode) : handlers_.end();
    if (it != handlers_.end()) {
      // There is no state here for that picker, so its handler gets an empty context.
      it->second(row_id, std::string());
    } else {
      platform::trace("picker row of the \"" + name + "\" picker dropped: no feature of the program serves it");
    }
    return;
  }
  if (p->mode == PickerMode::group || p->mode == PickerMode::channel || p->mode == PickerMode::add) {
    ctx_.view.set_picker_hint(toggle_picker_mark(*p, row_id));
    refresh_rows();
    return;
  }
  if (p->mode == PickerMode::chat) {
    // The title is copied before close, which drops the state that shown_item looks in.
    std::string title;
    if (const PickerItem* item = shown_item(row_id)) title = item->title;
    close();
    open_private_chat_with(row_id, title);
    return;
  }
  auto it = handlers_.find(p->mode);
  if (it == handlers_.end()) {
    platform::trace("picker row of the \"" + std::string(model::picker_mode_name(p->mode)) +
                    "\" picker dropped: no feature of the program serves it");
    return;
  }
  // The handler may close or replace the picker: it gets its own copy of the context.
  const std::string context = p->context;
  it->second(row_id, context);
}

// Opens at once with the candidates at hand, asking for contacts when none are held. A kind other
// than "channel" or "group" opens the picker for a private chat.
void ChatPicker::open_new_chat_picker(const std::string& kind) {
  if (list_.contacts().empty()) list_.load_contacts();
  std::vector<PickerItem> items = people_candidates(list_.contacts(), ctx_.chats.all(), ctx_.own_user_id());
  if (kind == "channel") {
    open(PickerMode::channel, "Новый канал", std::move(items));
  } else if (kind == "group") {
    open(PickerMode::group, "Новая группа", std::move(items));
  } else {
    open(PickerMode::chat, "Новый чат", std::move(items));
  }
}

// Looks for an existing private chat with this person first, and asks the service for a new one
// only when there is none. The answered callback runs when a chat is found or when the answer
// comes, whether it succeeded or not, but not for an empty user id or after the session has ended.
void ChatPicker::open_private_chat_with(const std::string& user_id, const std::string& name,
                                        const std::function<void()>& answered) {
  if (user_id.empty()) return;
  for (const model::ChatEntry& chat : ctx_.chats) {
    if (chat.partner_id == user_id && chat.kind != "group" && chat.kind != "channel") {
      // Copied because chat refers to a record in the store, and the calls below may change the
      // records.
      const std::string id = chat.id;
      if (answered) answered();
      list_.show_chats_tab();
      list_.open_chat(id);
      return;
    }
  }
  ctx_.shell.show_toast("Открываю чат с " + (name.empty() ? std::string("собеседником") : model::shown_name(name)) + "…");
  ctx_.send(api::rest::new_private_chat(user_id),
            [this, g = ctx_.host.session_generation(), answered](api::ApiResult<Json> result) {
              if (!ctx_.host.session_live(g)) return;
              if (answered) answered();
              if (!result.ok()) {
                if (result.error().is_session_expired()) {
                  ctx_.owner.session_expired();
                  return;
                }
                ctx_.shell.show_toast("Не удалось начать чат: " + api::api_error_text(result.error()));
                return;
              }
              apply_created_chat(result.value());
            });
}

// Accepts the chat either under "chat" or as the answer itself. If no record can be read from it,
// the whole list is loaded instead. Otherwise the record is put first before open_chat, so that
// the chat is already in the store when it is opened.
void ChatPicker::apply_created_chat(const Json& answer) {
  const Json* chat_object = model::json_member(answer, "chat");
  const Json& object = chat_object && chat_object->is_object() ? *chat_object : answer;
  std::optional<model::ChatEntry> entry = model::read_chat_entry(object, ctx_.own_user_id());
  if (!entry) {
    ctx_.shell.show_toast("Чат создан — обновляю список");
    list_.load_chat_list();
    return;
  }
  const std::string id = entry->id;
  ctx_.chats.put_first(std::move(*entry));
  list_.show_chats_tab();
  list_.open_chat(id);
}

void ChatPicker::submit() {
  PickerState* p = open_picker_state();
  if (!p) return;
  const PickerMode mode = p->mode;
  // The marks, the instance and the session are copied now, as the picker may be closed or changed
  // before the requests are answered.
  const std::vector<std::string> ids(p->selected_ids.begin(), p->selected_ids.end());
  const std::uint64_t instance = p->instance;
  const std::uint64_t g = ctx_.host.session_generation();
  if (mode == PickerMode::add) {
    if (ids.empty()) {
      ctx_.view.set_picker_hint("Отметьте, кого добавить");
      return;
    }
    const std::string target = p->target_chat_id;
    if (!api::id_path_segment(target)) return;
    ctx_.view.set_picker_busy(true);
    // One request per person, one after another; a failure does not stop the others.
    ctx_.on_worker<AddOutcome>(
        [ids, target](account::AccountApi& api) {
          AddOutcome out;
          out.asked = ids.size();
          for (const std::string& id : ids) {
            auto result = api.request(*api::rest::add_chat_member(target, id));  // the chat id was checked above
            if (result.ok()) {
              ++out.added;
            } else {
              // Expiry in one request is kept even if later ones succeed, while last_error holds
              // the latest failure. Three people with one failure give asked 3 and added 2.
              out.expired = out.expired || result.error().is_session_expired();
              out.last_error = api::api_error_text(result.error());
            }
          }
          return out;
        },
        [this, instance, g, target](AddOutcome out) {
          apply_added(instance, g, out);
          // Runs after a partial success too, and even if the picker was closed meanwhile. The
          // session is checked again because apply_added may have just reported it expired.
          if (out.added > 0 && ctx_.host.session_live(g) && members_added_) members_added_(target);
        });
    return;
  }
  if (mode != PickerMode::group && mode != PickerMode::channel) return;
  const std::string name(model::trim_white_space(ctx_.view.picker_name()));
  if (name.empty()) {
    ctx_.view.set_picker_hint("Введите название");
    return;
  }
  // A channel may be created with nobody marked, a group may not.
  if (mode == PickerMode::group && ids.empty()) {
    ctx_.view.set_picker_hint("Отметьте хотя бы одного участника");
    return;
  }
  ctx_.view.set_picker_busy(true);
  ctx_.send(api::rest::new_group_chat(name, ids, model::picker_mode_name(mode)),
            [this, instance, g](api::ApiResult<Json> result) {
              if (!ctx_.host.session_live(g)) return;
              if (!result.ok() && result.error().is_session_expired()) {
                ctx_.owner.session_expired();
                return;
              }
              // The user may have closed this picker or opened another one while waiting. The
              // created chat is still applied then, but the busy mark, hint and closing apply only
              // to the picker that asked.
              PickerState* p = picker_of(instance);
              if (p) ctx_.view.set_picker_busy(false);
              if (!result.ok()) {
                if (p) ctx_.view.set_picker_hint("Не удалось создать: " + api::api_error_text(result.error()));
                return;
              }
              if (p) close();
              apply_created_chat(result.value());
            });
}



// Closes the picker only when everyone was added. With 2 of 3 added it stays open, and the hint
// gives both counts and the last error. The chat list is loaded again in either case, unless the
// session has ended or expired.
void ChatPicker::apply_added(std::uint64_t instance, std::uint64_t generation, const AddOutcome& out) {
  if (!ctx_.host.session_live(generation)) return;
  if (out.expired) {
    ctx_.owner.session_expired();
    return;
  }
  if (picker_of(instance)) {
    ctx_.view.set_picker_busy(false);
    if (out.added == out.asked) {
      close();
    } else {
      ctx_.view.set_picker_hint("Добавлено " + std::to_string(out.added) + " из " + std::to_string(out.asked) + ": " +
                                out.last_error);
    }
  }
  if (out.added == out.asked) ctx_.shell.show_toast("Добавлено участников: " + std::to_string(out.added));
  list_.load_chat_list();
}

const PickerItem* ChatPicker::shown_item(const std::string& row_id) const {
  const PickerState* p = picker();
  return p ? p->shown_with_id(row_id) : nullptr;
}

}  // namespace zz::chats
