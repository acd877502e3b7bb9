#include "messages/message_row.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>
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
  const auto w = static_cast<std::uint32_t>(std::max(e.media_width, 0));
  const auto h = static_cast<std::uint32_t>(std::max(e.media_height, 0));
  if (w == 0 || h == 0) return box;
  const double limit_h = video ? 240.0 : 320.0;
  const double s = std::min({320.0 / w, limit_h / h, 1.0});
  box.width = std::max(static_cast<int>(std::trunc(w * s)), 80);
  box.height = std::max(static_cast<int>(std::trunc(h * s)), 60);
  return box;
}

std::string seconds_text(double seconds) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", seconds);
  return text;
}

// What one bubble lays out of a message's text. The text item's layout costs time in
// proportion to its length, and a run without a break opportunity costs far more (the line
// breaker tries it anew for every line): half a million letters without a space froze the
// window for most of a minute. A bubble therefore shows at most this many characters, which
// is several screens of text, and ends a longer text with "…"; the whole text stays with the
// message and its menu's "Копировать" copies all of it.
constexpr std::size_t kShownTextLength = 4000;
// Within what is shown, a run longer than this many characters without white space gets an
// invisible break opportunity (U+200B) after each such stretch, so the line breaker never
// falls back to trying every position of one enormous word; a word this long wraps
// somewhere inside anyway. Both the break and the cut wait for the end of a grapheme cluster
// (an emoji with its skin tone or ZWJ sequence, a flag, a letter with its accents): one put
// inside would show the pieces apart.
constexpr std::size_t kLongestUnbrokenRun = 40;

// Whether the text is longer than is shown or has a run longer than the bound.
bool needs_bounds(std::string_view text) {
  std::size_t length = 0;
  std::size_t run = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = model::utf8_next(text, pos);
    run = model::is_white_space(c) || c == U'\u200B' ? 0 : run + 1;
    if (++length > kShownTextLength || run > kLongestUnbrokenRun) return true;
  }
  return false;
}

std::string shown_text(std::string_view text) {
  // Most texts are short, with short words: shown as they are, without walking clusters.
  if (text.size() <= kLongestUnbrokenRun || !needs_bounds(text)) return std::string(text);
  std::string out;
  out.reserve(std::min(text.size(), kShownTextLength * 4) + 16);
  std::size_t shown = 0;  // code points
  std::size_t run = 0;
  std::size_t cut = 0;  // the bytes of the text that are shown
  model::for_each_grapheme(text, [&](std::size_t begin, std::size_t end) {
    // Ill-formed bytes may read a little past a cluster's end; what was read is not read again.
    if (end <= cut) return true;
    std::size_t pos = std::max(begin, cut);
    const char32_t first = model::utf8_next(text, pos);
    std::size_t length = 1;
    for (std::size_t p = pos; p < end && shown + length <= kShownTextLength; ++length) model::utf8_next(text, p);
    // A cluster past the limit is left out whole, unless it is the first (then the text is
    // one enormous cluster, cut where the limit falls).
    if (shown + length > kShownTextLength && shown > 0) return false;
    if (model::is_white_space(first) || first == U'\u200B') {
      run = 0;
    } else if (run >= kLongestUnbrokenRun) {
      model::utf8_append(out, U'\u200B');
      run = 0;
    }
    model::utf8_append(out, first);
    std::size_t appended = 1;
    while (pos < end && shown + appended < kShownTextLength) {
      model::utf8_append(out, model::utf8_next(text, pos));
      ++appended;
    }
    shown += appended;
    run += appended;
    cut = pos;
    return shown < kShownTextLength;
  });
  if (cut < text.size()) out += "…";
  return out;
}

bool contains(const std::vector<std::string>& ids, const std::string& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

bool is_local_id(std::string_view id) { return id.size() >= 6 && id.substr(0, 6) == "local:"; }

std::string vote_count_text(std::size_t n) {
  if (n == 0) return "Пока никто не голосовал";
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
  for (char c : ext.substr(0, 4)) upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return upper;
}

window::MessageRow format_message_row(const RowContext& ctx, const model::MessageEntry& e, bool sending) {
  window::MessageRow row;
  row.id = e.id;
  row.kind = e.kind;
  if (auto word = model::attachment_kind_word(e.kind)) row.kind_word = std::string(*word);
  row.outgoing = !ctx.own_user_id.empty() && ctx.own_user_id == e.sender_id;
  row.sending = sending;
  row.read = e.read;
  row.edited = e.is_edited;
  row.highlighted = !ctx.highlighted_message_id.empty() && e.id == ctx.highlighted_message_id;
  row.can_edit = row.outgoing && !sending && (e.kind == "text" || !e.text.empty());
  row.can_delete = row.outgoing && !sending && e.kind != "system";
  row.sender_name = model::shown_name(e.sender_name);
  row.sender_letter = model::avatar_letter(row.sender_name);

  const Box box = media_box(e);
  row.media_width = box.width;
  row.media_height = box.height;
  if (ctx.picture) {
    if (e.kind == "sticker") {
      row.media = ctx.picture(e.file_url, PictureUse::Sticker);
    } else if (e.kind == "image" || e.kind == "gif") {
      row.media = ctx.picture(e.file_url, PictureUse::Photo);
    }
  }
  row.has_media = !row.media.empty();

  // Voice: the last known position stays visible after playback stops.
  VoicePosition pos;
  if (auto it = ctx.voice_positions.find(e.id); it != ctx.voice_positions.end()) pos = it->second;
  const bool playing = !ctx.playing_voice_id.empty() && ctx.playing_voice_id == e.id;
  row.voice_playing = playing;
  if (playing && pos.duration > 0) {
    std::string p = model::duration_text(seconds_text(pos.position));
    if (p.empty()) p = "0:00";
    row.voice_label = p + " / " + model::duration_text(seconds_text(pos.duration));
  } else {
    row.voice_label = model::duration_text(e.duration);
    if (row.voice_label.empty() && pos.duration > 0) row.voice_label = model::duration_text(seconds_text(pos.duration));
  }
  row.voice_progress = pos.duration > 0 ? static_cast<float>(pos.position / pos.duration) : 0.0f;
  row.voice_loading = ctx.voice_loading.count(e.id) > 0;
  // The same set: a file or video whose click is downloading it shows so too.
  row.is_downloading = row.voice_loading;

  if (e.kind == "system") {
    row.text = shown_text(e.preview);
  } else if (e.kind == "file" && model::trim_white_space(e.text) == model::trim_white_space(e.file_name)) {
    row.text.clear();  // a caption that only repeats the file name
  } else {
    row.text = shown_text(e.text);
  }
  row.has_text = !model::is_blank(e.text) || (e.kind == "system" && e.text.empty());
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

  row.show_sender_avatar = ctx.open_chat_is_group && e.kind != "system" && !row.outgoing;
  if (row.show_sender_avatar && ctx.picture) row.sender_avatar = ctx.picture(e.sender_avatar, PictureUse::Avatar);
  row.has_sender_avatar = !row.sender_avatar.empty();

  const std::size_t chips = std::min(e.reactions.size(), kMaxReactionChips);
  row.reactions.reserve(chips);
  for (const model::Reaction& r : std::span(e.reactions).first(chips)) {
    window::ReactionRow reaction;
    reaction.emoji = r.emoji;
    reaction.count = static_cast<int>(r.users.size());
    reaction.mine = !ctx.own_user_id.empty() && contains(r.users, ctx.own_user_id);
    row.reactions.push_back(std::move(reaction));
  }
  return row;
}

}  // namespace zz::messages
