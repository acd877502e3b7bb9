#pragma once

// The queue webrtcbin puts between the socket's source and the decryptor of a transport's
// received packets. It is there to hold packets while the path behind it is blocked (before
// ICE connects, and again while it reconnects) without stopping the source's thread, which
// also answers the connectivity checks. While the path is open it only hands each packet from
// the source's thread to a thread of its own: a wake-up of one more thread per packet, 50 a
// second each way. So while nothing is blocked behind the queue and it holds nothing, each
// packet goes past it on the source's thread; otherwise (blocked, or still emptying) it goes
// through the queue as before, so that nothing is reordered and the source never waits.

#include <gst/gst.h>

namespace zz::call {

// Whether `element` is the receive queue of one of webrtcbin's transports.
bool is_transport_receive_queue(GstElement* element);

// Packets that reach `queue` go on past it on the pushing thread while its way out is not
// blocked and it holds nothing.
void pass_packets_past(GstElement* queue);

}  // namespace zz::call
