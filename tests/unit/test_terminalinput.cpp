// The key decoder: tables of byte strings from a terminal and the keys they must
// give, read through the renderer from a scripted peer as the terminal back-end
// reads them; the Esc and sequence timeouts with the scheduler's clock moved by
// hand; control bytes inside sequences; and the mouse reports of both forms we
// ask for, with modifiers, odd coordinates and cells past the byte form's reach.
#include "test_terminalpeer.h"

using namespace kzv;
using namespace terminaltest;

namespace {

const u32 NONE = 0xFFFFFFFF;       // ends an expected key list

u32 mouse(u32 kind, u32 column, u32 row) { return key_mousecode(kind, column, row); }

// The clock the keys are read at, where a test is not about time: bytes fed in
// pieces then join as they would when typed at once, however slowly the test runs.
const u32 READCLOCK = 1000;

// Reads every key the bytes give and compares with the list; returns the count read.
u32 readkeys(ansiterminal& t, u32 const* want, u32 wantcount, u32 nowms = READCLOCK)
{
    u32 n = 0;
    for (;;) {
        u32 k = t.termgetkey(nowms);
        if (!k)
            break;
        if (n < wantcount)
            CHECK_EQ(k, want[n]);
        n++;
        if (n > 64)
            break;
    }
    return n;
}

struct keyrow {
    char const* name;
    char const* bytes;
    u32 length;             // 0: the bytes are a text
    u32 keys[12];
};

// Each row's bytes on a fresh renderer must give exactly its keys.
void checkrows(keyrow const* rows, u32 count)
{
    for (u32 i = 0; i < count; i++) {
        keyrow const& row = rows[i];
        kzvtest::setrow(row.name);
        fakepeer peer;
        ansiterminal t;
        peer.start(source_stdio, 80, 24, true);
        wire(peer, t);
        peer.feed(row.bytes, row.length ? row.length : strlen(row.bytes));
        u32 keys = 0;
        while (row.keys[keys] != NONE)
            keys++;
        CHECK_EQ(readkeys(t, row.keys, keys), keys);
        peer.stop();
    }
}

} // namespace

TEST(key_table)
{
    static const keyrow rows[] = {
        {"letters", "ab", 0, {'a', 'b', NONE}},
        {"CR LF is one Enter", "\r\n", 0, {10, NONE}},
        {"LF CR is one Enter", "\n\r", 0, {10, NONE}},
        {"CR CR is two", "\r\r", 0, {10, 10, NONE}},
        {"LF LF is two", "\n\nx", 0, {10, 10, 'x', NONE}},
        {"backspace both ways", "\x08\x7f", 0, {guikey_backspace, guikey_backspace, NONE}},
        {"arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", 0, {guikey_up, guikey_down, guikey_right, guikey_left, NONE}},
        {"F1 to F4", "\x1b[P\x1b[Q\x1b[R\x1b[S", 0, {guikey_f1, guikey_f1 + 1, guikey_f1 + 2, guikey_f1 + 3, NONE}},
        {"delete", "\x1b[3~", 0, {guikey_delete, NONE}},
        {"broken delete", "\x1b[3xy", 0, {'y', NONE}},
        {"shift up and down", "\x1b[1;2A\x1b[1;2B", 0, {guikey_pageup, guikey_pagedown, NONE}},
        {"ctrl up gives nothing, and none of it is typed", "\x1b[1;5Az", 0, {'z', NONE}},
        {"an unknown sequence is taken whole", "\x1b[5~x\x1b[200~y\x1b[?1;2cz", 0, {'x', 'y', 'z', NONE}},
        {"a cursor position report is no F3", "\x1b[24;80R\x1b[1;1Rx", 0, {'x', NONE}},
        {"intermediate and part numbers", "\x1b[1 q\x1b[1:2Ax", 0, {'x', NONE}},
        {"ESC then a letter", "\x1bx", 0, {27, 'x', NONE}},
        {"ESC ESC [ A", "\x1b\x1b[A", 0, {27, guikey_up, NONE}},
        {"ESC then lower-case o", "\x1bo", 0, {27, 'o', NONE}},
        {"ESC then CR", "\x1b\r\n", 0, {27, 10, NONE}},
    };
    checkrows(rows, sizeof rows / sizeof rows[0]);
}

