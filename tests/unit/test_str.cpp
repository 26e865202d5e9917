// Byte-string routines: comparison, bounded copies (guard bytes behind every
// bound), search, atoi, the small parsers, the line splitter and the sort.
#include "../harness/harness.h"
#include "../../framework/str.h"
#include "../../framework/sysprocess.h"

using namespace kzv;

// A null of type char const*, so rows and calls pass a real string pointer rather than nullptr_t.
static char const* const nul = nullptr;

TEST(lengths)
{
    CHECK_EQ(strlen(nul), 0);
    CHECK_EQ(strlen(""), 0);
    CHECK_EQ(strlen("abc"), 3);
    CHECK_EQ(strlen("caf\xC3\xA9"), 5);      // bytes, not characters
}

// One table row: its label, the two inputs and the expected answer of the predicate.
struct pairrow { char const* name; char const* a; char const* b; bool expect; };

// Labels each row before its check so a failure names the row, then clears the label so later
// checks are not reported under the last row.
static void runpairs(pairrow const* rows, u32 count, bool (*f)(char const*, char const*))
{
    for (u32 i = 0; i < count; i++) {
        kzvtest::setrow(rows[i].name);
        CHECK_EQ(f(rows[i].a, rows[i].b), rows[i].expect);
    }
    kzvtest::setrow(nullptr);
}

// A null pointer never compares equal, not even to another null.
TEST(streq)
{
    static pairrow const rows[] = {
        {"both null", nul, nul, false},
        {"a null", nul, "", false},
        {"b null", "", nul, false},
        {"both empty", "", "", true},
        {"equal", "abc", "abc", true},
        {"prefix", "ab", "abc", false},
        {"longer", "abc", "ab", false},
        {"case counts", "abc", "abC", false},
    };
    runpairs(rows, sizeof rows / sizeof rows[0], streq);
}

// The second argument is the prefix: a null prefix acts as empty and matches anything, while a
// null text matches nothing.
TEST(streqbegin)
{
    static pairrow const rows[] = {
        {"empty prefix", "abc", "", true},
        {"both empty", "", "", true},
        {"prefix", "abcdef", "abc", true},
        {"whole", "abc", "abc", true},
        {"longer prefix", "ab", "abc", false},
        {"differs", "abd", "abc", false},
        {"case counts", "Abc", "abc", false},
        {"null prefix", "abc", nul, true},
        {"null text", nul, "a", false},
    };
    runpairs(rows, sizeof rows / sizeof rows[0], streqbegin);
}

// Only ASCII letters are folded; the two-byte letters here differ in their second byte and must
// not match.
TEST(strcaseeqbegin)
{
    static pairrow const rows[] = {
        {"upper text", "HOME=/root", "home=", true},
        {"upper prefix", "path=/bin", "PATH=", true},
        {"differs", "HOMER", "home=", false},
        {"only ASCII folds", "\xC3\x89", "\xC3\xA9", false},
        {"longer prefix", "ho", "home", false},
        {"empty prefix", "x", "", true},
    };
    runpairs(rows, sizeof rows / sizeof rows[0], strcaseeqbegin);
}

// A null text behaves as empty here, so it still ends in the empty ending, and a null ending
// matches any text.
TEST(streqend)
{
    static pairrow const rows[] = {
        {"empty ending", "abc", "", true},
        {"ending longer than text", "le", "file", false},
        {"ending", "velkrafile", "file", true},
        {"whole", "dir", "dir", true},
        {"case counts", "FILE", "file", false},
        {"null text, empty ending", nul, "", true},
        {"null text", nul, "a", false},
        {"null ending", "abc", nul, true},
        {"not at the end", "filex", "file", false},
    };
    runpairs(rows, sizeof rows / sizeof rows[0], streqend);
}

