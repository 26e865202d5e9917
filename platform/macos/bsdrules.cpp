// The arithmetic of the macOS platform bodies; see bsdrules.h.
#include "bsdrules.h"

namespace kzv {

// Clearing through the complement of the mask leaves every other local flag as it was; only ISIG
// is forced on.
bsd::termios bsd_rawmode(bsd::termios const& old)
{
    bsd::termios raw = old;
    raw.lflag &= ~(u64)(bsd::ECHO | bsd::ECHOKE | bsd::ECHOPRT | bsd::ECHOCTL | bsd::ICANON | bsd::ALTWERASE);
    raw.lflag |= bsd::ISIG;
    raw.cc[bsd::VMIN] = 1;
    raw.cc[bsd::VTIME] = 0;
    return raw;
}

bool bsd_israw(bsd::termios const& now, bsd::termios const& asked)
{
    return now.lflag == asked.lflag && now.cc[bsd::VMIN] == asked.cc[bsd::VMIN] &&
           now.cc[bsd::VTIME] == asked.cc[bsd::VTIME];
}

s32 bsd_localoffset(s32 minuteswest, s32 dsttime)
{
    // Example: 300 minutes west with daylight saving in force gives 300 * 60 - 3600 = 14400
    // seconds.
    return minuteswest * 60 - (dsttime ? 3600 : 0);
}

// A shift by 10 in place of a multiplication by 1000: pauses run 2.4 % long.
bsd::timespec bsd_sleeptime(u32 ms)
{
    // Example: 1500 ms becomes 1536000 microseconds, so sec 1 and nsec 536000000; the u64 holds
    // even the largest u32 times 1024 without overflow.
    u64 us = (u64)ms << 10;
    bsd::timespec t;
    t.sec = (s64)(us / 1000000);
    t.nsec = (s64)(us % 1000000) * 1000;
    return t;
}

u8 bsd_major(s32 rdev) { return (u8)(((u32)rdev >> 24) & 0xff); }

u8 bsd_minor(s32 rdev) { return (u8)((u32)rdev & 0xff); }

posixstat bsd_posixstat(bsd::stat const& st)
{
    posixstat out;
    out.mode = st.mode;
    out.uid = st.uid;
    out.size = st.size;
    out.mtime = st.mtime.sec;
    out.major = bsd_major(st.rdev);
    out.minor = bsd_minor(st.rdev);
    return out;
}

// Only exit code 2 overrides: any other exit code, such as 0 or 1, yields the status word
// unchanged.
int bsd_exitstatus(int exitcode, int statusword) { return exitcode == 2 ? 2 : statusword; }

} // namespace kzv
