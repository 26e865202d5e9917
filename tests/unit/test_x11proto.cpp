// The X11 wire format on its own: request encodings byte for byte, the writer's
// refusal of what does not fit, and tables of well-formed, short, malformed and
// oversized setup replies, replies and events for every parser, plus the key map.
// Inputs are exact-size pool blocks, so a read past one is an ASan report.
#include "../harness/harness.h"
#include "../../drivers/x11.h"
#include "../../drivers/x11proto.h"
#include "../../framework/mem.h"
#include "../../framework/str.h"
#include "../../framework/sysprocess.h"
#include "../../gui/guidriver.h"
#include "x11fixture.h"

using namespace kzv;
using namespace kzvtest;

namespace {

// A copy of n bytes in a block of exactly that size.
u8* exact(void const* bytes, u32 n)
{
    // A zero-length copy still gets a one-byte block, so an input cut down to nothing has a
    // pointer that can be released; memcpy then copies nothing.
    u8* p = (u8*)process->pool.getmem(n ? n : 1);
    memcpy(p, bytes, n);
    return p;
}

// Every block from exact() is given back here after its checks, so each loop iteration allocates
// and frees its own copy.
void release(u8* p) { process->pool.freemem(p); }

} // namespace

TEST(requestencodings)
{
    u8 buffer[256];
    x11writer w;
    w.begin(buffer, sizeof buffer);
    // The request is 16 bytes: an 8-byte head plus the 7-byte name padded to 8 with a zero byte.
    CHECK_EQ(x11req_internatom(w, "WM_NAME"), 16);
    u8 const atom[16] = {16, 0, 4, 0, 7, 0, 0, 0, 'W', 'M', '_', 'N', 'A', 'M', 'E', 0};
    CHECK_MEM(buffer, atom, 16);

    w.begin(buffer, sizeof buffer);
    // The request is 40 bytes, and the length field at offset 2 counts them in 4-byte words (10).
    // The x position is read back as s16 to show that -5 keeps its sign in the 16-bit field.
    CHECK_EQ(x11req_createwindow(w, 0x400001, 0x2a, -5, 7, 300, 200, 0x3bf4f), 40);
    CHECK_EQ(buffer[0], 1);
    CHECK_EQ(x11_get16(buffer + 2), 10);
    CHECK_EQ(x11_get32(buffer + 4), 0x400001);
    CHECK_EQ(x11_get32(buffer + 8), 0x2a);
    CHECK_EQ((s16)x11_get16(buffer + 12), -5);
    CHECK_EQ(x11_get16(buffer + 16), 300);
    CHECK_EQ(x11_get32(buffer + 28), 0x0a00);
    CHECK_EQ(x11_get32(buffer + 32), 0);
    CHECK_EQ(x11_get32(buffer + 36), 0x3bf4f);

    u32 const values[3] = {15, 0, 0x12345678};
    w.begin(buffer, sizeof buffer);
    // Three 32-bit items make 24 + 12 = 36 bytes, or 9 words; the count at offset 20 holds items,
    // not bytes.
    CHECK_EQ(x11req_changeproperty(w, 9, 40, 41, 32, values, 3), 36);
    CHECK_EQ(x11_get16(buffer + 2), 9);
    CHECK_EQ(buffer[16], 32);
    CHECK_EQ(x11_get32(buffer + 20), 3);
    CHECK_EQ(x11_get32(buffer + 32), 0x12345678);
    w.begin(buffer, sizeof buffer);
    // Five 8-bit items make 24 + 5 bytes, rounded up to 32, and the three pad bytes must be zero.
    CHECK_EQ(x11req_changeproperty(w, 9, 39, 31, 8, "abcde", 5), 32);   // padded to 4
    CHECK_EQ(x11_get32(buffer + 20), 5);
    CHECK_MEM(buffer + 24, "abcde\0\0\0", 8);

    w.begin(buffer, sizeof buffer);
    CHECK_EQ(x11req_copyarea(w, 1, 2, 3, 10, 64, 20), 28);
    CHECK_EQ(buffer[0], 62);
    CHECK_EQ(x11_get16(buffer + 18), 10);
    CHECK_EQ(x11_get16(buffer + 22), 10);
    CHECK_EQ(x11_get16(buffer + 24), 64);
    CHECK_EQ(x11_get16(buffer + 26), 20);

    w.begin(buffer, sizeof buffer);
    // The first key code 8 and the count 248 together ask for key codes 8 through 255 in one
    // request.
    CHECK_EQ(x11req_getkeyboardmapping(w, 8, 248), 8);
    u8 const keys[8] = {101, 0, 2, 0, 8, 248, 0, 0};
    CHECK_MEM(buffer, keys, 8);
}

TEST(putimageheads)
{
    u8 buffer[64];
    x11writer w;
    w.begin(buffer, sizeof buffer);
    // Without BIG-REQUESTS the head is 6 words (24 bytes), and the 16-bit length adds the data: 6
    // + 136 / 4 = 40. Only the head is written, so the call returns 24.
    CHECK_EQ(x11req_putimagehead(w, false, 258000, 5, 6, 33, 2, 7, 16, 136), 24);
    CHECK_EQ(buffer[0], 72);
    CHECK_EQ(buffer[1], 2);                          // ZPixmap
    CHECK_EQ(x11_get16(buffer + 2), 6 + 136 / 4);
    CHECK_EQ(x11_get16(buffer + 12), 33);
    CHECK_EQ(x11_get16(buffer + 14), 2);
    CHECK_EQ(x11_get16(buffer + 18), 7);
    CHECK_EQ(buffer[21], 16);
    w.begin(buffer, sizeof buffer);
    // With BIG-REQUESTS the head grows to 28 bytes, the 16-bit length is 0, and the 32-bit length
    // at offset 4 counts 7 + 100000 = 100007 words, which is past 65535.
    CHECK_EQ(x11req_putimagehead(w, true, 0x1000000, 5, 6, 1000, 100, 0, 24, 400000), 28);
    CHECK_EQ(x11_get16(buffer + 2), 0);
    CHECK_EQ(x11_get32(buffer + 4), 7 + 400000 / 4);
    CHECK_EQ(x11_get32(buffer + 8), 5);
    // Over the maximum, or over the 16-bit length without BIG-REQUESTS: not built.
    w.begin(buffer, sizeof buffer);
    // The maximum here is in bytes of the whole request: 24 + 257977 = 258001, which is one over
    // 258000.
    CHECK_EQ(x11req_putimagehead(w, false, 258000, 5, 6, 1000, 100, 0, 24, 257977), 0);
    // 300000 bytes would need 6 + 75000 = 75006 words, which does not fit the 16-bit length even
    // though it is under the maximum.
    CHECK_EQ(x11req_putimagehead(w, false, 0x1000000, 5, 6, 1000, 100, 0, 24, 300000), 0);
    // 24 + 257976 = 258000, exactly the maximum, so the head is built.
    CHECK_EQ(x11req_putimagehead(w, false, 258000, 5, 6, 1000, 100, 0, 24, 257976), 24);
}

