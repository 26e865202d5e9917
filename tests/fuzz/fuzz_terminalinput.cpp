// libFuzzer target for the terminal key decoder (built with clang++ -fsanitize=
// fuzzer,address by tests/fuzz/run_fuzz_terminal.sh). The input is what a terminal
// sends, cut into pieces, with the clock moved between them:
//   byte 0            the clock's start, a little before its wrap;
//   then, repeated    a header byte h, and 1 + (h & 7) bytes of the piece; after
//                     the piece the clock moves by STEPS[h >> 4] ms, and with
//                     bit 3 set a read then finds no byte.
// The steps hold the Esc bound and its neighbours, so a sequence cut at every
// point is tried at, just before and just after the bound, and with the bound
// seen by the next byte or by the quiet before it.
// The bytes go through two readers:
// - the renderer, from a scripted stream peer as the terminal back-end reads them:
//   every key code must be a byte, a special key or a mouse report of a known
//   kind, and one call takes a bounded number of bytes;
// - the decoder itself, a byte at a time, checked against a plain reading of the
//   same bytes (`keymodel`): a control byte inside a sequence gives its own key;
//   a report gives its cell and the kind its button names, and a release never a
//   press; an ESC lasts exactly the bound, whether the next byte or the quiet
//   shows it; a sequence past the byte bound gives nothing, and no sequence but a
//   report gives a mouse code.
// Both readers must give the same keys.
#include <stdint.h>
#include <stdlib.h>

#include "fuzzprocess.h"
#include "../../drivers/ansiterminal.h"
#include "../../framework/stream.h"

using namespace kzv;

namespace {

const u32 STEPS[16] = {0, 1, 2, 10, 40, 60, 99, 100, 101, 102, 119, 120, 121, 200, 1000, 100000};
const u32 MAXKEYS = 2;          // one byte gives at most a cut Esc and its own key
const u8 PIECE_LENGTH = 7, PIECE_QUIET = 8;

u32 piecelength(u8 header, u32 left) { return kzv_min(1 + (u32)(header & PIECE_LENGTH), left); }

struct scriptpeer : public module {
    u8 const* bytes;
    u32 count;
    u32 pos;
};

sptr scriptpeer_concb(void* self, unsigned cmd, int, int, void const*)
{
    scriptpeer* s = (scriptpeer*)self;
    if (cmd == stream_getbyte)
        return s->pos < s->count ? s->bytes[s->pos++] : -1;
    return 0;
}

void checkkey(u32 k)
{
    if (k < 0x100)
        return;
    if (k >= guikey_left && k <= guikey_f1 + 3)
        return;
    u32 kind = key_kind(k);
    bool mouse = kind >= mouse_leftdown && kind <= mouse_moved;
    if (!mouse)
        abort();
}

// The keys a byte or the quiet must give. A final byte of a sequence the reading
// does not know (cursor and function keys, the keypad) may give one key, which
// is no mouse code.
struct expectation {
    u32 keys[MAXKEYS];
    u32 count;
    bool loose;
    bool release;               // the byte ends a report of a release
    void add(u32 k) { keys[count++] = k; }
};

bool iscontrol(u8 b) { return b < 0x20 || b > 0x7E; }

// A plain reading of the terminal's bytes, written from what terminals send
// rather than from the decoder's states.
struct keymodel {
    enum : u32 { none, escape, csi, ss3, report };
    u32 phase;
    u32 start;                  // clock at the ESC
    u8 text[64];                // bytes after ESC [ or ESC O
    u32 length;                 // all of them, also past the room kept
    u8 raw[3];                  // a byte-form report's button, column and row
    u32 rawlength;
    u8 lineend;                 // CR or LF when the last key was Enter from it
    u32 held;                   // the press kind of the button held, 0 none

    void ground(u8 b, u32 now, expectation& e)
    {
        if (b == 27) {
            phase = escape;
            start = now;
            lineend = 0;
            return;
        }
        if (b == 10 || b == 13) {
            if (lineend && lineend != b) {
                lineend = 0;        // the second byte of CR LF or LF CR
                return;
            }
            lineend = b;
            e.add(guikey_enter);
            return;
        }
        lineend = 0;
        if (b)                      // NUL (Ctrl+Space) would be code 0, which is no key
            e.add(b == 8 || b == 127 ? (u32)guikey_backspace : b);
    }

