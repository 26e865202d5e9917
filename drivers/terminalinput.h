// The terminal key decoder: turns the bytes a terminal sends (keys, escape
// sequences and xterm mouse reports, in the byte form and in the SGR form) into
// key codes, one byte at a time; its state lives in the renderer record and
// survives between calls. A sequence is bounded in time (KEY_ESCAPEMS after its
// ESC, checked with every byte as well as when no byte comes) and in bytes: one
// longer than KEY_SEQUENCEMAX is read up to its final byte and dropped whole. A
// control byte inside one ends it and is a key of its own, so no sequence ever
// swallows a key; sequences we do not know,
// and mouse reports of other forms, end without a key and write nothing. Keys
// come out in the back-end interface's codes (guikeys.h). The decoder allocates
// nothing.
#pragma once
#include "../gui/guikeys.h"

namespace kzv {

// Mouse report kinds: a report's code holds the kind in bits 24-31, the row in
// bits 12-23 and the column in bits 0-11, both counted from 0. Keys have kind 0.
enum : u32 {
    mouse_leftdown = 0x11, mouse_leftup = 0x12, mouse_rightdown = 0x13, mouse_rightup = 0x14,
    mouse_middledown = 0x15, mouse_middleup = 0x16, mouse_wheelup = 0x17, mouse_wheeldown = 0x18,
    mouse_moved = 0x19,
};
const u32 KEY_MOUSEMAXCELL = 0xFFF;     // the largest column or row a code holds
inline u32 key_kind(u32 code) { return code >> 24; }
inline u32 key_row(u32 code) { return (code >> 12) & KEY_MOUSEMAXCELL; }
inline u32 key_column(u32 code) { return code & KEY_MOUSEMAXCELL; }
inline u32 key_mousecode(u32 kind, u32 column, u32 row) { return kind << 24 | row << 12 | column; }

// An ESC with nothing behind it for this long is the Esc key; a sequence that is
// not complete by then ends without a key.
const u32 KEY_ESCAPEMS = 100;
// Bytes after ESC [ or ESC O up to the final byte; the longest we read, an SGR
// mouse report, takes 17 ("<" and three numbers of four digits). A longer one is
// no key of ours.
const u32 KEY_SEQUENCEMAX = 32;
const u32 KEY_MAXPARAMS = 3;            // numbers of a sequence kept; more make it unknown
const u32 KEY_PARAMMAX = 99999;         // a number saturates here, far above any cell
// A byte-form report's coordinate bytes are the cell number plus 33; smaller
// bytes are no cell.
const u8 KEY_MOUSEORIGIN = 33;
// A report's button number: 0 left, 1 middle, 2 right, 3 a release, plus 32 for
// motion, or 64 + n for the wheel; the modifier bits are Shift 4, Meta 8, Ctrl 16.
// The byte form sends the number plus 32.
const u32 KEY_MOUSERELEASE = 3;
const u32 KEY_MOUSEMOTION = 32;
const u32 KEY_MOUSEWHEEL = 64;
const u8 KEY_MOUSEMODIFIERS = 0x1C;
const u8 KEY_MOUSEBUTTONBASE = 32;

// The states from keystate_afterescape to keystate_mouserow are inside a sequence.
enum : u32 {
    keystate_ground = 0, keystate_afterlf, keystate_aftercr, keystate_afterescape,
    keystate_csi,           // ESC [ and the bytes of the sequence so far
    keystate_ss3,           // ESC O and the bytes of the sequence so far
    keystate_mousebutton, keystate_mousecolumn, keystate_mouserow,     // ESC [ M and its three bytes
};

// The control sequence being read: its kind byte, its numbers and whether a byte
// that no key sequence holds has come.
struct keysequence {
    u8 marker;              // '<', '=', '>' or '?' before the numbers; 0 none
    u8 count;               // numbers begun, at most KEY_MAXPARAMS + 1
    u8 length;              // bytes since ESC [ or ESC O, up to KEY_SEQUENCEMAX
    bool unknown;
    u32 params[KEY_MAXPARAMS];
};

struct keydecoder {
    u32 state;
    u32 escapems;           // clock reading when the ESC came
    s16 pushedback;         // a byte for the ground state on the next round; -1 none
    u8 button;              // the kind of the last press, 0 when none is held
    u8 reportbutton;        // the byte-form report being read: its button byte
    u8 reportcolumn;        // and its column byte
    u16 pointercolumn;      // the last report's cell
    u16 pointerrow;
    keysequence sequence;

    void reset();
    // One byte from the terminal: a key code, or 0 when the byte completes none.
    // A sequence older than KEY_ESCAPEMS ends first, as `idle` would end it; a
    // lone ESC then gives 27 and the byte waits as the pushed-back byte.
    u32 feed(u8 byte, u32 nowms);
    // No byte is available: a lone ESC older than KEY_ESCAPEMS becomes the key 27,
    // and a sequence that old ends without a key.
    u32 idle(u32 nowms);
    bool haspushback() const { return pushedback >= 0; }
    u8 takepushback();

private:
    bool isexpired(u32 nowms) const;
    u32 ground(u8 byte, u32 nowms);
    u32 afterlineend(u8 byte);
    u32 afterescape(u8 byte);
    u32 sequencebyte(u8 byte);
    u32 csikey(u8 final);
    u32 ss3key(u8 final);
    u32 mouserawbyte(u8 byte);
    u32 sgrmouse(u8 final);
    u32 mousereport(u32 number, bool release, u32 column, u32 row);
    u32 pushback(u8 byte, u32 result);
};

} // namespace kzv