TEST(writerrefusesoverflow)
{
    u8 buffer[12];
    x11writer w;
    w.begin(buffer, sizeof buffer);
    // "A_LONG_NAME" needs 8 + 12 = 20 bytes in a 12-byte buffer. The writer refuses it and rolls
    // back, so length stays 0.
    CHECK_EQ(x11req_internatom(w, "A_LONG_NAME"), 0);
    CHECK_EQ(w.length, 0);                          // nothing half-built stays
    // "AB" needs 8 + 4 = 12 bytes and fills the buffer exactly; "C" would need 12 more, so it is
    // refused and length stays at 12.
    CHECK_EQ(x11req_internatom(w, "AB"), 12);
    CHECK_EQ(x11req_internatom(w, "C"), 0);
    CHECK_EQ(w.length, 12);
    u8 big[16];
    w.begin(big, sizeof big);
    // 0x40000000 items of 32 bits each is 2^32 bytes, a size that does not fit in 32 bits, so the
    // request is refused instead of being built with a wrapped small length.
    CHECK_EQ(x11req_changeproperty(w, 1, 2, 3, 32, big, 0x40000000), 0);   // 2^32 bytes
}

TEST(setupdecoding)
{
    serversetup server;
    server.depth = 16;
    server.bpp = 16;
    server.width = 1280;
    server.height = 1024;
    server.minkey = 9;
    server.maxkey = 200;
    xbytes data;
    setupdata(data.w, server);
    u32 n = data.length();
    // The size of the built setup is pinned here, so the cut loop below is known to cover each
    // byte of it.
    CHECK_EQ(n, 32 + 8 + 16 + 40);

    x11setup s;
    u8* whole = exact(data.b, n);
    // Screen 0 is asked for, so the root, size, depths and formats checked below all come from the
    // first screen.
    CHECK_EQ(x11_decodesetup(whole, n, 0, s), x11setup_ok);
    CHECK_EQ(s.resourcebase, 0x400000);
    CHECK_EQ(s.root, 0x2a);
    CHECK_EQ(s.width, 1280);
    CHECK_EQ(s.height, 1024);
    CHECK_EQ(s.rootdepth, 16);
    CHECK_EQ(s.bitsperpixel, 16);
    CHECK_EQ(s.depthpad, 32);
    CHECK_EQ(s.minkeycode, 9);
    CHECK_EQ(s.maxkeycode, 200);
    CHECK_EQ(s.maxrequestwords, 65535);
    release(whole);

    // Every length short of the first screen's fixed part is refused.
    for (u32 cut = 0; cut < n; cut++) {
        u8* p = exact(data.b, cut);
        CHECK_EQ(x11_decodesetup(p, cut, 0, s), x11setup_bad);
        release(p);
    }

    // Each row patches a copy of the valid setup at one offset: a screen count of 0, a vendor
    // length of 0xffff, or a format count of 255. Each one states more or less than the data
    // holds.
    struct { char const* name; u32 offset; u32 value; u32 bytes; } const bad[] = {
        {"no screens", 20, 0, 1},
        {"vendor past the end", 16, 0xffff, 2},
        {"formats past the end", 21, 255, 1},
    };
    for (auto const& b : bad) {
        setrow(b.name);
        u8* p = exact(data.b, n);
        p[b.offset] = (u8)b.value;
        // Two-byte values are written low byte first.
        if (b.bytes == 2)
            p[b.offset + 1] = (u8)(b.value >> 8);
        CHECK_EQ(x11_decodesetup(p, n, 0, s), x11setup_bad);
        release(p);
    }
    setrow(nullptr);

    // No pixmap format for the root depth: the pad and size come from the depth.
    serversetup odd;
    // One format only, and the comment above says none is for the root depth. Decoding still
    // succeeds and leaves bitsperpixel at 0 instead of failing.
    odd.formats = 1;
    xbytes other;
    setupdata(other.w, odd);
    u8* p = exact(other.b, other.length());
    CHECK_EQ(x11_decodesetup(p, other.length(), 0, s), x11setup_ok);
    CHECK_EQ(s.bitsperpixel, 0);
    release(p);
}

