#pragma once

// The process's heap after a large transient (a long answer read and dropped).
namespace zz::platform {

// Hands the heap's free pages back to the system: the allocator otherwise keeps the peak
// of a large transient as the process's size. Costs a walk over the heap; call it after a
// large transient only.
void return_freed_memory();

// Blocks of a megabyte or more (a list of 100 000 rows or records is tens of them) are mapped
// on their own and go back to the system when freed. The allocator's default raises that bound
// to the largest block freed so far, after which such blocks come from the heap and their pages
// stay: the process's size after each reconnect of a large account swung by 20-50 MB with the
// same blocks in use. Called once, first thing in main().
void return_large_blocks_when_freed();

}  // namespace zz::platform
