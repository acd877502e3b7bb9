#pragma once

// The end of a test process. A test may leave one of the program's detached workers running
// (a request, the call certificate) when it ends; the exit-time clean-up of static objects and
// of the libraries (TLS, HTTP, GStreamer) would then free what that worker still uses, and the
// process would die after its tests passed. As the program does at its own exit, the workers
// get a short while to end, and when some still run the process ends without that clean-up.

namespace zz::test {

int end_test_process(int code);

}  // namespace zz::test