// The screen a display name asks for is found behind the screens before it,
// over their depths and visuals; one the server lacks is told apart from bad data.
TEST(setupscreens)
{
    // Each row builds a setup with the given screen count, depths per screen and a depth for the
    // later screens, asks for one screen, and expects a result plus that screen's root, size and
    // depth. The roots step by 0x100 from 0x2a.
    struct {
        char const* name;
        u32 screens, depths, otherdepth, asked, result;
        u32 root, width, height, depth;
    } const rows[] = {
        {"first of one", 1, 2, 0, 0, x11setup_ok, 0x2a, 1024, 768, 24},
        {"second of two", 2, 2, 16, 1, x11setup_ok, 0x12a, 513, 385, 16},
        {"third of three, no depths", 3, 0, 0, 2, x11setup_ok, 0x22a, 514, 386, 24},
        {"third of three over visuals", 3, 3, 0, 2, x11setup_ok, 0x22a, 514, 386, 24},
        {"first of two", 2, 3, 16, 0, x11setup_ok, 0x2a, 1024, 768, 24},
        {"second of one", 1, 2, 0, 1, x11setup_noscreen, 0, 0, 0, 0},
        {"eighth of two", 2, 2, 0, 7, x11setup_noscreen, 0, 0, 0, 0},
        {"past the count byte", 2, 0, 0, 65535, x11setup_noscreen, 0, 0, 0, 0},
    };
    for (auto const& r : rows) {
        setrow(r.name);
        serversetup server;
        server.screens = r.screens;
        server.depths = r.depths;
        server.otherdepth = r.otherdepth;
        xbytes data;
        setupdata(data.w, server);
        u8* p = exact(data.b, data.length());
        x11setup s;
        CHECK_EQ(x11_decodesetup(p, data.length(), r.asked, s), r.result);
        // The screen count is filled for both ok and noscreen, so a caller can tell how many
        // screens exist; only bad data would leave it 0. Root, size and depth stay 0 when the
        // screen is missing.
        CHECK_EQ(s.screens, r.result == x11setup_bad ? 0 : r.screens);
        CHECK_EQ(s.root, r.root);
        CHECK_EQ(s.width, r.width);
        CHECK_EQ(s.height, r.height);
        CHECK_EQ(s.rootdepth, r.depth);
        release(p);
    }
    setrow(nullptr);

    // Cut anywhere before the screen asked for ends, the data is bad, never read past.
    serversetup three;
    three.screens = 3;
    three.depths = 3;
    xbytes data;
    setupdata(data.w, three);
    u32 n = data.length();
    // Each of the three screens is a 40-byte fixed part, three 8-byte depth heads and 1 + 2 + 3
    // visuals of 24 bytes: 40 + 24 + 144 = 208 bytes.
    const u32 SCREENBYTES = 40 + 3 * 8 + (1 + 2 + 3) * 24;
    u32 thirdat = n - SCREENBYTES;
    for (u32 cut = 0; cut < n; cut++) {
        u8* p = exact(data.b, cut);
        x11setup s;
        // When screen 2 is asked for, any cut that still holds its 40-byte fixed part decodes ok;
        // the depths after it are not needed. Shorter cuts are bad and are never read past.
        CHECK_EQ(x11_decodesetup(p, cut, 2, s), cut >= thirdat + 40 ? x11setup_ok : x11setup_bad);
        release(p);
    }
    // A visual count that runs past the end of the data.
    u8* p = exact(data.b, n);
    // The first screen starts 3 × SCREENBYTES before the end, and its first depth head starts 40
    // bytes after that. Bytes 2 and 3 of that head get 0xffff.
    u32 firstdepth = n - 3 * SCREENBYTES + 40;
    p[firstdepth + 2] = 0xff;
    p[firstdepth + 3] = 0xff;
    x11setup s;
    // To reach screen 1 the decoder must step over screen 0's depths, and there it meets the count
    // that runs past the data.
    CHECK_EQ(x11_decodesetup(p, n, 1, s), x11setup_bad);
    CHECK_EQ(x11_decodesetup(p, n, 0, s), x11setup_ok);   // the first screen lies before it
    release(p);
}

TEST(refusalreasons)
{
    // Each row gives the status byte, the length byte, the data after the 8-byte head and the text
    // expected. Control bytes become '?', a length past the data is cut to the data, status 2 uses
    // no length byte and reads up to the zero padding, and the text stops at the first newline.
    struct { char const* name; u8 status; u8 length; char const* data; u32 datalength; char const* want; } const rows[] = {
        {"failed", 0, 21, "No protocol specified\n\0\0", 24, "No protocol specified"},
        {"control bytes", 0, 6, "a\x01" "b\x7f" "cd\0\0", 8, "a?b?cd"},
        {"length past data", 0, 200, "short", 5, "short"},
        {"authenticate", 2, 0, "Need more\0\0\0", 12, "Need more"},
        {"second line", 0, 12, "one\ntwo\0\0\0\0\0", 12, "one"},
    };
    for (auto const& r : rows) {
        setrow(r.name);
        u8 head[8] = {r.status, r.length, 11, 0, 0, 0, 0, 0};
        u8* data = exact(r.data, r.datalength);
        char out[64];
        x11_refusalreason(head, data, r.datalength, out, sizeof out);
        CHECK_STR(out, r.want);
        release(data);
    }
    setrow(nullptr);
    u8 head[8] = {0, 40, 11, 0, 0, 0, 0, 0};
    char small[4];
    // The length byte claims 40 and the data holds 10, but the 4-byte output keeps only three
    // characters and the terminator.
    x11_refusalreason(head, (u8 const*)"abcdefghij", 10, small, sizeof small);
    CHECK_STR(small, "abc");
}

namespace {

// Builds a keyboard-mapping reply that holds perkey keysyms for each of count keys, with claimed
// as its length. Key k, column c is 0x0100ff00 + 0x10 × k + c + 1; for example k = 5, c = 0 gives
// 0x0100ff51.
u32 keymapreply(xbytes& out, u32 perkey, u32 count, u32 claimed)
{
    replyhead(out.w, perkey, 18, claimed);
    fill(out.w, 32);
    for (u32 k = 0; k < count; k++)
        for (u32 c = 0; c < perkey; c++)
            out.w.put32(0x01000000 + 0xff00 + 0x10 * k + c + 1);   // Unicode keysyms, kept whole
    return out.length();
}

} // namespace

