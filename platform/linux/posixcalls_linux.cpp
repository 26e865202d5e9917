// The Linux bodies of the calls that the shared POSIX bodies make
// (platform/posix/posixcalls.h): each is one kernel call, whose result already is
// a value or the negated error number. The clock goes through the kernel's vDSO
// where the start found it; the local time offset is the kernel's time zone
// (minutes west, usually 0).
#include "../posix/posixcalls.h"
#include "syscalls.h"
#include "vdso.h"

namespace kzv {

static_assert(S_IFMT == posixmode_type && S_IFIFO == posixmode_fifo && S_IFCHR == posixmode_char &&
                  S_IFDIR == posixmode_directory && S_IFBLK == posixmode_block && S_IFREG == posixmode_file &&
                  S_IFLNK == posixmode_link && S_IFSOCK == posixmode_socket,
              "the kernel's file type bits");
static_assert(SEEK_SET == posixseek_set && SEEK_CUR == posixseek_current && SEEK_END == posixseek_end,
              "the kernel's seek origins");
static_assert(SIGHUP == posixsignal_hangup && SIGINT == posixsignal_interrupt && SIGQUIT == posixsignal_quit &&
                  SIGTERM == posixsignal_terminate,
              "the kernel's signal numbers");

long posix_open(char const* path, posixopen how, int permissions)
{
    static const int flags[] = {
        O_RDONLY, O_WRONLY, O_RDWR | O_CREAT | O_TRUNC, O_RDWR, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW,
        O_RDONLY | O_NOFOLLOW | O_NONBLOCK, O_RDWR | O_NOCTTY, O_RDONLY,
    };
    return sys_open(path, flags[how] | (how == posixopen_standard ? 0 : O_CLOEXEC), permissions);
}

long posix_close(int fd) { return sys_close(fd); }

long posix_read(int fd, void* buffer, u32 count) { return sys_read(fd, buffer, count); }

long posix_write(int fd, void const* buffer, u32 count) { return sys_write(fd, buffer, count); }

s64 posix_seek(int fd, s64 offset, int whence) { return sys_lseek(fd, offset, whence); }

long posix_trylock(int fd) { return sys_flock(fd, LOCK_EX | LOCK_NB); }

long posix_descriptorflags(int fd) { return sys_fcntl(fd, F_GETFD, 0); }

long posix_fileflags(int fd) { return sys_fcntl(fd, F_GETFL, 0); }

long posix_setfileflags(int fd, long flags) { return sys_fcntl(fd, F_SETFL, flags); }

// A device's number as the kernel encodes it: minor in bits 0-7 and 20-31, major in
// bits 8-19 and 32-63; the low 8 bits of each are kept.
static long statresult(long r, kstat const& st, posixstat& out)
{
    if (sys_failed(r))
        return r;
    u64 rdev = st.rdev;
    out.mode = st.mode;
    out.uid = st.uid;
    out.size = st.size;
    out.mtime = (s64)st.mtime;
    out.major = (u8)(((rdev >> 8) & 0xfff) | ((rdev >> 32) & ~(u64)0xfff));
    out.minor = (u8)((rdev & 0xff) | ((rdev >> 12) & ~(u64)0xff));
    return r;
}

long posix_stat(char const* path, posixstat& st)
{
    kstat k;
    return statresult(sys_stat(path, &k), k, st);
}

long posix_lstat(char const* path, posixstat& st)
{
    kstat k;
    return statresult(sys_lstat(path, &k), k, st);
}

long posix_readlink(char const* path, char* buffer, u32 capacity) { return sys_readlink(path, buffer, capacity); }

long posix_unlink(char const* path) { return sys_unlink(path); }

long posix_getcwd(char* buffer, u32 capacity) { return sys_getcwd(buffer, capacity); }

u32 posix_geteuid() { return (u32)sys_geteuid(); }

int posix_getpid() { return (int)sys_getpid(); }

void posix_exitprocess(int status) { sys_exitgroup(status); }

void* posix_mapmemory(uptr length)
{
    long r = sys_mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return sys_failedaddress(r) ? nullptr : (void*)r;     // anonymous mappings come zero-filled
}

void posix_readclock(s64& seconds, u32& microseconds, s32* westseconds)
{
    ktimeval tv;
    ktimezone zone = {0, 0};
    ktimezone* asked = westseconds ? &zone : nullptr;
    vdsogettimeofday f = vdso_gettimeofday();
    if (!f || f(&tv, asked) != 0)
        sys_gettimeofday(&tv, asked);
    seconds = tv.sec;
    microseconds = (u32)tv.usec;
    if (westseconds)
        *westseconds = zone.minuteswest * 60;
}

long posix_getterminal(int fd, posixterminal& settings) { return sys_ioctl(fd, TCGETS, &settings); }

long posix_setterminal(int fd, posixterminal const& settings)
{
    return sys_ioctl(fd, TCSETS, const_cast<posixterminal*>(&settings));   // TCSETS only reads the record
}

// Raw: no input translation or flow control, eight-bit characters with the modem
// lines ignored (baud rate and receiver kept), no echo, no line editing and no
// signals from keys, so Ctrl-C arrives as the byte 3. Output processing stays.
posixterminal posix_rawterminal(posixterminal const& old)
{
    posixterminal raw = old;
    raw.iflag = 0;
    raw.lflag = 0;
    raw.cflag = (raw.cflag & ~(u32)(CSIZE | PARENB)) | CS8 | CLOCAL;
    return raw;
}

// The control bits a driver may keep are read only as far as raw mode sets them.
bool posix_israwterminal(posixterminal const& now, posixterminal const& asked)
{
    u32 control = CSIZE | PARENB | CLOCAL;
    return now.iflag == asked.iflag && now.lflag == asked.lflag && (now.cflag & control) == (asked.cflag & control);
}

long posix_windowsize(int fd, u16& columns, u16& rows)
{
    kwinsize size;
    long r = sys_ioctl(fd, TIOCGWINSZ, &size);
    if (!sys_failed(r)) {
        columns = size.columns;
        rows = size.rows;
    }
    return r;
}

} // namespace kzv
