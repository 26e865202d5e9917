// The log of the test programs (termdemo, x11demo, ansitool), which the
// end-to-end tests poll: one write a line, so that a reader never takes half of
// one, and the two lines both demos give, "ready" once the window is drawn and
// "event" for each window event.
#pragma once
#include "../../framework/os.h"
#include "../../framework/vprinter.h"
#include "../../gui/window.h"

namespace kzv {

template <class... A> void demolog_line(int fd, char const* format, A... args)
{
    char line[128];
    u32 n = vprinter_format(line, sizeof line, 100, format, args...);
    if (fd)
        os_write(fd, line, n);
}

// "ready X Y W H SW SH LAST": the window's place and size, the screen's size, and
// a last field of the program's own.
inline void demolog_ready(int fd, window& win, u32 screenwidth, u32 screenheight, s32 last)
{
    demolog_line(fd, "ready %d %d %d %d %d %d %d\n", win.gwin.x, win.gwin.y, (s32)win.width, (s32)win.height,
                 (s32)screenwidth, (s32)screenheight, last);
}

// "event CODE A B"
inline void demolog_event(int fd, u32 code, s32 a, s32 b) { demolog_line(fd, "event %d %d %d\n", (s32)code, a, b); }

} // namespace kzv
