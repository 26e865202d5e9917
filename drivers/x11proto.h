// The X11 wire format as the client speaks it: little-endian request building
// into a caller's buffer that never overflows (a request that does not fit is
// not built), and parsers for the setup reply, the replies the client asks for
// and the 32-byte events. Every parser checks each offset against the length it
// is given before it reads, and reads fields byte by byte, so nothing depends on
// alignment. Nothing here allocates or keeps state.
#pragma once
#include "../framework/types.h"

namespace kzv {

// Core request opcodes.
enum : u8 {
    xreq_createwindow = 1, xreq_destroywindow = 4, xreq_mapwindow = 8, xreq_configurewindow = 12,
    xreq_internatom = 16, xreq_changeproperty = 18, xreq_getproperty = 20, xreq_sendevent = 25,
    xreq_createpixmap = 53, xreq_creategc = 55, xreq_copyarea = 62, xreq_putimage = 72,
    xreq_queryextension = 98, xreq_getkeyboardmapping = 101, xreq_getmodifiermapping = 119,
};
// Extension minor opcodes.
enum : u8 {
    xrandr_getscreenresources = 8, xrandr_getcrtcinfo = 20, xbigreq_enable = 0, xdri2_connect = 1,
    xdri2_authenticate = 2,
};
// Event codes (bit 7 set marks an event sent by another client).
enum : u8 {
    xev_error = 0, xev_reply = 1, xev_keypress = 2, xev_keyrelease = 3, xev_buttonpress = 4,
    xev_buttonrelease = 5, xev_motionnotify = 6, xev_expose = 12, xev_graphicsexposure = 13,
    xev_noexposure = 14, xev_visibilitynotify = 15, xev_destroynotify = 17, xev_unmapnotify = 18,
    xev_mapnotify = 19, xev_reparentnotify = 21, xev_configurenotify = 22, xev_propertynotify = 28,
    xev_clientmessage = 33, xev_mappingnotify = 34, xev_genericevent = 35,
    xev_sent = 0x80,
};
// What a MappingNotify reports changed.
enum : u8 { xmapping_modifier = 0, xmapping_keyboard = 1, xmapping_pointer = 2 };
// What a PropertyNotify reports of the property.
enum : u8 { xproperty_newvalue = 0, xproperty_deleted = 1 };
// KeyPress and KeyButMask bits of an event's state word.
enum : u16 { xstate_shift = 1, xstate_lock = 2, xstate_control = 4 };

// The event mask bit a window manager's property changes come by.
const u32 xmask_propertychange = 0x400000;
const u32 X11_EVENTBYTES = 32;          // events, errors and reply heads
const u32 X11_SETUPHEAD = 8;            // the setup reply's fixed head
// Every reply and error carries its request's sequence number (u16) at 2; a reply
// then the words that follow its 32-byte head (u32) at 4.
const u32 X11_SEQUENCEAT = 2;
const u32 X11_EXTRAWORDSAT = 4;
const u32 X11_MAXFRAME = 256;           // a frame side larger than this is not believed

// Little-endian fields, byte by byte.
inline u16 x11_get16(u8 const* p) { return (u16)(p[0] | (p[1] << 8)); }
inline u32 x11_get32(u8 const* p) { return (u32)p[0] | ((u32)p[1] << 8) | ((u32)p[2] << 16) | ((u32)p[3] << 24); }
inline u32 x11_pad4(u32 n) { return (n + 3) & ~3u; }
// The sequence number of a reply or an error, and the bytes a reply holds past
// its head.
inline u16 x11_sequence(u8 const* packet) { return x11_get16(packet + X11_SEQUENCEAT); }
inline u64 x11_extrabytes(u8 const* reply) { return (u64)x11_get32(reply + X11_EXTRAWORDSAT) * 4; }

// Builds one request after another into a fixed buffer. A put that would pass
// the capacity sets `overflow` and writes nothing more.
struct x11writer {
    u8* buffer;
    u32 capacity;
    u32 length;
    bool overflow;

