// libFuzzer target for the X11 client's reading of the server (built with clang++
// -fsanitize=fuzzer,address by tests/fuzz/run_fuzz_x11.sh, over the framework's
// sources). The input is what a server sends: the setup reply, replies, errors
// and events, fed to a real client module through a scripted stream in pieces
// whose size the first byte picks. Once the client is ready it opens a window
// (its id is the setup's resource base, so events can name it), takes a back
// buffer and updates it, so the window side meets the same bytes. The parsers
// each also get the input directly, in exact-size heap copies. Any read or write
// past a block is an ASan report; a run that does not finish hangs the fuzzer.
// What the client decoded in the set-up (the screen the display name asks for,
// the atoms, the key map, the modifier map, the extensions' opcodes) is compared
// with the bytes it read, taken apart here by the protocol's framing alone; a
// difference aborts. The screen asked for is the first byte / 97 (0 to 2).
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "../unit/x11fixture.h"
#include "../../framework/os.h"
#include "../../gui/guidriver.h"
#include "fuzzprocess.h"

using namespace kzv;
using namespace kzvtest;

namespace {

const u32 PROCESSBLOCK = 0x400000;
const u32 MAXSTEPS = 4000;

void parsersdirectly(u8 const* data, u32 size)
{
    u8* copy = (u8*)malloc(size ? size : 1);
    memcpy(copy, data, size);
    x11setup s;
    x11_decodesetup(copy, size, size ? copy[0] % 4 : 0, s);
    static u32 columns[4][256];
    x11_decodekeymap(copy, size, size ? copy[0] : 8, size > 1 ? copy[1] : 0, columns);
    u32 stamp = 0, crtcs[X11_MAXCRTCS], count = 0;
    x11_decodescreenresources(copy, size, stamp, crtcs, X11_MAXCRTCS, count);
    x11crtc crtc;
    x11_decodecrtcinfo(copy, size, crtc);
    u32 values[8];
    x11_decodeproperty32(copy, size, size > 8 ? copy[8] : 0, values, 8, count);
    static u8 mods[256];
    x11_decodemodifiers(copy, size, mods);
    u8 latin1[64];
    x11_latin1((char const*)copy, kzv_min(size, 64u), latin1, sizeof latin1, count);
    char device[64];
    x11_decodedri2connect(copy, size, device, sizeof device);
    u32 answer = 0, sides[4];
    x11_decodeatom(copy, size, answer);
    x11_decodeextension(copy, size, answer);
    x11_decodemaxrequest(copy, size);
    x11_decodeframe(copy, size, size > 8 ? copy[8] : 0, sides);
    char reason[80];
    if (size >= 8)                  // a setup head is 8 bytes: the client keeps a copy of that size
        x11_refusalreason(copy, copy + 8, size - 8, reason, sizeof reason);
    x11event e;
    if (size >= 32)
        x11_decodeevent(copy, e);
    for (u32 i = 0; i + 1 < size && i < 64; i += 2)
        x11_keycode(columns, copy[i], copy[i + 1], 0x10);
    x11_numlockmask(columns, mods);
    free(copy);
}

void windowwork(x11* x, guiwindow* w, bool& opened, u8 selector)
{
    if (!opened) {
        opened = x->command(guicmd_openwindow, 0, 0, w) == 1;
        if (opened) {
            x->command(guicmd_createbackbuffer, 0, 0, w);
            x->command(guicmd_getbackbuffer, 0, 0, w);
            x->command(guicmd_createbuffer, 9, 7, w);
            x->command(guicmd_getbufferimage, 0, 0, w);
        }
        return;
    }
    switch (selector % 6) {
    case 0: x->command(guicmd_update, 0, 0, w); break;
    case 1: x->command(guicmd_update, 3 << 16, (5 << 16) | 4, w); break;
    case 2: x->command(guicmd_setbuffer, (int)(selector % 7) - 3, (int)(selector % 5) - 2, w); break;
    case 3: x->command(guicmd_framedue, 0, 0, w); break;
    case 4: x->command(guicmd_updatewhole, 0, 0, w); break;
    default: break;
    }
}

sptr ignore_concb(void*, unsigned, int, int, void const*) { return 1; }

// ---- the set-up, read from the bytes alone ----

// The replies the set-up waits for, by the sequence of their requests: the
// atoms from 1, then the key map (when the setup leaves key codes to ask
// about), the modifier map and the extensions.
struct setupreplies {
    u8 const* reply[X11_ATOMCOUNT + 2 + X11_EXTENSIONCOUNT];    // null: none read, an error or skipped
    bool answered[X11_ATOMCOUNT + 2 + X11_EXTENSIONCOUNT];
    bool keymapasked;
    u32 firstkey, keycount;
    u32 keymapseq, modifiersseq, extensionseq;
    bool keymapchanged, modifierschanged;      // a MappingNotify was read
};

struct setupmodel {
    bool accepted;          // a setup whose data the client must have taken
    bool noscreen;
    u32 root, width, height, depth;
    u32 end;                // where the replies begin
    setupreplies r;
};

// Screen `asked` of a setup of `length` bytes at `data`; false when it is cut short.
bool modelscreen(u8 const* data, u64 length, u32 asked, setupmodel& m)
{
    if (length < 32 || data[20] == 0)
        return false;
    u64 at = 32 + ((x11_get16(data + 16) + 3) & ~3u) + 8 * (u64)data[21];
    if (at + 40 > length)
        return false;
    m.noscreen = asked >= data[20];
    for (u32 i = 0; i < asked && !m.noscreen; i++) {
        if (at + 40 > length)
            return false;
        u32 depths = data[at + 39];
        at += 40;
        for (u32 d = 0; d < depths; d++) {
            if (at + 8 > length)
                return false;
            at += 8 + 24 * (u64)x11_get16(data + at + 2);
        }
    }
    if (at + 40 > length)
        return false;
    m.root = x11_get32(data + at);
    m.width = x11_get16(data + at + 20);
    m.height = x11_get16(data + at + 22);
    m.depth = data[at + 38];
    u32 first = data[26] < 8 ? 8 : data[26];
    m.r.keymapasked = first <= data[27];
    m.r.firstkey = first;
    m.r.keycount = m.r.keymapasked ? data[27] - first + 1 : 0;
    m.r.keymapseq = X11_ATOMCOUNT + 1;
    m.r.modifiersseq = m.r.keymapseq + (m.r.keymapasked ? 1 : 0);
    m.r.extensionseq = m.r.modifiersseq + 1;
    return true;
}

void modelpacket(u8 const* p, u32 seq, bool reply, setupreplies& r)
{
    u32 slot = seq - 1;
    if (seq == r.modifiersseq)
        slot = X11_ATOMCOUNT + 1;
    else if (seq == r.keymapseq && r.keymapasked)
        slot = X11_ATOMCOUNT;
    else if (seq >= r.extensionseq && seq < r.extensionseq + X11_EXTENSIONCOUNT)
        slot = X11_ATOMCOUNT + 2 + (seq - r.extensionseq);
    else if (seq == 0 || seq > X11_ATOMCOUNT)
        return;
    if (r.answered[slot])
        return;                 // the entry went with the first answer
    r.answered[slot] = true;
    r.reply[slot] = reply ? p : nullptr;
}

// The packets the client read: replies (skipped when longer than it keeps),
// errors and events, in 32-byte units and the lengths replies give.
void modelreplies(u8 const* in, u32 consumed, setupmodel& m)
{
    u64 at = m.end;
    while (at + 32 <= consumed) {
        u8 const* p = in + at;
        u64 total = 32;
        bool reply = p[0] == xev_reply;
        if (reply || (p[0] & 0x7f) == xev_genericevent)
            total += (u64)x11_get32(p + 4) * 4;
        if (at + total > consumed)
            break;
        if (p[0] == xev_reply || p[0] == xev_error)
            modelpacket(p, x11_get16(p + 2), reply && total <= X11_MAXREPLY, m.r);
        if ((p[0] & 0x7f) == xev_mappingnotify) {
            m.r.keymapchanged |= p[4] == xmapping_keyboard;
            m.r.modifierschanged |= p[4] == xmapping_modifier;
        }
        at += total;
    }
}

void modelsetup(u8 const* in, u32 consumed, u32 asked, setupmodel& m)
{
    memset0(&m, sizeof m);
    if (consumed < 8 || in[0] != 1 || x11_get16(in + 2) != 11)
        return;
    u64 length = (u64)x11_get16(in + 6) * 4;
    if (8 + length > consumed || !modelscreen(in + 8, length, asked, m))
        return;
    m.accepted = true;
    m.end = (u32)(8 + length);
    modelreplies(in, consumed, m);
}

u32 modelkeysym(setupmodel const& m, u32 column, u32 key)
{
    u8 const* reply = m.r.reply[X11_ATOMCOUNT];
    if (!reply || key < m.r.firstkey || key >= m.r.firstkey + m.r.keycount)
        return 0;
    u32 perkey = reply[1];
    if (x11_get32(reply + 4) != perkey * m.r.keycount || column >= perkey)
        return 0;               // a key map of another length is not taken
    return x11_get32(reply + 32 + 4 * ((key - m.r.firstkey) * perkey + column));
}

u8 modelmodifiers(setupmodel const& m, u32 key)
{
    u8 const* reply = m.r.reply[X11_ATOMCOUNT + 1];
    if (!reply)
        return 0;
    u32 per = reply[1];
    if (8 * per > x11_get32(reply + 4) * 4)
        return 0;
    u8 bits = 0;
    for (u32 i = 0; i < 8 * per; i++) {
        if (key && reply[32 + i] == key)
            bits |= (u8)(1u << (i / per));
    }
    return bits;
}

// The client's decoded set-up against the bytes it read.
void checksetup(x11 const* x, u8 const* in, u32 consumed, u32 asked)
{
    setupmodel m;
    modelsetup(in, consumed, asked, m);
    if (!m.accepted)
        return;
    if (m.noscreen) {
        check(x->connstate == x11state_ended && process->exitcode == 2);
        return;
    }
    check(x->root == m.root && x->screenwidth == m.width && x->screenheight == m.height &&
          x->rootdepth == m.depth);
    for (u32 i = 0; i < X11_ATOMCOUNT; i++)
        check(x->atoms[i] == (m.r.reply[i] ? x11_get32(m.r.reply[i] + 8) : 0));
    for (u32 i = 0; i < X11_EXTENSIONCOUNT; i++) {
        u8 const* reply = m.r.reply[X11_ATOMCOUNT + 2 + i];
        check(x->opcode[i] == (reply && reply[8] ? reply[9] : 0u));
    }
    for (u32 key = 0; key < 256 && !m.r.keymapchanged; key++) {
        for (u32 c = 0; c < 4; c++)
            check(x->keymap[c][key] == modelkeysym(m, c, key));
    }
    for (u32 key = 0; key < 256 && !m.r.modifierschanged; key++)
        check(x->keymods[key] == modelmodifiers(m, key));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    void* block = os_getmem((int)PROCESSBLOCK);
    process = (sysprocess*)block;
    process->init(nullptr, PROCESSBLOCK, 0x80000);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 2 || size > FAKE_INPUT)
        return 0;
    parsersdirectly(data + 2, (u32)size - 2);

