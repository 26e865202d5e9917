// The macOS bodies of the calls that the shared POSIX bodies make
// (platform/posix/posixcalls.h): each is one libSystem call, whose -1 (or null)
// becomes the error number behind __error() negated. The local time offset comes
// from the time zone that gettimeofday reports (libSystem derives it from the
// user's zone); the stat record is the classic one.
#include "../posix/posixcalls.h"
#include "bsdrules.h"
#include "libsystem.h"

namespace kzv {

// These checks stop the build if a macOS constant differs from its shared name, so the shared
// bodies can pass type bits, seek origins and signal numbers straight to libSystem without
// translating them.
static_assert(bsd::S_IFMT == posixmode_type && bsd::S_IFIFO == posixmode_fifo && bsd::S_IFCHR == posixmode_char &&
                  bsd::S_IFDIR == posixmode_directory && bsd::S_IFBLK == posixmode_block &&
                  bsd::S_IFREG == posixmode_file && bsd::S_IFLNK == posixmode_link && bsd::S_IFSOCK == posixmode_socket,
              "the macOS file type bits");
static_assert(bsd::SEEK_SET == posixseek_set && bsd::SEEK_CUR == posixseek_current && bsd::SEEK_END == posixseek_end,
              "the macOS seek origins");
static_assert(bsd::SIGHUP == posixsignal_hangup && bsd::SIGINT == posixsignal_interrupt &&
                  bsd::SIGQUIT == posixsignal_quit && bsd::SIGTERM == posixsignal_terminate,
              "the macOS signal numbers");

// Any negative libSystem return becomes the negated error number read through bsd_errno; zero and
// positive counts or descriptors pass through unchanged.
static long result(long r) { return r < 0 ? -bsd_errno() : r; }

long posix_open(char const* path, posixopen how, int permissions)
{
    // Indexed directly by the posixopen value, so the rows must stay in the order of that
    // enumeration.
    static const int flags[] = {
        bsd::O_RDONLY,
        bsd::O_WRONLY,
        bsd::O_RDWR | bsd::O_CREAT | bsd::O_TRUNC,
        bsd::O_RDWR,
        bsd::O_WRONLY | bsd::O_CREAT | bsd::O_EXCL | bsd::O_NOFOLLOW,
        bsd::O_RDONLY | bsd::O_NOFOLLOW | bsd::O_NONBLOCK,
        bsd::O_RDWR | bsd::O_NOCTTY,
        bsd::O_RDONLY,
    };
    // Every kind except posixopen_standard adds close-on-exec, so those descriptors are not
    // inherited by a program started through exec.
    return result(open(path, flags[how] | (how == posixopen_standard ? 0 : bsd::O_CLOEXEC), permissions));
}

long posix_close(int fd) { return result(close(fd)); }

long posix_read(int fd, void* buffer, u32 count) { return result(read(fd, buffer, count)); }

long posix_write(int fd, void const* buffer, u32 count) { return result(write(fd, buffer, count)); }

s64 posix_seek(int fd, s64 offset, int whence) { return result(lseek(fd, offset, whence)); }

// LOCK_NB makes a lock held elsewhere fail at once with EAGAIN instead of waiting for it.
long posix_trylock(int fd) { return result(flock(fd, bsd::LOCK_EX | bsd::LOCK_NB)); }

// F_GETFD reads the descriptor's own flags such as close-on-exec; F_GETFL below reads the status
// flags of the open file description, which other descriptors may share.
long posix_descriptorflags(int fd) { return result(fcntl(fd, bsd::F_GETFD, 0)); }

long posix_fileflags(int fd) { return result(fcntl(fd, bsd::F_GETFL, 0)); }

long posix_setfileflags(int fd, long flags) { return result(fcntl(fd, bsd::F_SETFL, (int)flags)); }

// Converts only on success; on failure st is left as it was and the negated error comes from
// bsd_errno.
static long statresult(int r, bsd::stat const& b, posixstat& st)
{
    if (r != 0)
        return -bsd_errno();
    st = bsd_posixstat(b);
    return 0;
}

long posix_stat(char const* path, posixstat& st)
{
    bsd::stat b;
    return statresult(stat(path, &b), b, st);
}

long posix_lstat(char const* path, posixstat& st)
{
    bsd::stat b;
    return statresult(lstat(path, &b), b, st);
}

long posix_readlink(char const* path, char* buffer, u32 capacity) { return result(readlink(path, buffer, capacity)); }

long posix_unlink(char const* path) { return result(unlink(path)); }

// getcwd reports failure with a null pointer rather than -1, so it is tested directly, and success
// answers 0 rather than a length.
long posix_getcwd(char* buffer, u32 capacity) { return getcwd(buffer, capacity) ? 0 : -bsd_errno(); }

u32 posix_geteuid() { return geteuid(); }

int posix_getpid() { return getpid(); }

void posix_exitprocess(int status) { exit(status); }

static void* const MAP_FAILED = (void*)-1;

void* posix_mapmemory(uptr length)
{
    void* p = mmap(nullptr, length, bsd::PROT_READ | bsd::PROT_WRITE, bsd::MAP_PRIVATE | bsd::MAP_ANON, -1, 0);
    return p == MAP_FAILED ? nullptr : p;   // anonymous mappings come zero-filled
}

void posix_readclock(s64& seconds, u32& microseconds, s32* westseconds)
{
    bsd::timeval tv;
    bsd::timezone zone = {0, 0};
    gettimeofday(&tv, westseconds ? &zone : nullptr);
    seconds = tv.sec;
    microseconds = (u32)tv.usec;
    if (westseconds)
        *westseconds = bsd_localoffset(zone.minuteswest, zone.dsttime);
}

long posix_getterminal(int fd, posixterminal& settings) { return result(tcgetattr(fd, &settings)); }

// TCSANOW applies the settings at once, without waiting for queued output to drain.
long posix_setterminal(int fd, posixterminal const& settings) { return result(tcsetattr(fd, bsd::TCSANOW, &settings)); }

posixterminal posix_rawterminal(posixterminal const& old) { return bsd_rawmode(old); }

bool posix_israwterminal(posixterminal const& now, posixterminal const& asked) { return bsd_israw(now, asked); }

long posix_windowsize(int fd, u16& columns, u16& rows)
{
    bsd::winsize size = {};
    // size starts zeroed, so when the ioctl fails the caller still gets 0 columns and 0 rows
    // alongside the negated error.
    long r = result(ioctl(fd, bsd::TIOCGWINSZ, &size));
    columns = size.columns;
    rows = size.rows;
    return r;
}

} // namespace kzv