// The order the rows require: ASCII letters are compared after folding to lower case, so "_"
// (0x5F) and digits sort before letters; empty and prefix strings sort first; bytes from 0x80 up
// sort before all ASCII, with 0xFF after 0x80; either null gives false.
TEST(strcasegreater)
{
    static pairrow const rows[] = {
        {"B after a", "B", "a", true},
        {"a not after A", "a", "A", false},
        {"A not after a", "A", "a", false},
        {"equal", "abc", "abc", false},
        {"a empty", "", "a", false},
        {"b empty", "a", "", true},
        {"longer after its prefix", "ab", "A", true},
        {"prefix not after", "a", "ab", false},
        {"a null", nul, "a", false},
        {"b null", "a", nul, false},
        {"high bytes sort before ASCII", "\xE9", "a", false},
        {"ASCII after high bytes", "a", "\xE9", true},
        {"0xFF before 0x80", "\xFF", "\x80", true},
        {"digits before letters", "1", "a", false},
        {"underscore after upper-case letters folded", "_", "Z", false},
    };
    runpairs(rows, sizeof rows / sizeof rows[0], strcasegreater);
}

TEST(lowercase)
{
    // '@' and '[' lie just outside 'A' to 'Z' and must stay; so must the byte 0xC9.
    CHECK_EQ(str_chartolower('A'), 'a');
    CHECK_EQ(str_chartolower('Z'), 'z');
    CHECK_EQ(str_chartolower('@'), '@');
    CHECK_EQ(str_chartolower('['), '[');
    CHECK_EQ((u8)str_chartolower((char)0xC9), 0xC9);
    char s[] = "MiXeD 123 \xC3\x89";
    str_tolower(s);
    CHECK_STR(s, "mixed 123 \xC3\x89");
    str_tolower(nullptr);
}

// A buffer with guard bytes: every byte beyond `room` must stay 'G'.
struct guarded {
    // Thirty-two bytes are enough for every text the copy tests write.
    char bytes[32];
    // Fills every byte with 'G', then copies text including its terminator, so bytes past the text
    // stay guards.
    void fill(char const* text)
    {
        for (u32 i = 0; i < sizeof bytes; i++)
            bytes[i] = 'G';
        if (text)
            for (u32 i = 0; i <= strlen(text); i++)
                bytes[i] = text[i];
    }
    // True when every byte from room to the end is still a guard, i.e. nothing was written there.
    bool untouchedfrom(u32 room) const
    {
        for (u32 i = room; i < sizeof bytes; i++)
            if (bytes[i] != 'G')
                return false;
        return true;
    }
};

TEST(strcpy)
{
    guarded g;
    g.fill(nullptr);
    // The bound counts characters without the terminator: three letters and a terminator are
    // written, so index 4 on stays a guard.
    CHECK_EQ(strcpy(g.bytes, "abcdef", 3), 3);
    CHECK_STR(g.bytes, "abc");
    CHECK(g.untouchedfrom(4));

    g.fill(nullptr);
    CHECK_EQ(strcpy(g.bytes, "ab", 10), 2);
    CHECK_STR(g.bytes, "ab");
    CHECK(g.untouchedfrom(3));

    g.fill(nullptr);
    // A bound of 0 still writes the terminator, so only byte 0 changes.
    CHECK_EQ(strcpy(g.bytes, "abc", 0), 0);
    CHECK_STR(g.bytes, "");
    CHECK(g.untouchedfrom(1));

    g.fill(nullptr);
    // A null source writes nothing at all, not even a terminator.
    CHECK_EQ(strcpy(g.bytes, nul, 5), 0);
    CHECK(g.untouchedfrom(0));
    CHECK_EQ(strcpy(nullptr, "abc", 5), 0);
}

TEST(strcat)
{
    guarded g;
    g.fill("abcde");
    // The bound is the total length: 5 existing plus 2 of the 3 new characters make 7, with the
    // terminator at index 7.
    strcat(g.bytes, "xyz", 7);                // 2 of 3 fit
    CHECK_STR(g.bytes, "abcdexy");
    CHECK(g.untouchedfrom(8));

    g.fill("abcdefghij");
    // The existing text is already longer than the bound of 4, so it is cut to four characters and
    // nothing is appended.
    strcat(g.bytes, "xyz", 4);                // already longer: cut, nothing added
    CHECK_STR(g.bytes, "abcd");

    g.fill("");
    strcat(g.bytes, "xyz", 10);
    CHECK_STR(g.bytes, "xyz");

    g.fill("ab");
    strcat(g.bytes, nul, 10);
    CHECK_STR(g.bytes, "ab");
    strcat(nullptr, "x", 10);

    // A destination without a terminator inside its bound: only len + 1 bytes are
    // touched (ASan sees any read beyond the array).
    char unterminated[5] = {'a', 'b', 'c', 'd', 'e'};
    // The terminator goes at index 4 over 'e', giving "abcd".
    strcat(unterminated, "x", 4);
    CHECK_STR(unterminated, "abcd");
}

