// The system memory of the pools, the process id (kept on the process after the
// first call) and the end of the process.
#include "../../framework/os.h"
#include "../../framework/sysprocess.h"
#include "posixcalls.h"

namespace kzv {

void* os_getmem(int size)
{
    if (size <= 0)
        return nullptr;
    return posix_mapmemory((uptr)size);
}

int os_getpid()
{
    if (!process)
        return posix_getpid();
    if (!process->pid)
        process->pid = posix_getpid();
    return process->pid;
}

// A fatal end still leaves the terminal as it was found.
void os_exitprocess(int status)
{
    if (process)
        os_exitstdio();
    posix_exitprocess(status);
}

} // namespace kzv
