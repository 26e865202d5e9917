// UTF-8 to UTF-16 decoding (valid, invalid and cut sequences, destination bounds
// with guard units), the cut of UTF-8 text between characters, the encoder round
// trip and the wide-string routines.
#include "../harness/harness.h"
#include "../../framework/memprim.h"
#include "../../framework/str.h"
#include "test_strwide_cases.h"

using namespace kzv;

static u32 const GUARDUNITS = 16;
static u16 const GUARD = 0xBEEF;

struct decoderow {
    char const* name;
    char const* source;
    u32 capacity;           // destination units, terminator included
    u16 expect[8];          // the units, then 0
};

static decoderow const decoderows[] = {
    {"ASCII", "abc", 16, {'a', 'b', 'c', 0}},
    {"two-byte sequence", "caf\xC3\xA9", 16, {'c', 'a', 'f', 0xE9, 0}},
    {"three-byte sequence", "\xE2\x82\xAC", 16, {0x20AC, 0}},
    {"four-byte sequence keeps 16 bits", "\xF0\x9F\x98\x80!", 16, {0xF600, '!', 0}},
    {"Latin-1 byte at the end", "caf\xE9", 16, {'c', 'a', 'f', 0xE9, 0}},
    {"Latin-1 bytes inside", "\xE9t\xE9", 16, {0xE9, 't', 0xE9, 0}},
    {"three-byte sequence cut by the end", "x\xE2\x82", 16, {'x', 0xE2, 0x82, 0}},
    {"four-byte sequence cut by the end", "\xF0\x9F\x98", 16, {0xF0, 0x9F, 0x98, 0}},
    {"lead byte before ASCII", "\xC3(", 16, {0xC3, '(', 0}},
    {"second continuation missing", "\xE2\x82" "A", 16, {0xE2, 0x82, 'A', 0}},
    {"stray continuation byte", "\x80z", 16, {0x80, 'z', 0}},
    {"F8 to FF stand alone", "\xF8\x80\xFF", 16, {0xF8, 0x80, 0xFF, 0}},
    {"sequence of value 0 dropped", "\xC0\x80x", 16, {'x', 0}},
    {"capacity cuts", "abcdef", 4, {'a', 'b', 'c', 0}},
    {"capacity cuts before a sequence", "ab\xC3\xA9", 3, {'a', 'b', 0}},
    {"capacity 1", "abc", 1, {0}},
    {"empty", "", 8, {0}},
};

static u32 unitcount(u16 const* u)
{
    u32 n = 0;
    while (u[n])
        n++;
    return n;
}

TEST(utf82unicode)
{
    // Each row refills the whole buffer with GUARD, so a unit the decoder writes past the row's
    // capacity shows up even though the largest capacity is 16.
    u16 dst[16 + GUARDUNITS];
    // Each row is checked three ways: the return value equals the count of expected units, the
    // units and their terminator match, and every unit from the capacity on still holds GUARD. For
    // "capacity cuts", capacity 4 holds 'a', 'b', 'c' and the terminator, and dst[4] onward must
    // stay untouched.
    for (auto const& r : decoderows) {
        kzvtest::setrow(r.name);
        for (u16& u : dst)
            u = GUARD;
        u32 written = str_utf82unicode(r.source, dst, r.capacity);
        u32 expected = unitcount(r.expect);
        CHECK_EQ(written, expected);
        // Units are two bytes wide. For "ASCII", expected is 3, so 8 bytes are compared: three
        // units and the terminator.
        CHECK_MEM(dst, r.expect, (expected + 1) * 2);
        bool untouched = true;
        // The scan starts at the capacity, so it checks only the units the decoder must leave
        // alone, not the ones it may use.
        for (u32 i = r.capacity; i < sizeof dst / sizeof dst[0]; i++)
            untouched = untouched && dst[i] == GUARD;
        CHECK(untouched);
    }
    kzvtest::setrow(nullptr);

    // With capacity 0 nothing may be written, not even a terminator, so the guard in dst[0] must
    // survive. A null source still writes an empty string, and a null destination returns 0.
    dst[0] = GUARD;
    CHECK_EQ(str_utf82unicode("abc", dst, 0), 0);
    CHECK_EQ(dst[0], GUARD);
    CHECK_EQ(str_utf82unicode(nullptr, dst, 4), 0);
    CHECK_EQ(dst[0], 0);
    CHECK_EQ(str_utf82unicode("abc", nullptr, 4), 0);
}

