// The calls that the bodies shared by Linux and macOS (this folder) make of the
// system, and the only ones: each has one body per platform, a kernel call in
// platform/linux/posixcalls_linux.cpp and a libSystem call in
// platform/macos/posixcalls_macos.cpp. A call answers its value (a count, a
// descriptor, 0) or, on failure, the platform's error number negated.
// posixbits.h is the platform's own (platform/linux/posixbits or
// platform/macos/posixbits, whichever folder the build puts on the include path):
// the error numbers and the status flag the shared bodies tell apart
// (posixerror_interrupted, posixerror_wouldblock, posixerror_io,
// posixerror_exists, posixerror_badfd, posixfile_nonblock), and the terminal
// record `posixterminal`, which the shared bodies only keep and hand back.
#pragma once
#include "../../framework/types.h"
#include "posixbits.h"

namespace kzv {

// What a descriptor is opened for. Every open but posixopen_standard is
// close-on-exec.
enum posixopen : u8 {
    posixopen_read,             // O_RDONLY
    posixopen_write,            // O_WRONLY
    posixopen_create,           // O_RDWR | O_CREAT | O_TRUNC
    posixopen_readwrite,        // O_RDWR
    posixopen_createnew,        // O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW
    posixopen_readnolink,       // O_RDONLY | O_NOFOLLOW | O_NONBLOCK
    posixopen_terminal,         // O_RDWR | O_NOCTTY
    posixopen_standard,         // O_RDONLY, kept across exec: fills a closed descriptor 0-2
};
const int posixseek_set = 0, posixseek_current = 1, posixseek_end = 2;

// The file type bits of a stat mode, which Linux and macOS number alike.
const u32 posixmode_type = 0170000, posixmode_fifo = 0010000, posixmode_char = 0020000,
          posixmode_directory = 0040000, posixmode_block = 0060000, posixmode_file = 0100000,
          posixmode_link = 0120000, posixmode_socket = 0140000;

// The signals that end a run, which Linux and macOS number alike.
const int posixsignal_hangup = 1, posixsignal_interrupt = 2, posixsignal_quit = 3, posixsignal_terminate = 15;

// What the shared bodies read of a stat record. A device's numbers are cut to 8
// bits each by the platform, which knows how its dev_t packs them.
struct posixstat {
    u32 mode;
    u32 uid;
    s64 size;
    s64 mtime;                  // seconds since 1970, UTC
    u8 major;
    u8 minor;
};

long posix_open(char const* path, posixopen how, int permissions);
long posix_close(int fd);
long posix_read(int fd, void* buffer, u32 count);
long posix_write(int fd, void const* buffer, u32 count);
s64 posix_seek(int fd, s64 offset, int whence);
long posix_trylock(int fd);                             // exclusive, not waiting
long posix_descriptorflags(int fd);                     // F_GETFD
long posix_fileflags(int fd);                           // F_GETFL
long posix_setfileflags(int fd, long flags);            // F_SETFL
long posix_stat(char const* path, posixstat& st);
long posix_lstat(char const* path, posixstat& st);
long posix_readlink(char const* path, char* buffer, u32 capacity);
long posix_unlink(char const* path);
long posix_getcwd(char* buffer, u32 capacity);
u32 posix_geteuid();
int posix_getpid();
[[noreturn]] void posix_exitprocess(int status);

// Zero-filled memory of its own, readable and writable; null when the system has
// none to give.
void* posix_mapmemory(uptr length);

// The wall clock, and with `westseconds` set the seconds to subtract from UTC for
// local time.
void posix_readclock(s64& seconds, u32& microseconds, s32* westseconds);

// Terminal settings: read and set (at once), the platform's raw mode made from
// the settings before it, and whether settings read back hold raw mode whole.
long posix_getterminal(int fd, posixterminal& settings);
long posix_setterminal(int fd, posixterminal const& settings);
posixterminal posix_rawterminal(posixterminal const& old);
bool posix_israwterminal(posixterminal const& now, posixterminal const& asked);
long posix_windowsize(int fd, u16& columns, u16& rows);

} // namespace kzv