// ESC O and one final byte: what terminals send for F1-F4, and for the cursor keys
// and the keypad in application mode.
TEST(escape_o_table)
{
    static const keyrow rows[] = {
        {"cursor keys", "\x1bOA\x1bOB\x1bOC\x1bOD", 0, {guikey_up, guikey_down, guikey_right, guikey_left, NONE}},
        {"F1 to F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", 0, {guikey_f1, guikey_f1 + 1, guikey_f1 + 2, guikey_f1 + 3, NONE}},
        {"keypad Enter", "\x1bOM", 0, {10, NONE}},
        {"keypad Enter then LF is two", "\x1bOM\n", 0, {10, 10, NONE}},
        {"keypad digits", "\x1bOp\x1bOq\x1bOu\x1bOy", 0, {'0', '1', '5', '9', NONE}},
        {"keypad operators", "\x1bOj\x1bOk\x1bOl\x1bOm\x1bOn\x1bOo", 0, {'*', '+', ',', '-', '.', '/', NONE}},
        {"keypad equals", "\x1bOX", 0, {'=', NONE}},
        {"between letters", "a\x1bOAb", 0, {'a', guikey_up, 'b', NONE}},
        {"ESC ESC O P", "\x1b\x1bOP", 0, {27, guikey_f1, NONE}},
        {"shift up and down", "\x1bO1;2A\x1bO1;2B", 0, {guikey_pageup, guikey_pagedown, NONE}},
        {"modified F1 gives nothing", "\x1bO1;2Px", 0, {'x', NONE}},
        {"unknown final gives nothing", "\x1bOHx\x1bOFy\x1bOzw", 0, {'x', 'y', 'w', NONE}},
        {"a line end after O is Enter", "\x1bO\rk", 0, {10, 'k', NONE}},
    };
    checkrows(rows, sizeof rows / sizeof rows[0]);
}

TEST(mouse_table)
{
    static const keyrow rows[] = {
        {"left press at the origin", "\x1b[M !!", 0, {mouse(mouse_leftdown, 0, 0), NONE}},
        {"press and release", "\x1b[M !!\x1b[M#%&", 0,
         {mouse(mouse_leftdown, 0, 0), mouse(mouse_leftup, 4, 5), NONE}},
        {"right and middle", "\x1b[M\"+,\x1b[M#++\x1b[M!--\x1b[M#--", 0,
         {mouse(mouse_rightdown, 10, 11), mouse(mouse_rightup, 10, 10), mouse(mouse_middledown, 12, 12),
          mouse(mouse_middleup, 12, 12), NONE}},
        {"release before any press", "\x1b[M#!!x", 0, {'x', NONE}},
        {"second release", "\x1b[M !!\x1b[M#!!\x1b[M#!!y", 0,
         {mouse(mouse_leftdown, 0, 0), mouse(mouse_leftup, 0, 0), 'y', NONE}},
        {"ctrl click", "\x1b[M0!!", 0, {mouse(mouse_leftdown, 0, 0), NONE}},
        {"shift meta ctrl right click", "\x1b[M>\"#", 0, {mouse(mouse_rightdown, 1, 2), NONE}},
        {"motion", "\x1b[MC23", 0, {mouse(mouse_moved, 17, 18), NONE}},
        {"motion with ctrl", "\x1b[MS23", 0, {mouse(mouse_moved, 17, 18), NONE}},
        {"wheel", "\x1b[M`!!\x1b[Ma!!", 0, {mouse(mouse_wheelup, 0, 0), mouse(mouse_wheeldown, 0, 0), NONE}},
        {"wheel with shift", "\x1b[Md!!", 0, {mouse(mouse_wheelup, 0, 0), NONE}},
        {"coordinate 127 is a cell", "\x1b[M \x7f\x7f", 0, {mouse(mouse_leftdown, 94, 94), NONE}},
        {"largest coordinate", "\x1b[M \xff\xff", 0, {mouse(mouse_leftdown, 222, 222), NONE}},
        {"coordinate below 33 is dropped", "\x1b[M  !z", 0, {'z', NONE}},
        {"row below 33 is dropped", "\x1b[M ! z", 0, {'z', NONE}},
        {"unknown button keeps its coordinates", "\x1b[Mb!!z", 0, {'z', NONE}},
        {"extra button", "\x1b[M\x80\x7f\x7fz", 0, {'z', NONE}},
    };
    checkrows(rows, sizeof rows / sizeof rows[0]);
}