TEST(keymapreplies)
{
    static u32 columns[4][256];
    // For each row, col0 and col3 are the values expected in columns 0 and 3 at the first key.
    // Seven per key keeps four columns (column 3 gets c = 3, so 0x0100ff04). Two per key clears
    // column 3 to 0. A reply whose size does not match the keys asked for fails and writes
    // nothing, so 0x7777 stays.
    struct { char const* name; u32 perkey, keys, asked, first; bool ok; u32 col0, col3; } const rows[] = {
        {"two per key", 2, 3, 3, 8, true, 0x0100ff01, 0},
        {"seven per key", 7, 3, 3, 8, true, 0x0100ff01, 0x0100ff04},
        {"none per key", 0, 3, 3, 8, true, 0, 0},
        {"shorter than the keys asked for", 4, 3, 4, 8, false, 0x7777, 0x7777},
        {"longer than the keys asked for", 4, 4, 3, 8, false, 0x7777, 0x7777},
        {"runs past 255", 4, 10, 10, 250, true, 0x0100ff01, 0x0100ff04},
    };
    for (auto const& r : rows) {
        setrow(r.name);
        // Every cell is refilled with 0x7777 before each row, so any cell the decoder leaves alone
        // stays visible.
        for (auto& column : columns)
            for (auto& v : column)
                v = 0x7777;
        xbytes b;
        u32 n = keymapreply(b, r.perkey, r.keys, r.perkey * r.keys);
        u8* p = exact(b.b, n);
        CHECK_EQ(x11_decodekeymap(p, n, r.first, r.asked, columns), r.ok);
        CHECK_EQ(columns[0][r.first], r.col0);
        CHECK_EQ(columns[3][r.first], r.col3);
        if (r.ok)
            CHECK_EQ(columns[0][r.first + 1], r.perkey ? 0x0100ff11u : 0u);
        release(p);
    }
    setrow(nullptr);
    CHECK_EQ(columns[0][255], 0x0100ff51u);     // key 250 + 5, and no write past 255
}

namespace {

// Builds a screen-resources reply. The timestamp 0x5eed comes first, then the CRTC, output and
// mode counts, then crtcs + outputs ids from 0x40 up, so CRTC i is 0x40 + i. Each mode is an id
// 0x50 + i, a size width + i by height + i, and 24 more bytes.
u32 screenresources(xbytes& out, u32 crtcs, u32 outputs, u32 modes, u32 width, u32 height)
{
    replyhead(out.w, 0, 30, 0);
    out.w.put32(1);
    out.w.put32(0x5eed);                        // the configuration timestamp
    out.w.put16(crtcs);
    out.w.put16(outputs);
    out.w.put16(modes);
    out.w.put16(0);
    fill(out.w, 32);
    for (u32 i = 0; i < crtcs + outputs; i++)
        out.w.put32(0x40 + i);
    for (u32 i = 0; i < modes; i++) {
        out.w.put32(0x50 + i);
        out.w.put16(width + i);
        out.w.put16(height + i);
        fill(out.w, out.length() + 24);
    }
    return out.length();
}

// An RRGetCrtcInfo reply: status, position, size, mode and one output.
u32 crtcinfo(xbytes& out, u32 status, s32 x, s32 y, u32 width, u32 height, u32 mode)
{
    replyhead(out.w, status, 31, 1);
    out.w.put32(7);                             // timestamp
    // Negative positions go out as their low 16 bits, so the decoder must sign-extend them; the
    // -100, -50 row checks this.
    out.w.put16((u32)x & 0xffff);
    out.w.put16((u32)y & 0xffff);
    out.w.put16(width);
    out.w.put16(height);
    out.w.put32(mode);
    out.w.put16(1);                             // rotation: none
    out.w.put16(1);
    out.w.put16(1);                             // outputs
    out.w.put16(0);
    out.w.put32(0x41);
    return out.length();
}

// A GetProperty reply of `count` 32-bit values 10, 20, ...; `claimed` overrides
// the count it states.
u32 propertyreply(xbytes& out, u32 format, u32 type, u32 count, u32 claimed)
{
    // The format goes in the head, and count is the reply length in words; claimed is the item
    // count the reply states, which may differ from the values actually present.
    replyhead(out.w, format, 32, count);
    out.w.put32(type);
    out.w.put32(0);                             // bytes after
    out.w.put32(claimed);
    fill(out.w, 32);
    for (u32 i = 0; i < count; i++)
        out.w.put32(10 * (i + 1));
    return out.length();
}

} // namespace

TEST(screenresourcereplies)
{
    struct { char const* name; u32 crtcs, outputs, modes, cut; bool ok; u32 listed; } const rows[] = {
        {"one of each", 1, 1, 1, 0, true, 1},
        {"two crtcs, two modes", 2, 3, 2, 0, true, 2},
        {"no modes", 1, 1, 0, 0, true, 1},
        {"no crtcs but a mode", 0, 0, 1, 0, true, 0},
        {"more crtcs than are asked about", 20, 1, 1, 0, true, X11_MAXCRTCS},
        {"outputs cut short", 1, 2, 0, 4, false, 0},
        {"lists claim past the reply", 1, 1, 1, 40, false, 0},
        {"head only", 0, 0, 0, 1000, false, 0},
    };
    for (auto const& r : rows) {
        setrow(r.name);
        xbytes b;
        u32 n = screenresources(b, r.crtcs, r.outputs, r.modes, 1920, 1080);
        if (r.cut == 40)
            b.b[17] = 0x7f;                     // a CRTC count the reply does not hold
        // Cut 40 keeps the whole reply with the patched count; cut 1000 keeps 31 bytes, one short
        // of a 32-byte head; any other cut trims that many bytes from the end. Trimming 4 bytes
        // with no modes drops the last output id.
        u32 length = r.cut == 40 ? n : r.cut == 1000 ? 31 : n - r.cut;
        u8* p = exact(b.b, length);
        u32 crtcs[X11_MAXCRTCS] = {};
        // stamp and count start at 7 and 99, so the checks can see what the decoder wrote. On
        // failure the stamp stays 7 and the count is set to 0; with 20 CRTCs the count is capped
        // at X11_MAXCRTCS.
        u32 stamp = 7, count = 99;
        CHECK_EQ(x11_decodescreenresources(p, length, stamp, crtcs, X11_MAXCRTCS, count), r.ok);
        CHECK_EQ(count, r.listed);
        CHECK_EQ(stamp, r.ok ? 0x5eedu : 7u);
        // The listed ids must be the CRTCs, 0x40 onward, in order and with no output ids among
        // them.
        for (u32 i = 0; i < count; i++)
            CHECK_EQ(crtcs[i], 0x40 + i);
        release(p);
    }
    setrow(nullptr);
}

