// Path forms. A drive path of the program is '/', an ASCII letter, then '/' or
// the end: "/x" becomes "x:\" and "/x/rest" becomes "x:\rest". Everything that is
// not absolute in the program's sense (".", "dir/file", "C:/dir") keeps its text
// and only changes its separators, "." becoming ".\" so that it names the
// working directory as a folder.
#include "winpath.h"
#include "wintext.h"
#include "../../framework/memprim.h"
#include "../../framework/str.h"

namespace kzv {

static bool isletter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
static bool isseparator(char c) { return c == '/' || c == '\\'; }

// "/x" or "/x/...": a drive in the program's form.
static bool isdrivepath(char const* path)
{
    return path[0] == '/' && isletter(path[1]) && (path[2] == '/' || path[2] == 0);
}

static void toseparator(u16* s, u16 from, u16 to)
{
    for (; *s; s++)
        if (*s == from)
            *s = to;
}

bool winpath_tosystem(char const* path, u16* out, u32 capacity)
{
    if (!out || capacity == 0)
        return false;
    out[0] = 0;
    if (!path)
        return false;
    u32 units = 0;
    if (path[0] == '.' && path[1] == 0)
        return wintext_toutf16(".\\", out, capacity, units);
    if (path[0] == '/' && path[1] != '/') {
        if (!isdrivepath(path) || capacity < 4)
            return false;
        out[0] = (u16)path[1];
        out[1] = ':';
        out[2] = '\\';
        char const* rest = path[2] ? path + 3 : path + 2;
        if (!wintext_toutf16(rest, out + 3, capacity - 3, units)) {
            out[0] = 0;
            return false;
        }
    } else if (!wintext_toutf16(path, out, capacity, units)) {
        return false;
    }
    toseparator(out, '/', '\\');
    return true;
}

bool winpath_isnetwork(char const* path)
{
    return path && path[0] == '/' && path[1] == '/' && path[2] && path[2] != '/';
}

bool winpath_isprogramform(char const* path)
{
    return path && (path[0] == '/' || (isseparator(path[0]) && isseparator(path[1])));
}

bool winpath_fromuser(char const* path, char* out, u32 capacity)
{
    if (!out || capacity == 0)
        return false;
    out[0] = 0;
    if (!path)
        return false;
    u32 n = strlen(path);
    bool drive = n >= 2 && isletter(path[0]) && path[1] == ':';
    // "X:" becomes "/x", as long; a name right behind the colon ("C:dir") gets
    // the slash that makes it a folder of that drive.
    u32 extra = drive && n > 2 && path[2] != '\\' && path[2] != '/' ? 1 : 0;
    if ((u64)n + extra + 1 > capacity)
        return false;
    u32 from = 0, to = 0;
    if (drive) {
        out[to++] = '/';
        out[to++] = str_chartolower(path[0]);
        from = 2;
        if (extra)
            out[to++] = '/';
    }
    for (; from < n; from++)
        out[to++] = path[from] == '\\' ? '/' : path[from];
    out[to] = 0;
    return true;
}

// The length of the name that begins at `p`, up to the next '/' or the end.
static u32 namelength(char const* p)
{
    u32 n = 0;
    while (p[n] && p[n] != '/')
        n++;
    return n;
}

static bool isdots(char const* name, u32 n)
{
    return name[0] == '.' && (n == 1 || (n == 2 && name[1] == '.'));
}

// The root "//" and the next `names` names of the path; how many bytes of the
// path they take. The root ends early where the path does, and before an empty
// name, "." or ".." (after the first name), so that ".." never becomes part of a
// root.
static u32 takenames(char const* path, u32 names, char* root, u32 capacity)
{
    u32 end = 2 + namelength(path + 2);
    for (u32 i = 1; i < names && path[end] == '/'; i++) {
        u32 n = namelength(path + end + 1);
        if (n == 0 || isdots(path + end + 1, n))
            break;
        end += 1 + n;
    }
    if (end + 1 > capacity)
        return 0;
    memcpy(root, path, end);
    root[end] = 0;
    return end;
}

// The device root "//?/" or "//./" and the volume that follows it, past any
// empty names, "." and ".." typed before it: none of them can leave the device.
static u32 deviceroot(char const* path, char* root, u32 capacity)
{
    u32 at = 3;
    u32 n = 0;
    for (; path[at] == '/'; at += n) {
        at++;
        n = namelength(path + at);
        if (n > 0 && !isdots(path + at, n))
            break;
    }
    if (!path[at])
        n = 0;                                  // no volume: the bare device root
    if (n == 3 && strcaseeqbegin(path + at, "unc")) {
        // A share behind the device: "//?/UNC/server/share", taken as written.
        u32 taken = at + 3;
        for (u32 i = 0; i < 2 && path[taken] == '/'; i++) {
            u32 m = namelength(path + taken + 1);
            if (m == 0 || isdots(path + taken + 1, m))
                break;
            taken += 1 + m;
        }
        if ((u64)4 + taken - at + 1 > capacity)
            return 0;
        memcpy(root, path, 4);
        memcpy(root + 4, path + at, taken - at);
        root[4 + taken - at] = 0;
        return taken;
    }
    u32 length = 4 + n + (n ? 1 : 0);
    if (length + 1 > capacity)
        return 0;
    memcpy(root, path, 3);
    root[3] = '/';
    memcpy(root + 4, path + at, n);
    if (n)
        root[4 + n] = '/';
    root[length] = 0;
    return at + n + (n && path[at + n] == '/' ? 1 : 0);
}

u32 winpath_root(char const* path, char* root, u32 capacity)
{
    if (!root || capacity == 0)
        return 0;
    root[0] = 0;
    if (!path || path[0] != '/' || capacity < 2)
        return 0;
    if (isdrivepath(path)) {
        if (capacity < 3)
            return 0;
        memcpy(root, path, 2);
        root[2] = 0;
        return 2;
    }
    if (!winpath_isnetwork(path)) {
        root[0] = '/';
        root[1] = 0;
        return 1;
    }
    u32 first = namelength(path + 2);
    bool device = first == 1 && (path[2] == '?' || path[2] == '.');
    if (!device)
        return takenames(path, 2, root, capacity);       // server and share
    return deviceroot(path, root, capacity);
}

// The program form of a system path; ASCII letters lower-cased throughout, or
// only the drive letter.
static bool programform(u16 const* path, char* out, u32 capacity, bool lowercase)
{
    u32 bytes = 0;
    if (!wintext_toutf8(path, STR_TOTERMINATOR, out, capacity, bytes))
        return false;
    for (u32 i = 0; i < bytes; i++)
        out[i] = out[i] == '\\' ? '/' : lowercase ? str_chartolower(out[i]) : out[i];
    if (bytes >= 2 && isletter(out[0]) && out[1] == ':') {
        out[1] = str_chartolower(out[0]);
        out[0] = '/';
    }
    return true;
}

bool winpath_toprogram(u16 const* path, char* out, u32 capacity) { return programform(path, out, capacity, true); }

bool winpath_fromsystem(u16 const* path, char* out, u32 capacity) { return programform(path, out, capacity, false); }

} // namespace kzv