// ESC [ < button ; column ; row, M for press, motion and wheel, m for release:
// the cells are counted from 1 and have no limit of 222.
TEST(sgr_mouse_table)
{
    static const keyrow rows[] = {
        {"left press and release", "\x1b[<0;1;1M\x1b[<0;5;6m", 0,
         {mouse(mouse_leftdown, 0, 0), mouse(mouse_leftup, 4, 5), NONE}},
        {"middle and right", "\x1b[<1;11;12M\x1b[<1;11;12m\x1b[<2;13;14M\x1b[<2;13;14m", 0,
         {mouse(mouse_middledown, 10, 11), mouse(mouse_middleup, 10, 11), mouse(mouse_rightdown, 12, 13),
          mouse(mouse_rightup, 12, 13), NONE}},
        {"past the byte form's last cell", "\x1b[<0;236;10M\x1b[<0;761;300m", 0,
         {mouse(mouse_leftdown, 235, 9), mouse(mouse_leftup, 760, 299), NONE}},
        {"the largest cell a code holds", "\x1b[<0;4096;4096M", 0,
         {mouse(mouse_leftdown, KEY_MOUSEMAXCELL, KEY_MOUSEMAXCELL), NONE}},
        {"a release names its button", "\x1b[<2;3;4mx", 0, {mouse(mouse_rightup, 2, 3), 'x', NONE}},
        {"motion with and without a button", "\x1b[<32;300;2M\x1b[<35;301;2M", 0,
         {mouse(mouse_moved, 299, 1), mouse(mouse_moved, 300, 1), NONE}},
        {"wheel", "\x1b[<64;400;3M\x1b[<65;400;3M", 0,
         {mouse(mouse_wheelup, 399, 2), mouse(mouse_wheeldown, 399, 2), NONE}},
        {"modifiers are ignored", "\x1b[<4;2;2M\x1b[<8;2;2m\x1b[<16;2;2M\x1b[<80;2;2M", 0,
         {mouse(mouse_leftdown, 1, 1), mouse(mouse_leftup, 1, 1), mouse(mouse_leftdown, 1, 1),
          mouse(mouse_wheelup, 1, 1), NONE}},
        {"cell 0 is no cell", "\x1b[<0;0;5M\x1b[<0;5;0Mz", 0, {'z', NONE}},
        {"past the largest cell", "\x1b[<0;4097;1M\x1b[<0;1;99999999999Mz", 0, {'z', NONE}},
        {"horizontal wheel and extra buttons", "\x1b[<66;2;2M\x1b[<67;2;2M\x1b[<128;2;2M\x1b[<129;2;2Mz", 0,
         {'z', NONE}},
        {"a wheel has no release", "\x1b[<64;2;2mz", 0, {'z', NONE}},
        {"numbers missing or too many", "\x1b[<0;2M\x1b[<0;2;3;4M\x1b[<;2;3M", 0,
         {mouse(mouse_leftdown, 1, 2), NONE}},
        {"a final byte too early ends it there", "\x1b[<0;2a;3Mz", 0, {';', '3', 'M', 'z', NONE}},
    };
    checkrows(rows, sizeof rows / sizeof rows[0]);
}

// Reports of forms we never ask for, which an earlier program may have left on,
// end without a key and type nothing.
TEST(other_mouse_forms_are_dropped)
{
    static const keyrow rows[] = {
        {"urxvt form", "\x1b[32;236;10M\x1b[35;236;10Mz", 0, {'z', NONE}},
        {"urxvt form before a key sequence", "\x1b[96;2;2M\x1b[Bz", 0, {guikey_down, 'z', NONE}},
    };
    checkrows(rows, sizeof rows / sizeof rows[0]);
}

// Delete with Shift, Alt, Ctrl or any other modifier is Delete.
TEST(modified_delete_is_delete)
{
    static const keyrow rows[] = {
        {"shift", "\x1b[3;2~", 0, {guikey_delete, NONE}},
        {"alt", "\x1b[3;3~", 0, {guikey_delete, NONE}},
        {"ctrl", "\x1b[3;5~", 0, {guikey_delete, NONE}},
        {"ctrl shift alt meta", "\x1b[3;16~x", 0, {guikey_delete, 'x', NONE}},
        {"another key with a modifier", "\x1b[5;5~\x1b[33;5~x", 0, {'x', NONE}},
    };
    checkrows(rows, sizeof rows / sizeof rows[0]);
}