// Random sources decoded by Python (see the generator script).
TEST(peercases)
{
    // Every mismatch is counted, but only the first five (post-increment, so counts 0 to 4 pass)
    // print their source and a check. The final check reports the total.
    u32 wrong = 0;
    for (auto const& c : peercases) {
        // The capacity of PEERCASE_MAXUNITS + 1 lets every case's units and its terminator fit, so
        // no case is cut by the destination.
        u16 dst[PEERCASE_MAXUNITS + 1];
        u32 n = str_utf82unicode(c.source, dst, PEERCASE_MAXUNITS + 1);
        bool same = n == c.count;
        // Units are compared only while the counts agree, and the loop stops at the first unit
        // that differs.
        for (u32 i = 0; same && i < n; i++)
            same = dst[i] == c.units[i];
        if (!same && wrong++ < 5) {
            kzvtest::note("decoding differs from the peer for this source:");
            kzvtest::note(c.source);
            CHECK_EQ(n, c.count);
        }
    }
    CHECK_EQ(wrong, 0);
}

// Sources that end exactly at their terminator, so that ASan reports any read
// beyond it.
TEST(utf82unicodeneverreadspasttheend)
{
    // Each array ends right after an incomplete sequence. The decoder must fall back to one unit
    // per byte without looking past the terminator.
    static char const cut2[] = {'a', (char)0xC3, 0};
    static char const cut3[] = {(char)0xE2, (char)0x82, 0};
    static char const cut4[] = {(char)0xF0, (char)0x9F, (char)0x98, 0};
    static char const* const sources[] = {cut2, cut3, cut4};
    u16 dst[8];
    for (char const* s : sources) {
        u32 n = str_utf82unicode(s, dst, 8);
        CHECK_EQ(n, strlen(s));               // every byte stands alone
        // The (u8) cast keeps a byte such as 0xC3 from comparing as a negative value where char is
        // signed.
        CHECK_EQ(dst[n - 1], (u8)s[n - 1]);
    }
}

// Every cut of every decoder row, its bytes at the very end of an array with no
// terminator behind them (so that ASan reports a read past the length), decodes
// as the same bytes terminated.
TEST(utf82unicodeoflengthdecodesascutbyaterminator)
{
    // ROOM bounds both the prefix length k and the buffers, so each memcpy stays inside its array.
    const u32 ROOM = 16;
    for (auto const& r : decoderows) {
        kzvtest::setrow(r.name);
        u32 bytes = strlen(r.source);
        // k runs over every prefix length, from 0 up to the whole source.
        for (u32 k = 0; k <= bytes && k <= ROOM; k++) {
            char tail[ROOM];
            char terminated[ROOM + 1];
            // The k bytes sit at the very end of tail, so any read at tail[ROOM] or beyond leaves
            // the array. The length form must stop on its own.
            memcpy(tail + ROOM - k, r.source, k);
            memcpy(terminated, r.source, k);
            terminated[k] = 0;
            u16 bylength[ROOM + 1], byterminator[ROOM + 1];
            // The length form and the terminated form use the same capacity. Their return values,
            // units and terminators must all agree.
            u32 n = str_utf82unicode(tail + ROOM - k, k, bylength, r.capacity);
            CHECK_EQ(n, str_utf82unicode(terminated, byterminator, r.capacity));
            CHECK_MEM(bylength, byterminator, (n + 1) * 2);
        }
    }
    kzvtest::setrow(nullptr);
    // A length past the terminator stops there; a null source gives "".
    u16 dst[8];
    // A length of 40 runs past the 3-byte string. Decoding stops at the terminator, and the cut
    // lead byte 0xC3 stands alone as unit 0xC3.
    CHECK_EQ(str_utf82unicode("ab\xC3", 40, dst, 8), 3);
    CHECK_EQ(dst[2], 0xC3);
    CHECK_EQ(str_utf82unicode("abc", STR_TOTERMINATOR, dst, 8), 3);
    CHECK_EQ(str_utf82unicode(nullptr, 4, dst, 8), 0);
    CHECK_EQ(dst[0], 0);
}

