// The clocks. The millisecond and microsecond clocks are the wall clock cut to 32
// bits; callers use only wrapping differences. The local time offset is what the
// platform's clock reports with it (posix_readclock), read once and kept on the
// process. Sleeping and waiting on a descriptor are each platform's own.
#include "../../framework/os.h"
#include "../../framework/sysprocess.h"
#include "posixcalls.h"

namespace kzv {

u32 os_getms32()
{
    s64 seconds;
    u32 microseconds;
    posix_readclock(seconds, microseconds, nullptr);
    return (u32)seconds * 1000u + microseconds / 1000u;
}

u32 os_getus32()
{
    s64 seconds;
    u32 microseconds;
    posix_readclock(seconds, microseconds, nullptr);
    return (u32)seconds * 1000000u + microseconds;
}

u32 os_getms32_sec1970(int& localsec1970)
{
    s64 seconds;
    u32 microseconds;
    s32 west = 0;
    bool known = process && (process->platformflags & platform_offsetknown);
    posix_readclock(seconds, microseconds, known ? nullptr : &west);
    s32 offset = known ? process->cachedoffset : west;
    if (process && !known) {
        process->cachedoffset = offset;
        process->platformflags |= platform_offsetknown;
    }
    localsec1970 = (int)(seconds - offset);
    return (u32)seconds * 1000u + microseconds / 1000u;
}

int os_getlocaltimeoffset()
{
    if (!process)
        return 0;
    if (!(process->platformflags & platform_offsetknown)) {
        int ignored;
        os_getms32_sec1970(ignored);
    }
    return -process->cachedoffset;
}

} // namespace kzv