TEST(crtcinforeplies)
{
    // A CRTC counts as on only with a mode and both sides nonzero: mode 0x50 with width 0 decodes
    // ok but is off. Status 1 and a reply cut to 20 bytes fail.
    struct { char const* name; u32 status; s32 x, y; u32 w, h, mode, length; bool ok, on; } const rows[] = {
        {"on at the origin", 0, 0, 0, 1024, 768, 0x50, 0, true, true},
        {"on right of another", 0, 1920, 0, 800, 600, 0x51, 0, true, true},
        {"negative position", 0, -100, -50, 640, 480, 0x52, 0, true, true},
        {"off: no mode", 0, 0, 0, 0, 0, 0, 0, true, false},
        {"a mode but no size", 0, 0, 0, 0, 600, 0x50, 0, true, false},
        {"stale configuration", 1, 0, 0, 1024, 768, 0x50, 0, false, false},
        {"short reply", 0, 0, 0, 1024, 768, 0x50, 20, false, false},
    };
    for (auto const& r : rows) {
        setrow(r.name);
        xbytes b;
        u32 n = crtcinfo(b, r.status, r.x, r.y, r.w, r.h, r.mode);
        u32 length = r.length ? r.length : n;
        u8* p = exact(b.b, length);
        x11crtc c;
        CHECK_EQ(x11_decodecrtcinfo(p, length, c), r.ok);
        CHECK_EQ(c.on, r.on);
        if (r.ok) {
            CHECK_EQ(c.x, r.x);
            CHECK_EQ(c.y, r.y);
            CHECK_EQ(c.width, r.w);
            CHECK_EQ(c.height, r.h);
        }
        release(p);
    }
    setrow(nullptr);
}

TEST(propertyreplies)
{
    const u32 CARDINAL = 6, OTHER = 31;
    // A wanted type of 0 takes any type, and values past the capacity of 8 are dropped. Format 8,
    // a claimed count of 0x40000000 (2^32 bytes) and a 24-byte head all fail.
    struct { char const* name; u32 format, type, count, claimed, want, length; bool ok; } const rows[] = {
        {"one work area", 32, CARDINAL, 4, 4, CARDINAL, 0, true},
        {"three desktops, capped at eight values", 32, CARDINAL, 12, 12, CARDINAL, 0, true},
        {"any type taken", 32, OTHER, 4, 4, 0, 0, true},
        {"no such property", 0, 0, 0, 0, CARDINAL, 0, false},
        {"another type", 32, OTHER, 4, 4, CARDINAL, 0, false},
        {"format 8", 8, CARDINAL, 4, 16, CARDINAL, 0, false},
        {"count past the reply", 32, CARDINAL, 4, 0x40000000, CARDINAL, 0, false},
        {"short head", 32, CARDINAL, 0, 0, CARDINAL, 24, false},
    };
    for (auto const& r : rows) {
        setrow(r.name);
        xbytes b;
        u32 n = propertyreply(b, r.format, r.type, r.count, r.claimed);
        u32 length = r.length ? r.length : n;
        u8* p = exact(b.b, length);
        u32 values[8] = {};
        u32 count = 99;
        CHECK_EQ(x11_decodeproperty32(p, length, r.want, values, 8, count), r.ok);
        // On failure the count is set to 0; on success it is the stated count capped at 8, so 12
        // values give 8.
        CHECK_EQ(count, r.ok ? kzv_min(r.count, 8u) : 0u);
        for (u32 i = 0; i < count; i++)
            CHECK_EQ(values[i], 10 * (i + 1));
        // When fewer than 8 values are kept, the slot at the count must still be 0. When 8 are
        // kept, the last slot holds 80, the eighth value.
        CHECK_EQ(values[count < 8 ? count : 7], count < 8 ? 0u : 80u);   // nothing past the count
        release(p);
    }
    setrow(nullptr);
}

TEST(modifierreplies)
{
    // Two key codes a modifier: Shift 50 and 62, Lock 66, Control 37, Mod2 77.
    xbytes b;
    // Two key codes per modifier, in eight modifiers, make 16 bytes or 4 words. Modifier m sets
    // bit 1 << m, so Shift is 1, Lock 2, Control 4 and Mod2 (index 4) 0x10.
    replyhead(b.w, 2, 40, 4);
    fill(b.w, 32);
    u8 const keys[16] = {50, 62, 66, 0, 37, 0, 0, 0, 77, 0, 0, 0, 0, 0, 0, 0};
    b.w.putbytes(keys, sizeof keys);
    u8 mods[256] = {};
    u8* p = exact(b.b, b.length());
    CHECK(x11_decodemodifiers(p, b.length(), mods));
    CHECK_EQ(mods[50], 1);
    CHECK_EQ(mods[62], 1);
    CHECK_EQ(mods[66], 2);
    CHECK_EQ(mods[37], 4);
    CHECK_EQ(mods[77], 0x10);
    CHECK_EQ(mods[0], 0);                       // the fill is no key
    release(p);
    // A count of key codes the reply does not hold leaves the bits alone.
    b.b[1] = 9;
    p = exact(b.b, b.length());
    u8 untouched[256] = {};
    CHECK(!x11_decodemodifiers(p, b.length(), untouched));
    CHECK_EQ(untouched[50], 0);
    release(p);
    // A 20-byte reply is shorter than the 32-byte head and is refused as well.
    p = exact(b.b, 20);
    CHECK(!x11_decodemodifiers(p, 20, untouched));
    release(p);
}

TEST(latin1titles)
{
    // Only code points up to U+00FF map to single bytes. A character above that, or malformed
    // UTF-8, fails the whole title, even "Café ✓", whose é alone would fit.
    struct { char const* name; char const* utf8; bool ok; char const* latin1; } const rows[] = {
        {"ascii", "Delete it?", true, "Delete it?"},
        {"e acute and y diaeresis", "Caf\xc3\xa9 \xc3\xbf", true, "Caf\xe9 \xff"},
        {"no-break space", "a\xc2\xa0" "b", true, "a\xa0" "b"},
        {"check mark", "Caf\xc3\xa9 \xe2\x9c\x93", false, ""},
        {"cjk", "\xe6\x97\xa5\xe6\x9c\xac", false, ""},
        {"emoji", "\xf0\x9f\x98\x80", false, ""},
        {"lone continuation byte", "a\xa9", false, ""},
        {"lead byte at the end", "a\xc3", false, ""},
        {"lead byte before ascii", "\xc3x", false, ""},
    };
    for (auto const& r : rows) {
        setrow(r.name);
        u32 n = (u32)strlen(r.utf8);
        u8* p = exact(r.utf8, n);
        u8 out[32];
        u32 m = 99;
        CHECK_EQ(x11_latin1((char const*)p, n, out, sizeof out, m), r.ok);
        if (r.ok) {
            CHECK_EQ(m, (u32)strlen(r.latin1));
            CHECK_MEM(out, r.latin1, m);
        }
        release(p);
    }
    setrow(nullptr);
    u8 small[3];
    u32 m = 0;
    // Four ASCII bytes into 3 bytes of room is refused, not cut.
    CHECK(!x11_latin1("abcd", 4, small, sizeof small, m));     // never past the capacity
}

