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

    // The root of `path`; the number of its bytes the root took.
    u32 setroot(char const* path, pathrootrule rootof)
    {
        u32 taken = rootof(path, text, sizeof text);
        length = rootlength = strlen(text);
        fits = length > 0;
        return taken;
    }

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
    // root. At the root ".." stays there, as the system reads a path.
    void dropname()
    {
        u32 cut = length;
        while (cut > rootlength && text[cut - 1] != '/')
            cut--;
        if (cut > rootlength)
            cut--;
        length = cut;
        text[length] = 0;
    }

    // The names of `p` one by one, up to its end or a name that does not fit.
    void addnames(char const* p)
    {
        while (*p && fits) {
            u32 n = 0;
            while (p[n] && p[n] != '/')
                n++;
            if (n == 2 && p[0] == '.' && p[1] == '.')
                dropname();
            else if (n > 0 && !(n == 1 && p[0] == '.'))
                addname(p, n);
            p += n;
            if (*p)
                p++;
        }
    }

    bool copyout(char* out, u32 capacity) const { return fits && str_combine(out, capacity, text, ""); }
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

bool makeplainform(char* out, u32 capacity, char const* path, pathrootrule rootof)
{
    if (!out || capacity == 0)
        return false;
    out[0] = 0;
    if (!path)
        return false;
    plainpath plain;
    u32 taken = plain.setroot(path, rootof);
    plain.addnames(path + taken);
    return plain.copyout(out, capacity);
}

bool makeplainpath(char* out, u32 capacity, char const* given)
{
    if (!out || capacity == 0)
        return false;
    char path[PATH_PLAINCAPACITY];
    bool made = given && absolutepath(given, path, sizeof path);
    out[0] = 0;
    return made && makeplainform(out, capacity, path, os_pathroot);
}

// The parent is made in a buffer of its own, so a failure leaves the path whole.
bool gotoparentform(char* path, u32 capacity, pathrootrule rootof)
{
    if (!path || capacity == 0)
        return false;
    plainpath up;
    u32 taken = up.setroot(path, rootof);
    up.addnames(path + taken);
    if (!up.fits)
        return false;
    if (up.length > up.rootlength)
        up.dropname();
    else
        up.length = up.rootlength = 1;          // "/" is above every root
    up.text[up.length] = 0;
    if (up.length + 1 > capacity)
        return false;
    memcpy(path, up.text, up.length + 1);
    return true;
}

// The parent form makes the path plain as it goes up, so the path is only made
// absolute first.
bool gotoparentpath(char* path, u32 capacity)
{
    char parent[PATH_PLAINCAPACITY];
    if (!path || !absolutepath(path, parent, sizeof parent) || !gotoparentform(parent, sizeof parent, os_pathroot))
        return false;
    u32 length = strlen(parent);
    if (length + 1 > capacity)
        return false;
    memcpy(path, parent, length + 1);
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
