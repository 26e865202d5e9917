// The signal handlers' installation and the start-up hook. SIGINT, SIGQUIT,
// SIGTERM and SIGHUP (unless the starter had it ignored) go to sighandler
// (platform/posix/os_signals.cpp). SIGPIPE is ignored so a write to a closed pipe
// fails instead of ending the process, and SIGTTIN so a background read of the
// terminal fails instead of stopping it. Handlers set with signal() stay installed
// after each delivery on macOS.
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
