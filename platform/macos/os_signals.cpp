// The signal handlers' installation and the start-up hook. SIGINT, SIGQUIT,
// SIGTERM and SIGHUP (unless the starter had it ignored) go to sighandler
// (platform/posix/os_signals.cpp). SIGPIPE is ignored so a write to a closed pipe
// fails instead of ending the process, and SIGTTIN so a background read of the
// terminal fails instead of stopping it. Handlers set with signal() stay installed
// after each delivery on macOS.
// Why ignored here and caught on Linux: signal() here restarts a call that a
// handler interrupted, so a caught SIGTTIN would not make the read fail: the read
// would start over and raise the signal again. Ignored, the read fails with EIO,
// which the shared body takes for a terminal gone away, so a dialog sent to the
// background ends. SIGCONT keeps its default for the same reason: a restarting
// handler would change nothing. The Linux handlers interrupt calls instead
// (platform/linux/os_signals.cpp).
#include "../../framework/os.h"
#include "../posix/posixos.h"
#include "libsystem.h"

namespace kzv {

static bsd_sighandler const SIGNAL_IGNORE = (bsd_sighandler)1;   // SIG_IGN

void os_initsignals()
{
    signal(bsd::SIGPIPE, SIGNAL_IGNORE);
    signal(bsd::SIGTTIN, SIGNAL_IGNORE);
    static const int caught[] = {bsd::SIGINT, bsd::SIGQUIT, bsd::SIGTERM};
    for (int s : caught)
        signal(s, sighandler);
    // A run started to outlive its terminal (nohup) keeps ignoring the hangup.
    if (signal(bsd::SIGHUP, sighandler) == SIGNAL_IGNORE)
        signal(bsd::SIGHUP, SIGNAL_IGNORE);
}

void os_init()
{
    fillclosedstdio();
    os_initsignals();
}

} // namespace kzv