// A control byte inside a sequence ends it and is then a key of its own, as a
// terminal takes controls inside a sequence; so is a byte above ASCII.
TEST(control_bytes_end_sequences)
{
    static const keyrow rows[] = {
        {"CR after ESC [", "\x1b[\r", 0, {10, NONE}},
        {"LF inside numbers", "\x1b[1;\nx", 0, {10, 'x', NONE}},
        {"tab after ESC O", "\x1bO\t", 0, {9, NONE}},
        {"backspace and DEL", "\x1b[3\x08\x1b[1\x7f", 0, {guikey_backspace, guikey_backspace, NONE}},
        {"ESC starts the next sequence", "\x1b[1;2\x1b[A\x1bO\x1bOP", 0, {guikey_up, guikey_f1, NONE}},
        {"two ESC after ESC O", "\x1bO\x1b\x1bx", 0, {27, 27, 'x', NONE}},
        {"CR inside an SGR report", "\x1b[<0;300\r", 0, {10, NONE}},
        {"a control as button byte", "\x1b[M\x01z", 0, {1, 'z', NONE}},
        {"a control as coordinate", "\x1b[M !\x1fz", 0, {0x1f, 'z', NONE}},
        {"ESC inside a byte-form report", "\x1b[M \x1b[B", 0, {guikey_down, NONE}},
        {"a character above ASCII", "\x1b[1\xc3\xa9", 0, {0xc3, 0xa9, NONE}},
        {"NUL (Ctrl+Space) after ESC O", "\x1bO\0B", 4, {'B', NONE}},
        {"NUL inside a byte-form report", "\x1b[M \0!!", 7, {'!', '!', NONE}},
    };
    checkrows(rows, sizeof rows / sizeof rows[0]);
}

// A sequence that runs past KEY_SEQUENCEMAX bytes is read up to its final byte and
// dropped whole, so none of its tail is typed; a control byte inside it still ends
// it and is a key. What follows is read afresh.
TEST(sequences_are_bounded_in_bytes)
{
    // ESC [ < 0...0 ; 2 ; 3 M with zeros enough for KEY_SEQUENCEMAX bytes after
    // ESC [, and with one zero more.
    static char longest[64], toolong[64], endless[64], cut[64];
    u32 n = 0;
    for (char const* p = "\x1b[<"; *p; p++)
        longest[n++] = *p;
    while (n < 2 + KEY_SEQUENCEMAX - 5)
        longest[n++] = '0';
    for (char const* p = ";2;3M"; *p; p++)
        longest[n++] = *p;
    u32 longestlength = n;
    memcpy(toolong, longest, 3);
    toolong[3] = '0';
    memcpy(toolong + 4, longest + 3, n - 3);
    toolong[n + 1] = 'z';
    u32 toolonglength = n + 2;
    n = 0;
    endless[n++] = 27;
    endless[n++] = '[';
    for (u32 i = 0; i < KEY_SEQUENCEMAX + 3; i++)
        endless[n++] = '1';
    endless[n++] = 'A';
    endless[n++] = 'z';
    u32 endlesslength = n;
    memcpy(cut, endless, endlesslength);
    cut[endlesslength - 2] = '\r';
    static const keyrow rows[] = {
        {"the longest taken", longest, longestlength, {mouse(mouse_leftdown, 1, 2), NONE}},
        {"one byte more", toolong, toolonglength, {'z', NONE}},
        {"numbers without end", endless, endlesslength, {'z', NONE}},
        {"a control inside the tail", cut, endlesslength, {10, 'z', NONE}},
    };
    checkrows(rows, sizeof rows / sizeof rows[0]);
}

