// A run is gathered in its own buffer and copied, with a terminator, into the
// conversion's: a terminator written into the run itself would fall on the first
// byte of a character cut at the run's end, the byte the next run starts with.
// A run of CONSOLETEXT_CHUNK bytes gives at most as many units: only a four-byte
// sequence makes two.
#include "consoletext.h"
#include "wintext.h"
#include "../../framework/memprim.h"

namespace kzv {

struct consolerun {
    char bytes[CONSOLETEXT_CHUNK];
    u32 length;
    consoletext_sink sink;
    void* context;
};

// The first `whole` bytes of the run go out as UTF-16; the rest moves to its start.
static bool sendwhole(consolerun& run, u32 whole)
{
    char text[CONSOLETEXT_CHUNK + 1];
    memcpy(text, run.bytes, whole);
    text[whole] = 0;
    u16 units[CONSOLETEXT_CHUNK + 1];
    u32 count = 0;
    if (!wintext_toutf16(text, units, CONSOLETEXT_CHUNK + 1, count))
        return false;
    if (count && !run.sink(run.context, units, count))
        return false;
    memmove(run.bytes, run.bytes + whole, run.length - whole);
    run.length -= whole;
    return true;
}

u32 consoletext_write(consoleheld& held, char const* bytes, u32 count, consoletext_sink sink, void* context)
{
    consolerun run;
    run.sink = sink;
    run.context = context;
    run.length = held.length;
    memcpy(run.bytes, held.bytes, held.length);
    held.length = 0;
    u32 sent = 0;                       // bytes of this call whose units went out
    for (u32 taken = 0; taken < count; taken++) {
        if (bytes[taken] == 0) {
            static const u16 zero = 0;
            if (!sendwhole(run, run.length))
                return sent;
            sent = taken;
            if (!sink(context, &zero, 1))
                return sent;
            sent = taken + 1;
            continue;
        }
        run.bytes[run.length++] = bytes[taken];
        if (run.length < CONSOLETEXT_CHUNK)
            continue;
        if (!sendwhole(run, wintext_wholelength(run.bytes, run.length)))
            return sent;
        // What stays is at most three bytes of a character begun in this call:
        // a full run holds at least CONSOLETEXT_CHUNK - 3 of its bytes.
        sent = taken + 1 - run.length;
    }
    if (!sendwhole(run, wintext_wholelength(run.bytes, run.length)))
        return sent;
    held.length = run.length;
    memcpy(held.bytes, run.bytes, run.length);
    return count;
}

} // namespace kzv
