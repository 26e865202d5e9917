// Path helpers. Paths are kept whole: a join or a plain form that does not fit the
// caller's buffer is refused (false, empty text), never cut and then used. A
// plain path is made by its text alone, as a shell's cd makes its folder, so a
// ".." after a link goes back to the link's folder, not to the target's parent.
#pragma once
#include "types.h"

namespace kzv {

const u32 FILEEXTENSION_CAPACITY = 20;  // 19 characters and the terminator
// The longest plain path made, with its terminator: a working directory of 511
// bytes, '/', and a relative path of 511.
const u32 PATH_PLAINCAPACITY = 1024;

// out = dir "/" name, without a second '/' when dir ends in one; out = name when
// dir is empty. `capacity` counts the terminator.
bool combinepath(char* out, u32 capacity, char const* dir, char const* name);
// The plain form of a folder as a user gave it: the system's own form read the
// way the system reads it and taken into the program's, a relative path put under
// the working directory, empty names and "." dropped, and each ".." taking away
// the name before it, never the root: "/.." is "/", and ".." at a drive, share or
// device root stays there, as the system reads it. `out` may be `given`. False,
// out = "", when it does not fit `capacity` bytes or the working directory a
// relative path needs cannot be read.
bool makeplainpath(char* out, u32 capacity, char const* given);
// The folder above a plain path, in its place: the path without its last name,
// and "/" above any other root (on Windows the list of drives, above each drive,
// share and device root). False, the path unchanged, when it has none that fits.
bool gotoparentpath(char* path, u32 capacity);

// The root of an absolute program path as a path form reads it (the shape of
// os_pathroot): written into root, answering how many bytes of the path it
// stands for.
typedef u32 (*pathrootrule)(char const* path, char* root, u32 capacity);
// The two steps above for a path already in the program's form and absolute,
// with the roots of the given path form; false, out = "", when the path has no
// root or the result does not fit.
bool makeplainform(char* out, u32 capacity, char const* path, pathrootrule rootof);
bool gotoparentform(char* path, u32 capacity, pathrootrule rootof);
// out (FILEEXTENSION_CAPACITY bytes) = the text after the last '.' of the whole
// path, at most 19 characters, in lower case; empty when there is no '.'.
void getfileextension(char const* path, char* out);

} // namespace kzv
