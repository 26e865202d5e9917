// Plain paths made by their text: ".", "..", empty names and trailing slashes
// gone, relative paths put under the working directory, the root never passed.
// Where the system has network and device names (the Windows build) the same
// inputs meet a user's "C:\x" form, share and device roots, and "/" above every
// root; elsewhere "//" is the root written twice and a backslash is a byte of a
// name. "WD" in an expected text stands for the working directory, "DRIVE" for
// its drive ("/z" for Z:\x); the Windows build reads its system forms through
// the system, with no drive's current folder set but the working one.
#include "../harness/harness.h"
#include "../../framework/memprim.h"
#include "../../framework/os.h"
#include "../../framework/path.h"
#include "../../framework/str.h"

using namespace kzv;
using kzvtest::setrow;

namespace {

bool networkpaths() { return KZV_TESTS_NETWORKPATHS != 0; }

// The expected text with a leading "WD" replaced by the working directory and a
// leading "DRIVE" by the first two bytes of it.
char const* expected(char const* text)
{
    static char out[PATH_PLAINCAPACITY];
    char wd[512];
    os_getwd(wd);
    if (streqbegin(text, "WD")) {
        str_combine(out, sizeof out, wd, text + 2);
        return out;
    }
    if (!streqbegin(text, "DRIVE"))
        return text;
    wd[2] = 0;
    str_combine(out, sizeof out, wd, text + 5);
    return out;
}

struct plainrow {
    char const* name;
    char const* given;
    char const* plain;          // where "//" is the root written twice
    char const* windows;        // where it begins a network or device name
};

plainrow const plainrows[] = {
    {"parent of a name", "/T/beta/..", "/T", "/T"},
    {"dot and trailing slash", "/T/./x/", "/T/x", "/T/x"},
    {"trailing slash", "/T/", "/T", "/T"},
    {"slashes doubled inside", "/T//x///y", "/T/x/y", "/T/x/y"},
    {"root", "/", "/", "/"},
    {"above the root", "/..", "/", "/"},
    {"above the root, then a name", "/../../a", "/a", "/a"},
    {"up past every name", "/a/b/../../..", "/", "/a"},           // "/a" is a drive on Windows
    {"names that only begin with dots", "/a/.hidden/.../..b", "/a/.hidden/.../..b", "/a/.hidden/.../..b"},
    {"the working directory", ".", "WD", "WD"},
    {"empty", "", "WD", "WD"},
    {"relative", "sub/./deeper/..", "WD/sub", "WD/sub"},
    {"a drive", "/c/Users/me/", "/c/Users/me", "/c/Users/me"},
    {"above a drive", "/c/..", "/", "/c"},
    {"above a drive, then a name", "/c/../d/x", "/d/x", "/c/d/x"},
    {"user's drive form", "C:\\Users\\me", "WD/C:\\Users\\me", "/c/Users/me"},
    {"user's form, trailing backslash", "z:\\tmp\\", "WD/z:\\tmp\\", "/z/tmp"},
    {"drive letter alone", "C:", "WD/C:", "/c"},
    {"drive root", "C:\\", "WD/C:\\", "/c"},
    {"user's form with dots", "C:\\a\\.\\b\\..\\c", "WD/C:\\a\\.\\b\\..\\c", "/c/a/c"},
    {"user's form above a drive", "C:\\..\\z\\tmp", "WD/C:\\..\\z\\tmp", "/c/z/tmp"},
    {"user's form, up twice", "C:\\x\\..\\..\\y", "WD/C:\\x\\..\\..\\y", "/c/y"},
    {"a name on a drive's folder", "C:y", "WD/C:y", "/c/y"},
    {"root of the current drive", "\\y", "WD/\\y", "DRIVE/y"},
    {"a letter on the current drive", "\\c", "WD/\\c", "DRIVE/c"},
    {"root written twice", "//tmp", "/tmp", "//tmp"},
    {"root written three times", "///tmp", "/tmp", "/tmp"},
    {"share", "//server/share/", "/server/share", "//server/share"},
    {"above a share", "//server/share/..", "/server", "//server/share"},
    {"above a share in the user's form", "\\\\localhost\\share\\..\\c", "WD/\\\\localhost\\share\\..\\c",
     "//localhost/share/c"},
    {"up to a share", "//server/share/sub/..", "/server/share", "//server/share"},
    {"device drive alone", "//?/Z:", "/?/Z:", "//?/Z:/"},
    {"device drive root", "//?/Z:/", "/?/Z:", "//?/Z:/"},
    {"up to a device root", "//?/Z:/tmp/..", "/?/Z:", "//?/Z:/"},
    {"above a device root", "//?/Z:/..", "/?", "//?/Z:/"},
    {"above a device root, then a name", "//?/Z:/../x", "/?/x", "//?/Z:/x"},
    {"device path, separator doubled", "\\\\?\\\\C:", "WD/\\\\?\\\\C:", "//?/C:/"},
    {"device path, doubled in the program form", "//?//C:/x", "/?/C:/x", "//?/C:/x"},
    {"device namespace", "//./Z:/tmp/./x/", "/Z:/tmp/x", "//./Z:/tmp/x"},
    {"device path to a share", "//?/UNC/server/share/x/..", "/?/UNC/server/share", "//?/UNC/server/share"},
    {"device path in the user's form", "\\\\?\\Z:\\tmp\\", "WD/\\\\?\\Z:\\tmp\\", "//?/Z:/tmp"},
};

} // namespace

