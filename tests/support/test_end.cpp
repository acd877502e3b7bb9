#include <chrono>

#include "platform/threads.h"
#include "support/test_main.h"

namespace zz::test {

int end_test_process(int code) {
  // Generous: on a busy machine a worker's last step (a reply being read) may take a while,
  // and a process that ends normally keeps the leak and sanitizer reports.
  return platform::finish_process(code, std::chrono::seconds(5));
}

}  // namespace zz::test
