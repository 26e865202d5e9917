// The Windows layer's pure conversions, run on every build: UTF-8 and UTF-16 with
// surrogate pairs both ways and unpaired surrogates kept, where a written text
// may be cut so that no character is split, the destination bounds
// (a text that does not fit is refused whole and nothing is written past the
// capacity), the system form of program paths (drive rule, "/" and single-slash
// paths refused, network and device paths kept and told from the root) and the
// program form of system paths.
#include "../harness/harness.h"
#include "../../framework/str.h"
#include "../../platform/windows/winpath.h"
#include "../../platform/windows/wintext.h"

using namespace kzv;
using kzvtest::setrow;

// Buffers are filled with this value before a call, so any unit written at or past the given
// capacity shows up as changed.
static u16 const GUARD = 0xBEEF;

// One row: a name for the report, the UTF-8 text, and the expected UTF-16 units ending with a 0
// within the eight.
struct widerow {
    char const* name;
    char const* utf8;
    u16 units[8];           // then 0
};

// Rows that convert the same both ways.
static widerow const roundtrips[] = {
    {"ASCII", "a/b", {'a', '/', 'b', 0}},
    {"two and three bytes", "\xC3\xA9\xE2\x82\xAC", {0xE9, 0x20AC, 0}},
    {"emoji as a surrogate pair", "\xF0\x9F\x98\x80x", {0xD83D, 0xDE00, 'x', 0}},
    {"last code point", "\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF, 0}},
    {"lone high surrogate keeps three bytes", "\xED\xA0\xBDz", {0xD83D, 'z', 0}},
    {"lone low surrogate keeps three bytes", "\xED\xB8\x80", {0xDE00, 0}},
    {"U+FFFF", "\xEF\xBF\xBF", {0xFFFF, 0}},
    {"empty", "", {0}},
};

// Counts the units before the first 0, the same length the conversion reports.
static u32 unitcount(u16 const* u)
{
    u32 n = 0;
    while (u[n])
        n++;
    return n;
}

// Each row goes to UTF-16 and its expected units go back to UTF-8, so both directions are checked
// against one pair.
TEST(text_round_trips_through_both_forms)
{
    for (auto const& r : roundtrips) {
        setrow(r.name);
        u16 wide[16];
        // units and bytes start at 99 so a conversion that never set them would fail the count
        // checks.
        u32 units = 99;
        CHECK(wintext_toutf16(r.utf8, wide, 16, units));
        CHECK_EQ(units, unitcount(r.units));
        // The comparison covers units + 1 units of two bytes each, so the terminator must be
        // written as well.
        CHECK_MEM(wide, r.units, (units + 1) * 2);
        char back[32];
        u32 bytes = 99;
        // STR_TOTERMINATOR as the count makes the walk run to the 0 unit.
        CHECK(wintext_toutf8(r.units, STR_TOTERMINATOR, back, sizeof back, bytes));
        CHECK_EQ(bytes, strlen(r.utf8));
        CHECK_STR(back, r.utf8);
    }
    setrow(nullptr);
}

TEST(bytes_that_form_no_sequence_become_units_of_their_own)
{
    static widerow const rows[] = {
        {"Latin-1 byte", "caf\xE9", {'c', 'a', 'f', 0xE9, 0}},
        {"four bytes cut by the end", "\xF0\x9F\x98", {0xF0, 0x9F, 0x98, 0}},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", {0xF4, 0x90, 0x80, 0x80, 0}},
        {"stray continuation", "\x80z", {0x80, 'z', 0}},
    };
    for (auto const& r : rows) {
        setrow(r.name);
        u16 wide[16];
        u32 units = 0;
        // Each byte that starts no valid sequence is widened to one unit of the same value; only
        // the UTF-16 direction is checked, as these rows are no round trips.
        CHECK(wintext_toutf16(r.utf8, wide, 16, units));
        CHECK_MEM(wide, r.units, (unitcount(r.units) + 1) * 2);
    }
    setrow(nullptr);
}

// A pair whose low half is missing, at the end of a counted text or before other
// units, keeps the high half alone; the count stops the walk before a terminator.
TEST(counted_text_stops_at_its_count_and_at_a_zero)
{
    u16 const text[] = {'a', 0xD83D, 0xDE00, 'b', 0, 'c'};
    char out[16];
    u32 bytes = 0;
    // A count of 2 takes 'a' and the high half only, so the half is written alone as three bytes.
    CHECK(wintext_toutf8(text, 2, out, sizeof out, bytes));
    CHECK_STR(out, "a\xED\xA0\xBD");
    // A count of 6 would reach 'c', but the 0 at index 4 ends the walk first: 1 byte for 'a', 4
    // for the pair and 1 for 'b' make 6.
    CHECK(wintext_toutf8(text, 6, out, sizeof out, bytes));
    CHECK_STR(out, "a\xF0\x9F\x98\x80" "b");
    CHECK_EQ(bytes, 6);
}

TEST(conversions_refuse_what_does_not_fit)
{
    u16 wide[8];
    for (u16& u : wide)
        u = GUARD;
    u32 units = 7;
    // Eight units and a terminator need 9 against a capacity of 4, so the call fails, writes only
    // a 0 into the first unit and leaves wide[4] untouched.
    CHECK(!wintext_toutf16("abcdefgh", wide, 4, units));
    CHECK_EQ(wide[0], 0);
    CHECK_EQ(wide[4], GUARD);
    // units is set to 0 on failure rather than left at 7.
    CHECK_EQ(units, 0);
    CHECK(wintext_toutf16("abc", wide, 4, units));         // exactly its room
    CHECK_EQ(units, 3);
    // "ab" takes two units and the pair two more, leaving none for the terminator; the pair is
    // refused rather than split, and the output is emptied.
    CHECK(!wintext_toutf16("ab\xF0\x9F\x98\x80", wide, 4, units));   // the pair does not fit behind "ab"
    CHECK_EQ(wide[0], 0);
    // A capacity of 0 has no room even for the terminator.
    CHECK(!wintext_toutf16("x", wide, 0, units));
    char out[8];
    for (char& c : out)
        c = 'G';
    u16 const euro[] = {0x20AC, 0x20AC, 0};
    u32 bytes = 5;
    // Each unit becomes three bytes, so the text needs 7 with its terminator; with 6 the call
    // fails, writes a 0 first and leaves out[6] as it was.
    CHECK(!wintext_toutf8(euro, STR_TOTERMINATOR, out, 6, bytes));   // 6 bytes and the terminator
    CHECK_EQ(out[0], 0);
    CHECK_EQ(out[6], 'G');
    // With 7 bytes the text fits exactly, and bytes counts the 6 without the terminator.
    CHECK(wintext_toutf8(euro, STR_TOTERMINATOR, out, 7, bytes));
    CHECK_EQ(bytes, 6);
}

// A console writer holds back only a lead byte whose continuation bytes may still
// come; anything else, whole or broken, goes out now.
TEST(whole_characters_end_where_no_sequence_is_waiting)
{
    static const struct {
        char const* name;
        char const* bytes;
        u32 whole;
    } rows[] = {
        {"empty", "", 0},
        {"ASCII", "abc", 3},
        {"two bytes whole", "a\xC3\xA9", 3},
        {"two bytes cut after the lead", "a\xC3", 1},
        {"three bytes cut after two", "x\xE6\x97", 1},
        {"three bytes whole", "\xE6\x97\xA5", 3},
        {"four bytes cut after three", "\xF0\x9F\x98", 0},
        {"four bytes whole", "\xF0\x9F\x98\x80", 4},
        {"stray continuations alone", "\x80\x80", 2},
        {"a continuation too many", "\xC3\xA9\xA9", 3},
        {"a lead byte that leads nothing", "a\xFF", 2},
        {"a lead after a whole character", "\xC3\xA9\xE2", 2},
    };
    for (auto const& r : rows) {
        setrow(r.name);
        // The length covers every byte that can go out now: a trailing lead whose sequence is
        // still short is held back, so "a" and a two-byte lead give 1, while a byte that leads
        // nothing or a surplus continuation still counts.
        CHECK_EQ(wintext_wholelength(r.bytes, strlen(r.bytes)), r.whole);
    }
    setrow(nullptr);
}

// Compares wide units with an ASCII text; the u8 cast keeps bytes from sign-extending, and the
// wide text must end exactly where the text ends.
static bool widetext(u16 const* got, char const* expected)
{
    u32 i = 0;
    for (; expected[i]; i++)
        if (got[i] != (u8)expected[i])
            return false;
    return got[i] == 0;
}

TEST(program_paths_take_the_system_form)
{
    static const struct { char const* name; char const* path; char const* system; } rows[] = {
        {"drive alone", "/c", "c:\\"},
        {"drive and slash", "/c/", "c:\\"},
        {"drive and rest", "/z/tmp/my dir/x.txt", "z:\\tmp\\my dir\\x.txt"},
        {"capital drive", "/D/x", "D:\\x"},
        {"working directory", ".", ".\\"},
        {"relative", "sub/file", "sub\\file"},
        {"a system path as given", "C:/Users/x", "C:\\Users\\x"},
        {"network path", "//server/share/f", "\\\\server\\share\\f"},
        {"device path", "//?/Z:/tmp/x", "\\\\?\\Z:\\tmp\\x"},
        {"device namespace", "//./Z:/tmp/x", "\\\\.\\Z:\\tmp\\x"},
    };
    for (auto const& r : rows) {
        setrow(r.name);
        u16 wide[64];
        // A bare drive gains a trailing backslash, the dot becomes a dot and a backslash, other
        // paths only swap each slash for a backslash, and the drive letter keeps the case it was
        // given.
        CHECK(winpath_tosystem(r.path, wide, 64));
        CHECK(widetext(wide, r.system));
    }
    setrow(nullptr);
    u16 emoji[16];
    // A four-byte character in a path becomes a surrogate pair in the system form.
    CHECK(winpath_tosystem("/c/\xF0\x9F\x98\x80", emoji, 16));
    u16 const expected[] = {'c', ':', '\\', 0xD83D, 0xDE00, 0};
    CHECK_MEM(emoji, expected, sizeof expected);
}

TEST(network_and_device_paths_are_told_from_the_root)
{
    static const struct { char const* name; char const* path; bool network; } rows[] = {
        {"share", "//server/share", true},
        {"server alone", "//server", true},
        {"device path", "//?/Z:/tmp/x", true},
        {"device namespace", "//./Z:", true},
        {"two slashes alone", "//", false},
        {"three slashes", "///x", false},
        {"the drive list", "/", false},
        {"a drive", "/c/x", false},
        {"relative", "server/share", false},
        {"empty", "", false},
        {"no path", nullptr, false},
    };
    for (auto const& r : rows) {
        setrow(r.name);
        // In these rows a path counts as network only when two slashes are followed by something
        // other than a slash; "//", "///x", null and the one-slash forms are not.
        CHECK_EQ(winpath_isnetwork(r.path), r.network);
    }
    setrow(nullptr);
}

TEST(paths_without_a_system_form_are_refused)
{
    // Refused for having no drive, no path or too little room: "/c" becomes three units and needs
    // a fourth for the terminator, and "/c/abcdefgh" needs 12 units against 8.
    static const struct { char const* name; char const* path; u32 capacity; } rows[] = {
        {"the drive list", "/", 64},
        {"a folder of the root", "/tmp", 64},
        {"a digit for a drive", "/1/x", 64},
        {"no path", nullptr, 64},
        {"longer than its room", "/c/abcdefgh", 8},
        {"drive but no room", "/c", 3},
        {"relative, longer than its room", "abcdefgh", 8},
    };
    for (auto const& r : rows) {
        setrow(r.name);
        // 65 units so the guard at index capacity exists even for a capacity of 64.
        u16 wide[65];
        for (u16& u : wide)
            u = GUARD;
        CHECK(!winpath_tosystem(r.path, wide, r.capacity));
        // A refused call still writes a 0 into the first unit and nothing at index capacity.
        CHECK_EQ(wide[0], 0);
        CHECK_EQ(wide[r.capacity], GUARD);
    }
    setrow(nullptr);
}

TEST(system_paths_take_the_program_form)
{
    static const struct { char const* name; char const* system; char const* path; } rows[] = {
        {"working directory", "C:\\Work\\Dir", "/c/work/dir"},
        {"drive root", "C:\\", "/c/"},
        {"drive alone", "Z:", "/z"},
        {"network path", "\\\\Server\\Share", "//server/share"},
        {"non-ASCII letters keep their case", "C:\\\xC3\x89t\xC3\xA9", "/c/\xC3\x89t\xC3\xA9"},
    };
    for (auto const& r : rows) {
        setrow(r.name);
        u16 wide[64];
        u32 units = 0;
        // The system rows are written in UTF-8 and converted to UTF-16 before the call.
        CHECK(wintext_toutf16(r.system, wide, 64, units));
        char out[64];
        // ASCII letters are lowered throughout the path, a drive root keeps its trailing slash,
        // and letters beyond ASCII keep their case.
        CHECK(winpath_toprogram(wide, out, sizeof out));
        CHECK_STR(out, r.path);
    }
    setrow(nullptr);
    u16 wide[16];
    u32 units = 0;
    wintext_toutf16("C:\\abcdef", wide, 16, units);
    char small[10];
    small[9] = 'G';
    // The call fails and leaves an empty text; a capacity of 10 is exactly enough, as the next
    // call shows.
    CHECK(!winpath_toprogram(wide, small, 9));      // 9 bytes and the terminator
    CHECK_STR(small, "");
    CHECK(winpath_toprogram(wide, small, 10));
    CHECK_STR(small, "/c/abcdef");
}

// What the system made of a user's path keeps its case; only the drive letter
// takes the program's form.
TEST(system_paths_made_of_a_users_path_keep_their_case)
{
    static const struct { char const* system; char const* path; } rows[] = {
        {"C:\\Users\\Me\\", "/c/Users/Me/"},
        {"z:\\Tmp", "/z/Tmp"},
        {"\\\\Server\\Share", "//Server/Share"},
    };
    for (auto const& r : rows) {
        setrow(r.system);
        u16 wide[64];
        u32 units = 0;
        CHECK(wintext_toutf16(r.system, wide, 64, units));
        char out[64];
        // A trailing backslash becomes a trailing slash and the network prefix becomes two
        // slashes.
        CHECK(winpath_fromsystem(wide, out, sizeof out));
        CHECK_STR(out, r.path);
    }
    setrow(nullptr);
}

TEST(user_paths_take_the_program_form)
{
    static const struct { char const* name; char const* given; char const* path; } rows[] = {
        {"drive and folders", "C:\\Users\\me", "/c/Users/me"},
        {"lower-case drive, trailing backslash", "z:\\tmp\\", "/z/tmp/"},
        {"drive alone", "C:", "/c"},
        {"drive root", "D:\\", "/d/"},
        {"forward slashes", "C:/Users/x", "/c/Users/x"},
        {"a name right behind the colon", "C:dir\\x", "/c/dir/x"},
        {"device path", "\\\\?\\Z:\\tmp", "//?/Z:/tmp"},
        {"network path", "\\\\Server\\Share\\Dir", "//Server/Share/Dir"},
        {"relative", "sub\\file", "sub/file"},
        {"program form unchanged", "/c/users/x", "/c/users/x"},
        {"device path in program form", "//?/Z:/tmp", "//?/Z:/tmp"},
        {"a colon not after a drive letter", "1:\\x", "1:/x"},
        {"empty", "", ""},
    };
    for (auto const& r : rows) {
        setrow(r.name);
        char out[64];
        // Backslashes become slashes, a drive gets a leading slash and a lower-case letter, a name
        // right behind the colon gets a slash, program-form and relative paths pass as given, and
        // a colon after a digit is left alone.
        CHECK(winpath_fromuser(r.given, out, sizeof out));
        CHECK_STR(out, r.path);
    }
    setrow(nullptr);
    char small[8];
    small[7] = 'G';
    CHECK(!winpath_fromuser("C:abcde", small, 7));     // "/c/abcde" needs 9 bytes
    CHECK_STR(small, "");
    CHECK_EQ(small[7], 'G');
    // A capacity of 8 is still one byte short of the 9 needed.
    CHECK(winpath_fromuser("C:abcde", small, 8) == false);
    CHECK(!winpath_fromuser(nullptr, small, sizeof small));
}

TEST(roots_of_program_paths)
{
    // taken is how many input bytes the root consumed, which can differ from what is written:
    // "//?/Z:" consumes 6 yet gains a trailing slash, and "//?/../C:/x" consumes 10 bytes,
    // including the dot dot, while writing only "//?/C:/".
    static const struct { char const* name; char const* path; char const* root; u32 taken; } rows[] = {
        {"the drive list", "/", "/", 1},
        {"a drive", "/c/x", "/c", 2},
        {"a drive alone", "/D", "/D", 2},
        {"a name of more than a letter", "/tmp/x", "/", 1},
        {"a drive letter with a colon", "/c:/x", "/", 1},
        {"relative", "sub/x", "", 0},
        {"share", "//server/share/x", "//server/share", 14},
        {"share alone", "//server/share", "//server/share", 14},
        {"server alone", "//server", "//server", 8},
        {"server and a dot dot", "//server/..", "//server", 8},
        {"device drive", "//?/Z:/tmp", "//?/Z:/", 7},
        {"device drive without its slash", "//?/Z:", "//?/Z:/", 6},
        {"device namespace", "//./C:/", "//./C:/", 7},
        {"device volume", "//?/Volume{1}/x", "//?/Volume{1}/", 14},
        {"device path to a share", "//?/unc/srv/sh/x", "//?/unc/srv/sh", 14},
        {"device prefix alone", "//?", "//?/", 3},
        {"device prefix and a dot dot", "//?/..", "//?/", 6},
        {"a dot dot before the volume", "//?/../C:/x", "//?/C:/", 10},
        {"separator doubled before the volume", "//?//C:", "//?/C:/", 7},
        {"dots and doubled separators before the volume", "//.//./C:/x", "//./C:/", 10},
        {"separator doubled after the prefix only", "//?//", "//?/", 5},
        {"device path to a share, doubled before it", "//?//UNC/s/h", "//?/UNC/s/h", 12},
        {"device path to a share, cut short", "//?/UNC", "//?/UNC", 7},
        {"root written twice, no name", "//", "/", 1},
        {"root written three times", "///x", "/", 1},
    };
    for (auto const& r : rows) {
        setrow(r.name);
        char root[64];
        // A relative path also returns 0, with an empty root, so 0 alone does not tell a relative
        // path from a refusal.
        CHECK_EQ(winpath_root(r.path, root, sizeof root), r.taken);
        CHECK_STR(root, r.root);
    }
    setrow(nullptr);
    char small[8];
    small[7] = 'G';
    // "//server/share" needs 15 bytes with its terminator; with 7 the call returns 0, writes an
    // empty root and leaves small[7] alone.
    CHECK_EQ(winpath_root("//server/share", small, 7), 0);
    CHECK_STR(small, "");
    CHECK_EQ(small[7], 'G');
    CHECK_EQ(winpath_root("//?/Z:", small, 7), 0);      // "//?/Z:/" needs 8 bytes
    CHECK_EQ(winpath_root("//?/Z:", small, 8), 6);
    CHECK_STR(small, "//?/Z:/");
    CHECK_EQ(winpath_root("/c/x", small, 2), 0);          // "/c" needs 3 bytes
    CHECK_STR(small, "");
    // "//?/UNC/s/h" needs 12 bytes, four more than the 8 given.
    CHECK_EQ(winpath_root("//?/UNC/s/h", small, 8), 0);
    CHECK_STR(small, "");
    CHECK_EQ(winpath_root(nullptr, small, sizeof small), 0);
}

// The forms the program reads by its own text; every other goes to the system,
// which knows the current drive and each drive's folder.
TEST(program_forms_are_told_from_the_systems)
{
    // In these rows a path is read by the program when it starts with '/' or with two backslashes;
    // one backslash, a drive letter and colon, a relative name, an empty text and null all go to
    // the system.
    static const struct { char const* name; char const* path; bool program; } rows[] = {
        {"the drive list", "/", true},
        {"a drive", "/c", true},
        {"a drive's folder", "/c/Users", true},
        {"a drive with a backslash after it", "/c\\x", true},
        {"share", "//server/share", true},
        {"share typed the system's way", "\\\\server\\share", true},
        {"device path", "\\\\?\\C:", true},
        {"device path, separator doubled", "\\\\?\\\\C:", true},
        {"root of the current drive", "\\y", false},
        {"drive letter alone", "C:", false},
        {"drive's current folder and a name", "C:y", false},
        {"drive root", "C:\\", false},
        {"a backslash and a letter", "\\c", false},
        {"a name of more than a letter", "/tmp", true},
        {"dots after the root", "/../x", true},
        {"relative", "sub", false},
        {"empty", "", false},
        {"no path", nullptr, false},
    };
    for (auto const& r : rows) {
        setrow(r.name);
        CHECK_EQ(winpath_isprogramform(r.path), r.program);
    }
    setrow(nullptr);
}