    fakeserver* f = fakeserver::make();
    x11* x = (x11*)process->pool.getmem0(sizeof(x11));
    x->init(nullptr);
    connect(f->out, x->in);
    u32 screen = data[0] / 97u;
    x->open(0, "", 0, 0, screen);
    x->authmissing = 0;             // said on every run otherwise
    f->chunk = 1 + data[0] % 97;
    f->feed(data + 2, (u32)size - 2);

    module events;
    memset0(&events, sizeof events);
    events.initheader(nullptr, "events", ignore_concb, type_uimessage);
    guiwindow* w = (guiwindow*)process->pool.getmem0(sizeof(guiwindow));
    w->width = (u16)(1 + data[1] % 40);
    w->height = (u16)(1 + data[1] / 40 % 30);
    w->title = "fuzz";
    w->eventpin = &events.in;
    bool opened = false;
    for (u32 step = 0; step < MAXSTEPS && x->connstate != x11state_ended; step++) {
        if (f->inputpos == f->inputlength && step % 16 == 15)
            f->end();               // the server goes away once its bytes are read
        x->cyclic();
        if (x->isready())
            windowwork(x, w, opened, data[(step * 7) % size]);
        f->outputlength = f->outputread = 0;    // what the client sent is not kept
        f->callback(f, cmd_cyclic, 0, 0, nullptr);
    }
    if (x->connstate != x11state_ended && f->inputpos == f->inputlength && f->ended)
        abort();                    // the end of the stream was never seen
    checksetup(x, data + 2, f->inputpos - f->readcount, screen);
    if (opened)
        x->command(guicmd_closewindow, 0, 0, w);
    x->exit(true);
    f->release();
    process->pool.freemem(x);
    process->pool.freemem(w);
    process->exitcode = 0;
    process->exitrequested = 0;
    return 0;
}
