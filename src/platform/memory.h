#pragma once

// The process's heap after a large transient (a long answer read and dropped).
namespace zz::platform {

// Hands the heap's free pages back to the system: the allocator otherwise keeps the peak
// of a large transient as the process's size. Costs a walk over the heap; call it after a
// large transient only.
void return_freed_memory();

}  // namespace zz::platform