    // Buttons: 0 left, 1 middle, 2 right, 3 release; +32 motion; 64 and 65 the
    // wheel; 4, 8 and 16 are Shift, Meta and Ctrl.
    void mouse(u32 number, bool release, u32 column, u32 row, expectation& e)
    {
        static u32 const presses[3] = {mouse_leftdown, mouse_middledown, mouse_rightdown};
        u32 n = number & ~(u32)0x1C, kind = 0;
        if ((n == 64 || n == 65) && !release) {
            kind = n == 64 ? mouse_wheelup : mouse_wheeldown;
        } else if (n >= 32 && n <= 35) {
            kind = mouse_moved;
        } else if (n == 3 || (release && n < 3)) {
            u32 pressed = n < 3 ? presses[n] : held;
            kind = pressed ? pressed + 1 : 0;
            if (pressed)
                held = 0;
        } else if (n < 3) {
            kind = held = presses[n];
        }
        if (kind)
            e.add(key_mousecode(kind, column, row));
    }

    // ESC [ < button ; column ; row and M or m, cells from 1 (an absent number is
    // 0): true when the sequence has that form, whatever its numbers.
    bool sgrreport(u8 final, expectation& e)
    {
        if (phase != csi || length > KEY_SEQUENCEMAX || text[0] != '<' || (final != 'M' && final != 'm'))
            return false;
        u32 numbers[3] = {0, 0, 0}, separators = 0;
        for (u32 i = 1; i + 1 < length; i++) {
            u8 c = text[i];
            if (c == ';') {
                separators++;
                continue;
            }
            if (c < '0' || c > '9')
                return false;
            u32& v = numbers[kzv_min(separators, 2u)];
            v = v > 1000000 ? v : v * 10 + (u32)(c - '0');
        }
        e.release = final == 'm';
        u32 column = numbers[1], row = numbers[2];
        bool cell = column >= 1 && row >= 1 && column <= KEY_MOUSEMAXCELL + 1 && row <= KEY_MOUSEMAXCELL + 1;
        if (separators == 2 && cell)
            mouse(numbers[0], e.release, column - 1, row - 1, e);
        return true;
    }

    void finalbyte(u8 b, expectation& e)
    {
        if (sgrreport(b, e))
            return;
        e.loose = length <= KEY_SEQUENCEMAX;
    }

    void rawbyte(u8 b, expectation& e)
    {
        raw[rawlength++] = b;
        if (rawlength < 3)
            return;
        phase = none;
        u32 number = raw[0] - 32u;
        e.release = (number & ~(u32)0x1C) == 3;
        if (raw[1] >= 33 && raw[2] >= 33)
            mouse(number, false, raw[1] - 33u, raw[2] - 33u, e);
    }

    void sequencebyte(u8 b, expectation& e)
    {
        if (length < sizeof text)
            text[length] = b;
        length++;
        if (phase == csi && length == 1 && b == 'M') {
            phase = report;
            rawlength = 0;
        } else if (b >= 0x40) {
            finalbyte(b, e);
            phase = none;
        }
    }

    // An ESC and what follows it lasts KEY_ESCAPEMS; after that a lone ESC is
    // the Esc key and the rest of a sequence is nothing.
    void expire(u32 now, expectation& e)
    {
        if (phase == none || now - start <= KEY_ESCAPEMS)
            return;
        if (phase == escape)
            e.add(guikey_escape);
        phase = none;
    }

