// Path joining, plain forms and extensions. In combinepath `out` may be `dir`
// itself (appending in place), but never `name`, which is read after `out` has
// been written. Plain forms are built in buffers of their own and copied out
// whole at the end.
#include "path.h"
#include "memprim.h"
#include "os.h"
#include "str.h"

namespace kzv {

bool combinepath(char* out, u32 capacity, char const* dir, char const* name)
{
    if (!out || capacity == 0)
        return false;
    u32 n = strlen(dir);
    if (n == 0)
        return str_combine(out, capacity, name, "");
    if (dir[n - 1] == '/')
        return str_combine(out, capacity, dir, name);
    return str_combine(out, capacity, dir, "/", name);
}

namespace {

// The plain path as it is built: the root first, then one name at a time.
struct plainpath {
    char text[PATH_PLAINCAPACITY];
    u32 length;
    u32 rootlength;
    bool fits;

    void addname(char const* name, u32 n)
    {
        bool slash = text[length - 1] != '/';
        if ((u64)length + (slash ? 1 : 0) + n + 1 > sizeof text) {
            fits = false;
            return;
        }
        if (slash)
            text[length++] = '/';
        memcpy(text + length, name, n);
        length += n;
        text[length] = 0;
    }

    // The separator before the last name goes with it, unless it belongs to the
    // root. Above a root of more than "/" (a share or device root on Windows)
    // is "/", as above a drive.
    void dropname()
    {
        if (length == rootlength) {
            if (rootlength > 1)
                length = rootlength = 1;
            text[length] = 0;
            return;
        }
        u32 cut = length;
        while (cut > rootlength && text[cut - 1] != '/')
            cut--;
        if (cut > rootlength)
            cut--;
        length = cut;
        text[length] = 0;
    }
};

// The given path in the program's form, under the working directory when it is
// relative.
bool absolutepath(char const* given, char* out, u32 capacity)
{
    char path[PATH_PLAINCAPACITY];
    if (!os_userpath(given, path, sizeof path))
        return false;
    if (path[0] == '/')
        return str_combine(out, capacity, path, "");
    char wd[512];
    return os_getwd(wd) && combinepath(out, capacity, wd, path);
}

} // namespace

bool makeplainpath(char* out, u32 capacity, char const* given)
{
    if (!out || capacity == 0)
        return false;
    char path[PATH_PLAINCAPACITY];
    bool made = given && absolutepath(given, path, sizeof path);
    out[0] = 0;
    if (!made)
        return false;
    plainpath plain;
    u32 taken = os_pathroot(path, plain.text, sizeof plain.text);
    plain.length = plain.rootlength = strlen(plain.text);
    plain.fits = plain.length > 0;
    char const* p = path + taken;
    while (*p && plain.fits) {
        u32 n = 0;
        while (p[n] && p[n] != '/')
            n++;
        if (n == 2 && p[0] == '.' && p[1] == '.')
            plain.dropname();
        else if (n > 0 && !(n == 1 && p[0] == '.'))
            plain.addname(p, n);
        p += n;
        if (*p)
            p++;
    }
    return plain.fits && str_combine(out, capacity, plain.text, "");
}

bool gotoparentpath(char* path, u32 capacity)
{
    char up[PATH_PLAINCAPACITY];
    if (!combinepath(up, sizeof up, path, "..") || !makeplainpath(up, sizeof up, up) || strlen(up) + 1 > capacity)
        return false;
    memcpy(path, up, strlen(up) + 1);
    return true;
}

void getfileextension(char const* path, char* out)
{
    if (!out)
        return;
    out[0] = 0;
    char const* dot = path ? strrchr(path, '.') : nullptr;
    if (!dot)
        return;
    strcpy(out, dot + 1, FILEEXTENSION_CAPACITY - 1);
    str_tolower(out);
}

} // namespace kzv
