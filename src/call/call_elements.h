#pragma once

// What a call needs of GStreamer before its first session: the library started, the elements
// it builds its pipeline of, the DTLS certificate made.

#include <string>

namespace zz::call {

// Whether the elements a call needs exist; the names of the missing ones otherwise.
std::string missing_call_elements();

// Makes the DTLS certificate now, on the calling thread (it is otherwise made on the first
// call's offer, which then waits 100-400 ms for it). WebrtcCallSessions::prepare runs it.
void prepare_call_certificate();

}  // namespace zz::call