    void byte(u8 b, u32 now, expectation& e)
    {
        expire(now, e);
        switch (phase) {
        case none:
            ground(b, now, e);
            return;
        case escape:
            if (b == '[' || b == 'O') {
                phase = b == '[' ? csi : ss3;
                length = 0;
                return;
            }
            e.add(guikey_escape);
            phase = none;
            ground(b, now, e);
            return;
        case report:
            if (b < 0x20) {
                phase = none;
                ground(b, now, e);
            } else {
                rawbyte(b, e);
            }
            return;
        default:
            if (iscontrol(b)) {
                phase = none;
                ground(b, now, e);
            } else {
                sequencebyte(b, e);
            }
        }
    }
};

bool ispress(u32 k)
{
    u32 kind = key_kind(k);
    return kind == mouse_leftdown || kind == mouse_middledown || kind == mouse_rightdown ||
           kind == mouse_wheelup || kind == mouse_wheeldown;
}

void compare(u32 const* got, u32 count, expectation const& e)
{
    for (u32 i = 0; i < count; i++) {
        checkkey(got[i]);
        if (e.release && ispress(got[i]))
            abort();
    }
    if (e.loose) {
        if (count > 1 || (count == 1 && key_kind(got[0]) != 0))
            abort();
        return;
    }
    if (count != e.count)
        abort();
    for (u32 i = 0; i < count; i++)
        if (got[i] != e.keys[i])
            abort();
}

// The keys kept from the two readers, to compare.
struct keylist {
    u32* keys;
    u32 count, capacity;
    void add(u32 k)
    {
        if (count == capacity)
            abort();
        keys[count++] = k;
    }
};

// One byte into the decoder, with the byte it pushes back; its keys to `out`.
u32 feedbyte(keydecoder& d, u8 b, u32 now, u32* out)
{
    u32 n = 0, k = d.feed(b, now);
    if (k)
        out[n++] = k;
    for (u32 round = 0; d.haspushback(); round++) {
        if (round == 1)
            abort();                // a pushed-back byte is taken in the ground state
        k = d.feed(d.takepushback(), now);
        if (k && n == MAXKEYS)
            abort();
        if (k)
            out[n++] = k;
    }
    return n;
}

void checkidle(keydecoder& d, keymodel& m, u32 now, keylist& keys)
{
    expectation e = {};
    m.expire(now, e);
    u32 k = d.idle(now);
    compare(&k, k ? 1 : 0, e);
    if (k)
        keys.add(k);
}

// The decoder fed a byte at a time, with the quiet at the end of each piece and
// after the clock steps that ask for it.
void readdirect(u8 const* data, u32 size, u32 clock, keylist& keys)
{
    keydecoder d;
    d.reset();
    keymodel m = {};
    for (u32 at = 1; at < size;) {
        u8 header = data[at++];
        u32 piece = piecelength(header, size - at);
        for (u32 i = 0; i < piece; i++) {
            expectation e = {};
            m.byte(data[at + i], clock, e);
            u32 got[MAXKEYS];
            u32 n = feedbyte(d, data[at + i], clock, got);
            compare(got, n, e);
            for (u32 j = 0; j < n; j++)
                keys.add(got[j]);
        }
        at += piece;
        checkidle(d, m, clock, keys);
        clock += STEPS[header >> 4];
        if (header & PIECE_QUIET)
            checkidle(d, m, clock, keys);
    }
}

// The renderer reading from a peer that holds one piece at a time, each in a
// heap block of its own size, so that a read past it is a report.
void readterminal(u8 const* data, u32 size, u32 clock, keylist& keys)
{
    scriptpeer peer;
    memset0(&peer, sizeof(peer));
    peer.initheader(nullptr, "script", scriptpeer_concb, type_bytestream);
    peer.kind.stream.sourcekind = source_stdio;
    ansiterminal t;
    connect(peer.out, t.in);
    for (u32 at = 1; at < size;) {
        u8 header = data[at++];
        u32 piece = piecelength(header, size - at);
        u8* copy = (u8*)malloc(piece);
        for (u32 i = 0; i < piece; i++)
            copy[i] = data[at + i];
        peer.bytes = copy;
        peer.count = piece;
        peer.pos = 0;
        for (u32 calls = 0;; calls++) {
            u32 before = peer.pos;
            u32 k = t.termgetkey(clock);
            if (peer.pos - before > TERM_KEYBYTES)
                abort();
            if (k)
                keys.add(k);
            if (!k && peer.pos == peer.count && !t.keys.haspushback())
                break;
            checkkey(k);
            if (calls > 4 * piece + 8)
                abort();            // bytes must be used up, never circle
        }
        free(copy);
        peer.bytes = nullptr;
        peer.count = 0;
        at += piece;
        clock += STEPS[header >> 4];
        if (!(header & PIECE_QUIET))
            continue;
        u32 k = t.termgetkey(clock);
        checkkey(k);
        if (k)
            keys.add(k);
    }
    t.exit(true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    fuzzprocess_start();
    if (size < 2 || size > 1 << 16)
        return 0;
    u32 n = (u32)size;
    u32 clock = 0u - 1024 + 4u * data[0];
    u32 capacity = MAXKEYS * n + 2 * n;      // the keys of every byte and two quiet reads a piece
    keylist direct = {(u32*)malloc(capacity * sizeof(u32)), 0, capacity};
    keylist terminal = {(u32*)malloc(capacity * sizeof(u32)), 0, capacity};
    readdirect(data, n, clock, direct);
    readterminal(data, n, clock, terminal);
    if (direct.count != terminal.count)
        abort();
    for (u32 i = 0; i < direct.count; i++)
        if (direct.keys[i] != terminal.keys[i])
            abort();
    free(direct.keys);
    free(terminal.keys);
    return 0;
}
