// Files by descriptor and by path. Every open is close-on-exec and large-file
// capable (the Linux open adds O_LARGEFILE where the CPU needs it). Descriptor 0 is
// never a result: it is standard input, reached only through os_stdin. Reads and
// writes answer 0 for "would block" and -1 for an error.
#include "../../framework/os.h"
#include "../../framework/str.h"
#include "os_arguments.h"
#include "posixcalls.h"

namespace kzv {

// What an open hands out: 0 for a failure, and for descriptor 0, which is closed
// again so that standard input stays closed, as it was.
static int openresult(long fd)
{
    if (fd < 0)
        return 0;
    if (fd == 0) {
        posix_close(0);
        return 0;
    }
    return (int)fd;
}

int os_fopen(char const* path, unsigned mode)
{
    static const posixopen modes[6] = {posixopen_read,      posixopen_read,      posixopen_write,
                                       posixopen_create,    posixopen_readwrite, posixopen_readwrite};
    if (!path || mode < 1 || mode > 5)
        return 0;
    int fd = openresult(posix_open(path, modes[mode], 0777));
    if (!fd)
        return 0;
    // A refused lock does not fail the open: the file is used without it.
    if (mode == 4 && posix_trylock(fd) < 0) {
        os_stderr("could not lock file ");
        os_stderr(path);
        os_stderr("\n");
    }
    return fd;
}

void os_close(int fd)
{
    if (fd == 0) {
        os_stderr("close 0!!\n");
        return;
    }
    if (fd > 0)
        posix_close(fd);
}

static int transferresult(long r)
{
    if (r >= 0)
        return (int)r;
    return (r == -posixerror_wouldblock || r == -posixerror_interrupted) ? 0 : -1;
}

int os_read(int fd, void* buffer, unsigned count) { return transferresult(posix_read(fd, buffer, count)); }

int os_write(int fd, void const* buffer, unsigned count) { return transferresult(posix_write(fd, buffer, count)); }

s64 os_fseek(int fd, u64 position) { return posix_seek(fd, (s64)position, posixseek_set); }

void os_setfilenonblock(int fd) { posix_setfileflags(fd, posixfile_nonblock); }

bool os_fileexists(char const* path)
{
    posixstat st;
    return path && posix_stat(path, st) >= 0 && (st.mode & posixmode_type) != posixmode_directory;
}

u64 os_fsize(char const* path)
{
    posixstat st;
    if (!path || posix_stat(path, st) < 0 || st.size < 0)
        return 0;
    return (u64)st.size;
}

// A pipe cannot seek, so its size is 0.
u64 os_fsize(int fd)
{
    s64 position = posix_seek(fd, 0, posixseek_current);
    if (position < 0)
        return 0;
    s64 end = posix_seek(fd, 0, posixseek_end);
    posix_seek(fd, position, posixseek_set);
    return end < 0 ? 0 : (u64)end;
}

bool os_unlink(char const* path) { return path && posix_unlink(path) == 0; }

int os_fcreatenew(char const* path, bool& taken)
{
    taken = false;
    if (!path)
        return 0;
    long fd = posix_open(path, posixopen_createnew, 0600);
    taken = fd == -posixerror_exists;  // with O_EXCL a link of that name is refused as existing
    return openresult(fd);
}

// The type is checked before the open, and the open itself neither follows a link
// nor waits for a fifo's writer: a file swapped in between is at worst read empty.
int os_fopennolink(char const* path)
{
    posixstat st;
    if (!path || posix_lstat(path, st) < 0 || (st.mode & posixmode_type) != posixmode_file)
        return 0;
    return openresult(posix_open(path, posixopen_readnolink, 0));
}

bool os_isownfile(char const* path)
{
    posixstat st;
    return path && posix_lstat(path, st) >= 0 && (st.mode & posixmode_type) == posixmode_file &&
           st.uid == posix_geteuid();
}

bool os_getwd(char* out512)
{
    if (posix_getcwd(out512, 512) >= 0)
        return true;
    out512[0] = '/';
    out512[1] = 0;
    return false;
}

// The system takes any run of leading slashes as the root: "//tmp" is "/tmp".
bool os_isnetworkpath(char const*) { return false; }

bool arguments_currentdir(char* out, u32 capacity) { return posix_getcwd(out, capacity) >= 0; }

} // namespace kzv