// The capacity includes the terminator; a result that does not fit leaves an empty string, with
// only byte 0 written.
TEST(str_combine)
{
    guarded g;
    g.fill(nullptr);
    // "abc" and "defg" make 7 characters, so a capacity of 8 fits exactly and a capacity of 7
    // fails.
    CHECK(str_combine(g.bytes, 8, "abc", "defg"));        // 7 characters and the terminator
    CHECK_STR(g.bytes, "abcdefg");
    CHECK(g.untouchedfrom(8));

    g.fill(nullptr);
    CHECK(!str_combine(g.bytes, 7, "abc", "defg"));       // one byte short
    CHECK_STR(g.bytes, "");
    CHECK(g.untouchedfrom(1));

    g.fill(nullptr);
    // Three parts make 5 characters and need 6 bytes; a capacity of 5 fails.
    CHECK(str_combine(g.bytes, 6, "/a", "/", "bc"));
    CHECK_STR(g.bytes, "/a/bc");
    CHECK(!str_combine(g.bytes, 5, "/a", "/", "bc"));
    CHECK_STR(g.bytes, "");

    // Capacity 1 holds just the terminator, so an empty result fits.
    CHECK(str_combine(g.bytes, 1, "", ""));
    CHECK_STR(g.bytes, "");
    g.fill(nullptr);
    // Capacity 0 leaves room for nothing, so the call fails without writing even the terminator.
    CHECK(!str_combine(g.bytes, 0, "", ""));
    CHECK(g.untouchedfrom(0));
    CHECK(!str_combine(nullptr, 10, "a", "b"));
}

TEST(inplaceedits)
{
    char a[] = "line \t\r\n \n";
    // Strips the run of blanks, tabs, CR and LF at the end, however they are mixed.
    str_removetrailing(a);
    CHECK_STR(a, "line");
    char b[] = " \t\n";
    str_removetrailing(b);
    CHECK_STR(b, "");
    char c[] = "a b\vc";
    str_removetrailing(c);
    CHECK_STR(c, "a b\vc");                   // only tab, LF, CR and blank
    str_removetrailing(nullptr);

    char d[] = "a,b,,c";
    // Every occurrence is replaced, the doubled one included.
    str_changechars(d, ',', ';');
    CHECK_STR(d, "a;b;;c");
    str_changechars(nullptr, 'a', 'b');

    // Control bytes, DEL among them, are marked one for one; space, UTF-8 and
    // bytes above 127 stay.
    char e[] = "new\nline\t\x01\x1f\x7f \xc3\xa9\xff.txt";
    str_markcontrols(e, '?');
    CHECK_STR(e, "new?line???? \xc3\xa9\xff.txt");
    str_markcontrols(nullptr, '?');
}

TEST(atoi)
{
    // The first column is atoi, which wraps modulo 2^32, so "4294967297" (2^32 + 1) gives 1 and
    // "2147483648" gives the lowest int; the second clamps to the int range. Only blanks are
    // skipped, a single '-' is the only sign accepted, and parsing stops at the first non-digit.
    static struct { char const* text; int wrapped, saturated; } const rows[] = {
        {"  -12x", -12, -12},
        {"+5", 0, 0},
        {"", 0, 0},
        {"007", 7, 7},
        {"2147483647", 2147483647, 2147483647},
        {"2147483648", -2147483647 - 1, 2147483647},
        {"4294967297", 1, 2147483647},
        {"99999999999999999999999", -159383553, 2147483647},
        {"-2147483648", -2147483647 - 1, -2147483647 - 1},
        {"-2147483649", 2147483647, -2147483647 - 1},
        {"-99999999999", -1215752191, -2147483647 - 1},
        {"\t5", 0, 0},                         // only ' ' is skipped
        {"- 5", 0, 0},
        {"--5", 0, 0},
        {"12 34", 12, 12},
    };
    for (auto const& r : rows) {
        kzvtest::setrow(r.text);
        // Both sides are widened to s64 so the comparison and any report use one type.
        CHECK_EQ((s64)atoi(r.text), (s64)r.wrapped);
        CHECK_EQ((s64)str_atoisaturated(r.text), (s64)r.saturated);
    }
    kzvtest::setrow(nullptr);
    CHECK_EQ(atoi(nullptr), 0);
    CHECK_EQ(str_atoisaturated(nullptr), 0);
}

