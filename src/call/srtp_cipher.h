#pragma once

// The SRTP library's AES-128 counter mode, on OpenSSL. The system's libsrtp2 does its crypto
// through NSS, whose counter mode takes the IV only when a crypto context is made: it makes
// and frees one for every packet each way (a context, locks, an arena and a key copy), which
// took as long as the rest of the packet's encryption. Here a stream's cipher keeps one
// OpenSSL context, keyed once, and each packet only sets its counter. It is put in place of
// the library's own through the library's replacement call (which first checks it against
// the library's known answers); calls that begin after that use it.

namespace zz::call {

// Puts the counter mode in place, once a process; false when the library refused it (the
// calls then keep the library's own).
bool use_reused_srtp_counter_mode();

}  // namespace zz::call
