/*
 * Checks that GStreamer has the elements a call uses and has the DTLS certificate made early; each
 * function starts the library itself, so either may come first.
 */
#include "call/call_elements.h"

#include <gst/gst.h>

#include "audio/gst_device_layer.h"
#include "call/srtp_cipher.h"

namespace zz::call {

// Empty when all are found, else names joined like "nicesrc, nicesink".
std::string missing_call_elements() {
  audio::start_gstreamer();
  std::string missing;
  for (const char* name : {"webrtcbin", "appsrc", "appsink", "rtpopuspay", "nicesrc", "nicesink",
                           "dtlssrtpenc", "dtlssrtpdec", "srtpenc", "srtpdec", "rtpbin"}) {
    GstElementFactory* factory = gst_element_factory_find(name);
    if (factory) {
      gst_object_unref(factory);
    } else {
      missing += missing.empty() ? name : std::string(", ") + name;
    }
  }
  return missing;
}

void prepare_call_certificate() {
  audio::start_gstreamer();
  use_reused_srtp_counter_mode();
  GstElement* dtls = gst_element_factory_make("dtlsdec", nullptr);
  // Without the element, preparation ends quietly.
  if (!dtls) return;
  gchar* pem = nullptr;
  g_object_get(dtls, "pem", &pem, nullptr);
  // The text is a copy owned here.
  g_free(pem);
  gst_object_unref(dtls);
}

}  // namespace zz::call
