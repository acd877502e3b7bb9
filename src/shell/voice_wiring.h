#pragma once

// What the desktop lends voice messages: the sound card (GStreamer), named threads, voice
// files through the media cache, the private temporary folder; and the recording bar's tick.

#include "messages/voice_messages.h"

namespace zz::shell {

struct AppState;

messages::MessagesVoice messages_voice(AppState& state);

// Removes the voice notes and pasted pictures an earlier run left in the private temporary
// folder, the temporary files of downloads it left in the media cache, and the key file's
// temporary files of runs killed while they made it (on a worker).
void remove_temporary_leftovers();

// Every 100 ms while a recording runs: the recording bar's time and level, the send at 300 s.
void voice_record_tick(AppState& state);
bool voice_record_tick_wanted(const AppState& state);

}  // namespace zz::shell
