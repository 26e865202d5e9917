// The "file" packet of a path: kind, size, modification time, permissions and,
// for a symbolic link, its target. The packet's size field is the capacity of the
// payload buffer that holds the path; the target is stored behind the path's zero
// only as far as that capacity reaches (cut, or empty), never beyond it.
#include "../../framework/filepacket.h"
#include "../../framework/os.h"
#include "../../framework/str.h"
#include "posixcalls.h"
#include "posixos.h"

namespace kzv {

const u32 LINKTARGET_MAX = 512;     // the most of a link's target that is kept

u8 posix_filekind(u32 mode)
{
    switch (mode & posixmode_type) {
    case posixmode_directory: return filekind_directory;
    case posixmode_file: return filekind_file;
    case posixmode_block: return filekind_block;
    case posixmode_char: return filekind_char;
    case posixmode_fifo: return filekind_pipe;
    case posixmode_socket: return filekind_socket;
    default: return filekind_other;
    }
}

// Writes the target and its zero into the room behind the path; an unreadable
// target is stored as "". Without room for even the zero nothing is written.
static void storelinktarget(char* path, u32 pathlength, u32 capacity)
{
    if ((u64)pathlength + 2 > capacity)
        return;
    char* target = path + pathlength + 1;
    u32 room = kzv_min(capacity - pathlength - 2, LINKTARGET_MAX);
    long n = posix_readlink(path, target, room);
    target[n < 0 ? 0 : n] = 0;
}

bool os_fileinfo(data& file)
{
    char* path = (char*)file.payload;
    file.type = type_file;
    file_setsize(file, 0);
    file_setflags(file, (u8)(file_flags(file) & ~fileflag_link));
    posixstat st;
    if (!path || posix_lstat(path, st) < 0) {
        file_setkind(file, filekind_other);
        return false;
    }
    bool dangling = false;
    if ((st.mode & posixmode_type) == posixmode_link) {
        file_setflags(file, (u8)(file_flags(file) | fileflag_link));
        storelinktarget(path, strlen(path), file.size);
        posixstat target;
        if (posix_stat(path, target) < 0)
            dangling = true;    // the link's own record describes it
        else
            st = target;
    }
    u8 kind = dangling ? (u8)filekind_other : posix_filekind(st.mode);
    file_setkind(file, kind);
    if (kind == filekind_file)
        file_setsize(file, (u64)st.size);
    file_setmtime(file, (u32)(st.mtime + os_getlocaltimeoffset()));
    file_setpermissions(file, st.mode);
    // Only a device has numbers; every other kind gets 0, 0.
    bool device = kind == filekind_block || kind == filekind_char;
    file.kind.file.major = device ? st.major : 0;
    file.kind.file.minor = device ? st.minor : 0;
    return true;
}

} // namespace kzv