TEST(dri2connectreplies)
{
    // The reply holds the two name lengths, "i965" and the 18-byte device path padded to 24 bytes.
    // Cut 3 removes 2 + 3 bytes, reaching into the path. A capacity of 18 leaves no room for the
    // terminator. A driver length of 0xfffffffd would wrap a 32-bit offset sum.
    struct { char const* name; u32 driver, device, cut; u32 capacity; bool ok; } const rows[] = {
        {"both names", 4, 18, 0, 64, true},
        {"no driver", 0, 18, 0, 64, false},
        {"device cut short", 4, 18, 3, 64, false},
        {"device longer than the room", 4, 18, 0, 18, false},
        {"driver length wraps", 0xfffffffd, 18, 0, 64, false},
    };
    for (auto const& r : rows) {
        setrow(r.name);
        xbytes b;
        replyhead(b.w, 0, 40, 0);
        b.w.put32(r.driver);
        b.w.put32(r.device);
        fill(b.w, 32);
        b.w.putbytes("i965", 4);
        b.w.putbytes("/dev/dri/renderD12", 18);
        b.w.pad4();
        u32 length = b.length() - (r.cut ? 2 + r.cut : 0);
        u8* p = exact(b.b, length);
        // The output starts as "untouched", so the check on failure shows the decoder cleared it
        // to "".
        char device[64] = "untouched";
        CHECK_EQ(x11_decodedri2connect(p, length, device, r.capacity), r.ok);
        if (r.ok)
            CHECK_STR(device, "/dev/dri/renderD12");
        else
            CHECK_STR(device, "");
        release(p);
    }
    setrow(nullptr);
}

// The replies that answer one value: the atom, the extension's opcode and the
// longest request. A reply cut before its answer gives nothing, and its target
// keeps what it had.
TEST(answerreplies)
{
    struct { char const* name; bool present; u32 length; bool ok; } const rows[] = {
        {"whole reply", true, 32, true},
        {"answer only", true, 12, true},
        {"cut inside the answer", true, 11, false},
        {"extension missing", false, 32, false},
    };
    for (auto const& r : rows) {
        setrow(r.name);
        xbytes a, e;
        atomreply(a.w, 3, 0x1234567);
        extensionreply(e.w, 4, r.present, 140);
        u8* pa = exact(a.b, r.length);
        u8* pe = exact(e.b, r.length);
        u32 atom = 99, major = 99;
        // 12 bytes are enough for the atom; 11 bytes cut into it.
        bool whole = r.length >= 12;
        CHECK_EQ(x11_decodeatom(pa, r.length, atom), whole);
        CHECK_EQ(atom, whole ? 0x1234567u : 99u);
        CHECK_EQ(x11_decodeextension(pe, r.length, major), r.ok);
        CHECK_EQ(major, r.ok ? 140u : 99u);
        // The same word read as the longest request is a count of 4-byte words, so it gives 4 ×
        // 0x1234567 bytes, worked out in 64 bits.
        CHECK_EQ(x11_decodemaxrequest(pa, r.length), whole ? 4 * (u64)0x1234567 : 0);
        // The sequence number is read even from an 11-byte cut, since it lies at the start of the
        // reply.
        CHECK_EQ(x11_sequence(pe), 4u);
        release(pa);
        release(pe);
    }
    setrow(nullptr);
}

// A frame is four CARDINALs no larger than X11_MAXFRAME; anything else is no
// frame to keep on the area.
TEST(framereplies)
{
    const u32 CARDINAL = 6;
    struct { char const* name; u32 type, count, side, want; bool ok; } const rows[] = {
        {"four sides", CARDINAL, 4, 0, CARDINAL, true},
        {"a side at the limit", CARDINAL, 4, X11_MAXFRAME, CARDINAL, true},
        {"a side past the limit", CARDINAL, 4, X11_MAXFRAME + 1, CARDINAL, false},
        {"three sides", CARDINAL, 3, 0, CARDINAL, false},
        {"another type", CARDINAL + 1, 4, 0, CARDINAL, false},
    };
    for (auto const& r : rows) {
        setrow(r.name);
        xbytes b;
        u32 n = propertyreply(b, 32, r.type, r.count, r.count);
        // Overwrites the third value, at 32 + 4 × 2, which is otherwise 10 × 3 = 30.
        if (r.side) {
            x11writer top;                          // the third value: the top side
            top.begin(b.b + 32 + 4 * 2, 4);
            top.put32(r.side);
        }
        u8* p = exact(b.b, n);
        u32 sides[4] = {};
        CHECK_EQ(x11_decodeframe(p, n, r.want, sides), r.ok);
        if (r.ok)
            CHECK_EQ(sides[2], r.side ? r.side : 30u);
        release(p);
    }
    setrow(nullptr);
}