TEST(utf82unicode_ch)
{
    // Each row gives four bytes, the expected code, and the expected out-value n. Valid sequences
    // give n as the number of continuation bytes used (1, 2 or 3). Invalid leads return themselves
    // with n = 0. ASCII returns 0 with n = -1. The four-byte row keeps the low 16 bits of 0x1F600,
    // which is 0xF600.
    static struct { char const* name; u8 b[4]; u16 code; int n; } const rows[] = {
        {"ASCII", {'A', 0, 0, 0}, 0, -1},
        {"two bytes", {0xC3, 0xA9, 0, 0}, 0xE9, 1},
        {"lowest two-byte", {0xC2, 0x80, 0, 0}, 0x80, 1},
        {"three bytes", {0xE2, 0x82, 0xAC, 0}, 0x20AC, 2},
        {"highest three-byte", {0xEF, 0xBF, 0xBF, 0}, 0xFFFF, 2},
        {"four bytes", {0xF0, 0x9F, 0x98, 0x80}, 0xF600, 3},
        {"stray continuation", {0x80, 0x80, 0x80, 0x80}, 0x80, 0},
        {"cut at the second byte", {0xE2, 0x82, 0, 0}, 0xE2, 0},
        {"second byte not a continuation", {0xC3, 0xC3, 0xA9, 0}, 0xC3, 0},
        {"F8", {0xF8, 0x88, 0x80, 0x80}, 0xF8, 0},
        {"FF", {0xFF, 0x80, 0x80, 0x80}, 0xFF, 0},
    };
    for (auto const& r : rows) {
        kzvtest::setrow(r.name);
        // n is preset to 99, so a call that leaves n unset fails the check.
        int n = 99;
        CHECK_EQ(str_utf82unicode_ch(r.b[0], r.b[1], r.b[2], r.b[3], n), r.code);
        CHECK_EQ((s64)n, (s64)r.n);
    }
    kzvtest::setrow(nullptr);
}