TEST(search)
{
    char const* s = "a/b/c";
    CHECK(strchr(s, '/') == s + 1);
    CHECK(strrchr(s, '/') == s + 3);
    CHECK(strchr(s, 'x') == nullptr);
    CHECK(strrchr(s, 'x') == nullptr);
    // Searching for 0 returns null here, where the C library would return the terminator's
    // address.
    CHECK(strchr(s, 0) == nullptr);           // the terminator is never found
    CHECK(strrchr(s, 0) == nullptr);
    CHECK(strchr(nul, 'a') == nullptr);
    // m is a writable array, so the result of strrchr can be written through.
    char m[] = "x.y.z";
    *strrchr(m, '.') = 0;
    CHECK_STR(m, "x.y");
    char const* hi = "ab\xE9z";
    // The (char) cast makes the needle match the stored byte whether char is signed or unsigned.
    CHECK(strchr(hi, (char)0xE9) == hi + 2);  // high bytes on signed and unsigned char

    CHECK(strstr("aab", "ab") != nullptr && streq(strstr("aab", "ab"), "ab"));
    // An empty needle finds nothing, where the C library would return the text itself.
    CHECK(strstr("abc", "") == nullptr);
    CHECK(strstr("", "a") == nullptr);
    CHECK(strstr("", "") == nullptr);
    CHECK(strstr("abc", "abcd") == nullptr);
    CHECK(strstr("abcabd", "abd") != nullptr && streq(strstr("abcabd", "abd"), "abd"));
    char t[] = "one two";
    CHECK(strstr(t, "two") == t + 4);
}

TEST(smallparsers)
{
    // Hex digits of either case are read until the first non-hex byte, so "12g3" gives 0x12 and
    // "g1" gives 0.
    CHECK_EQ(str_hextou32("1aF"), 0x1AF);
    CHECK_EQ(str_hextou32("DEADbeef"), 0xDEADBEEF);
    CHECK_EQ(str_hextou32(""), 0);
    CHECK_EQ(str_hextou32("g1"), 0);
    CHECK_EQ(str_hextou32("12g3"), 0x12);
    // The second argument limits the number of digits read; a limit past the text stops at the
    // terminator.
    CHECK_EQ(str_hextou32("abc", 2), 0xAB);
    CHECK_EQ(str_hextou32("abc", 0), 0);
    CHECK_EQ(str_hextou32("a", 5), 0xA);
    CHECK_EQ(str_hextou32(nul), 0);

    char const* kv = "key=value";
    CHECK(str_skippast(kv, '=') == kv + 4);
    // With no '=', the result points at the terminator, kv + 9.
    CHECK(str_skippast(kv, '#') == kv + 9);
    CHECK(*str_skippast("", '=') == 0);

    // A count of zero or less compares nothing and is true; otherwise both strings need at least n
    // equal characters.
    CHECK(str_eqprefix("ab", "xy", 0));
    CHECK(str_eqprefix("ab", "xy", -3));
    CHECK(str_eqprefix("abc", "abd", 2));
    CHECK(!str_eqprefix("abc", "abd", 3));
    CHECK(!str_eqprefix("a", "a", 2));        // both need n characters
    CHECK(!str_eqprefix("ab", "a", 2));
    CHECK(str_eqprefix("ab", "ab", 2));
}

// Runs the splitter over text and joins the pieces with '|'.
static void splitall(char const* text, char endchar, char sep, int max, char* out, u32 capacity)
{
    // One splitter object across all calls, as it keeps its position in text between them.
    getstringline g;
    g.endchar = endchar;
    char piece[64];
    out[0] = 0;
    bool first = true;
    // The guard caps the loop at 50 pieces; strcat gets capacity - 1 so the terminator always
    // fits.
    for (int guard = 0; guard < 50 && g.getline(text, piece, max, sep); guard++) {
        if (!first)
            strcat(out, "|", capacity - 1);
        strcat(out, piece, capacity - 1);
        first = false;
    }
}

