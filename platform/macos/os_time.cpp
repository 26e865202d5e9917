// Sleeping and waiting on a descriptor. The clocks are shared with the other
// POSIX platform (platform/posix/os_time.cpp) and read gettimeofday through
// posix_readclock.
#include "../../framework/os.h"
#include "bsdrules.h"
#include "libsystem.h"

namespace kzv {

// A signal ends the pause early; it is not resumed.
void os_sleep(unsigned ms)
{
    bsd::timespec t = bsd_sleeptime(ms);
    nanosleep(&t, nullptr);
}

// The X11 client is the only one that waits on a descriptor, and this program
// draws through Quartz: the whole time is slept.
bool os_waitdescriptor(int, bool, unsigned ms)
{
    os_sleep(ms);
    return false;
}

} // namespace kzv
