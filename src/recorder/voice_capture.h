#pragma once

// The microphone side of a voice recording: the thread "voice-recorder" that opens the
// default input, converts what it captures into the shared 16 kHz samples and holds the
// stream until the recording's stop flag is raised, and the start handshake the UI thread
// waits on.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "audio/audio_device.h"
#include "audio/audio_stream.h"
#include "recorder/voice_samples.h"

namespace zz::recorder {

// Starts a named detached thread that owns `body`; false when it could not be started, with
// errno telling why (platform::start_detached_thread).
using StartThread = std::function<bool(const char* name, std::function<void()> body)>;

// The body of "voice-recorder": opens the default input, reports on `report` and captures
// into `shared` until its stop flag is raised. Every failure is reported as its text. A
// success nobody waits for any more ends the capture at once.
void voice_recorder_main(audio::DeviceLayer& layer, const std::shared_ptr<audio::StartChannel>& report,
                         const std::shared_ptr<SharedRecording>& shared);

// Starts a recording and waits up to `wait` for its capture to start: the shared samples,
// or the failure text ("микрофон не ответил" when no report came). A failed start raises
// the stop flag, so a capture that opens late closes again instead of running unseen.
std::variant<std::shared_ptr<SharedRecording>, std::string> start_voice_capture(
    audio::DeviceLayer& layer, const StartThread& start_thread,
    std::chrono::milliseconds wait = audio::kAudioStartWait);

}  // namespace zz::recorder