TEST(getstringline)
{
    // max bounds the bytes per piece, and a UTF-8 letter that would cross the cut moves whole to
    // the next piece; for "ab\xc3\xa4cd" with max 3, the letter would make 4 bytes, so the pieces
    // are "ab", the letter with "c", then "d". A CR is dropped but still counts toward max, and a
    // single separator ends a piece and starts the next.
    static struct { char const* name; char const* text; char endchar, sep; int max; char const* expect; } const rows[] = {
        {"lines", "a\nb\n", 0, 0, 63, "a|b"},
        {"last line without end", "a\nbc", 0, 0, 63, "a|bc"},
        {"carriage returns dropped", "a\r\nb\r", 0, 0, 63, "a|b"},
        {"empty lines kept", "a\n\nb", 0, 0, 63, "a||b"},
        {"empty text", "", 0, 0, 63, ""},
        {"own end character", "x,y,,z", ',', 0, 63, "x|y||z"},
        {"max cuts and goes on", "abcde", 0, 0, 2, "ab|cd|e"},
        {"carriage return counts toward max", "a\rbc", 0, 0, 2, "a|bc"},
        {"2-byte letter across the cut", "ab\xc3\xa4" "cd", 0, 0, 3, "ab|\xc3\xa4" "c|d"},
        {"2-byte letter right at the cut", "a\xc3\xa4" "bc", 0, 0, 3, "a\xc3\xa4|bc"},
        {"3-byte letter across the cut", "ab\xe2\x82\xac", 0, 0, 3, "ab|\xe2\x82\xac"},
        {"4-byte letter across the cut", "abc\xf0\x9f\x98\x80", 0, 0, 5, "abc|\xf0\x9f\x98\x80"},
        {"letter longer than max still split", "\xe2\x82\xac", 0, 0, 2, "\xe2\x82|\xac"},
        {"stray continuation bytes cut as bytes", "a\x80\x80\x80\x80" "b", 0, 0, 3, "a\x80\x80|\x80\x80" "b"},
        {"lead byte without its continuation", "ab\xc3" "cd", 0, 0, 3, "ab\xc3|cd"},
        {"separator left for the next piece", "ab cd", 0, ' ', 63, "ab| cd"},
        {"doubled separator does not split", "ab  cd", 0, ' ', 63, "ab  cd"},
        {"separator first is copied", " ab", 0, ' ', 63, " ab"},
    };
    char got[256];
    for (auto const& r : rows) {
        kzvtest::setrow(r.name);
        splitall(r.text, r.endchar, r.sep, r.max, got, sizeof got);
        CHECK_STR(got, r.expect);
    }
    kzvtest::setrow(nullptr);

    getstringline g;
    char piece[8] = "x";
    // A null text gives false and leaves the piece empty.
    CHECK(!g.getline(nullptr, piece, 7, 0));
    CHECK_STR(piece, "");
    CHECK(g.getline("abc", piece, 0, 0));     // max 0: an empty piece
    CHECK_STR(piece, "");
    char const* one = "1\n2";
    char const* two = "x\ny";
    CHECK(g.getline(one, piece, 7, 0) && streq(piece, "1"));
    CHECK(g.getline(two, piece, 7, 0) && streq(piece, "x"));  // a new text starts over
    CHECK(g.getline(two, piece, 7, 0) && streq(piece, "y"));
    // Once the text is used up, getline returns false.
    CHECK(!g.getline(two, piece, 7, 0));
}

// Sorting.

static bool sortedascending(char const* const* s, u32 count)
{
    // Pairs equal without case pass, as neither is greater than the other.
    for (u32 i = 1; i < count; i++)
        if (strcasegreater(s[i - 1], s[i]))
            return false;
    return true;
}

// Every pointer of before appears in after exactly as often.
static bool samepointers(char const* const* before, char const* const* after, u32 count)
{
    // Counts each pointer's occurrences in both arrays, so a sort that lost or duplicated a
    // pointer fails even if the result looks ordered.
    for (u32 i = 0; i < count; i++) {
        u32 a = 0, b = 0;
        for (u32 k = 0; k < count; k++) {
            a += before[k] == before[i];
            b += after[k] == before[i];
        }
        if (a != b)
            return false;
    }
    return true;
}

