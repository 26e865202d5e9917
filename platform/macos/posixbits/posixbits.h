// The macOS values behind the names that the bodies shared with Linux
// (platform/posix) test for, fixed when the program is compiled. The build puts
// this folder, and no other of platform/macos, on the include path of
// platform/posix/posixcalls.h; Linux has a header of the same name and purpose.
#pragma once
#include "../bsd.h"

namespace kzv {

const int posixerror_interrupted = bsd::EINTR;
const int posixerror_wouldblock = bsd::EAGAIN;
const int posixerror_io = bsd::EIO;
const int posixerror_exists = bsd::EEXIST;
const int posixerror_badfd = bsd::EBADF;
const long posixfile_nonblock = bsd::O_NONBLOCK;    // among a descriptor's status flags

// A terminal's settings as tcgetattr reads them and tcsetattr takes them; the
// shared bodies only keep the record and hand it back.
typedef bsd::termios posixterminal;

} // namespace kzv
