/*
 * Reads and rewrites call descriptions so that one voice stream is negotiated and nothing else.
 * Each function that takes a description parses it into a GstSDPMessage of its own, looks for the
 * first audio section, and then reads a value from it or edits the message and prints it back as
 * text. A text that does not parse gives an empty result, except in unanswerable_offer, where it
 * gives a reason. The edits of an offer and of an answer share the code that takes the refused
 * sections out of the bundle. No state is kept between calls.
 */
#include "call/sdp_media.h"

#include <gst/sdp/sdp.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <memory>
#include <set>
#include <string_view>
#include <vector>

namespace zz::call {

namespace {

// Frees the message with its sections and attributes, so a pointer or view taken from it must not
// outlive the Sdp that owns it.
struct SdpFree {
  void operator()(GstSDPMessage* sdp) const { gst_sdp_message_free(sdp); }
};
using Sdp = std::unique_ptr<GstSDPMessage, SdpFree>;

// GStreamer gives a null for an attribute without a value, and a string_view must not be built
// from a null: it reads as empty here.
std::string_view view(const gchar* text) { return text ? std::string_view(text) : std::string_view(); }

// Null for a text that is empty, fails to parse or lacks the basic lines; callers test the result
// before they use it.
Sdp parse(const std::string& text) {
  if (text.empty()) return nullptr;
  GstSDPMessage* sdp = nullptr;
  if (gst_sdp_message_new_from_text(text.c_str(), &sdp) != GST_SDP_OK) {
    // A failed parse may still have made the message, which no Sdp owns yet.
    if (sdp) gst_sdp_message_free(sdp);
    return nullptr;
  }
  // Owned before the check below, so that its early return frees the message.
  Sdp out(sdp);
  // The parser takes any text; a description has a version line and at least one section.
  if (!gst_sdp_message_get_version(sdp) || gst_sdp_message_medias_len(sdp) == 0) return nullptr;
  return out;
}

std::string text_of(const GstSDPMessage* sdp) {
  // The text is newly allocated: it is copied into the string, then freed with g_free, which
  // accepts a null.
  gchar* text = gst_sdp_message_as_text(sdp);
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

// The index of the section we answer: the first audio one.
std::optional<guint> first_audio(const GstSDPMessage* sdp) {
  for (guint i = 0; i < gst_sdp_message_medias_len(sdp); ++i)
    if (view(gst_sdp_media_get_media(gst_sdp_message_get_media(sdp, i))) == "audio") return i;
  return std::nullopt;
}

// The "mid"s of the sections other than `kept`.
std::set<std::string> other_mids(const GstSDPMessage* sdp, std::optional<guint> kept) {
  // A section without a "mid" adds nothing, as a bundle line could not name it. With no `kept`,
  // the mids of all sections are gathered.
  std::set<std::string> mids;
  for (guint i = 0; i < gst_sdp_message_medias_len(sdp); ++i) {
    if (kept && i == *kept) continue;
    if (const gchar* mid = gst_sdp_media_get_attribute_val(gst_sdp_message_get_media(sdp, i), "mid")) mids.insert(mid);
  }
  return mids;
}

// Takes `mids` out of every "a=group:BUNDLE" line; true when a line changed.
bool leave_bundle(GstSDPMessage* sdp, const std::set<std::string>& mids) {
  bool changed = false;
  for (guint i = 0; i < gst_sdp_message_attributes_len(sdp); ++i) {
    const GstSDPAttribute* attr = gst_sdp_message_get_attribute(sdp, i);
    if (view(attr->key) != "group" || !attr->value) continue;
    const std::string_view value(attr->value);
    if (!value.starts_with("BUNDLE")) continue;
    // The line is built again from the mids that stay: "BUNDLE 0 1 2" without 1 and 2 becomes
    // "BUNDLE 0". If none stays, the bare word "BUNDLE" is left.
    std::string kept = "BUNDLE";
    bool dropped = false;
    // Just past the six letters of "BUNDLE".
    std::size_t pos = 6;
    while (pos < value.size()) {
      const std::size_t start = value.find_first_not_of(' ', pos);
      if (start == std::string_view::npos) break;
      // The last mid has no space after it: find then gives npos, the largest value, and min turns
      // it into the end of the text.
      const std::size_t end = std::min(value.find(' ', start), value.size());
      const std::string mid(value.substr(start, end - start));
      if (mids.contains(mid)) {
        dropped = true;
      } else {
        kept += " " + mid;
      }
      pos = end;
    }
    // A line that loses nothing is not written again, so `changed` tells of real edits only and
    // offer_for_audio_answer can return its input as it came.
    if (!dropped) continue;
    GstSDPAttribute replacement;
    gst_sdp_attribute_set(&replacement, "group", kept.c_str());
    // The message frees the old strings and takes over those of the replacement, so the
    // replacement is not cleared here. `value` points into the old text and must not be read after
    // this.
    gst_sdp_message_replace_attribute(sdp, i, &replacement);
    changed = true;
  }
  return changed;
}

}  // namespace

// The caps are one text whose entries are parted by semicolons; the SSRC and the extension field
// are put inside the first entry, before its semicolon.
std::string offered_codec_caps(std::uint32_t ssrc) {
  // Each entry names the stream's SSRC: the offer is made before the payloader's caps reach
  // webrtcbin, and a peer that bundles needs it to tell our stream apart.
  // Only the first entry names it: webrtcbin writes the ssrc lines once for each entry that
  // does. The extension goes with the first entry too, where webrtcbin gathers them from.
  return "application/x-rtp,media=audio,encoding-name=OPUS,payload=111,clock-rate=48000,"
         "encoding-params=(string)2,minptime=(string)10,useinbandfec=(string)1,rtcp-fb-transport-cc=(boolean)true,"
         "ssrc=(uint)" + std::to_string(ssrc) + "," + transport_cc_caps_field(kOfferedTransportCcId) +
         ";application/x-rtp,media=audio,encoding-name=G722,payload=9,clock-rate=8000"
         ";application/x-rtp,media=audio,encoding-name=PCMU,payload=0,clock-rate=8000"
         ";application/x-rtp,media=audio,encoding-name=PCMA,payload=8,clock-rate=8000";
}

// For id 3 the field's name is "extmap-3" and its value the quoted URI. There is no comma around
// it; the caller places those.
std::string transport_cc_caps_field(int id) {
  return "extmap-" + std::to_string(id) + "=(string)\"" + kTransportCcUri + "\"";
}

namespace {

// The space in the suffix asks for a payload type before the word: "111 transport-cc" and "*
// transport-cc" match, a bare "transport-cc" does not.
bool is_transport_cc_feedback(std::string_view value) { return value.ends_with(" transport-cc"); }

// "<id>[/<direction>] <uri>[ <attributes>]": the id when the uri is `uri`.
std::optional<int> extmap_id(std::string_view value, std::string_view uri) {
  const std::size_t space = value.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  std::string_view rest = value.substr(space + 1);
  // Cuts off the attributes after the URI. Without a second space find gives npos, and substr
  // keeps the whole rest.
  rest = rest.substr(0, rest.find(' '));
  if (rest != uri) return std::nullopt;
  int id = 0;
  // Reads digits up to the first other character, so "3/sendonly" gives 3 and the direction is
  // passed over.
  const auto [end, error] = std::from_chars(value.data(), value.data() + space, id);
  if (error != std::errc() || id < 1 || id > 255) return std::nullopt;
  (void)end;
  return id;
}

}  // namespace

// Collects both signs in one pass and judges after it, since the feedback line may stand before or
// after the extension's.
std::optional<int> transport_cc_id(const std::string& text) {
  Sdp sdp = parse(text);
  if (!sdp) return std::nullopt;
  const std::optional<guint> audio = first_audio(sdp.get());
  if (!audio) return std::nullopt;
  const GstSDPMedia* media = gst_sdp_message_get_media(sdp.get(), *audio);
  std::optional<int> id;
  bool feedback = false;
  for (guint a = 0; a < gst_sdp_media_attributes_len(media); ++a) {
    const GstSDPAttribute* attr = gst_sdp_media_get_attribute(media, a);
    const std::string_view key = view(attr->key), value = view(attr->value);
    if (key == "rtcp-fb" && is_transport_cc_feedback(value)) feedback = true;
    // The first usable id wins; a later line for the same URI does not replace it.
    if (key == "extmap" && !id) id = extmap_id(value, kTransportCcUri);
  }
  if (!feedback) return std::nullopt;
  return id;
}

std::optional<std::string> announced_voice(const std::string& text, std::optional<int> transport_cc) {
  Sdp sdp = parse(text);
  if (!sdp) return std::nullopt;
  const std::optional<guint> audio = first_audio(sdp.get());
  // With no audio section there is no voice to announce, and the text goes back as it came.
  if (!audio) return text;
  // The getter gives a const pointer into the message; this function owns the message, so the
  // section may be edited in place.
  auto* media = const_cast<GstSDPMedia*>(gst_sdp_message_get_media(sdp.get(), *audio));
  const std::string track = std::string(kStreamId) + " " + kTrackId;

  // Kept in order: everything but the stream ids webrtcbin made up, repeated ssrc lines, the
  // extension (placed again below) and, without it, the feedback that needs it.
  std::vector<std::pair<std::string, std::string>> kept;
  // The whole values of the ssrc lines kept so far. It finds repeats, and when still empty at the
  // end it shows that the "msid" line has not been placed.
  std::set<std::string> ssrc_lines;
  std::optional<std::string> first_ssrc;
  bool feedback = false;
  for (guint a = 0; a < gst_sdp_media_attributes_len(media); ++a) {
    const GstSDPAttribute* attr = gst_sdp_media_get_attribute(media, a);
    const std::string key(view(attr->key)), value(view(attr->value));
    if (key == "msid") continue;
    if (key == "extmap" && extmap_id(value, kTransportCcUri)) continue;
    if (key == "rtcp-fb" && is_transport_cc_feedback(value)) {
      // From here on `feedback` is set only when there is an id, which is what allows the second
      // pass to read *transport_cc.
      if (!transport_cc) continue;
      feedback = true;
    }
    if (key == "ssrc") {
      const std::string id = value.substr(0, value.find(' '));
      // Tested before the line is recorded: a section whose ssrc lines all carry an msid counts as
      // having none.
      if (value.find(" msid:") != std::string::npos) continue;
      // insert reports false for a value already seen, so the second of two equal lines is
      // dropped; lines of one SSRC with different attributes all stay.
      if (!ssrc_lines.insert(value).second) continue;
      if (!first_ssrc) first_ssrc = id;
    }
    kept.emplace_back(key, value);
  }
  // Second pass, with copies only: the section's own attributes are removed before the new list is
  // added, and their strings go with them.
  std::vector<std::pair<std::string, std::string>> out;
  for (auto& [key, value] : kept) {
    // The extension before the first feedback line; the stream ids before the ssrc lines.
    if (feedback && key == "rtcp-fb" && is_transport_cc_feedback(value)) {
      out.emplace_back("extmap", std::to_string(*transport_cc) + " " + kTransportCcUri);
      // Cleared so that a second feedback line does not bring a second extension line.
      feedback = false;
    }
    if (key == "ssrc" && first_ssrc) {
      // For a first line "1234 cname:x", two lines go in before it: "msid" with our two ids, and
      // "1234 msid:" with the same ids. The reset below makes this happen once.
      out.emplace_back("msid", track);
      out.emplace_back("ssrc", *first_ssrc + " msid:" + track);
      first_ssrc.reset();
    }
    out.emplace_back(std::move(key), std::move(value));
  }
  // With no ssrc line kept, the loop above had no place for the stream ids, so they close the
  // section.
  if (ssrc_lines.empty()) out.emplace_back("msid", track);
  while (gst_sdp_media_attributes_len(media) > 0) gst_sdp_media_remove_attribute(media, 0);
  // An attribute without a value, such as "sendrecv", is added with a null, so that it is printed
  // without a colon.
  for (const auto& [key, value] : out) gst_sdp_media_add_attribute(media, key.c_str(), value.empty() ? nullptr : value.c_str());
  return text_of(sdp.get());
}

std::optional<int> opus_payload_type(const std::string& text) {
  Sdp sdp = parse(text);
  if (!sdp) return std::nullopt;
  const std::optional<guint> audio = first_audio(sdp.get());
  if (!audio) return std::nullopt;
  const GstSDPMedia* media = gst_sdp_message_get_media(sdp.get(), *audio);
  // Has no bound of its own: it ends when there is no further "rtpmap" line, and a line that does
  // not fit moves it to the next.
  for (guint i = 0;; ++i) {
    const gchar* rtpmap = gst_sdp_media_get_attribute_val_n(media, "rtpmap", i);
    if (!rtpmap) return std::nullopt;
    // "<pt> <name>/<clock rate>[/<channels>]"
    const std::string_view line(rtpmap);
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) continue;
    std::string codec(line.substr(space + 1));
    std::transform(codec.begin(), codec.end(), codec.begin(), [](unsigned char c) { return std::tolower(c); });
    // Asks for the end of the clock rate or a slash after it, so "opus/48000/2" fits and
    // "opus/480000" does not.
    if (codec != "opus/48000" && !codec.starts_with("opus/48000/")) continue;
    int pt = -1;
    const auto [end, error] = std::from_chars(line.data(), line.data() + space, pt);
    // The number must fill all the text before the space and be a payload type of seven bits. "111
    // opus/48000/2" gives 111; "11x opus/48000/2" is passed over.
    if (error == std::errc() && end == line.data() + space && pt >= 0 && pt <= 127) return pt;
  }
}

// Parses first, though opus_payload_type parses again, because that function's empty result does
// not tell an unreadable text from one without Opus.
std::optional<std::string> unanswerable_offer(const std::string& text) {
  if (!parse(text)) return std::string("собеседник прислал нечитаемое описание звонка");
  if (!opus_payload_type(text)) return std::string("собеседник не предложил Opus");
  return std::nullopt;
}

std::optional<std::string> offer_for_audio_answer(const std::string& text) {
  Sdp sdp = parse(text);
  if (!sdp) return std::nullopt;
  const std::optional<guint> audio = first_audio(sdp.get());
  // Without an audio section all mids leave the bundle.
  bool changed = leave_bundle(sdp.get(), other_mids(sdp.get(), audio));
  if (audio) {
    // webrtcbin's one transport takes the ICE credentials of every section it is given, the
    // refused ones included: they get the voice section's, so that they cannot replace them.
    const GstSDPMedia* voice = gst_sdp_message_get_media(sdp.get(), *audio);
    for (const char* key : {"ice-ufrag", "ice-pwd"}) {
      const gchar* value = gst_sdp_media_get_attribute_val(voice, key);
      // The voice section may lack its own credentials; then there is nothing to copy and the
      // other sections keep theirs.
      if (!value) continue;
      const std::string wanted(value);
      for (guint i = 0; i < gst_sdp_message_medias_len(sdp.get()); ++i) {
        if (i == *audio) continue;
        auto* media = const_cast<GstSDPMedia*>(gst_sdp_message_get_media(sdp.get(), i));
        for (guint a = 0; a < gst_sdp_media_attributes_len(media); ++a) {
          const GstSDPAttribute* attr = gst_sdp_media_get_attribute(media, a);
          // Only a line already there is changed: a section without the attribute is not given
          // one, and an equal value does not count as a change.
          if (view(attr->key) != key || view(attr->value) == wanted) continue;
          GstSDPAttribute replacement;
          gst_sdp_attribute_set(&replacement, key, wanted.c_str());
          gst_sdp_media_replace_attribute(media, a, &replacement);
          changed = true;
        }
      }
    }
  }
  // The caller's own text, not a fresh print of the message, which could differ in form.
  if (!changed) return text;
  return text_of(sdp.get());
}

std::optional<std::string> audio_only_answer(const std::string& text) {
  Sdp sdp = parse(text);
  if (!sdp) return std::nullopt;
  const std::optional<guint> audio = first_audio(sdp.get());
  for (guint i = 0; i < gst_sdp_message_medias_len(sdp.get()); ++i) {
    if (audio && i == *audio) continue;
    // The message keeps its sections in place; refusing one edits it where it stands.
    auto* media = const_cast<GstSDPMedia*>(gst_sdp_message_get_media(sdp.get(), i));
    // Port 0 is how SDP refuses a section. The section itself stays, since an answer must have as
    // many sections as the offer, in the same order.
    gst_sdp_media_set_port_info(media, 0, 0);
    // Runs from the last attribute to the first: a removal shifts only those behind it, which have
    // been seen. The test comes before the decrement, so the unsigned index stops at 0.
    for (guint a = gst_sdp_media_attributes_len(media); a-- > 0;) {
      const std::string_view key = view(gst_sdp_media_get_attribute(media, a)->key);
      if (key == "sendrecv" || key == "sendonly" || key == "recvonly" || key == "inactive")
        gst_sdp_media_remove_attribute(media, a);
    }
    // Added after the old direction lines are gone, so that the section states one direction.
    gst_sdp_media_add_attribute(media, "inactive", nullptr);
  }
  leave_bundle(sdp.get(), other_mids(sdp.get(), audio));
  return text_of(sdp.get());
}

}  // namespace zz::call