TEST(eventdecoding)
{
    xbytes b;
    // A key press with key code 38, position 10, -3 and state 5; sent is 0 because the code byte
    // has no top bit set.
    inputevent(b.w, xev_keypress, 38, 0x400001, 10, -3, 5);
    x11event e;
    CHECK(x11_decodeevent(b.b, e));
    CHECK_EQ(e.code, xev_keypress);
    CHECK_EQ(e.sent, 0);
    CHECK_EQ(e.detail, 38);
    CHECK_EQ(e.window, 0x400001);
    CHECK_EQ(e.x, 10);
    CHECK_EQ(e.y, -3);
    CHECK_EQ(e.state, 5);

    xbytes c;
    clientmessage(c.w, true, 0x400001, 300, 301);
    // Bit 7 of the code byte marks a sent event. 0xa1 is code 0x21 with that bit set; the decoder
    // moves the bit into e.sent and compares the code without it. The format 32 shows up as
    // detail.
    CHECK_EQ(c.b[0], 0xa1);
    CHECK(x11_decodeevent(c.b, e));
    CHECK_EQ(e.code, xev_clientmessage);
    CHECK_EQ(e.sent, 1);
    CHECK_EQ(e.detail, 32);
    CHECK_EQ(e.type, 300);
    CHECK_EQ(e.value0, 301);

    xbytes g;
    configureevent(g.w, 0x400001, -20, 30, 640, 480);
    CHECK(x11_decodeevent(g.b, e));
    CHECK_EQ(e.window, 0x400001);
    CHECK_EQ(e.x, -20);
    CHECK_EQ(e.width, 640);
    CHECK_EQ(e.height, 480);

    struct { char const* name; u32 request; } const mappings[] = {
        {"modifier mapping", xmapping_modifier}, {"keyboard mapping", xmapping_keyboard},
        {"pointer mapping", xmapping_pointer},
    };
    for (auto const& r : mappings) {
        setrow(r.name);
        xbytes m;
        mappingnotify(m.w, r.request, 38, 2);
        CHECK(x11_decodeevent(m.b, e));
        CHECK_EQ(e.code, xev_mappingnotify);
        CHECK_EQ(e.request, r.request);
    }
    setrow(nullptr);

    // The sent bit is stripped before the code is judged: 0x8c decodes as expose, but 0x80 is code
    // 0 and is refused. Errors, replies, enter, generic and code 127 are all refused.
    struct { char const* name; u8 code; bool known; } const codes[] = {
        {"error", 0, false}, {"reply", 1, false}, {"enter notify", 7, false},
        {"sent code 0", 0x80, false}, {"mapping notify", 34, true}, {"expose", 12, true},
        {"sent expose", 0x8c, true}, {"no exposure", 14, true}, {"unmap", 18, true},
        {"map", 19, true}, {"generic", 35, false}, {"code 127", 127, false},
    };
    for (auto const& r : codes) {
        setrow(r.name);
        u8 raw[32] = {r.code};
        CHECK_EQ(x11_decodeevent(raw, e), r.known);
    }
    setrow(nullptr);
}

