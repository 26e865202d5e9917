// The environment is read through the process record, which copies at most 999
// characters of a value: a directory that long cannot be told from a cut one,
// and is far beyond TERM_DIRMAX anyway.
#include "terminalsettings.h"
#include "../framework/memprim.h"
#include "../framework/str.h"
#include "../framework/sysprocess.h"

namespace kzv {

const u32 SETTINGS_ENVCAPACITY = 1024;      // any value the process record hands out
static_assert(TERM_MAXCELLSIZE == 256 && TERM_DIRMAX == 259, "the messages name the limits");

u32 term_parsecellsize(char const* text)
{
    if (!text || !text[0])
        return 0;
    u32 v = 0;
    for (; *text; text++) {
        if (*text < '0' || *text > '9')
            return 0;
        v = v * 10 + (u32)(*text - '0');
        if (v > TERM_MAXCELLSIZE)
            return 0;
    }
    return v;
}

termsettingsresult term_readsettings(termsettings& s)
{
    memset0(&s, sizeof(s));
    char value[SETTINGS_ENVCAPACITY];
    if (!process->getenv("KZVTERM_CXS", value, sizeof value))
        return termsettings_unset;
    u32 width = term_parsecellsize(value);
    u32 height = process->getenv("KZVTERM_CYS", value, sizeof value) ? term_parsecellsize(value) : 0;
    if (!width || !height)
        return termsettings_badcells;
    s.cellwidth = width;
    s.cellheight = height;
    if (!process->getenv("KZVTERM_TMP", value, sizeof value))
        return termsettings_ok;
    if (strlen(value) > TERM_DIRMAX)
        return termsettings_longdirectory;
    strcpy(s.directory, value, TERM_DIRMAX);
    return termsettings_ok;
}

char const* term_settingsmessage(termsettingsresult r)
{
    switch (r) {
    case termsettings_unset: return "KZVTERM_CXS is not set";
    case termsettings_badcells: return "KZVTERM_CXS and KZVTERM_CYS must be cell sizes of 1 to 256 pixels";
    case termsettings_longdirectory: return "KZVTERM_TMP is longer than 259 bytes";
    default: return nullptr;
    }
}

} // namespace kzv