TEST(qsortsmall)
{
    char const* s[] = {"b", "A", "c", "a", "B", "_x", "\xC3\xA9t\xC3\xA9", "10", "9", ""};
    char const* before[10];
    for (u32 i = 0; i < 10; i++)
        before[i] = s[i];
    qsort(s, 10);
    CHECK(sortedascending(s, 10));
    CHECK(samepointers(before, s, 10));
    // The expected order: empty first, then the text starting with high bytes, then digits
    // compared byte by byte so "10" precedes "9", then "_", and "c" last.
    CHECK_STR(s[0], "");
    CHECK_STR(s[1], "\xC3\xA9t\xC3\xA9");    // high bytes first
    CHECK_STR(s[2], "10");
    CHECK_STR(s[3], "9");
    CHECK_STR(s[4], "_x");                    // '_' (0x5F) before the letters folded to a-z
    CHECK_STR(s[9], "c");
}

TEST(qsortsmalledges)
{
    // A null array must be left alone whatever the count.
    qsort((char const**)nullptr, 5);
    char const* one[] = {"z"};
    qsort(one, 1);
    CHECK_STR(one[0], "z");
    char const* two[] = {"b", "a"};
    qsort(two, 2);
    CHECK_STR(two[0], "a");
    CHECK_STR(two[1], "b");
    char const* same[] = {"x", "X", "x", "X", "x"};
    qsort(same, 5);
    // Strings equal without case may land in any order; only ascending order is required.
    CHECK(sortedascending(same, 5));
}

static u32 nextrandom(u32& state)
{
    // A linear congruential step that wraps in u32; the fixed seeds make every run build the same
    // strings. The upper 24 bits are returned.
    state = state * 1103515245u + 12345u;
    return state >> 8;
}

TEST(qsortlarge)
{
    const u32 N = 3000;
    mem& pool = process->pool;
    // Each string lives in its own 8-byte slot; at most six single bytes of the alphabet plus the
    // terminator fit.
    char* text = (char*)pool.getmem(N * 8);
    char const** s = (char const**)pool.getmem(N * sizeof(char*));
    u8* seen = (u8*)pool.getmem(N);
    CHECK(text && s && seen);
    if (!text || !s || !seen)
        return;
    u32 state = 7;
    static char const* const passes[3] = {"random", "descending", "few distinct strings"};
    for (int pass = 0; pass < 3; pass++) {
        // Short strings of letters in both cases, digits, punctuation and UTF-8.
        char const* alphabet = pass == 2 ? "aA" : "aAbBzZ09_.-\xC3\xA9";
        u32 letters = strlen(alphabet);
        for (u32 i = 0; i < N; i++) {
            char* t = text + i * 8;
            u32 len = 1 + nextrandom(state) % (pass == 2 ? 2 : 6);
            for (u32 k = 0; k < len; k++)
                t[k] = alphabet[nextrandom(state) % letters];
            t[len] = 0;
            s[i] = t;
        }
        // The descending pass sorts once and reverses, so the measured sort starts from reverse
        // order.
        if (pass == 1) {
            qsort(s, N);
            for (u32 i = 0; i < N / 2; i++) {
                char const* x = s[i];
                s[i] = s[N - 1 - i];
                s[N - 1 - i] = x;
            }
        }
        qsort(s, N);
        kzvtest::setrow(passes[pass]);
        CHECK(sortedascending(s, N));
        // Every slot of text is still referenced exactly once.
        for (u32 i = 0; i < N; i++)
            seen[i] = 0;
        u32 distinct = 0;
        for (u32 i = 0; i < N; i++) {
            // The slot index follows from the pointer's offset into text; seeing all N slots once
            // proves the sort only permuted the pointers.
            uptr slot = (uptr)(s[i] - text) / 8;
            if (slot < N && !seen[slot]++)
                distinct++;
        }
        CHECK_EQ(distinct, N);
    }
    kzvtest::setrow(nullptr);
    pool.freemem(seen);
    pool.freemem(s);
    pool.freemem(text);
}