TEST(keycodes)
{
    static u32 map[4][256];
    memset0(map, sizeof map);
    // Only columns 0 and 1 are filled here; every other key code keeps all-zero keysyms, so an
    // unmapped key yields 0.
    u32 const rows[][3] = {         // key code, column 0, column 1
        {38, 'a', 'A'}, {54, 'c', 'C'}, {113, 0xff51, 0}, {111, 0xff52, 0xff52}, {67, 0xffbe, 0},
        {96, 0xffc9, 0}, {58, 'm', 'M'}, {22, 0xff08, 0xff08}, {36, 0xff0d, 0}, {9, 0xff1b, 0}, {23, 0xff09, 0xfe20},
        {119, 0xffff, 0}, {50, 0xffe1, 0}, {135, 0xff67, 0}, {110, 0xff50, 0}, {115, 0xff57, 0},
        {112, 0xff55, 0}, {117, 0xff56, 0}, {10, '1', '!'}, {66, 0xffe5, 0}, {90, 0xff9e, 0xffb0},
        // The keypad as the usual layouts give it: the moving keysym first, the
        // digit second; Enter and the operators alone.
        {104, 0xff8d, 0}, {80, 0xff97, 0xffb8}, {88, 0xff99, 0xffb2}, {83, 0xff96, 0xffb4},
        {85, 0xff98, 0xffb6}, {79, 0xff95, 0xffb7}, {87, 0xff9c, 0xffb1}, {81, 0xff9a, 0xffb9},
        {89, 0xff9b, 0xffb3}, {91, 0xff9f, 0xffae}, {84, 0xff9d, 0xffb5}, {63, 0xffaa, 0xffaa},
        {86, 0xffab, 0xffab}, {82, 0xffad, 0xffad}, {106, 0xffaf, 0xffaf}, {125, 0xffbd, 0},
        {77, 0xff7f, 0},
        // Unicode keysyms whose low 16 bits are those of function keys, as a
        // layout with fullwidth forms gives them: U+FF0D, U+FF1B, U+FF08, U+FF51,
        // U+FF7F, U+FF95 over U+FFB7, U+FFBE; then U+00E9, a control, a code point
        // where the back-end's key codes lie, an unassigned keysym there and a
        // vendor keysym.
        {150, 0x0100ff0d, 0}, {151, 0x0100ff1b, 0}, {152, 0x0100ff08, 0}, {153, 0x0100ff51, 0},
        {154, 0x0100ff7f, 0}, {155, 0x0100ff95, 0x0100ffb7}, {156, 0x0100ffbe, 0}, {157, 0x010000e9, 0},
        {158, 0x0100001b, 0}, {159, 0x01010004, 0}, {160, 0x10004, 0}, {161, 0x1008ff0d, 0},
    };
    for (auto const& r : rows) {
        map[0][r[0]] = r[1];
        map[1][r[0]] = r[2];
    }
    const u32 NUM = 0x10;           // Mod2, where Num_Lock usually is
    // State bits are Shift 1, Lock 2 and Control 4, and numlock is the mask that means Num_Lock.
    // Control with a letter gives its control code (c gives 3, m gives 10). With Shift, Control or
    // a non-letter key the result is 0, and Shift on a key with one keysym gives a shifted code,
    // not 0.
    struct { char const* name; u32 key, state, numlock, want; } const cases[] = {
        {"a", 38, 0, NUM, 'a'}, {"shift a", 38, 1, NUM, 'A'}, {"control c", 54, 4, NUM, 3},
        {"control m is Enter", 58, 4, NUM, 10}, {"control shift c", 54, 5, NUM, 0},
        {"control arrow", 113, 4, NUM, 0}, {"left", 113, 0, NUM, 0x10000},
        {"shift left (no second keysym)", 113, 1, NUM, 0x10020}, {"shift up (repeated keysym)", 111, 1, NUM, 0x10002},
        {"f1", 67, 0, NUM, 0x1000a}, {"shift f1", 67, 1, NUM, 0x10024}, {"f12", 96, 0, NUM, 0x10015},
        {"shift f12", 96, 1, NUM, 0x1002f}, {"backspace", 22, 0, NUM, 0x10007}, {"return", 36, 0, NUM, 10},
        {"escape", 9, 0, NUM, 27}, {"tab", 23, 0, NUM, 9}, {"shift tab (ISO_Left_Tab)", 23, 1, NUM, 0xfe20},
        {"delete", 119, 0, NUM, 0x10006}, {"shift key alone", 50, 0, NUM, 0}, {"shift key shifted", 50, 1, NUM, 0},
        {"menu", 135, 0, NUM, 0}, {"home", 110, 0, NUM, 0x10004}, {"end", 115, 0, NUM, 0x10005},
        {"page up", 112, 0, NUM, 0x10008}, {"page down", 117, 0, NUM, 0x10009}, {"shift 1", 10, 1, NUM, '!'},
        {"caps lock passes as its keysym", 66, 0, NUM, 0xffe5}, {"unmapped key", 200, 0, NUM, 0},
        {"lock bit ignored", 38, 2, NUM, 'a'}, {"key code past the map", 300, 0, NUM, 0},
        {"num lock key alone", 77, 0, NUM, 0xff7f},
        // The keypad without Num_Lock: the keys of the main keyboard.
        {"kp enter", 104, 0, NUM, 10}, {"kp enter with num lock", 104, NUM, NUM, 10},
        {"kp up", 80, 0, NUM, 0x10002}, {"kp down", 88, 0, NUM, 0x10003}, {"kp left", 83, 0, NUM, 0x10000},
        {"kp right", 85, 0, NUM, 0x10001}, {"kp home", 79, 0, NUM, 0x10004}, {"kp end", 87, 0, NUM, 0x10005},
        {"kp prior", 81, 0, NUM, 0x10008}, {"kp next", 89, 0, NUM, 0x10009}, {"kp delete", 91, 0, NUM, 0x10006},
        {"kp insert as insert", 90, 0, NUM, 0xff63}, {"kp begin means nothing", 84, 0, NUM, 0},
        {"kp multiply", 63, 0, NUM, '*'}, {"kp add", 86, 0, NUM, '+'}, {"kp subtract", 82, 0, NUM, '-'},
        {"kp divide", 106, 0, NUM, '/'}, {"kp equal", 125, 0, NUM, '='},
        {"shift kp end is its digit", 87, 1, NUM, '1'},
        // Num_Lock on: the digits, and Shift takes the moving key back.
        {"num lock kp 1", 87, NUM, NUM, '1'}, {"num lock kp 8", 80, NUM, NUM, '8'},
        {"num lock kp 0", 90, NUM, NUM, '0'}, {"num lock kp 5", 84, NUM, NUM, '5'},
        {"num lock kp decimal", 91, NUM, NUM, '.'}, {"num lock kp multiply", 63, NUM, NUM, '*'},
        {"num lock shift kp 2 moves down", 88, NUM | 1, NUM, 0x10003},
        {"num lock leaves letters alone", 38, NUM, NUM, 'a'},
        {"num lock on another modifier", 87, 0x20, 0x20, '1'},
        {"a modifier that is not num lock", 87, 0x20, NUM, 0x10005},
        {"no num lock key known", 87, NUM, 0, 0x10005},
        {"control with a keypad digit", 87, NUM | 4, NUM, 0},
        // A Unicode keysym is its character, never the function key of its low bits.
        {"fullwidth hyphen-minus is no Return", 150, 0, NUM, 0xff0d},
        {"fullwidth semicolon is no Escape", 151, 0, NUM, 0xff1b},
        {"fullwidth left parenthesis is no BackSpace", 152, 0, NUM, 0xff08},
        {"fullwidth q is no Left", 153, 0, NUM, 0xff51},
        {"shifted, fullwidth q is no shifted Left", 153, 1, NUM, 0},
        {"halfwidth katakana is no Num_Lock", 154, 0, NUM, 0xff7f},
        {"halfwidth katakana is no keypad key", 155, NUM, NUM, 0xff95},
        {"halfwidth hangul is no F1", 156, 0, NUM, 0xffbe},
        {"unicode e acute", 157, 0, NUM, 0xe9},
        {"unicode escape control types nothing", 158, 0, NUM, 0},
        {"code point among the key codes keeps its keysym", 159, 0, NUM, 0x01010004},
        {"unassigned keysym among the key codes", 160, 0, NUM, 0},
        {"vendor keysym passes whole", 161, 0, NUM, 0x1008ff0d},
    };
    for (auto const& c : cases) {
        setrow(c.name);
        CHECK_EQ(x11_keycode(map, c.key, c.state, c.numlock), c.want);
    }
    setrow(nullptr);

    // Num_Lock's modifier bit is the one its key sets.
    static u8 mods[256];
    memset0(mods, sizeof mods);
    // The mask is taken from the modifier bits of a key that has the Num_Lock keysym 0xff7f. With
    // no such key on any modifier, the mask is 0.
    CHECK_EQ(x11_numlockmask(map, mods), 0);    // no modifier has it
    mods[77] = 0x10;
    // Shift on key 50 does not affect the result, since key 50 has no Num_Lock keysym.
    mods[50] = 1;
    CHECK_EQ(x11_numlockmask(map, mods), 0x10);
    mods[77] = 0x20;
    CHECK_EQ(x11_numlockmask(map, mods), 0x20);
    map[1][77] = 0xff7f;            // found in any column
    map[0][77] = 0;
    CHECK_EQ(x11_numlockmask(map, mods), 0x20);
    // Bits from Shift and Control are excluded from the mask, so a Num_Lock key only on those
    // gives 0.
    mods[77] = 0x01 | 0x04;         // put on Shift and Control, which keep their meaning
    CHECK_EQ(x11_numlockmask(map, mods), 0);
    mods[77] = 0;
    // Key 154's keysym is the Unicode U+FF7F, not 0xff7f, so it is not treated as Num_Lock even
    // when on Mod2.
    mods[154] = 0x10;               // U+FF7F on Mod2 is no Num_Lock
    CHECK_EQ(x11_numlockmask(map, mods), 0);
}