    void begin(u8* b, u32 c) { buffer = b; capacity = c; length = 0; overflow = false; }
    void put8(u32 v);
    void put16(u32 v);
    void put32(u32 v);
    void putbytes(void const* p, u32 n);
    void pad4();
    // The request head: opcode, the byte after it and the length in words, which
    // `finish` fills in; answers the request's offset in the buffer.
    u32 head(u8 opcode, u8 data);
    bool finish(u32 start);            // false when the request overflowed or is too long
};

// Requests. Each answers the request's length in bytes, or 0 when it did not fit.
u32 x11req_internatom(x11writer& w, char const* name);
u32 x11req_queryextension(x11writer& w, char const* name);
u32 x11req_getkeyboardmapping(x11writer& w, u32 firstkeycode, u32 count);
u32 x11req_getmodifiermapping(x11writer& w);
// GetProperty without delete, of any type when `type` is 0; offset and count in
// 32-bit units.
u32 x11req_getproperty(x11writer& w, u32 window, u32 property, u32 type, u32 offset, u32 count);
u32 x11req_extension(x11writer& w, u8 major, u8 minor, u32 const* words, u32 count);
u32 x11req_createwindow(x11writer& w, u32 id, u32 parent, s32 x, s32 y, u32 width, u32 height,
                        u32 eventmask);
// Values are bytes (format 8), u16 (16) or u32 (32) in the caller's order.
u32 x11req_changeproperty(x11writer& w, u32 window, u32 property, u32 type, u32 format,
                          void const* values, u32 count);
u32 x11req_creategc(x11writer& w, u32 id, u32 drawable, u32 function, u32 foreground,
                    u32 background);
u32 x11req_createpixmap(x11writer& w, u32 depth, u32 id, u32 drawable, u32 width, u32 height);
u32 x11req_window(x11writer& w, u8 opcode, u32 window);    // DestroyWindow, MapWindow
u32 x11req_movewindow(x11writer& w, u32 window, s32 x, s32 y);  // ConfigureWindow of x and y
u32 x11req_copyarea(x11writer& w, u32 src, u32 dst, u32 gc, u32 y, u32 width, u32 height);
// The head of a ZPixmap PutImage of `rows` rows at row y whose pixel bytes follow:
// 24 bytes, or 28 in the extended form of BIG-REQUESTS. 0 when the request would
// pass `maxbytes` or its length field.
u32 x11req_putimagehead(x11writer& w, bool big, u64 maxbytes, u32 drawable, u32 gc, u32 width,
                        u32 rows, u32 y, u32 depth, u32 databytes);

// The additional data of a successful setup reply (what follows its 8-byte head).
struct x11setup {
    u32 resourcebase;
    u32 maxrequestwords;    // the core maximum request length in 4-byte words
    u32 screens;            // as the server counts them
    u32 formats;
    u8 imagebyteorder;
    u8 bitmaporder;
    u8 scanlineunit;
    u8 scanlinepad;
    u8 minkeycode;
    u8 maxkeycode;
    u8 rootdepth;
    u8 bitsperpixel;        // of the pixmap format of the root depth; 0 when none is listed
    u8 depthpad;            // its scanline pad in bits
    // Of the screen asked for.
    u32 root;
    u32 width;              // in pixels
    u32 height;
};
enum : u32 {
    x11setup_ok = 0,
    x11setup_bad = 1,       // an offset passes the length, or there is no screen at all
    x11setup_noscreen = 2,  // the server has screens, but not the one asked for
};
// The setup data and the fields of screen `asked`, found behind the screens
// before it (each a 40-byte fixed part, its depths of 8 bytes and their visuals
// of 24). The fields are only those of x11setup_ok; `screens` is also set for
// x11setup_noscreen.
u32 x11_decodesetup(u8 const* data, u32 length, u32 asked, x11setup& out);

// The setup head's verdict: 1 success, 0 failed, 2 more authentication wanted.
// The reason of a refused setup as one printable line (other bytes as '?', cut at
// the capacity); `data` is what follows the head.
void x11_refusalreason(u8 const* head, u8 const* data, u32 length, char* out, u32 capacity);

// An error packet as one line: "BadAlloc (11) on request 16.0, sequence 1", the
// code alone for errors of extensions. Cut at the capacity.
const u32 X11_ERRORTEXT = 80;
void x11_describeerror(u8 const* e, char* out, u32 capacity);

// Replies: `reply` is the whole reply of `length` bytes (32-byte head included).
// GetKeyboardMapping for `count` key codes from `first`: at most four keysyms of
// each go to the columns, all 32 bits of them, missing ones are 0. False, with the
// columns untouched, unless the reply holds exactly keysyms-per-key-code times
// `count` keysyms: a reply of another length answers some other question.
bool x11_decodekeymap(u8 const* reply, u32 length, u32 first, u32 count, u32 (*columns)[256]);
// RRGetScreenResources: its configuration timestamp and its CRTCs, at most
// `capacity` of them into `crtcs`. False when the lists it counts pass the reply.
bool x11_decodescreenresources(u8 const* reply, u32 length, u32& timestamp, u32* crtcs, u32 capacity,
                               u32& count);
// RRGetCrtcInfo: where the CRTC shows on the root window. A CRTC is on when it
// has a mode and a size. False for a short reply or a status other than success.
struct x11crtc {
    s32 x, y;
    u32 width, height;
    bool on;
};
bool x11_decodecrtcinfo(u8 const* reply, u32 length, x11crtc& out);
// GetProperty of format 32: at most `capacity` values into `values`. False when
// the property is missing, of another format or type (a `type` of 0 takes any),
// or its values pass the reply.
bool x11_decodeproperty32(u8 const* reply, u32 length, u32 type, u32* values, u32 capacity, u32& count);
// GetModifierMapping: for each key code the modifier bits it sets (Shift 1, Lock 2,
// Control 4, Mod1 8 ... Mod5 0x80), ORed into `keymods`. False, untouched, when
// the key codes it counts pass the reply.
bool x11_decodemodifiers(u8 const* reply, u32 length, u8* keymods);
// DRI2Connect: the device name, terminated, when both names fit the reply and
// the driver name is not empty.
bool x11_decodedri2connect(u8 const* reply, u32 length, char* device, u32 capacity);
// InternAtom: the atom, 0 where the server has none by that name. False for a
// reply too short to hold it.
bool x11_decodeatom(u8 const* reply, u32 length, u32& atom);
// QueryExtension: the extension's major opcode. False when the server lacks it
// or the reply is too short to say.
bool x11_decodeextension(u8 const* reply, u32 length, u32& major);
// BigReqEnable: the longest request the server now takes, in bytes; 0 for a
// reply too short to say.
u64 x11_decodemaxrequest(u8 const* reply, u32 length);
// _NET_FRAME_EXTENTS as its four sides: left, right, top and bottom. False where
// it is no frame we believe: not four CARDINALs (`cardinal` is that atom), or a
// side past X11_MAXFRAME.
bool x11_decodeframe(u8 const* reply, u32 length, u32 cardinal, u32 sides[4]);

// Text for a property of type STRING, which is Latin-1: the UTF-8 title's first
// `length` bytes as Latin-1 into `out`. False when a character lies beyond
// Latin-1 or the text is not UTF-8; the title then goes out as UTF8_STRING.
bool x11_latin1(char const* utf8, u32 length, u8* out, u32 capacity, u32& outlength);

// One event, with the fields the client uses; which are set depends on the code.
struct x11event {
    u8 code;                // bit 7 masked off
    u8 sent;                // 1 when another client sent it
    u8 detail;              // key code, button, the format of a client message, or a
                            // property's state (0 new value, 1 deleted)
    u16 sequence;
    u32 window;
    s32 x, y;               // event position, or the window's for Expose/Configure
    u32 width, height;
    u16 state;              // modifier and button bits
    u16 count;              // Expose: how many follow
    u32 type;               // ClientMessage: the message type; PropertyNotify: the property
    u32 value0;             // ClientMessage: the first 32-bit value
    u8 request;             // MappingNotify: what changed, xmapping_*
};
// False for codes the client does not take apart (errors and replies included).
bool x11_decodeevent(u8 const* e, x11event& out);

} // namespace kzv