// The quicksort as it always compared: strcasegreater on every comparison. Names
// that differ only in case compare equal, so where they land depends on the
// order of the comparisons; a sort that folds names in advance must put them in
// the same places, or a folder's list would come out in another order.
static void referencesort(char const** s, u32 lo, u32 hi)
{
    // lo and hi are inclusive; the guards before each recursion keep k - 1 from wrapping below
    // zero in u32 and skip ranges of one element.
    if (lo >= hi)
        return;
    u32 mid = lo + (hi - lo) / 2;
    // The middle element is the pivot, moved to hi; elements not greater than it are gathered at
    // the front, and it is swapped to position k after the loop.
    char const* t = s[mid]; s[mid] = s[hi]; s[hi] = t;
    u32 k = lo;
    for (u32 i = lo; i < hi; i++)
        if (!strcasegreater(s[i], s[hi])) {
            t = s[k]; s[k] = s[i]; s[i] = t;
            k++;
        }
    t = s[k]; s[k] = s[hi]; s[hi] = t;
    if (k > lo + 1)
        referencesort(s, lo, k - 1);
    if (k + 1 < hi)
        referencesort(s, k + 1, hi);
}

// Names past the 8 characters folded in advance, sharing long prefixes in both
// cases, some of them equal without case; each carries its own byte along.
TEST(qsort_long_names_keep_their_order_and_carried_bytes)
{
    const u32 N = 600;
    mem& pool = process->pool;
    // 16-byte slots hold up to 14 characters plus the terminator.
    char* text = (char*)pool.getmem(N * 16);
    char const** s = (char const**)pool.getmem(N * sizeof(char*));
    char const** reference = (char const**)pool.getmem(N * sizeof(char*));
    u8* carried = (u8*)pool.getmem(N);
    CHECK(text && s && reference && carried);
    if (!text || !s || !reference || !carried)
        return;
    u32 state = 11;
    char const* alphabet = "fFiIlLeE0\xC3";
    for (u32 i = 0; i < N; i++) {
        char* t = text + i * 16;
        u32 len = 6 + nextrandom(state) % 9;           // 6 to 14 characters
        for (u32 k = 0; k < len; k++)
            t[k] = k < 4 ? "file"[k] ^ (char)(nextrandom(state) % 2 ? 0x20 : 0) : alphabet[nextrandom(state) % 10];
        t[len] = 0;
        s[i] = reference[i] = t;
        // Each slot's byte is i % 251, so after sorting it must still match the slot of the string
        // now beside it.
        carried[i] = (u8)(i % 251);
    }
    qsort(s, N, carried);
    referencesort(reference, 0, N - 1);
    bool same = true, pairs = true;
    for (u32 i = 0; i < N; i++) {
        same = same && s[i] == reference[i];
        // Recomputes the byte from the string's slot; a mismatch means the carried array was not
        // permuted along with the strings.
        pairs = pairs && carried[i] == (u8)(((uptr)(s[i] - text) / 16) % 251);
    }
    CHECK(same);
    CHECK(pairs);
    CHECK(sortedascending(s, N));
    pool.freemem(carried);
    pool.freemem(reference);
    pool.freemem(s);
    pool.freemem(text);
}

// With a pool that cannot give the index stack, the sort still sorts; an array
// that is already ascending never asks for it.
TEST(qsortwithoutmemory)
{
    mem& pool = process->pool;
    memrange** freelist = pool.freelist;
    // Clearing the free list makes every request fail, which the next check confirms; it is
    // restored before the result checks.
    pool.freelist = nullptr;                  // every request of this pool now fails
    CHECK(pool.getmem(16) == nullptr);
    char const* ascending[] = {"a", "B", "c", "D", "e"};
    char const* reversed[] = {"e", "D", "c", "B", "a", "_", "\xC3\xA9"};
    qsort(ascending, 5);
    qsort(reversed, 7);
    pool.freelist = freelist;
    CHECK_STR(ascending[0], "a");
    CHECK_STR(ascending[4], "e");
    CHECK(sortedascending(reversed, 7));
    // The reversed array must come out with the high-byte text first and "_" second, as with a
    // pool that works.
    CHECK_STR(reversed[0], "\xC3\xA9");
    CHECK_STR(reversed[1], "_");
}
