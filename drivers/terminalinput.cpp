// The key decoder's state machine. Facts it relies on: a terminal ends a line with
// CR, LF, CR LF or LF CR, and each pair is one Enter; cursor keys are ESC [ A..D,
// F1-F4 ESC [ P..S, Delete ESC [ 3 ~ (with a modifier ESC [ 3 ; m ~), Shift+Up/Down
// ESC [ 1 ; 2 A/B. The same cursor and function keys also come as ESC O A..D and
// ESC O P..S, and the keypad in application mode as ESC O and its own final bytes
// (ansicodes.h). A control sequence is its parameter bytes, its intermediate
// bytes and one final byte; a terminal never puts a control byte inside one, so
// one that comes there is a key typed after a sequence cut short.
// Mouse reports come in three forms:
// - the byte form ESC [ M and three bytes: the button number + 32, the column and
//   the row, each 33 + the cell number, so no cell past 222 can be told;
// - the SGR form ESC [ < button ; column ; row and M or m (release), the cell
//   counted from 1 in decimal, so any cell can;
// - the urxvt form ESC [ button + 32 ; column ; row M, which we never ask for and
//   drop with the other sequences we do not know.
// The button numbers are in terminalinput.h.
//
// The states and their exits, each state's rows in the order they are tried.
// Byte classes: C0 00-1F, parameter 30-3F, intermediate 20-2F, final 40-7E;
// "push back" hands the byte to ground as the next one read; "full" is a
// sequence of KEY_SEQUENCEMAX bytes. The sequence states are afterescape to
// mouserow.
//
//   state         byte                       action                          next
//   any sequence  past KEY_ESCAPEMS after    end it; a lone ESC gives Esc    ground
//                 its ESC (a byte or idle)   and pushes the byte back
//   ground        BS, DEL                    Backspace                       ground
//                 LF / CR                    Enter                           afterlf / aftercr
//                 ESC                        note the clock                  afterescape
//                 any other                  the byte is the key             ground
//   afterlf       CR                         none: LF CR is one Enter        ground
//   aftercr       LF                         none: CR LF is one Enter        ground
//   afterlf/cr    any other                  push back                       ground
//   afterescape   [ / O                      clear the sequence              csi / ss3
//                 any other                  Esc (also Alt+key), push back   ground
//   csi, ss3      C0, 7F-FF                  push back; no key               ground
//                 final, when full           drop it whole                   ground
//                 other, when full           ignore                          csi, ss3
//                 0-9 ;                      collect the numbers             csi, ss3
//                 < = > ? first              keep as the kind                csi, ss3
//                 other param, intermediate  mark it unknown                 csi, ss3
//                 M first, after ESC [       none                            mousebutton
//                 final                      the key, when it is one         ground
//   mousebutton   20-FF                      keep the button byte            mousecolumn
//   mousecolumn   20-FF                      keep the column byte            mouserow
//   mouserow      20-FF                      the report                      ground
//   mouse states  C0                         push back; no key               ground
#include "terminalinput.h"
#include "ansicodes.h"
#include "../framework/memprim.h"

