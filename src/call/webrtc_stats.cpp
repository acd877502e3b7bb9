/*
 * Searches a webrtcbin statistics reply for its first candidate-pair entry and returns the types
 * of its two candidates as text. The pair holds only ids, and each id is the field name of another
 * entry in the same reply, so one lookup serves both the walk and the candidates.
 */
#define GST_USE_UNSTABLE_API
#include "call/webrtc_stats.h"

#include <gst/webrtc/webrtc.h>

namespace zz::call {

namespace {

// The statistics entry with this id (each entry is a structure field of the reply).
const GstStructure* entry(const GstStructure* stats, const gchar* id) {
  // A pair that lacks a candidate id hands null down to here, and GStreamer's lookup needs a real
  // field name.
  if (!id) return nullptr;
  const GValue* value = gst_structure_get_value(stats, id);
  return value && GST_VALUE_HOLDS_STRUCTURE(value) ? gst_value_get_structure(value) : nullptr;
}

std::string candidate_type(const GstStructure* stats, const gchar* id) {
  const GstStructure* candidate = entry(stats, id);
  const gchar* type = candidate ? gst_structure_get_string(candidate, "candidate-type") : nullptr;
  return type ? type : "?";
}

}  // namespace

std::string selected_pair_text(const GstStructure* stats) {
  if (!stats) return {};
  for (gint i = 0; i < gst_structure_n_fields(stats); ++i) {
    const GstStructure* item = entry(stats, gst_structure_nth_field_name(stats, i));
    GstWebRTCStatsType type{};
    // The get fails when an entry has no type field of this enum, so such entries are skipped like
    // those of other kinds.
    if (!item || !gst_structure_get(item, "type", GST_TYPE_WEBRTC_STATS_TYPE, &type, nullptr) ||
        type != GST_WEBRTC_STATS_CANDIDATE_PAIR)
      continue;
    return candidate_type(stats, gst_structure_get_string(item, "local-candidate-id")) + " → " +
           candidate_type(stats, gst_structure_get_string(item, "remote-candidate-id"));
  }
  return {};
}

}  // namespace zz::call
