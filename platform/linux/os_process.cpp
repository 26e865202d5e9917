// The system memory of the pools. The process id and the end of the process are
// shared with the other POSIX platform (platform/posix/os_process.cpp).
#include "../../framework/os.h"
#include "syscalls.h"

namespace kzv {

void* os_getmem(int size)
{
    if (size <= 0)
        return nullptr;
    long r = sys_mmap(nullptr, (uptr)size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (sys_failedaddress(r))
        return nullptr;
    return (void*)r;            // anonymous mappings come zero-filled
}

} // namespace kzv
