// The Linux values behind the names that the bodies shared with macOS
// (platform/posix) test for, fixed when the program is compiled. The build puts
// this folder, and no other of platform/linux, on the include path of
// platform/posix/posixcalls.h; macOS has a header of the same name and purpose.
// The kernel numbers errors alike on every CPU built here.
#pragma once
#include "../sysarch.h"

namespace kzv {

const int posixerror_interrupted = E_INTR;
const int posixerror_wouldblock = E_AGAIN;
const int posixerror_io = E_IO;
const int posixerror_exists = E_EXIST;
const int posixerror_badfd = E_BADF;
const long posixfile_nonblock = O_NONBLOCK;    // among a descriptor's status flags

// A terminal's settings as TCGETS reads them and TCSETS takes them; the shared
// bodies only keep the record and hand it back.
typedef ktermios posixterminal;

} // namespace kzv
