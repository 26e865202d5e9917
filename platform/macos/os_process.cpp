// The system memory of the pools. The process id and the end of the process are
// shared with the other POSIX platform (platform/posix/os_process.cpp).
#include "../../framework/os.h"
#include "libsystem.h"

namespace kzv {

static void* const MAP_FAILED = (void*)-1;

void* os_getmem(int size)
{
    if (size <= 0)
        return nullptr;
    void* p = mmap(nullptr, (unsigned long)size, bsd::PROT_READ | bsd::PROT_WRITE, bsd::MAP_PRIVATE | bsd::MAP_ANON,
                   -1, 0);
    return p == MAP_FAILED ? nullptr : p;   // anonymous mappings come zero-filled
}

} // namespace kzv
