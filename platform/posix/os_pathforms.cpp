// Path forms where a path is the kernel's own: a user's path is already in the
// program's form, and the one root is "/", which any run of leading slashes
// names. Pure code.
#include "../../framework/os.h"
#include "../../framework/str.h"

namespace kzv {

bool os_userpath(char const* path, char* out, u32 capacity)
{
    return path && str_combine(out, capacity, path, "");
}

u32 os_pathroot(char const* path, char* root, u32 capacity)
{
    if (!root || capacity == 0)
        return 0;
    root[0] = 0;
    if (!path || path[0] != '/' || capacity < 2)
        return 0;
    root[0] = '/';
    root[1] = 0;
    return 1;
}

} // namespace kzv
