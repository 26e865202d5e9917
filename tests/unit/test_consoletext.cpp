// The runs of UTF-16 that the Windows layer writes to a console, run on every
// build against a recording sink: every character arrives once and whole, in
// order, whether a run ends inside it or a call does; a zero byte is a unit of
// its own; and a sink that fails makes the count taken say how much went out.
#include "../harness/harness.h"
#include "../../framework/str.h"
#include "../../platform/windows/consoletext.h"

using namespace kzv;
using kzvtest::setrow;

const u32 RECORDED_CAPACITY = 2048;

// What the console was given, and the size of every write; `failat` makes the
// write of that number (from 1) fail.
struct recording {
    u16 units[RECORDED_CAPACITY];
    u32 count;
    u32 writes;
    u32 largest;
    u32 failat;
};

static bool record(void* context, u16 const* units, u32 count)
{
    recording& r = *(recording*)context;
    r.writes++;
    if (r.writes == r.failat || r.count + count > RECORDED_CAPACITY)
        return false;
    for (u32 i = 0; i < count; i++)
        r.units[r.count++] = units[i];
    if (count > r.largest)
        r.largest = count;
    return true;
}

static void startrecording(recording& r, u32 failat = 0)
{
    r.count = 0;
    r.writes = 0;
    r.largest = 0;
    r.failat = failat;
}

// `ascii` ASCII letters, then `repeat` times the character `utf8` (whose UTF-16
// form is the units `wide`, `widecount` of them), then "!".
struct textrow {
    char const* name;
    u32 ascii;
    char const* utf8;
    u16 wide[2];
    u32 widecount;
    u32 repeat;
};

static textrow const texts[] = {
    {"256th byte the lead of two", 41, "\xC3\xA9", {0xE9}, 1, 150},
    {"256th byte the end of two", 40, "\xC3\xA9", {0xE9}, 1, 150},
    {"three bytes, cut after one", 255, "\xE2\x82\xAC", {0x20AC}, 1, 100},
    {"three bytes, cut after two", 254, "\xE2\x82\xAC", {0x20AC}, 1, 100},
    {"four bytes, a pair, cut after three", 253, "\xF0\x9F\x98\x80", {0xD83D, 0xDE00}, 2, 80},
    {"several runs of two-byte characters", 1, "\xC3\xA9", {0xE9}, 1, 700},
    {"ASCII alone, past two runs", 600, "", {0}, 0, 0},
};

static u32 maketext(textrow const& t, char* out)
{
    u32 n = 0;
    for (u32 i = 0; i < t.ascii; i++)
        out[n++] = (char)('a' + i % 26);
    u32 length = strlen(t.utf8);
    for (u32 i = 0; i < t.repeat; i++)
        for (u32 k = 0; k < length; k++)
            out[n++] = t.utf8[k];
    out[n++] = '!';
    return n;
}

static bool arrivedwhole(recording const& r, textrow const& t)
{
    u32 n = 0;
    for (u32 i = 0; i < t.ascii; i++)
        if (n >= r.count || r.units[n++] != 'a' + i % 26)
            return false;
    for (u32 i = 0; i < t.repeat; i++)
        for (u32 k = 0; k < t.widecount; k++)
            if (n >= r.count || r.units[n++] != t.wide[k])
                return false;
    return n + 1 == r.count && r.units[n] == '!';
}

TEST(text_in_one_call_arrives_whole_across_runs)
{
    for (auto const& t : texts) {
        setrow(t.name);
        char text[1600];
        u32 length = maketext(t, text);
        recording r;
        startrecording(r);
        consoleheld held = {};
        CHECK_EQ(consoletext_write(held, text, length, record, &r), length);
        CHECK(arrivedwhole(r, t));
        CHECK_EQ(held.length, 0);
        CHECK(r.largest <= CONSOLETEXT_CHUNK);
    }
    setrow(nullptr);
}

// printf hands its text over in pieces of its own size: every cut point, a
// character's first byte among them, gives the same text.
TEST(text_in_pieces_arrives_whole_at_every_cut)
{
    static const u32 pieces[] = {1, 2, 3, 5, 7, 64, 255, 256, 257};
    for (auto const& t : texts) {
        setrow(t.name);
        char text[1600];
        u32 length = maketext(t, text);
        for (u32 piece : pieces) {
            recording r;
            startrecording(r);
            consoleheld held = {};
            for (u32 at = 0; at < length; at += piece) {
                u32 n = length - at < piece ? length - at : piece;
                CHECK_EQ(consoletext_write(held, text + at, n, record, &r), n);
            }
            CHECK(arrivedwhole(r, t));
            CHECK_EQ(held.length, 0);
        }
    }
    setrow(nullptr);
}

TEST(a_character_cut_at_the_end_waits_for_its_rest)
{
    recording r;
    startrecording(r);
    consoleheld held = {};
    CHECK_EQ(consoletext_write(held, "a\xE2\x82", 3, record, &r), 3);
    CHECK_EQ(r.count, 1);
    CHECK_EQ(held.length, 2);
    CHECK_EQ(consoletext_write(held, "\xAC", 1, record, &r), 1);
    u16 const expected[] = {'a', 0x20AC};
    CHECK_EQ(r.count, 2);
    CHECK_MEM(r.units, expected, sizeof expected);
    CHECK_EQ(held.length, 0);
}

// A zero byte ends nothing: it and what follows it reach the console, and a cut
// character before it goes out as the stray byte it is.
TEST(a_zero_byte_is_a_unit_of_its_own)
{
    recording r;
    startrecording(r);
    consoleheld held = {};
    CHECK_EQ(consoletext_write(held, "x\0y\xC3\0z", 6, record, &r), 6);
    u16 const expected[] = {'x', 0, 'y', 0xC3, 0, 'z'};
    CHECK_EQ(r.count, 6);
    CHECK_MEM(r.units, expected, sizeof expected);
    CHECK_EQ(held.length, 0);
}

// The count taken stops at the last run the console took, never at the length
// given, and nothing stays held for a later call to send out of order.
TEST(a_failed_write_answers_with_what_went_out)
{
    static const struct {
        char const* name;
        u32 ascii;
        u32 failat;
        u32 taken;
    } rows[] = {
        {"the first run", 600, 1, 0},
        {"the second run", 600, 2, 256},
        {"the last, short run", 600, 3, 512},
        {"a run after a cut character", 255, 2, 255},
    };
    for (auto const& row : rows) {
        setrow(row.name);
        char text[700];
        u32 length = 0;
        for (u32 i = 0; i < row.ascii; i++)
            text[length++] = 'a';
        for (u32 i = 0; i < 20; i++) {
            text[length++] = '\xC3';
            text[length++] = '\xA9';
        }
        text[length++] = '\xC3';     // cut: held when everything else went out
        recording r;
        startrecording(r, row.failat);
        consoleheld held = {};
        CHECK_EQ(consoletext_write(held, text, length, record, &r), row.taken);
        CHECK_EQ(held.length, 0);
    }
    setrow(nullptr);
    recording r;
    startrecording(r, 2);
    consoleheld held = {};
    CHECK_EQ(consoletext_write(held, "ab\0c", 4, record, &r), 2);     // the zero unit failed
}
