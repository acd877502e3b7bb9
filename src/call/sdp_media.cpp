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

struct SdpFree {
  void operator()(GstSDPMessage* sdp) const { gst_sdp_message_free(sdp); }
};
using Sdp = std::unique_ptr<GstSDPMessage, SdpFree>;

std::string_view view(const gchar* text) { return text ? std::string_view(text) : std::string_view(); }

Sdp parse(const std::string& text) {
  if (text.empty()) return nullptr;
  GstSDPMessage* sdp = nullptr;
  if (gst_sdp_message_new_from_text(text.c_str(), &sdp) != GST_SDP_OK) {
    if (sdp) gst_sdp_message_free(sdp);
    return nullptr;
  }
  Sdp out(sdp);
  // The parser takes any text; a description has a version line and at least one section.
  if (!gst_sdp_message_get_version(sdp) || gst_sdp_message_medias_len(sdp) == 0) return nullptr;
  return out;
}

std::string text_of(const GstSDPMessage* sdp) {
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
    std::string kept = "BUNDLE";
    bool dropped = false;
    std::size_t pos = 6;
    while (pos < value.size()) {
      const std::size_t start = value.find_first_not_of(' ', pos);
      if (start == std::string_view::npos) break;
      const std::size_t end = std::min(value.find(' ', start), value.size());
      const std::string mid(value.substr(start, end - start));
      if (mids.contains(mid)) {
        dropped = true;
      } else {
        kept += " " + mid;
      }
      pos = end;
    }
    if (!dropped) continue;
    GstSDPAttribute replacement;
    gst_sdp_attribute_set(&replacement, "group", kept.c_str());
    gst_sdp_message_replace_attribute(sdp, i, &replacement);
    changed = true;
  }
  return changed;
}

}  // namespace

std::string offered_codec_caps(std::uint32_t ssrc) {
  // Each entry names the stream's SSRC: the offer is made before the payloader's caps reach
  // webrtcbin, and a peer that bundles needs it to tell our stream apart.
  const std::string stream = ",ssrc=(uint)" + std::to_string(ssrc);
  return "application/x-rtp,media=audio,encoding-name=OPUS,payload=111,clock-rate=48000,"
         "encoding-params=(string)2,minptime=(string)10,useinbandfec=(string)1,rtcp-fb-transport-cc=(boolean)true" +
         stream + ";application/x-rtp,media=audio,encoding-name=G722,payload=9,clock-rate=8000" + stream +
         ";application/x-rtp,media=audio,encoding-name=PCMU,payload=0,clock-rate=8000" + stream +
         ";application/x-rtp,media=audio,encoding-name=PCMA,payload=8,clock-rate=8000" + stream;
}

std::optional<int> opus_payload_type(const std::string& text) {
  Sdp sdp = parse(text);
  if (!sdp) return std::nullopt;
  const std::optional<guint> audio = first_audio(sdp.get());
  if (!audio) return std::nullopt;
  const GstSDPMedia* media = gst_sdp_message_get_media(sdp.get(), *audio);
  for (guint i = 0;; ++i) {
    const gchar* rtpmap = gst_sdp_media_get_attribute_val_n(media, "rtpmap", i);
    if (!rtpmap) return std::nullopt;
    // "<pt> <name>/<clock rate>[/<channels>]"
    const std::string_view line(rtpmap);
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) continue;
    std::string codec(line.substr(space + 1));
    std::transform(codec.begin(), codec.end(), codec.begin(), [](unsigned char c) { return std::tolower(c); });
    if (codec != "opus/48000" && !codec.starts_with("opus/48000/")) continue;
    int pt = -1;
    const auto [end, error] = std::from_chars(line.data(), line.data() + space, pt);
    if (error == std::errc() && end == line.data() + space && pt >= 0 && pt <= 127) return pt;
  }
}

std::optional<std::string> unanswerable_offer(const std::string& text) {
  if (!parse(text)) return std::string("собеседник прислал нечитаемое описание звонка");
  if (!opus_payload_type(text)) return std::string("собеседник не предложил Opus");
  return std::nullopt;
}

std::optional<std::string> offer_for_audio_answer(const std::string& text) {
  Sdp sdp = parse(text);
  if (!sdp) return std::nullopt;
  const std::optional<guint> audio = first_audio(sdp.get());
  bool changed = leave_bundle(sdp.get(), other_mids(sdp.get(), audio));
  if (audio) {
    // webrtcbin's one transport takes the ICE credentials of every section it is given, the
    // refused ones included: they get the voice section's, so that they cannot replace them.
    const GstSDPMedia* voice = gst_sdp_message_get_media(sdp.get(), *audio);
    for (const char* key : {"ice-ufrag", "ice-pwd"}) {
      const gchar* value = gst_sdp_media_get_attribute_val(voice, key);
      if (!value) continue;
      const std::string wanted(value);
      for (guint i = 0; i < gst_sdp_message_medias_len(sdp.get()); ++i) {
        if (i == *audio) continue;
        auto* media = const_cast<GstSDPMedia*>(gst_sdp_message_get_media(sdp.get(), i));
        for (guint a = 0; a < gst_sdp_media_attributes_len(media); ++a) {
          const GstSDPAttribute* attr = gst_sdp_media_get_attribute(media, a);
          if (view(attr->key) != key || view(attr->value) == wanted) continue;
          GstSDPAttribute replacement;
          gst_sdp_attribute_set(&replacement, key, wanted.c_str());
          gst_sdp_media_replace_attribute(media, a, &replacement);
          changed = true;
        }
      }
    }
  }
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
    gst_sdp_media_set_port_info(media, 0, 0);
    for (guint a = gst_sdp_media_attributes_len(media); a-- > 0;) {
      const std::string_view key = view(gst_sdp_media_get_attribute(media, a)->key);
      if (key == "sendrecv" || key == "sendonly" || key == "recvonly" || key == "inactive")
        gst_sdp_media_remove_attribute(media, a);
    }
    gst_sdp_media_add_attribute(media, "inactive", nullptr);
  }
  leave_bundle(sdp.get(), other_mids(sdp.get(), audio));
  return text_of(sdp.get());
}

}  // namespace zz::call
