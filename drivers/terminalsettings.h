// The terminal display's settings, read from the environment in this one place
// for the back-end and the renderer: KZVTERM_CXS and KZVTERM_CYS, the size of a
// cell in pixels, and KZVTERM_TMP, the directory of the image and mouse files.
// A cell size is decimal digits only, 1 to TERM_MAXCELLSIZE; a directory longer
// than TERM_DIRMAX bytes is refused whole, since a cut path names another place.
// Each refusal has one message. Nothing is allocated.
#pragma once
#include "../framework/types.h"

namespace kzv {

const u32 TERM_MAXCELLSIZE = 256;       // pixels a cell side; larger values are not believed
const u32 TERM_DIRMAX = 259;            // bytes of the directory
const u32 TERM_DIRCAPACITY = TERM_DIRMAX + 1;

enum termsettingsresult : u8 {
    termsettings_ok,
    termsettings_unset,         // no KZVTERM_CXS: the terminal display is not asked for
    termsettings_badcells,      // a cell size missing or out of range
    termsettings_longdirectory, // the cell sizes stand; the directory is refused
};

struct termsettings {
    u32 cellwidth, cellheight;              // 0 where refused
    char directory[TERM_DIRCAPACITY];       // "" without one, or where refused
};

termsettingsresult term_readsettings(termsettings& s);
// The line that tells the user what was refused; null for termsettings_ok.
char const* term_settingsmessage(termsettingsresult r);
// A cell size: decimal digits only, 1 to TERM_MAXCELLSIZE; anything else (empty,
// signed, too large) gives 0.
u32 term_parsecellsize(char const* text);

} // namespace kzv
