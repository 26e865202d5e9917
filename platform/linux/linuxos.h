// What the Linux bodies of the os_ functions share among themselves; not part of
// the platform contract.
#pragma once
#include "../../framework/types.h"

namespace kzv {

// A thread's stack (os_startthread): one mapping of 256 KiB whose lowest page is
// a guard, its threadstack record (syscalls.h) in the top bytes, naming this
// process as the parent. Null when it cannot be mapped.
struct threadstack;
threadstack* thread_mapstack();
void thread_unmapstack(threadstack* stack);

} // namespace kzv
