// The signal handlers' installation and the start-up hook. SIGHUP (unless the
// starter had it ignored), SIGINT, SIGQUIT and SIGTERM go to sighandler
// (platform/posix/os_signals.cpp). SIGPIPE is ignored so a write to a closed pipe
// fails instead of ending the process; SIGTTIN and SIGCONT are caught and dropped,
// so a background read of the terminal fails rather than stopping the process.
// Handlers stay installed after each delivery on every CPU.
// Why caught here and ignored on macOS: these handlers do not restart an
// interrupted call, so with SIGTTIN caught a background read fails with EINTR,
// which the console reads as "no key yet", and the dialog waits to be brought
// back; an ignored SIGTTIN would make the kernel answer EIO, which the shared
// body takes for a terminal gone away, and end the run. A caught SIGCONT likewise
// ends the pause or poll the process was stopped in, so the first pass after a
// continue comes at once. macOS's signal() restarts interrupted calls, so there a
// caught SIGTTIN would not make the read fail, and ignoring it is what does.
#include "../../framework/os.h"
#include "../../framework/sysprocess.h"
#include "../posix/posixos.h"
#include "../posix/startblock.h"
#include "syscalls.h"

namespace kzv {

static void* const SIGNAL_IGNORE = (void*)1;   // the kernel's ignore disposition

static void installaction(int signal, void* handler)
{
    ksigaction action;
    sysarch_setaction(action, handler);
    sys_sigaction(signal, &action, nullptr);
}

static bool ignoredbythestarter(int signal)
{
    ksigaction old = {};
    return !sys_failed(sys_sigaction(signal, nullptr, &old)) && old.handler == SIGNAL_IGNORE;
}

void os_initsignals()
{
    installaction(SIGPIPE, SIGNAL_IGNORE);
    // A run started to outlive its terminal (nohup) keeps ignoring the hangup.
    if (!ignoredbythestarter(SIGHUP))
        installaction(SIGHUP, (void*)sighandler);
    static const int caught[] = {SIGINT, SIGQUIT, SIGTERM, SIGCONT, SIGTTIN};
    for (int signal : caught)
        installaction(signal, (void*)sighandler);
}

void os_init()
{
    fillclosedstdio();
    if (process && process->entry)
        process->initialstack = ((startblock*)process->entry)->initialstack;
    os_initsignals();
}

} // namespace kzv
