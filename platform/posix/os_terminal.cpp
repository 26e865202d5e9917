// The terminal of the UI: raw mode, keys, size and the restore at exit. When
// descriptors 0 and 1 are both terminals they carry the UI; otherwise (an answer
// captured with x=$(...)) the controlling terminal is opened once and carries keys,
// escape sequences, raw mode and size, so descriptor 1 keeps only the answer.
// Raw mode is entered once per process; the settings before it are kept on the
// process and put back by os_exitstdio, which also undoes the screen modes. What
// raw mode is differs by platform (posix_rawterminal); entering, checking and
// leaving it is the same everywhere.
#include "../../framework/os.h"
#include "../../framework/sysprocess.h"
#include "posixcalls.h"
#include "posixos.h"

namespace kzv {

static bool isterminal(int fd)
{
    posixterminal t;
    return posix_getterminal(fd, t) >= 0;
}

static void chooseterminal()
{
    if (process->platformflags & platform_terminalchosen)
        return;
    process->platformflags |= platform_terminalchosen;
    if (isterminal(0) && isterminal(1))
        return;
    long fd = posix_open("/dev/tty", posixopen_terminal, 0);
    if (fd > 2) {
        process->ttyfd = (int)fd;
        return;
    }
    if (fd >= 0)
        posix_close((int)fd);   // only possible with 0-2 closed behind our back
    if (!isterminal(1))
        process->platformflags |= platform_uionstderr;
}

int terminal_infd()
{
    if (!process)
        return 0;
    chooseterminal();
    return process->ttyfd ? process->ttyfd : 0;
}

int terminal_outfd()
{
    if (!process)
        return 1;
    chooseterminal();
    if (process->ttyfd)
        return process->ttyfd;
    return (process->platformflags & platform_uionstderr) ? 2 : 1;
}

// A request may be taken in part (a driver keeps control bits it cannot change,
// and tcsetattr succeeds when it made any one change), so what the terminal holds
// afterwards is read back: raw mode is what the UI needs, whole.
static bool applyraw(int fd, posixterminal const& raw)
{
    posixterminal now;
    return posix_setterminal(fd, raw) >= 0 && posix_getterminal(fd, now) >= 0 && posix_israwterminal(now, raw);
}

// False when the terminal refused raw mode; its settings are then put back as
// they were, and nothing is left to restore at the end. Input that is no
// terminal gets the non-blocking flag alone.
static bool enterraw()
{
    process->platformflags |= platform_raw;
    int fd = terminal_infd();
    posixterminal old;
    if (posix_getterminal(fd, old) >= 0) {
        posixterminal* saved = (posixterminal*)process->pool.sgetmem(sizeof(posixterminal));
        if (saved) {
            *saved = old;
            if (!applyraw(fd, posix_rawterminal(old))) {
                posix_setterminal(fd, *saved);
                process->platformflags |= platform_rawrefused;
                return false;
            }
            process->savedterminal = saved;
        }
    }
    // A descriptor that was non-blocking already stays so at the end: the file
    // description may be shared with the shell that started us.
    long flags = posix_fileflags(fd);
    if (flags >= 0 && !(flags & posixfile_nonblock) && posix_setfileflags(fd, flags | posixfile_nonblock) >= 0)
        process->platformflags |= platform_setnonblock;
    return true;
}

// Entering twice would save the raw settings as the ones to restore.
bool os_initstdio()
{
    if (process && !(process->platformflags & platform_raw))
        return enterraw();
    return !process || !(process->platformflags & platform_rawrefused);
}

bool os_setstdinsinglemode() { return os_initstdio(); }

void os_setterminalchanged()
{
    if (process)
        process->platformflags |= platform_screenchanged;
}

// A terminal that was there at raw mode and now reads as ended (0 bytes and no
// settings any more: the system hangs up or revokes every open descriptor of a
// closed terminal) or fails with EIO (hung up, or our process group orphaned)
// gives no more keys. Waiting would poll for ever where the hangup signal is ignored, so
// the run ends. A live terminal whose settings ask for no minimum also reads 0
// bytes; its settings still answer.
static bool terminalgone(int fd, long r)
{
    if (!process->savedterminal)
        return false;           // not a terminal: a pipe or a file ends its own way
    posixterminal t;
    return r == -posixerror_io || (r == 0 && posix_getterminal(fd, t) < 0);
}

int os_stdin(void* buffer, unsigned size)
{
    if (!process || size == 0)
        return 0;
    os_initstdio();
    int fd = terminal_infd();
    long r = posix_read(fd, buffer, size);
    if ((r == 0 || r == -posixerror_io) && terminalgone(fd, r)) {
        process->exitcode = 2;
        process->exit("the terminal has gone away");
        return 0;
    }
    if (r <= 0)
        return 0;
    u8 const* bytes = (u8 const*)buffer;
    for (long i = 0; i < r; i++)
        if (bytes[i] == 3)
            process->exit("child ctrl-c");
    return (int)r;
}

// Writes nothing and changes nothing unless raw mode was entered.
void os_exitstdio()
{
    if (!process)
        return;
    process->consolemodule = nullptr;
    if (!(process->platformflags & platform_raw))
        return;
    int fd = terminal_infd();
    if (process->savedterminal)
        posix_setterminal(fd, *(posixterminal const*)process->savedterminal);
    long flags = posix_fileflags(fd);
    if (flags >= 0 && (process->platformflags & platform_setnonblock))
        posix_setfileflags(fd, flags & ~posixfile_nonblock);
    process->platformflags &= (u8)~platform_setnonblock;
    os_restorescreen();
}

void os_restorescreen()
{
    if (!process || !(process->platformflags & platform_screenchanged))
        return;
    process->platformflags &= (u8)~platform_screenchanged;
    console_write(terminal_outfd(), TERMINAL_RESTORE, sizeof(TERMINAL_RESTORE) - 1);
}

bool os_getterminalsize(unsigned short& columns, unsigned short& rows, bool& isterminal)
{
    u16 sizecolumns = 0, sizerows = 0;
    if (posix_windowsize(terminal_outfd(), sizecolumns, sizerows) < 0) {
        columns = TERMINAL_DEFAULTCOLUMNS;
        rows = TERMINAL_DEFAULTROWS;
        isterminal = false;
        return false;
    }
    // A pseudo-terminal nobody sized reports 0 by 0.
    columns = sizecolumns ? sizecolumns : TERMINAL_DEFAULTCOLUMNS;
    rows = sizerows ? sizerows : TERMINAL_DEFAULTROWS;
    isterminal = true;
    return true;
}

} // namespace kzv
