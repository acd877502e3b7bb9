#pragma once

// What webrtcbin's statistics say about the connection, for the call trace.

#include <gst/gst.h>

#include <string>

namespace zz::call {

// The candidate types of the pair the connection runs over, "local → remote" ("host → host",
// "relay → srflx"); empty when the statistics name no pair. No addresses.
std::string selected_pair_text(const GstStructure* stats);

}  // namespace zz::call