TEST(reports_split_over_reads)
{
    // The terminal back-end reads until no byte is there; a report cut in the middle
    // goes on in the next round, and its coordinates never arrive as keys.
    fakepeer peer;
    ansiterminal t;
    peer.start(source_stdio, 80, 24, true);
    wire(peer, t);
    static char const* pieces[] = {"\x1b", "[", "M", " ", "\x7f", "\x7f", "\r", "\n"};
    u32 keys[8], n = 0;
    for (char const* p : pieces) {
        peer.feed(p);
        for (u32 k; (k = t.termgetkey(READCLOCK)) != 0 && n < 8;)
            keys[n++] = k;
    }
    CHECK_EQ(n, 2u);
    CHECK_EQ(keys[0], mouse(mouse_leftdown, 94, 94));
    CHECK_EQ(keys[1], 10u);
    peer.stop();
}

TEST(lone_escape_after_100_ms)
{
    fakepeer peer;
    ansiterminal t;
    peer.start(source_stdio, 80, 24, true);
    wire(peer, t);
    u32 now = READCLOCK;
    peer.feed("\x1b");
    CHECK_EQ(t.termgetkey(now), 0u);
    now += 50;
    CHECK_EQ(t.termgetkey(now), 0u);
    now += 50;
    CHECK_EQ(t.termgetkey(now), 0u);       // exactly 100 ms is not yet more than 100
    now += 1;
    CHECK_EQ(t.termgetkey(now), 27u);
    CHECK_EQ(t.termgetkey(now), 0u);
    // A sequence that goes on in time is no Esc.
    peer.feed("\x1b");
    CHECK_EQ(t.termgetkey(now), 0u);
    now += 99;
    peer.feed("[B");
    CHECK_EQ(t.termgetkey(now), guikey_down);
    peer.stop();
}

// A sequence whose rest comes in time from its ESC goes on; one that is not
// complete after 100 ms ends without a key (Alt+Shift+O sends ESC O alone), and
// what comes later is read afresh. The decoder keeps the bound itself: the result
// is the same whether a read found the quiet before the rest came or the rest was
// already there when the next read came. The clock passes its wrap on the way.
TEST(sequences_cut_in_time)
{
    static const struct {
        char const* name;
        char const* first;
        u32 waitms;
        char const* rest;
        u32 keys[4];
    } cuts[] = {
        {"cut after ESC, in time", "\x1b", 99, "OA", {guikey_up, NONE}},
        {"ESC at the bound, then [", "\x1b", 100, "[A", {guikey_up, NONE}},
        {"ESC past the bound, then [", "\x1b", 101, "[A", {27, '[', 'A', NONE}},
        {"cut after O, in time", "\x1bO", 100, "P", {guikey_f1, NONE}},
        {"cut after O, late", "\x1bO", 101, "P", {'P', NONE}},
        {"keypad cut after O, late", "\x1bO", 101, "M", {'M', NONE}},
        {"Alt+Shift+O, then Shift+B 103 ms on", "\x1bO", 103, "B", {'B', NONE}},
        {"Enter half a second after ESC O", "\x1bO", 500, "\r", {guikey_enter, NONE}},
        {"cut inside the numbers, late", "\x1b[1;", 150, "2A", {'2', 'A', NONE}},
        {"cut inside a byte-form report, late", "\x1b[M ", 101, "!!", {'!', '!', NONE}},
        {"cut inside an SGR report, late", "\x1b[<0;300", 101, ";9M", {';', '9', 'M', NONE}},
        {"cut inside an SGR report, in time", "\x1b[<0;300", 100, ";9M", {mouse(mouse_leftdown, 299, 8), NONE}},
    };
    fakepeer peer;
    ansiterminal t;
    peer.start(source_stdio, 80, 24, true);
    wire(peer, t);
    u32 now = 0u - 250;
    for (u32 pass = 0; pass < 2; pass++) {
        bool quietread = pass == 0;
        for (auto const& c : cuts) {
            kzvtest::setrow(c.name);
            peer.feed(c.first);
            CHECK_EQ(t.termgetkey(now), 0u);
            now += c.waitms;
            u32 const* want = c.keys;
            if (quietread && want[0] == 27)
                CHECK_EQ(t.termgetkey(now), *want++);     // a lone ESC is Esc at once
            else if (quietread)
                CHECK_EQ(t.termgetkey(now), 0u);
            peer.feed(c.rest);
            u32 count = 0;
            while (want[count] != NONE)
                count++;
            CHECK_EQ(readkeys(t, want, count, now), count);
        }
    }
    peer.stop();
}

