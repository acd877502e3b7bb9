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

}  // namespace zz::platform