// Titles of `lead` letters and a tail, cut to a number of characters and bytes.
TEST(cutbetweencharacters)
{
    // Each row builds a source of `lead` letters 'a' followed by `tail`, and expects the byte
    // length of the prefix that fits both limits. For "e-acute across a 120-byte limit", 119 + 2 =
    // 121 bytes would split the sequence, so the prefix stops at 119. For "euro sign ending a
    // 120-byte limit", 117 + 3 = 120 bytes fit exactly.
    static struct { char const* name; u32 lead; char const* tail; u32 characters, bytes, expect; } const rows[] = {
        {"119 letters and e-acute are 120 characters", 119, "\xC3\xA9", 120, 1000, 121},
        {"e-acute as the 121st character", 120, "\xC3\xA9", 120, 1000, 120},
        {"e-acute across a 120-byte limit", 119, "\xC3\xA9", 1000, 120, 119},
        {"emoji across a 120-byte limit", 118, "\xF0\x9F\x98\x80", 1000, 120, 118},
        {"emoji within 120 characters", 118, "\xF0\x9F\x98\x80" "b", 120, 1000, 123},
        {"emoji as the 121st character", 120, "\xF0\x9F\x98\x80", 120, 1000, 120},
        {"euro sign ending a 120-byte limit", 117, "\xE2\x82\xAC", 1000, 120, 120},
        {"exactly 120 letters", 120, "", 120, 120, 120},
        {"121 letters", 121, "", 120, 1000, 120},
        {"stray continuations count one each", 0, "\x80\x80\xFF" "a", 2, 1000, 2},
        {"lead byte before a letter stands alone", 0, "\xC3(", 1, 1000, 1},
        {"sequence cut by the terminator", 0, "\xE2\x82", 1, 1000, 1},
        {"F8 and a continuation are two", 0, "\xF8\x80", 1, 1000, 1},
        {"no characters", 3, "", 0, 1000, 0},
        {"no bytes", 3, "", 10, 0, 0},
        {"empty", 0, "", 10, 10, 0},
    };
    char source[200], copy[200];
    for (auto const& r : rows) {
        kzvtest::setrow(r.name);
        memset(source, 'a', r.lead);
        source[r.lead] = 0;
        // strcat here takes a bound, sizeof source - 1, that caps how much of the tail can be
        // appended.
        strcat(source, r.tail, sizeof source - 1);
        CHECK_EQ(str_utf8prefix(source, r.characters, r.bytes), r.expect);
        // The copy's capacity is the byte limit and its terminator.
        u32 capacity = kzv_min<u32>(r.bytes + 1, sizeof copy - 1);
        memset(copy, 'G', sizeof copy);
        u32 n = str_copycharacters(copy, capacity, source, r.characters);
        // The copy returns the prefix length, further cut to the capacity's room of capacity - 1
        // bytes. The "no bytes" row has capacity 1 and copies 0 bytes.
        CHECK_EQ(n, kzv_min(r.expect, capacity - 1));
        CHECK_MEM(copy, source, n);
        CHECK_EQ(copy[n], 0);
        CHECK_EQ(copy[capacity], 'G');
    }
    kzvtest::setrow(nullptr);
    // A null source gives 0 from both routines, and the copy still writes an empty string. A null
    // destination returns 0.
    CHECK_EQ(str_utf8prefix(nullptr, 10, 10), 0);
    copy[0] = 'G';
    CHECK_EQ(str_copycharacters(copy, sizeof copy, nullptr, 10), 0);
    CHECK_EQ(copy[0], 0);
    CHECK_EQ(str_copycharacters(nullptr, 10, "abc", 10), 0);
    // Sources that end at their terminator: ASan sees any read beyond it.
    static char const cut[] = {'a', (char)0xF0, (char)0x9F, 0};
    // After 'a', the lead 0xF0 and the byte 0x9F are cut by the terminator, so each counts as its
    // own character: three in all. A limit of two characters keeps 2 bytes.
    CHECK_EQ(str_utf8prefix(cut, 10, 10), 3);
    CHECK_EQ(str_utf8prefix(cut, 2, 10), 2);
}

