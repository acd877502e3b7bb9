#pragma once

// The desktop's audio device layer over GStreamer (`system_device_layer()`): the sound
// server's default source into an appsink and an appsrc into its default sink, at the
// device's own rate and channel count (a source mono where it gives mono), 32-bit float or
// 16-bit interleaved. Callbacks run on
// GStreamer's streaming threads, errors come from the pipeline's bus.
//
// ZZ_AUDIO_TEST_DEVICES picks stand-in devices instead (a live 440 Hz tone as the microphone,
// a sink that takes samples at the device's pace), so the program and its end-to-end tests
// run the real pipelines on a machine without a sound server: "1" for 48 kHz stereo float,
// or "rate:channels:format" ("44100:1:i16").

#include <memory>
#include <optional>
#include <string_view>

#include "audio/audio_device.h"

namespace zz::audio {

// The stand-in devices' configuration a ZZ_AUDIO_TEST_DEVICES value asks for; nothing for
// an empty or "0" value and for one that does not parse.
std::optional<DeviceConfig> parse_test_devices(std::string_view setting);

// The configuration a device of these caps (GStreamer's text form) is opened with by default;
// `input` for a microphone.
DeviceConfig device_config_of(std::string_view caps, bool input);

// Whether a PipeWire server may be listening where libpipewire looks for one: its socket
// (PIPEWIRE_REMOTE, else "pipewire-0") in PIPEWIRE_RUNTIME_DIR, XDG_RUNTIME_DIR, USERPROFILE or
// /run/pipewire; a remote named by a path counts as maybe. The device look-ups leave
// PipeWire's device provider out while none may.
bool pipewire_server_may_listen();

// A layer over the sound server's devices, or over stand-ins of this configuration.
// `system_device_layer()` is one of these made from ZZ_AUDIO_TEST_DEVICES.
std::unique_ptr<DeviceLayer> make_gst_device_layer(std::optional<DeviceConfig> test_devices);

// Starts GStreamer now, on the calling thread (once per process; later calls return at once).
// With an empty registry cache this scans every plugin: seconds on a slow machine. The layer
// otherwise starts it with its first stream or device look-up.
void start_gstreamer();

}  // namespace zz::audio
