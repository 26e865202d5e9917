// Fuzz target of the plain path forms, on the POSIX roots and the Windows ones
// (drive list, drives, shares, device roots). The first byte picks the form and
// whether the rest is a path built from a model or raw bytes:
// - model: a root, then names, ".", ".." and doubled or trailing separators; the
//   plain form must be the root and the model's names, where ".." takes the last
//   name and stays at the root;
// - raw: any bytes as a path; the plain form must be plain text over the given
//   path's root.
// On both: every output capacity is tried (nothing written past it, a form that
// does not fit refused with an empty text), the plain form is its own plain form,
// it never leaves the root, and going up then down by the last name comes back.
// On the POSIX form makeplainpath itself, with the working directory, must agree.
// A finding aborts.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "../../framework/os.h"
#include "../../framework/path.h"
#include "../../framework/str.h"
#include "../../platform/windows/winpath.h"
#include "fuzzprocess.h"

using namespace kzv;

namespace {

const u32 RAW_MAXLENGTH = 1500;             // past the plain capacity, so refusals are reached
const u32 MODEL_MAXNAMES = 64;

// The names after the root are neither empty, "." nor "..", and no separator
// trails them.
bool isplaintext(char const* text, u32 rootlength)
{
    char const* p = text + rootlength;
    if (*p == '/' && rootlength > 0 && text[rootlength - 1] != '/')
        p++;
    if (!*p)
        return true;
    while (*p) {
        u32 n = 0;
        while (p[n] && p[n] != '/')
            n++;
        if (n == 0 || (n == 1 && p[0] == '.') || (n == 2 && p[0] == '.' && p[1] == '.'))
            return false;
        p += n;
        if (*p && !*++p)
            return false;
    }
    return true;
}

// makeplainform into a heap block of exactly `capacity` bytes, so that a write
// past it is a sanitizer report; the text, or null where it was refused.
bool plainin(char const* path, u32 capacity, pathrootrule rule, char* copy)
{
    char* out = (char*)malloc(capacity ? capacity : 1);
    bool made = makeplainform(capacity ? out : nullptr, capacity, path, rule);
    if (made)
        ::strcpy(copy, out);
    else if (capacity > 0)
        check(out[0] == 0);
    free(out);
    return made;
}

// Every capacity gives the whole text or a refusal, as the room decides.
void checkcapacities(char const* path, pathrootrule rule, char const* plain)
{
    u32 length = (u32)::strlen(plain);
    static char got[PATH_PLAINCAPACITY + 8];
    for (u32 capacity = 0; capacity <= length + 2; capacity++) {
        bool made = plainin(path, capacity, rule, got);
        check(made == (capacity > length));
        if (made)
            check(::strcmp(got, plain) == 0);
    }
}

// Up from a plain path over `root`: "/" from its root, else the path without its
// last name, which the last name brings back. Every capacity leaves the path whole
// or up.
void checkup(char const* plain, char const* root, pathrootrule rule)
{
    static char up[PATH_PLAINCAPACITY], down[PATH_PLAINCAPACITY * 2];
    ::strcpy(up, plain);
    check(gotoparentform(up, sizeof up, rule));
    if (::strcmp(plain, root) == 0) {
        check(::strcmp(up, "/") == 0);
    } else {
        char const* last = ::strrchr(plain, '/') + 1;
        check(streqbegin(plain, up) && streqbegin(up, root));
        check(combinepath(down, sizeof down, up, last));
        static char again[PATH_PLAINCAPACITY];
        check(makeplainform(again, sizeof again, down, rule) && ::strcmp(again, plain) == 0);
    }
    static char replain[PATH_PLAINCAPACITY];
    check(makeplainform(replain, sizeof replain, up, rule) && ::strcmp(replain, up) == 0);
    u32 length = (u32)::strlen(up);
    for (u32 capacity = 1; capacity <= length + 1; capacity++) {
        char* block = (char*)malloc(::strlen(plain) + 1 > capacity ? ::strlen(plain) + 1 : capacity);
        ::strcpy(block, plain);
        bool moved = gotoparentform(block, capacity, rule);
        check(moved == (capacity > length));
        check(::strcmp(block, moved ? up : plain) == 0);
        u32 whole = (u32)::strlen(plain) + 1;
        check(capacity >= whole || ::memcmp(block + capacity, plain + capacity, whole - capacity) == 0);
        free(block);
    }
}

// The checks every plain form meets, whatever the input.
void checkplain(char const* path, pathrootrule rule, char const* plain)
{
    static char root[PATH_PLAINCAPACITY], again[PATH_PLAINCAPACITY];
    u32 taken = rule(path, root, sizeof root);
    check(taken <= ::strlen(path));
    check(streqbegin(plain, root));
    char plainroot[PATH_PLAINCAPACITY];
    rule(plain, plainroot, sizeof plainroot);
    check(isplaintext(plain, (u32)::strlen(plainroot)));
    check(makeplainform(again, sizeof again, plain, rule) && ::strcmp(again, plain) == 0);
    checkcapacities(path, rule, plain);
    checkup(plain, plainroot, rule);
}

// The working directory, read once: nothing in the target changes it.
char const* workingdirectory()
{
    static char wd[512];
    static bool read = false;
    if (!read) {
        check(os_getwd(wd));
        read = true;
    }
    return wd;
}

// The POSIX form through the whole of makeplainpath: a relative path lies under
// the working directory, and the path so made must fit the plain capacity.
void checkposixpath(char const* path)
{
    static char whole[RAW_MAXLENGTH + 600], got[PATH_PLAINCAPACITY], expect[PATH_PLAINCAPACITY];
    char const* absolute = path;
    if (path[0] != '/') {
        check(combinepath(whole, sizeof whole, workingdirectory(), path));
        absolute = whole;
    }
    bool made = makeplainpath(got, sizeof got, path);
    bool expected = ::strlen(absolute) < PATH_PLAINCAPACITY && makeplainform(expect, sizeof expect, absolute, os_pathroot);
    check(made == expected);
    check(!made || ::strcmp(got, expect) == 0);
}

struct form {
    pathrootrule rule;
    char const* const* roots;       // as given, then its plain form
    u32 rootcount;
};

char const* const posixroots[] = {"/", "/", "//", "/", "///", "/"};
char const* const windowsroots[] = {
    "/",           "/",           "/c",         "/c",          "/Q/",        "/Q",
    "//srv/sh",    "//srv/sh",    "//?/C:",     "//?/C:/",     "//./D:/",    "//./D:/",
    "//?//C:",     "//?/C:/",     "//?/../C:",  "//?/C:/",     "//?/UNC/s/h", "//?/UNC/s/h",
};
form const forms[] = {
    {os_pathroot, posixroots, sizeof posixroots / sizeof *posixroots / 2},
    {winpath_root, windowsroots, sizeof windowsroots / sizeof *windowsroots / 2},
};
// Names of more than one letter: one letter under the Windows "/" would be a drive.
char const* const names[] = {"ab", "x.y", "...", "..b", ".hidden", "\xC3\xA9t\xC3\xA9", "a b"};

// The path and its plain form from the model's bytes.
void buildmodel(form const& f, u8 const* data, u32 size, char* path, char* plain)
{
    u32 r = size ? data[0] % f.rootcount : 0;
    ::strcpy(path, f.roots[2 * r]);
    char const* kept[MODEL_MAXNAMES];
    u32 count = 0;
    for (u32 i = 1; i < size && i <= MODEL_MAXNAMES; i++) {
        u8 token = data[i] % 10;
        // An empty name right after "/" would make a network path of the rest.
        if (token == 9 && ::strcmp(path, "/") == 0)
            token = 7;
        char const* name = token < 7 ? names[token] : token == 7 ? "." : token == 8 ? ".." : "";
        if (path[::strlen(path) - 1] != '/' || token == 9)
            ::strcat(path, "/");
        ::strcat(path, name);
        if (token < 7)
            kept[count++] = name;
        else if (token == 8 && count > 0)
            count--;
    }
    ::strcpy(plain, f.roots[2 * r + 1]);
    for (u32 i = 0; i < count; i++) {
        if (plain[::strlen(plain) - 1] != '/')
            ::strcat(plain, "/");
        ::strcat(plain, kept[i]);
    }
}

void runmodel(form const& f, bool posix, u8 const* data, u32 size)
{
    static char path[MODEL_MAXNAMES * 16], expect[MODEL_MAXNAMES * 16], got[PATH_PLAINCAPACITY];
    buildmodel(f, data, size, path, expect);
    check(makeplainform(got, sizeof got, path, f.rule));
    check(::strcmp(got, expect) == 0);
    checkplain(path, f.rule, got);
    if (posix)
        checkposixpath(path);
}

void runraw(form const& f, bool posix, u8 const* data, u32 size)
{
    static char path[RAW_MAXLENGTH + 1], got[PATH_PLAINCAPACITY];
    u32 n = size < RAW_MAXLENGTH ? size : RAW_MAXLENGTH;
    for (u32 i = 0; i < n; i++)
        path[i] = data[i] ? (char)data[i] : '/';
    path[n] = 0;
    if (posix)
        checkposixpath(path);
    if (!makeplainform(got, sizeof got, path, f.rule))
        return;
    check(path[0] == '/');
    checkplain(path, f.rule, got);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1)
        return 0;
    bool posix = (data[0] & 1) == 0;
    form const& f = forms[posix ? 0 : 1];
    u32 rest = (u32)(size - 1 < 4096 ? size - 1 : 4096);
    if (data[0] & 2)
        runraw(f, posix, data + 1, rest);
    else
        runmodel(f, posix, data + 1, rest);
    return 0;
}