namespace kzv {

void keydecoder::reset()
{
    memset0(this, sizeof(*this));
    state = keystate_ground;
    pushedback = -1;
}

u8 keydecoder::takepushback()
{
    u8 b = (u8)pushedback;
    pushedback = -1;
    return b;
}

u32 keydecoder::pushback(u8 byte, u32 result)
{
    pushedback = byte;
    state = keystate_ground;
    return result;
}

// Bytes that cannot stand inside a sequence: the controls, DEL and everything
// above ASCII.
static bool endssequence(u8 byte)
{
    return byte < csi_intermediatefirst || byte > csi_finallast;
}

// A sequence older than the bound has ended before this byte came, whether or
// not a read found the quiet first: a lone ESC is then the Esc key and the byte a
// key of its own, and the rest of a longer sequence is dropped.
u32 keydecoder::feed(u8 byte, u32 nowms)
{
    if (u32 key = idle(nowms))
        return pushback(byte, key);
    switch (state) {
    case keystate_afterlf:
    case keystate_aftercr:
        return afterlineend(byte);
    case keystate_afterescape:
        return afterescape(byte);
    case keystate_csi:
    case keystate_ss3:
        return sequencebyte(byte);
    case keystate_mousebutton:
    case keystate_mousecolumn:
    case keystate_mouserow:
        return mouserawbyte(byte);
    default:
        state = keystate_ground;
        return ground(byte, nowms);
    }
}

u32 keydecoder::ground(u8 byte, u32 nowms)
{
    switch (byte) {
    case ctl_backspace:
    case ctl_delete:
        return guikey_backspace;
    case ctl_lf:
        state = keystate_afterlf;
        return guikey_enter;
    case ctl_cr:
        state = keystate_aftercr;
        return guikey_enter;
    case ctl_escape:
        state = keystate_afterescape;
        escapems = nowms;
        return 0;
    default:
        return byte;
    }
}

// The second byte of a CR LF or LF CR pair is dropped; anything else is a new key.
u32 keydecoder::afterlineend(u8 byte)
{
    bool pair = (state == keystate_afterlf && byte == ctl_cr) || (state == keystate_aftercr && byte == ctl_lf);
    if (pair) {
        state = keystate_ground;
        return 0;
    }
    return pushback(byte, 0);
}

// ESC and a byte other than '[' or 'O' is the Esc key (also Alt+key), and the byte
// is a key of its own. Alt+Shift+O sends ESC O as well; it is read as the start of
// a key, and ends without one when nothing follows in time.
u32 keydecoder::afterescape(u8 byte)
{
    if (byte != esc_csi && byte != esc_ss3)
        return pushback(byte, guikey_escape);
    state = byte == esc_csi ? keystate_csi : keystate_ss3;
    memset0(&sequence, sizeof(sequence));
    return 0;
}

// One byte of ESC [ or ESC O: numbers and their separators are collected, a kind
// byte is kept when it comes first, and the final byte ends the sequence. A
// sequence that runs past KEY_SEQUENCEMAX is still read up to its final byte, as a
// terminal ignores an over-long one, and then ends without a key: none of its
// tail is typed.
u32 keydecoder::sequencebyte(u8 byte)
{
    if (endssequence(byte))
        return pushback(byte, 0);
    keysequence& s = sequence;
    if (s.length == KEY_SEQUENCEMAX) {
        if (byte >= csi_finalfirst)
            state = keystate_ground;
        return 0;
    }
    s.length++;
    if (byte >= csi_finalfirst) {
        bool csi = state == keystate_csi;
        state = keystate_ground;
        if (csi && byte == csi_mouse && s.length == 1) {
            state = keystate_mousebutton;
            return 0;
        }
        return csi ? csikey(byte) : ss3key(byte);
    }
    if (byte >= '0' && byte <= '9') {
        if (s.count == 0)
            s.count = 1;
        if (s.count <= KEY_MAXPARAMS) {
            u32& v = s.params[s.count - 1];
            v = kzv_min(v * 10 + (u32)(byte - '0'), KEY_PARAMMAX);
        }
    } else if (byte == csi_separator) {
        // An absent number before a separator is a number all the same.
        s.count = (u8)kzv_min((u32)(s.count ? s.count : 1) + 1, KEY_MAXPARAMS + 1);
    } else if (byte >= csi_kindfirst && byte <= csi_parameterlast && s.length == 1) {
        s.marker = byte;
    } else {
        s.unknown = true;           // an intermediate, a part number or a misplaced kind
    }
    return 0;
}

// The final bytes that mean the same key after ESC [ and after ESC O; 0 for others.
static u32 cursororfunctionkey(u8 byte)
{
    switch (byte) {
    case csi_up: return guikey_up;
    case csi_down: return guikey_down;
    case csi_right: return guikey_right;
    case csi_left: return guikey_left;
    case csi_f1: return guikey_f1;
    case csi_f2: return guikey_f1 + 1;
    case csi_f3: return guikey_f1 + 2;
    case csi_f4: return guikey_f1 + 3;
    default: return 0;
    }
}

// The keys both introducers share: a bare final byte, or 1 ; 2 and Up or Down
// (Shift+Up and Shift+Down, which page). Other modifiers give no key.
static u32 sharedkey(keysequence const& s, u8 final)
{
    if (s.unknown || s.marker)
        return 0;
    if (s.count == 0)
        return cursororfunctionkey(final);
    if (s.count == 2 && s.params[0] == CSI_KEY_MODIFIED && s.params[1] == CSI_MODIFIER_SHIFT) {
        if (final == csi_up)
            return guikey_pageup;
        if (final == csi_down)
            return guikey_pagedown;
    }
    return 0;
}

// Delete with any modifier is Delete.
u32 keydecoder::csikey(u8 final)
{
    keysequence const& s = sequence;
    if (s.marker == csi_mouseextended && !s.unknown && (final == csi_mouse || final == csi_mouserelease))
        return sgrmouse(final);
    bool isdelete = final == csi_tilde && !s.unknown && !s.marker && s.params[0] == CSI_KEY_DELETE &&
                    (s.count == 1 || s.count == 2);
    return isdelete ? guikey_delete : sharedkey(s, final);
}

u32 keydecoder::ss3key(u8 final)
{
    keysequence const& s = sequence;
    if (s.count || s.marker || s.unknown)
        return sharedkey(s, final);
    if (final == ss3_keypadenter)
        return guikey_enter;
    if (final == ss3_keypadequals)
        return '=';
    if (final >= ss3_keypadfirst && final <= ss3_keypadlast)
        return (u32)(final - SS3_KEYPADOFFSET);
    return cursororfunctionkey(final);
}

// The three bytes after ESC [ M. Every button byte from 32 up is followed by two
// coordinate bytes, whatever the button, so they are consumed with it; DEL there
// is the coordinate 94, not a control.
u32 keydecoder::mouserawbyte(u8 byte)
{
    if (byte < csi_intermediatefirst)
        return pushback(byte, 0);
    if (state == keystate_mousebutton) {
        reportbutton = byte;
        state = keystate_mousecolumn;
        return 0;
    }
    if (state == keystate_mousecolumn) {
        reportcolumn = byte;
        state = keystate_mouserow;
        return 0;
    }
    state = keystate_ground;
    if (reportcolumn < KEY_MOUSEORIGIN || byte < KEY_MOUSEORIGIN)
        return 0;
    return mousereport((u32)reportbutton - KEY_MOUSEBUTTONBASE, false, (u32)(reportcolumn - KEY_MOUSEORIGIN),
                       (u32)(byte - KEY_MOUSEORIGIN));
}

// ESC [ < button ; column ; row M or m, with the cell counted from 1.
u32 keydecoder::sgrmouse(u8 final)
{
    keysequence const& s = sequence;
    if (s.count != 3)
        return 0;
    u32 column = s.params[1], row = s.params[2];
    if (column < 1 || row < 1 || column - 1 > KEY_MOUSEMAXCELL || row - 1 > KEY_MOUSEMAXCELL)
        return 0;
    return mousereport(s.params[0], final == csi_mouserelease, column - 1, row - 1);
}

// The press kind of buttons 0 (left), 1 (middle) and 2 (right); a release is one more.
static u8 const presskinds[3] = {mouse_leftdown, mouse_middledown, mouse_rightdown};

// A report of either form. A release names its button only in the SGR form; the
// byte form's release is of the button last pressed, and gives no key when none
// is held. The wheel has no release, and its buttons 6 and 7 (sideways) and the
// buttons from 8 on are not ours.
u32 keydecoder::mousereport(u32 number, bool release, u32 column, u32 row)
{
    number &= ~(u32)KEY_MOUSEMODIFIERS;
    u32 kind = 0;
    if (number == KEY_MOUSEWHEEL && !release) {
        kind = mouse_wheelup;
    } else if (number == KEY_MOUSEWHEEL + 1 && !release) {
        kind = mouse_wheeldown;
    } else if (number >= KEY_MOUSEMOTION && number <= KEY_MOUSEMOTION + KEY_MOUSERELEASE) {
        kind = mouse_moved;
    } else if (number == KEY_MOUSERELEASE || (release && number < KEY_MOUSERELEASE)) {
        u32 pressed = number < KEY_MOUSERELEASE ? presskinds[number] : button;
        if (!pressed)
            return 0;
        kind = pressed + 1;
        button = 0;
    } else if (number < KEY_MOUSERELEASE) {
        kind = presskinds[number];
        button = (u8)kind;
    } else {
        return 0;
    }
    pointercolumn = (u16)column;
    pointerrow = (u16)row;
    return key_mousecode(kind, column, row);
}

bool keydecoder::isexpired(u32 nowms) const
{
    return state >= keystate_afterescape && state <= keystate_mouserow && nowms - escapems > KEY_ESCAPEMS;
}

u32 keydecoder::idle(u32 nowms)
{
    if (!isexpired(nowms))
        return 0;
    bool lone = state == keystate_afterescape;
    state = keystate_ground;
    return lone ? (u32)guikey_escape : 0u;
}

} // namespace kzv
