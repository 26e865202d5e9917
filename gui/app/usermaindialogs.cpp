// The four dialogs: their options, their layout and the chooser's step. Options
// that name a path or patterns are taken whole or refused; display texts are cut
// where they are shown. The message text is measured and printed row by row, its
// lines wrapped to the window's width, so that every character gets a place or,
// when the window is too short, the last row shows that text is left over. No row
// reaches the buttons, but for the one row that a window too short for any still
// shows, so that the text is never missing without a mark.
#include "usermain.h"
#include "../../framework/fileinformation.h"
#include "../../framework/filepacket.h"
#include "../../framework/fileload.h"
#include "../../framework/options.h"
#include "../../framework/os.h"
#include "../../framework/path.h"
#include "../../framework/printf.h"
#include "../../framework/resources.h"
#include "../../framework/stdio.h"
#include "../../framework/str.h"
#include "../../framework/sysprocess.h"
#include "../font.h"
#include "../kzvcodec.h"
#include "../text.h"

namespace kzv {

const u32 USERMAIN_TEXTCOLOUR = PIXEL_OPAQUE;   // opaque black
const u32 USERMAIN_FRAMECOLOUR = 0x888888;
const s32 USERMAIN_ICONX = 5, USERMAIN_ICONY = 5;
// The chooser stands this far in from the window's left, top and right edges and
// is this much shorter than the window: below it go the status line, this far
// under its bottom edge, and the buttons.
const s32 USERMAIN_CHOOSERINSET = 10;
const s32 USERMAIN_CHOOSERSHORTFALL = 80;
const s32 USERMAIN_STATUSGAP = 4;
// The message text starts right of the icon and keeps a margin to the window's
// right edge; its last row ends this far above the buttons.
const s32 USERMAIN_TEXTX = 42, USERMAIN_TEXTY = 10;
const s32 USERMAIN_TEXTRIGHT = 10;
const u32 USERMAIN_TEXTMARGINS = USERMAIN_TEXTX + USERMAIN_TEXTRIGHT;   // beside the widest row
const s32 USERMAIN_TEXTBUTTONGAP = 4;
// Rows are measured 16 pixels apart; the font's 15-pixel rows and its
// descenders, which reach 2 pixels below a row, then keep above the buttons.
const u32 USERMAIN_MEASUREDROW = 16;
const u32 USERMAIN_MEASUREDEXTRA = 50;  // above the first row and below the last

static s32 chooserheight(u32 windowheight)
{
    return kzv_max<s32>(0, (s32)windowheight - USERMAIN_CHOOSERSHORTFALL);
}
// The width of the text's rows when they start at `left`.
static int textroom(u32 windowwidth, s32 left) { return (int)windowwidth - left - USERMAIN_TEXTRIGHT; }
static s32 statuslinetop(u32 windowheight)
{
    return USERMAIN_CHOOSERINSET + chooserheight(windowheight) + USERMAIN_STATUSGAP;
}

// The kind of the path's target (a link counts as what it points to); false, with
// '=', when the path cannot be examined.
static bool examine(char const* path, u8& kind)
{
    fileinformation fi;
    fi.init(nullptr);
    bool found = fi.open(path);
    kind = found ? file_kind(fi) : (u8)filekind_other;
    fi.exit(true);
    return found;
}

static u8 pathkind(char const* path)
{
    u8 k = filekind_other;
    examine(path, k);
    return k;
}

// Why a text file cannot be shown, or null when it can be read.
static char const* textfileproblem(char const* name)
{
    u8 k = filekind_other;
    if (!examine(name, k))
        return "no such file";
    if (k == filekind_directory)
        return "a folder, not a file";
    if (k != filekind_file)
        return "not a regular file";
    int fd = os_fopen(name, 1);
    if (!fd)
        return "not readable";
    os_close(fd);
    return nullptr;
}

// The dialog goes on without what could not be read; the script's log learns why.
void usermain::tellunread(char const* option, char const* path, char const* why)
{
    eprint(process->getprogramname());
    eprint(": ");
    eprint(option);
    if (path[0]) {
        eprint(" ");
        eprint(path);
    }
    eprint(": ");
    eputs(why);
}

// A path or pattern option taken whole into out (at most max characters): absent,
// taken, or refused (the run is then ended) when it is longer.
optiontake usermain::takeoption(char const* name, char* out, u32 max, char const* refusal)
{
    u32 length = 0;
    bool present = arggetstring(name, out, max, &length);
    if (length > max) {
        refuse(refusal, nullptr);
        return option_refused;
    }
    return present ? option_taken : option_absent;
}

// -folder, or "." for the working directory, made plain as the chooser shows it.
// A folder the chooser could not hold whole, or one that is not a folder, ends
// the run: accepting in an empty list would otherwise answer a folder that does
// not exist. The refusal names the folder as it was given.
bool usermain::readfolder()
{
    char* path = text.path;
    if (takeoption("folder", path, USERMAIN_FOLDERMAX, "-folder is longer than 511 bytes") == option_refused)
        return false;
    if (!path[0])
        strcpy(path, ".", USERMAIN_PATHCAPACITY - 1);
    // A given folder of 511 bytes under a working directory of 511 always fits.
    char plain[PATH_PLAINCAPACITY];
    if (!makeplainpath(plain, sizeof plain, path)) {
        refuse("the working directory cannot be read or is longer than 511 bytes", nullptr);
        return false;
    }
    if (strlen(plain) > USERMAIN_FOLDERMAX) {
        refuse("-folder under the working directory is longer than 511 bytes: ", path);
        return false;
    }
    if (pathkind(plain) != filekind_directory) {
        refuse("not a folder: ", path);
        return false;
    }
    strcpy(path, plain, USERMAIN_PATHCAPACITY - 1);
    return true;
}

// -filter, "*" when absent; the chooser takes ';'-separated patterns.
bool usermain::readfilter()
{
    char* filter = text.filter;
    if (takeoption("filter", filter, USERMAIN_FILTERMAX, "-filter is longer than 511 bytes") == option_refused)
        return false;
    if (!filter[0])
        strcpy(filter, "*", USERMAIN_FILTERCAPACITY - 1);
    str_changechars(filter, ',', ';');
    return true;
}

bool usermain::filedialog(bool folders)
{
    if (!readfolder() || !readfilter())
        return false;
    dirmode = (folders || arggetbool("dirmode")) ? 1 : 0;
    showhidden = arggetbool("showhidden") ? 1 : 0;
    // Below this the chooser's lists have no room for a row.
    if (width && width < USERMAIN_CHOOSERMINWIDTH)
        width = USERMAIN_CHOOSERMINWIDTH;
    if (height && height < USERMAIN_CHOOSERMINHEIGHT)
        height = USERMAIN_CHOOSERMINHEIGHT;
    return guiopen(USERMAIN_CHOOSERWIDTH, USERMAIN_CHOOSERHEIGHT, "choose file") && buildchooser();
}

bool usermain::buildchooser()
{
    s32 w = (s32)width, h = (s32)height;
    win.backimage.drawroundedrect(4, 4, w - 8, h - 6, 4, 1, USERMAIN_FRAMECOLOUR);
    s32 inset = USERMAIN_CHOOSERINSET;
    if (!chooser.open(inset, inset, w - 2 * inset, chooserheight(height), text.path, text.filter,
                      showhidden != 0)) {
        refuse("the file chooser could not be opened on ", text.path);
        return false;
    }
    if (chooser.islistfailed())
        tellunread("-folder", text.path, "the folder cannot be listed");
    openbuttons(USERMAIN_CHOOSERBUTTONS, &button2, "Cancel", &button1, "OK");
    chooser.setfocus();
    // The first frame already shows the status line of the first file.
    if (chooser.ischanged())
        drawstatusline();
    return true;
}

bool usermain::infodialog() { return messagedialog(false); }

bool usermain::yesnodialog() { return messagedialog(true); }

// The text buffer with -text, replaced by the text file when one is named. Only a
// regular file is read: a folder, a device or a pipe leaves the text empty
// instead of waiting for input that may never come, and a line on standard
// error names the file and the reason. Null when the run was ended.
char* usermain::loadtext()
{
    char* t = (char*)pool->getmem(USERMAIN_TEXTCAPACITY);
    if (!t) {
        refuse("no memory for the text", nullptr);
        return nullptr;
    }
    arggetstring("text", t, USERMAIN_TEXTMAX);
    char* name = text.path;
    optiontake named = takeoption("textfile", name, USERMAIN_TEXTFILEMAX, "-textfile is longer than 767 bytes");
    if (named == option_refused) {
        pool->free_int(t);
        return nullptr;
    }
    if (named == option_absent)
        return t;
    t[0] = 0;
    char const* why = name[0] ? textfileproblem(name) : "no file is named";
    if (why)
        tellunread("-textfile", name, why);
    else
        loadfile(name, t, USERMAIN_TEXTMAX);
    return t;
}

// What a message window sized to its text may take of a screen side: the side
// less its margins, or the whole of a small one; anything of an unknown one.
static u32 screenroom(u32 side)
{
    if (!side)
        return USERMAIN_MAXSIDE;
    return side > 2 * USERMAIN_SCREENMARGIN ? side - 2 * USERMAIN_SCREENMARGIN : side;
}

// The widest window the text may ask for: the -width given, else the screen's
// room; never past the screen, never below the smallest message window the
// screen allows.
u32 usermain::messagewidthlimit()
{
    u32 sw = driver.getscreenxs();
    u32 limit = kzv_max(width ? width : screenroom(sw), USERMAIN_MESSAGEMINWIDTH);
    return sw ? kzv_min(limit, sw) : limit;
}

// Width: the widest row and the text's margins; height: USERMAIN_MEASUREDEXTRA
// and a measured row for each row (the margins and the extra without a row).
// Rows are the text's lines wrapped to maxwidth pixels.
void usermain::measuretext(char const* t, int maxwidth, u32& w, u32& h)
{
    image scratch(pool);
    scratch.setfont(USERMAIN_FONT, USERMAIN_FONTSIZE, false, false);
    textrows rows;
    rows.start(t, linebuffer(), USERMAIN_LINEMAX, maxwidth);
    char row[LAYOUT_ROWCAPACITY];
    u32 count = 0;
    int widest = 0;
    while (rows.next(scratch, row)) {
        count++;
        widest = kzv_max(widest, scratch.textlen(row));
    }
    w = USERMAIN_TEXTMARGINS;
    h = USERMAIN_MEASUREDEXTRA;
    if (count) {
        w = (u32)widest + USERMAIN_TEXTMARGINS;
        h = (u32)kzv_min((u64)USERMAIN_MEASUREDEXTRA + USERMAIN_MEASUREDROW * (u64)count, (u64)USERMAIN_MAXSIDE);
    }
}

// The top of the first text row: 10, or in a window too short for a row there,
// as high as lets the row end at `bottom`, the window's top at the highest. The
// first row is drawn even where it reaches the buttons, so that the user sees
// that there is text, and whether it goes on.
static int firstrowtop(int step, s32 bottom)
{
    if (USERMAIN_TEXTY + step <= bottom)
        return USERMAIN_TEXTY;
    return kzv_max(0, (int)bottom - step);
}

// Row after row from (left, firstrowtop), one line height of the window's font
// apart, wrapped to the window's width. A row after the first that would reach
// `bottom` is not drawn: the last row above it ends in "..." when text is left
// over.
void usermain::printtext(char const* t, s32 left, s32 bottom)
{
    image& im = win.backimage;
    int step = im.fontheader ? (int)font_lineheight(im.fontheader) : TEXT_LINE6X13;
    if (step <= 0)
        step = TEXT_LINE6X13;
    int room = textroom(width, left);
    textrows rows;
    rows.start(t, linebuffer(), USERMAIN_LINEMAX, room);
    char row[LAYOUT_ROWCAPACITY], following[LAYOUT_ROWCAPACITY];
    bool have = rows.next(im, row);
    // Each row goes on to the next only while that one ends above `bottom`.
    for (int top = firstrowtop(step, bottom); have; top += step) {
        bool more = rows.next(im, following);
        bool lastroom = top + 2 * step > bottom;
        if (more && lastroom)
            layout_cutrow(im, row, room);
        im.print(left, top, USERMAIN_TEXTCOLOUR, row);
        if (lastroom)
            return;
        memcpy(row, following, LAYOUT_ROWCAPACITY);
        have = more;
    }
}

bool usermain::messagedialog(bool question)
{
    char* t = loadtext();
    if (!t)
        return false;
    if (!t[0])
        strcpy(t, question ? "Are you sure?" : "Info", USERMAIN_TEXTMAX);
    if (!opendisplay()) {
        pool->free_int(t);
        return false;
    }
    u32 mw = 0, mh = 0;
    measuretext(t, textroom(messagewidthlimit(), USERMAIN_TEXTX), mw, mh);
    if (!width)
        width = mw;
    if (!height)
        height = kzv_min(mh, screenroom(driver.getscreenys()));
    width = kzv_max(width, USERMAIN_MESSAGEMINWIDTH);
    height = kzv_max(height, USERMAIN_MESSAGEMINHEIGHT);
    bool opened = guiopen(width, height, question ? "question" : "info");
    if (opened)
        buildmessage(question, t);
    pool->free_int(t);
    return opened;
}

// The icon is drawn only where the window holds its width: the rows of a cut one
// would each be refused with a diagnostic. One that is no embedded image is left
// to drawimage, which reports it.
static bool iconfits(char const* name, s32 windowwidth)
{
    resourceentry entry;
    kzvheader header;
    if (!resource_find(name, entry) || kzv_readheader(entry.bytes, entry.size, header) != kzv_ok)
        return true;
    return (s64)USERMAIN_ICONX + header.width <= windowwidth;
}

// The text starts right of the icon, or in the icon's place where the window
// leaves the icon out.
void usermain::buildmessage(bool question, char const* t)
{
    char const* icon = question ? "img/question.kzv" : "img/info.kzv";
    bool withicon = iconfits(icon, (s32)width);
    if (withicon)
        win.backimage.drawimage(USERMAIN_ICONX, USERMAIN_ICONY, icon);
    if (question)
        openbuttons(USERMAIN_QUESTIONBUTTONS, &button1, "Yes", &button2, "No");
    else
        openbuttons(USERMAIN_MESSAGEBUTTONS, &button1, "OK", nullptr, nullptr);
    printtext(t, withicon ? USERMAIN_TEXTX : USERMAIN_ICONX, layout_buttontop(height) - USERMAIN_TEXTBUTTONGAP);
}

// The row of buttons from the left; a button the window leaves no room for is
// not opened, and the keys still answer.
void usermain::openbuttons(buttondesign const& d, guibutton* left, char const* leftlabel, guibutton* right,
                           char const* rightlabel)
{
    buttonplace place[LAYOUT_MAXBUTTONS];
    layout_buttonrow(d, width, height, place);
    guibutton* buttons[LAYOUT_MAXBUTTONS] = {left, right};
    char const* labels[LAYOUT_MAXBUTTONS] = {leftlabel, rightlabel};
    for (u32 i = 0; i < d.count && i < LAYOUT_MAXBUTTONS; i++) {
        buttonplace const& p = place[i];
        if (buttons[i] && p.width > 0 && p.height > 0)
            buttons[i]->open(labels[i], p.x, p.y, p.width, p.height);
    }
}

// Accept: the selected file; in folder mode the folder shown, which is the
// selected file's folder whenever a file is selected. Taking it whole rather than
// cutting the answer at its last '/' keeps a root such as "//?/C:/" whole. A file
// chooser with nothing selected stays open. True when the run was ended with an
// answer.
bool usermain::answerchooser()
{
    char* path = text.path;
    bool answered = dirmode ? chooser.getfolder(path, USERMAIN_PATHCAPACITY)
                            : chooser.get(path, USERMAIN_PATHCAPACITY);
    if (!answered || !path[0])
        return false;
    finish(path);
    return true;
}

// Time, size and name of the selected file under the lists; empty when nothing
// is selected.
void usermain::drawstatusline()
{
    char* path = text.path;
    char* status = text.statusline;
    status[0] = 0;
    if (chooser.get(path, USERMAIN_PATHCAPACITY) && path[0]) {
        fileinformation fi;
        fi.init(nullptr);
        fi.open(path);
        char const* slash = strrchr(path, '/');
        char const* name = slash ? slash + 1 : path;
        printsink sink = printsink_memory(status, USERMAIN_STATUSCAPACITY);
        printto(sink, "%D %m %s", file_mtime(fi), file_size(fi), name);
        str_markcontrols(status, GUIFILEDIALOG_CONTROLMARK);      // the name's control bytes, shown on its row
        fi.exit(true);
    }
    s32 top = statuslinetop(height);
    image& im = win.backimage;
    im.fillrect(8, top, (s32)width - 16, 25, container.look.colors[0]);
    im.print(8, top, pixel_opaque(container.look.colors[10]), status);
    container.requestredraw();
}

void usermain::checkfiledialog()
{
    // Both are collected: an accept that is ignored must not leave a click of OK
    // behind that would answer a later selection by itself.
    bool accepted = chooser.isclicked();
    accepted = button1.isclicked() || accepted;
    if (accepted && answerchooser())
        return;
    if (button2.isclicked() || chooser.isescaped() || cancel) {
        finish(nullptr);
        return;
    }
    if (chooser.ischanged())
        drawstatusline();
}

} // namespace kzv