// A peer whose byte at `heldat` comes only once the sequence's bound has passed
// since `heldfrom`: a read that the system holds up inside one call for a key.
namespace {

u32 heldfrom, heldat;

sptr heldpeer_concb(void* self, unsigned cmd, int a, int b, void const* p)
{
    fakepeer* f = (fakepeer*)self;
    if (cmd == stream_getbyte && f->scriptpos == heldat)
        while (os_getms32() - heldfrom <= KEY_ESCAPEMS)
            os_sleep(5);
    return fakepeer_concb(self, cmd, a, b, p);
}

} // namespace

// The clock the program reads dates each byte as it is read, not the call that
// reads it: ESC O then, past the bound, M in the same call is the letter, where
// ESC O M read at once is the keypad's Enter.
TEST(keys_dated_as_each_byte_is_read)
{
    static const struct {
        char const* name;
        u32 heldat;
        u32 key;
    } reads[] = {
        {"ESC O M at once", 0xFFFFFFFF, 10},
        {"M read past the bound", 2, 'M'},
    };
    for (auto const& r : reads) {
        kzvtest::setrow(r.name);
        fakepeer peer;
        ansiterminal t;
        peer.start(source_stdio, 80, 24, true);
        peer.callback = heldpeer_concb;
        wire(peer, t);
        peer.feed("\x1bOM");
        heldfrom = os_getms32();
        heldat = r.heldat;
        CHECK_EQ(t.termgetkey(), r.key);
        peer.stop();
    }
}

TEST(decoder_state_record)
{
    keydecoder d;
    d.reset();
    CHECK(!d.haspushback());
    CHECK_EQ(d.feed('\r', 0), 10u);
    CHECK_EQ(d.feed('q', 0), 0u);       // after CR, another key waits
    CHECK(d.haspushback());
    CHECK_EQ(d.takepushback(), (u8)'q');
    CHECK(!d.haspushback());
    u8 const report[] = {27, '[', 'M', 34, 40, 50};
    u32 k = 0;
    for (u8 b : report)
        k = d.feed(b, 0);
    CHECK_EQ(k, mouse(mouse_rightdown, 7, 17));
    CHECK_EQ(d.pointercolumn, 7);
    CHECK_EQ(d.pointerrow, 17);
    CHECK_EQ(d.button, mouse_rightdown);
}

TEST(a_flood_of_input_is_taken_in_bounded_steps)
{
    fakepeer peer;
    ansiterminal t;
    peer.start(source_stdio, 80, 24, true);
    wire(peer, t);
    // Sequences that give no key, each ended by the next one's ESC (a byte fed
    // twice): each call stops after its bound of bytes taken, the rest waits.
    u32 sequences = TERM_KEYBYTES, n = 3 * sequences + 2;
    char* bytes = (char*)process->pool.getmem(n);
    for (u32 i = 0; i < sequences; i++) {
        bytes[3 * i] = 27;
        bytes[3 * i + 1] = '[';
        bytes[3 * i + 2] = '9';
    }
    bytes[n - 2] = '~';
    bytes[n - 1] = 'k';
    peer.feed(bytes, n);
    u32 calls = 0, key = 0;
    while (!key && calls < 10) {
        key = t.termgetkey(READCLOCK);
        calls++;
        if (!key)
            CHECK_EQ(peer.scriptpos, calls * TERM_KEYBYTES);
    }
    CHECK_EQ(key, (u32)'k');
    CHECK_EQ(calls, 4u);
    process->pool.free_int(bytes);
    peer.stop();
}

TEST(waiting_for_a_key)
{
    fakepeer peer;
    ansiterminal t;
    peer.start(source_stdio, 80, 24, true);
    wire(peer, t);
    peer.feed("\x1b[C");
    CHECK_EQ(t.callback(&t, termcmd_waitkey, 0, 0, nullptr), (sptr)guikey_right);
    peer.feed("g");
    CHECK_EQ(t.callback(&t, termcmd_getkey, 0, 0, nullptr), (sptr)'g');
    CHECK_EQ(t.callback(&t, termcmd_getkey, 0, 0, nullptr), 0);
    // A process that is ending gets 0 at once.
    u8 saved = process->exitrequested;
    process->exitrequested = 1;
    CHECK_EQ(t.termwaitkey(), 0u);
    process->exitrequested = saved;
    peer.stop();
}