TEST(folders_are_made_plain_by_their_text)
{
    for (auto const& r : plainrows) {
        setrow(r.name);
        char out[PATH_PLAINCAPACITY];
        CHECK(makeplainpath(out, sizeof out, r.given));
        CHECK_STR(out, expected(networkpaths() ? r.windows : r.plain));
        // A plain path is its own plain form, so a folder shown and given back stays.
        char again[PATH_PLAINCAPACITY];
        CHECK(makeplainpath(again, sizeof again, out));
        CHECK_STR(again, out);
    }
    setrow(nullptr);
    char inplace[64] = "/a/./b/../c/";
    CHECK(makeplainpath(inplace, sizeof inplace, inplace));
    CHECK_STR(inplace, "/a/c");
}

TEST(going_up_is_dot_dot_by_text)
{
    static const struct { char const* name; char const* path; char const* up; char const* windows; } rows[] = {
        {"a folder", "/tmp/x", "/tmp", "/tmp"},
        {"a folder of the root", "/tmp", "/", "/"},
        {"the root", "/", "/", "/"},
        {"a drive", "/c", "/", "/"},
        {"a drive's folder", "/c/x", "/c", "/c"},
        {"a share's folder", "//server/share/sub", "/server/share", "//server/share"},
        {"a share", "//server/share", "/server", "/"},
        {"a device folder", "//?/Z:/tmp", "/?/Z:", "//?/Z:/"},
        {"a device root", "//?/Z:/", "/?", "/"},
        {"a namespace root", "//./Z:/", "/", "/"},
        {"a device prefix alone", "//?", "/", "/"},
        {"up from a path not yet plain", "/c/x/../y/", "/c", "/c"},
    };
    for (auto const& r : rows) {
        setrow(r.name);
        char path[64];
        strcpy(path, r.path, sizeof path - 1);
        CHECK(gotoparentpath(path, sizeof path));
        CHECK_STR(path, networkpaths() ? r.windows : r.up);
    }
    setrow(nullptr);
}

// Nothing is cut: a plain form or a parent that does not fit is refused, and
// nothing is written behind the capacity.
TEST(plain_paths_that_do_not_fit_are_refused)
{
    char out[16];
    memset(out, 'z', sizeof out);
    CHECK(!makeplainpath(out, 8, "/abc/defgh"));
    CHECK_STR(out, "");
    CHECK_EQ(out[8], 'z');
    CHECK(makeplainpath(out, 10, "/abc/./defg/"));  // exactly its room once plain
    CHECK_STR(out, "/abc/defg");
    CHECK(!makeplainpath(out, sizeof out, nullptr));
    CHECK(!makeplainpath(nullptr, 16, "/a"));
    // A relative path under a working directory longer than the room.
    char wd[512];
    os_getwd(wd);
    char relative[4] = "x";
    CHECK(!gotoparentpath(relative, strlen(wd)));    // the parent of "x" is the working directory
    CHECK_STR(relative, "x");                       // unchanged where it failed
    // A given path of 511 bytes under a working directory of 511 still fits.
    static char longname[600];
    memset(longname, 'n', 511);
    longname[511] = 0;
    static char plain[PATH_PLAINCAPACITY];
    CHECK(makeplainpath(plain, sizeof plain, longname));
    CHECK_EQ(strlen(plain), strlen(wd) + (streq(wd, "/") ? 0 : 1) + 511);
}
