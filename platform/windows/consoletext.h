// UTF-8 text for a console, which takes UTF-16 and whole characters. The bytes go
// out in runs of at most CONSOLETEXT_CHUNK, each ending on a whole character; a
// character cut at the end of a call is held in the caller's record until the
// next call brings its rest. A zero byte, which would end a conversion's text,
// goes out as a unit of its own. The caller gives the sink that writes the units
// and owns the held record. Pure code, no system calls.
#pragma once
#include "../../framework/types.h"

namespace kzv {

const u32 CONSOLETEXT_CHUNK = 256;          // bytes converted and written at a time
const u32 CONSOLETEXT_HELDCAPACITY = 4;     // the longest UTF-8 sequence

// A UTF-8 sequence whose last bytes have not come yet: a printf chunk may end
// inside one.
struct consoleheld {
    u8 bytes[CONSOLETEXT_HELDCAPACITY];
    u32 length;
};

// Writes `count` units to what `context` names; true when every one went out.
typedef bool (*consoletext_sink)(void* context, u16 const* units, u32 count);

// The count of `bytes` taken: all of them when the sink took every run (a cut
// character at the end counts as taken: it is held), else those whose units went
// out before the sink failed; the held record is then emptied.
u32 consoletext_write(consoleheld& held, char const* bytes, u32 count, consoletext_sink sink, void* context);

} // namespace kzv
