// The two forms of a path. The program's form is UTF-8 with '/' separators, a
// drive written as '/' and its letter: C:\Users\x is /c/users/x. The system's form
// is UTF-16 with '\' separators, as the wide calls take it. "/" alone names the
// list of drives and is no system path; a path that begins with one '/' and no
// drive letter names nothing; "//server/share" stays a network path. Both
// conversions refuse a path that does not fit whole, since a cut path can name
// another file. Pure code, no system calls.
#pragma once
#include "../../framework/types.h"

namespace kzv {

// Units of a system path the file functions take (the classic limit of 260 and
// room for long names under it); the listing keeps WINPATH_PATTERNROOM of them
// for its "\*".
const u32 WINPATH_CAPACITY = 1024;
const u32 WINPATH_PATTERNROOM = 2;

// The system form of `path` into out (capacity units with the terminator).
bool winpath_tosystem(char const* path, u16* out, u32 capacity);

// The path begins with two '/' and then a name: a network share ("//server/share")
// or a device path ("//?/C:/x", "//./C:/x"). Its system form keeps both slashes.
bool winpath_isnetwork(char const* path);

// The program form of a system path (module path, working directory, special
// folders): '\' becomes '/', "X:" at the start becomes "/x", and ASCII letters
// are lower-cased. False, with out = "", when it does not fit `capacity` bytes.
bool winpath_toprogram(u16 const* path, char* out, u32 capacity);
// The same for a path the system made of what a user typed, which keeps its
// case but for the drive letter: "C:\Users\Me\" is "/c/Users/Me/".
bool winpath_fromsystem(u16 const* path, char* out, u32 capacity);

// The path is written in the program's own form, read by its text alone: it
// begins with '/', or with two separators of either kind (a network or device
// path, whose ".." the system's reading would take above a device's volume).
// The system reads a leading '/' as the root of the current drive; here "/" is
// the drive list, "/c/..." drive C: and "/tmp" no folder. Every other path
// ("\x", "C:", "C:x", "x") is the system's to read.
bool winpath_isprogramform(char const* path);

// The program form of a path a user typed in the system's way, still UTF-8: '\'
// becomes '/', and a drive letter with its colon at the start becomes '/' and the
// letter in lower case ("C:\Users\me" is "/c/Users/me", "z:\tmp\" is "/z/tmp/",
// "C:" is "/c"); the rest keeps its case. A path in the program form comes out as
// it went in. False, with out = "", when it does not fit `capacity` bytes.
bool winpath_fromuser(char const* path, char* out, u32 capacity);

// The root of a program path, the part that going up never takes away, into root
// (capacity bytes with the terminator): "/" for "/" itself (the drive list) and a
// path that names no drive; "/c" for drive C: and its folders; "//server/share"
// for a network path; "//?/C:/" or "//./C:/" for a device path, with the slash
// that makes it the root folder rather than the volume, and with the empty names,
// "." and ".." typed before the volume left out ("//?//C:" is "//?/C:/");
// "//?/UNC/server/share" for a share reached so; "" for a relative path. The
// answer is how many bytes of `path` the root stands for; 0, with root = "", when
// the root does not fit.
u32 winpath_root(char const* path, char* root, u32 capacity);

} // namespace kzv