TEST(unicode2utf81byte)
{
    // The rows sit at the edges of the one-, two- and three-byte forms (0x7F/0x80, 0x7FF/0x800).
    // 0xFFFF encodes to no bytes at all.
    static struct { u16 unit; char const* bytes; } const rows[] = {
        {0x41, "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0xE9, "\xC3\xA9"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0x20AC, "\xE2\x82\xAC"},
        {0xFFFE, "\xEF\xBF\xBE"},
        {0xFFFF, ""},
    };
    for (auto const& r : rows) {
        char out[4] = {'G', 'G', 'G', 'G'};
        u32 n = str_unicode2utf81byte(r.unit, out);
        CHECK_EQ(n, strlen(r.bytes));
        // out is filled with 'G', so CHECK_STR passes only if the encoder writes a terminator
        // after its bytes.
        CHECK_STR(out, r.bytes);
    }
}

// Every unit from 1 to 0xFFFE survives encoding and decoding.
TEST(roundtrip)
{
    u32 bad = 0;
    // The loop skips 0 and 0xFFFF, which encodes to nothing. Each other unit must decode back to
    // exactly one equal unit.
    for (u32 u = 1; u < 0xFFFF; u++) {
        char bytes[4];
        str_unicode2utf81byte((u16)u, bytes);
        u16 back[4];
        if (str_utf82unicode(bytes, back, 4) != 1 || back[0] != u)
            bad++;
    }
    CHECK_EQ(bad, 0);
}

TEST(utf82unicodecat)
{
    u16 dst[6 + GUARDUNITS];
    for (u16& u : dst)
        u = GUARD;
    dst[0] = 'a';
    dst[1] = 'b';
    dst[2] = 0;
    // "ab" plus a terminator in capacity 6 leaves room for three units, so 'c', 0xE9 and 'd' are
    // appended and "ef" is dropped. The return value is the number of units appended.
    CHECK_EQ(str_utf82unicodecat(dst, "c\xC3\xA9" "def", 6), 3);   // room for three
    static u16 const expect[] = {'a', 'b', 'c', 0xE9, 'd', 0, GUARD};
    CHECK_MEM(dst, expect, sizeof expect);

    // Five units and a terminator fill all six places, so nothing is appended and the contents
    // stay the same.
    CHECK_EQ(str_utf82unicodecat(dst, "x", 6), 0);                   // full already
    CHECK_MEM(dst, expect, sizeof expect);

    u16 unterminated[3] = {'a', 'b', 'c'};
    // With no terminator within the capacity, the last unit becomes the terminator, which cuts
    // 'c'.
    CHECK_EQ(str_utf82unicodecat(unterminated, "x", 3), 0);          // cut, never past 3
    CHECK_EQ(unterminated[2], 0);

    u16 empty[4] = {0, GUARD, GUARD, GUARD};
    // An empty string with capacity 4 takes both units of "xy". A null destination or zero
    // capacity returns 0.
    CHECK_EQ(str_utf82unicodecat(empty, "xy", 4), 2);
    CHECK_EQ(empty[1], 'y');
    CHECK_EQ(str_utf82unicodecat(nullptr, "x", 4), 0);
    CHECK_EQ(str_utf82unicodecat(empty, "x", 0), 0);
}

TEST(widestrings)
{
    static u16 const abc[] = {'a', 'B', 0xE9, 0xFFE9, 0};
    CHECK_EQ(strlen(abc), 4);
    // The cast selects the wide overload; a null wide string has length 0.
    CHECK_EQ(strlen((u16 const*)nullptr), 0);

    u16 copy[8];
    for (u16& u : copy)
        u = GUARD;
    // strcpy copies at most the given number of units, terminates, and returns the units copied.
    // copy[3] keeps GUARD, so nothing is written beyond the terminator.
    CHECK_EQ(strcpy(copy, abc, 2), 2);
    CHECK_EQ(copy[0], 'a');
    CHECK_EQ(copy[1], 'B');
    CHECK_EQ(copy[2], 0);
    CHECK_EQ(copy[3], GUARD);
    CHECK_EQ(strcpy(copy, abc, 10), 4);
    CHECK_EQ(copy[4], 0);
    CHECK_EQ(strcpy(copy, (u16 const*)nullptr, 3), 0);

    CHECK(strchr(abc, 'B') == abc + 1);
    CHECK(strchr(abc, 'b') == nullptr);
    // Searching for 0 returns null, not the terminator's address.
    CHECK(strchr(abc, 0) == nullptr);
    CHECK(strchr(abc, (char)0xE9) == abc + 3);    // the byte taken as signed: 0xFFE9
    static u16 const none[] = {0};
    CHECK(strchr(none, 'a') == nullptr);
    // On a non-const array, strchr's result can be written through.
    u16 modifiable[] = {'x', '/', 'y', 0};
    *strchr(modifiable, '/') = '\\';
    CHECK_EQ(modifiable[1], '\\');

    // Only 'A' to 'Z' are lowered. '[', just past 'Z', and the non-ASCII 0xC9 and 0x141 stay as
    // they are.
    CHECK_EQ(str_widechartolower('A'), 'a');
    CHECK_EQ(str_widechartolower('Z'), 'z');
    CHECK_EQ(str_widechartolower('['), '[');
    CHECK_EQ(str_widechartolower(0xC9), 0xC9);
    CHECK_EQ(str_widechartolower(0x141), 0x141);
}
