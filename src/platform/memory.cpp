#include "platform/memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zz::platform {

void return_freed_memory() {
#if defined(__GLIBC__)
  ::malloc_trim(0);
#endif
}

void return_large_blocks_when_freed() {
#if defined(__GLIBC__)
  // Setting the bound at all keeps it fixed.
  ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}

}  // namespace zz::platform
