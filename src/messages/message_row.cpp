/*
 * Builds the display record of one message from the message itself and a RowContext.
 * format_message_row fills the row in one pass, with helpers for the box size, the reaction chips
 * and the vote line. row_pictures alone decides which pictures belong to a row; the formatter then
 * asks the context's picture source for their keys, so anyone else who consults row_pictures gets
 * the same choice. Nothing is remembered between calls: a change in the context shows only once
 * the row is formatted again.
 */
#include "messages/message_row.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/file_names.h"
#include "model/format.h"
#include "model/json_access.h"
#include "model/text.h"

namespace zz::messages {

namespace {

struct Box {
  int width;
  int height;
};

// The picture box: fixed for round videos and stickers; otherwise the message's own size
// fitted into the kind's limit, never enlarged and never below 80 × 60.
Box media_box(const model::MessageEntry& e) {
  if (e.kind == "video_note") return {200, 200};
  if (e.kind == "sticker") return {160, 160};
  const bool video = e.kind == "video";
  Box box = video ? Box{300, 170} : Box{260, 190};
  // Negative sizes become 0, and a size with either side 0 counts as unknown and takes the kind's
  // default box.
  const auto w = static_cast<std::uint32_t>(std::max(e.media_width, 0));
  const auto h = static_cast<std::uint32_t>(std::max(e.media_height, 0));
  if (w == 0 || h == 0) return box;
  const double limit_h = video ? 240.0 : 320.0;
  // The smallest factor wins, so both sides fit, and the 1.0 prevents enlarging. A 1600 × 800
  // photo gets min(0.2, 0.4, 1.0) = 0.2 and becomes 320 × 160.
  const double s = std::min({320.0 / w, limit_h / h, 1.0});
  // The minimums apply to each side on its own, after scaling, so a narrow strip loses its
  // proportions: a 1000 × 100 photo scales to 320 × 32 and ends as 320 × 60.
  box.width = std::max(static_cast<int>(std::trunc(w * s)), 80);
  box.height = std::max(static_cast<int>(std::trunc(h * s)), 60);
  return box;
}

// model::duration_text takes text, the form a message's own duration has, so positions in seconds
// are converted before they go there.
std::string seconds_text(double seconds) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", seconds);
  return text;
}

// What one bubble lays out of a message's text: several screens of it (model::shown_text).
// The whole text stays with the message and its menu's "Копировать" copies all of it.
constexpr std::size_t kShownTextLength = 4000;

bool contains(const std::vector<std::string>& ids, const std::string& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// One chip per emoji, in the order each emoji first appears: a service may list every user's
// reaction as an entry of its own, and ten thousand "👍 1" chips would run past the bubble. Its
// count is the users who gave it, each once; the chips after the first kMaxReactionChips
// emoji are left out, their users still counted on the chips shown.
std::vector<window::ReactionRow> reaction_chips(const std::vector<model::Reaction>& reactions,
                                                std::string_view own_user_id) {
  struct Chip {
    std::string_view emoji;
    std::vector<std::string_view> users;
  };
  std::vector<Chip> chips;
  // The keys, like the views in the chips, point into `reactions` and hold only while it lives;
  // strings are copied just for the finished rows.
  std::unordered_map<std::string_view, std::size_t> chip_of;
  for (const model::Reaction& r : reactions) {
    // The value offered is the index the next chip would get. For an emoji seen before, nothing is
    // inserted and at->second is its existing chip.
    auto [at, added] = chip_of.try_emplace(r.emoji, chips.size());
    if (added) {
      if (chips.size() == kMaxReactionChips) {
        // The entry just added names an index one past the last chip. Left in place, a later
        // reaction with the same emoji would find it and reach outside `chips`. The loop goes on
        // because later entries may still add users to the chips shown.
        chip_of.erase(at);
        continue;
      }
      chips.push_back({r.emoji, {}});
    }
    std::vector<std::string_view>& users = chips[at->second].users;
    users.insert(users.end(), r.users.begin(), r.users.end());
  }
  std::vector<window::ReactionRow> rows;
  rows.reserve(chips.size());
  for (Chip& chip : chips) {
    // Sorting brings repeated users together for unique and also gives the order binary_search
    // relies on. Entries with users b, a and then a for one emoji leave a, b and a count of 2.
    std::sort(chip.users.begin(), chip.users.end());
    chip.users.erase(std::unique(chip.users.begin(), chip.users.end()), chip.users.end());
    window::ReactionRow reaction;
    reaction.emoji = std::string(chip.emoji);
    reaction.count = static_cast<int>(chip.users.size());
    reaction.mine = !own_user_id.empty() && std::binary_search(chip.users.begin(), chip.users.end(), own_user_id);
    rows.push_back(std::move(reaction));
  }
  return rows;
}

}  // namespace

bool is_local_id(std::string_view id) { return id.size() >= 6 && id.substr(0, 6) == "local:"; }

std::string vote_count_text(std::size_t n) {
  if (n == 0) return "Пока никто не голосовал";
  // The last digit picks the word, except that 11 to 14 take the last form whatever hundreds
  // precede them: 101 gives "голос", 112 gives "голосов".
  const std::size_t mod10 = n % 10, mod100 = n % 100;
  const std::string count = std::to_string(n);
  if (mod10 == 1 && mod100 != 11) return count + " голос";
  if (mod10 >= 2 && mod10 <= 4 && (mod100 < 12 || mod100 > 14)) return count + " голоса";
  return count + " голосов";
}

std::string file_extension_label(std::string_view file_name, std::string_view file_url) {
  const std::string ext = model::attachment_extension(file_name, file_url);
  if (ext.empty()) return "FILE";
  std::string upper;
  // Only a to z are changed, by arithmetic and not by toupper, so the locale has no influence. A
  // five-letter "xhtml" becomes "XHTM".
  for (char c : ext.substr(0, 4)) upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return upper;
}

namespace {
bool is_outgoing(const RowContext& ctx, const model::MessageEntry& e) {
  // Without a known own id nothing is outgoing, not even a message whose sender id is empty too.
  return !ctx.own_user_id.empty() && ctx.own_user_id == e.sender_id;
}
}  // namespace

// The pointers lead into `e`, so the result must not outlive the message. A pointer is set by the
// kind of row alone, even when the address it leads to is empty.
RowPictures row_pictures(const RowContext& ctx, const model::MessageEntry& e) {
  RowPictures pictures;
  if (e.kind == "sticker") {
    pictures.media = &e.file_url;
    pictures.media_use = PictureUse::Sticker;
  } else if (e.kind == "image" || e.kind == "gif") {
    pictures.media = &e.file_url;
  }
  if (ctx.open_chat_is_group && e.kind != "system" && !is_outgoing(ctx, e)) pictures.sender_avatar = &e.sender_avatar;
  return pictures;
}

window::MessageRow format_message_row(const RowContext& ctx, const model::MessageEntry& e, bool sending) {
  window::MessageRow row;
  row.id = e.id;
  row.kind = e.kind;
  if (auto word = model::attachment_kind_word(e.kind)) row.kind_word = std::string(*word);
  row.outgoing = is_outgoing(ctx, e);
  row.sending = sending;
  row.read = e.read;
  row.edited = e.is_edited;
  row.highlighted = !ctx.highlighted_message_id.empty() && e.id == ctx.highlighted_message_id;
  // A text message can be edited as it is, an attachment only when it carries text. While a
  // message is being sent, both this and deleting stay off.
  row.can_edit = row.outgoing && !sending && (e.kind == "text" || !e.text.empty());
  row.can_delete = row.outgoing && !sending && e.kind != "system";
  row.sender_name = model::shown_name(e.sender_name);
  row.sender_letter = model::avatar_letter(row.sender_name);

  // The box comes from the message alone, so the row has the same size before and after its
  // picture arrives.
  const Box box = media_box(e);
  row.media_width = box.width;
  row.media_height = box.height;
  const RowPictures pictures = row_pictures(ctx, e);
  // The picture source may be unset, and calling an empty std::function throws.
  if (ctx.picture && pictures.media) row.media = ctx.picture(*pictures.media, pictures.media_use);
  row.has_media = !row.media.empty();

  // Voice: the last known position stays visible after playback stops.
  VoicePosition pos;
  if (auto it = ctx.voice_positions.find(e.id); it != ctx.voice_positions.end()) pos = it->second;
  const bool playing = !ctx.playing_voice_id.empty() && ctx.playing_voice_id == e.id;
  row.voice_playing = playing;
  // The "position / total" form needs a known length. A message that plays before its length is
  // known takes the other branch: its own duration, then the player's if that gives no text.
  if (playing && pos.duration > 0) {
    std::string p = model::duration_text(seconds_text(pos.position));
    if (p.empty()) p = "0:00";
    row.voice_label = p + " / " + model::duration_text(seconds_text(pos.duration));
  } else {
    row.voice_label = model::duration_text(e.duration);
    if (row.voice_label.empty() && pos.duration > 0) row.voice_label = model::duration_text(seconds_text(pos.duration));
  }
  // The check avoids 0 / 0 for a message with no stored position, which gets 0.
  row.voice_progress = pos.duration > 0 ? static_cast<float>(pos.position / pos.duration) : 0.0f;
  row.voice_loading = ctx.voice_loading.count(e.id) > 0;
  // The same set: a file or video whose click is downloading it shows so too.
  row.is_downloading = row.voice_loading;

  if (e.kind == "system") {
    row.text = model::shown_text(e.preview, kShownTextLength);
  } else if (e.kind == "file" && model::trim_white_space(e.text) == model::trim_white_space(e.file_name)) {
    row.text.clear();  // a caption that only repeats the file name
  } else {
    row.text = model::shown_text(e.text, kShownTextLength);
  }
  // A system message with empty text counts as having text, since its line is taken from the
  // preview.
  row.has_text = !model::is_blank(e.text) || (e.kind == "system" && e.text.empty());
  // The search gets the full text and not the shortened row.text, so a link beyond the shown
  // length is still within it.
  row.link = model::first_link_in_text(e.text.empty() ? e.preview : e.text);
  row.time_text = e.time_text;
  row.forwarded_from = model::shown_name(e.forwarded_from_name);
  row.reply_to_id = e.reply_to_id;
  row.reply_author = model::shown_name(e.reply_author);
  row.reply_text = e.reply_text;
  row.file_name = e.file_name.empty() ? "Файл" : e.file_name;
  row.file_ext = file_extension_label(e.file_name, e.file_url);
  row.file_size = model::format_file_size(e.size);

  if (e.poll) {
    const model::Poll& poll = *e.poll;
    // Gathers people, not votes: someone who chose several options counts once. If u1 and u2 chose
    // the first option and u1 also the second, n is 2 and the shares are 1.0 and 0.5, so shares
    // may add up to more than 1.
    std::vector<std::string> voters;
    for (const model::PollOption& o : poll.options) voters.insert(voters.end(), o.votes.begin(), o.votes.end());
    std::sort(voters.begin(), voters.end());
    voters.erase(std::unique(voters.begin(), voters.end()), voters.end());
    const std::size_t n = voters.size();
    for (const model::PollOption& o : poll.options) {
      window::PollOptionRow option;
      option.text = o.text;
      option.votes = static_cast<int>(o.votes.size());
      option.share = n == 0 ? 0.0f : static_cast<float>(static_cast<double>(o.votes.size()) / static_cast<double>(n));
      option.chosen = !ctx.own_user_id.empty() && contains(o.votes, ctx.own_user_id);
      row.poll_options.push_back(std::move(option));
    }
    row.has_poll = true;
    row.poll_summary = vote_count_text(n);
    if (poll.anonymous) row.poll_summary += " · анонимный";
    if (poll.multiple_choice) row.poll_summary += " · можно несколько";
    if (poll.closed) row.poll_summary += " · опрос завершён";
    row.poll_question = poll.question.empty() ? "Опрос" : poll.question;
    row.poll_closed = poll.closed;
  }

  // The two flags answer different questions: this one whether the row shows an avatar at all,
  // has_sender_avatar whether its picture is there yet.
  row.show_sender_avatar = pictures.sender_avatar != nullptr;
  if (row.show_sender_avatar && ctx.picture) row.sender_avatar = ctx.picture(e.sender_avatar, PictureUse::Avatar);
  row.has_sender_avatar = !row.sender_avatar.empty();

  row.reactions = reaction_chips(e.reactions, ctx.own_user_id);
  return row;
}

}  // namespace zz::messages
