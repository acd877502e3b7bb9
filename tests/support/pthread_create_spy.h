#pragma once

// Records what every pthread_create call of the program's own code asked for. Linking
// zz_pthread_create_spy routes those calls (not the C++ library's std::thread) through the
// spy, which reads the attributes and then creates the thread as asked.

#include <cstddef>
#include <optional>
#include <vector>

namespace zz::test {

struct RequestedThread {
  std::optional<std::size_t> stack_size;  // nothing: no attributes given (the default stack)
  bool detached = false;
};

// Every request since the last clear, oldest first.
std::vector<RequestedThread> requested_threads();
void clear_requested_threads();

}  // namespace zz::test
