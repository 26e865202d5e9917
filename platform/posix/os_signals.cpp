// What a signal asks for, and the descriptors 0-2 made safe at the start. SIGHUP,
// SIGINT, SIGQUIT and SIGTERM only ask the scheduler loop to end with a reason;
// the loop's end restores the terminal. Which signals reach the handler, and how
// it is installed, is each platform's own (os_initsignals).
#include "../../framework/os.h"
#include "../../framework/sysprocess.h"
#include "posixcalls.h"
#include "posixos.h"

namespace kzv {

void sighandler(int signal)
{
    if (!process)
        return;
    switch (signal) {
    case posixsignal_interrupt: process->exit("CTRL-C"); break;
    case posixsignal_quit: process->exit("quit"); break;
    case posixsignal_terminate: process->exit("terminated"); break;
    case posixsignal_hangup: process->exit("hangup"); break;
    default: break;
    }
}

// A descriptor 0-2 closed by the caller would be handed out by the next open, and
// an answer could land in a file. Each open takes the lowest free number, which is
// the one being filled. /dev/null is opened for reading only: an answer written to
// a closed standard output then fails, and the run says so.
void fillclosedstdio()
{
    for (int fd = 0; fd <= 2; fd++) {
        if (posix_descriptorflags(fd) != -posixerror_badfd)
            continue;
        long r = posix_open("/dev/null", posixopen_standard, 0);
        if (r >= 0 && r != fd)
            posix_close((int)r);
    }
}

void os_exit() { os_exitstdio(); }

} // namespace kzv
