// The terminal display back-end. The screen is the terminal's cells times the cell
// size, capped at TERMINALGUI_MAXSCREEN a side; a window is centred on it. Only the
// picture is kept in memory: the window and its frame, widened to whole cells. The
// window draws straight into it, so the back buffer of a window is a
// sub-rectangle of the picture whose first pixel lies a whole number of pixels in
// (aligned for the 16- and 32-bit formats). The renderer's grid covers the
// picture's cells alone, and every update hands it the picture, of which it sends
// only the cells that changed; the rest of the terminal stays erased. So memory
// follows the dialog, not the terminal, except on a graphic terminal, whose viewer
// takes the whole screen as one image file.
// The mouse file of a graphic terminal holds 4-byte records, two little-endian
// u16 (x, y in terminal pixels); it is read byte by byte and only whole records
// count, the last one of a step winning. The offset file holds one u32: the low
// half is the x offset, the high half the y offset of the pointer origin.
#include "terminalgui.h"
#include "../framework/memprim.h"
#include "../framework/os.h"
#include "../framework/str.h"
#include "../framework/sysprocess.h"
#include "../framework/vprinter.h"
#include "../gui/text.h"

namespace kzv {

// The close box: an X of 19 by 19 pixels, two pixels beside each diagonal set.
static char const terminalgui_closebutton[] =
    "19,19,"
    "**---------------**"
    "***-------------***"
    "-***-----------***-"
    "--***---------***--"
    "---***-------***---"
    "----***-----***----"
    "-----***---***-----"
    "------***-***------"
    "-------*****-------"
    "--------***--------"
    "-------*****-------"
    "------***-***------"
    "-----***---***-----"
    "----***-----***----"
    "---***-------***---"
    "--***---------***--"
    "-***-----------***-"
    "***-------------***"
    "**---------------**";
static_assert(sizeof(terminalgui_closebutton) == 6 + 19 * 19 + 1, "close box pattern");

// Window frame geometry, in pixels from the client area's top left.
const int FRAME_TITLEHEIGHT = 28;
const int FRAME_BORDER = 2;
const int CLOSEBOX_SIDE = 23;
const u32 FRAME_TITLECOLOR = 0x000088;
const u32 FRAME_BORDERCOLOR = 0xCCCCFF;
const u32 CLOSEBOX_COLOR = 0x000033;
const u32 FRAME_WHITE = 0xFFFFFF;
const u32 TITLE_CAPACITY = 256;          // bytes of title drawn at most

const u32 MOUSERECORD_BYTES = 4;
const u32 MOUSEREAD_CHUNK = 1024;
const u32 MOUSEREAD_ROUNDS = 64;        // 64 KiB of records a step; the rest waits

// Each pixel block starts with the link to the block it replaced; the header keeps
// the pixels as aligned as the pool's blocks.
const u32 PIXELBLOCK_HEADER = 16;

static_assert(sizeof(terminalwindow) <= GUIWINDOW_BACKENDPART, "terminal window fields");

void terminalgui::init(mem* p)
{
    memset0(this, sizeof(*this));
    initheader(p, "terminalgui", terminalgui_concb, type_gui);
    minit();
}

// The console is initialised only when the display is opened: that is where the
// terminal goes raw, and a record that is never opened leaves the terminal alone.
void terminalgui::minit()
{
    type = type_gui;
    renderer.init(pool);
    screen.init(pool);
    mousefile.init(pool);
}

void terminalgui::exit(bool keep)
{
    module_exit(*this, keep);
}

// The renderer's goodbye sequence goes out through the console, so the renderer
// ends first. What the terminal has not taken yet goes out before the console is
// released, and then the screen modes are undone: an application that prints its
// answer after closing the display finds no escape sequence cut in half in front
// of it, and the answer shows in the terminal's own colours.
void terminalgui::mexit()
{
    if (process->defaulthandler == this)
        process->defaulthandler = nullptr;
    renderer.exit(true);
    flushconsole();
    if (consoleopen && terminal == &console)
        os_restorescreen();
    if (consoleopen)
        console.exit(true);
    consoleopen = 0;
    screen.exit(true);
    freepixelblocks();
    mousefile.exit(true);
    current = nullptr;
    terminal = nullptr;
}

bool terminalgui::fail(char const* why)
{
    failure = why;
    flags |= gui_failed;
    flags &= (u8)~gui_ready;
    return false;
}

bool terminalgui::readsettings()
{
    termsettings settings;
    termsettingsresult r = term_readsettings(settings);
    if (r != termsettings_ok)
        return fail(term_settingsmessage(r));
    cellwidth = settings.cellwidth;
    cellheight = settings.cellheight;
    strcpy(directory, settings.directory, sizeof directory - 1);
    return true;
}

// The start of every open: the field of the default handler is cleared (it is
// set again on success), and the settings are read before the terminal is touched.
bool terminalgui::beginopen()
{
    flags &= (u8)~(gui_failed | gui_ready);
    process->defaulthandler = nullptr;
    return readsettings();
}

bool terminalgui::open(u32 format)
{
    if (!beginopen())
        return false;
    if (!consoleopen) {
        console.init(pool);
        consoleopen = 1;
    }
    return attach(&console, format);
}

bool terminalgui::openon(module* peer, u32 format)
{
    return beginopen() && attach(peer, format);
}

// The peer must be a terminal of the standard-I/O kind: the renderer then takes
// the size from it and sends no query (80 x 24 where the terminal cannot tell its
// size), and with no terminal at all (no controlling terminal behind a captured
// standard output) there is nothing to draw on. A terminal that refused raw mode
// would echo keys and hold them back for whole lines, so the UI cannot run on it
// either.
bool terminalgui::attach(module* peer, u32 format)
{
    if (!peer)
        return fail("no terminal to draw on");
    peer->call(cmd_datarequested, 0, 0, nullptr);
    if (peer->type != type_bytestream || peer->kind.stream.sourcekind != source_stdio)
        return fail("no terminal to draw on");
    if (peer->kind.stream.source.stdio.rawrefused)
        return fail("the terminal refused raw mode");
    if (!peer->kind.stream.source.stdio.isterminal)
        return fail("no terminal to draw on");
    terminal = peer;
    connect(peer->out, renderer.in);
    // The grid gets its cells with the first window's picture.
    if (!renderer.opentui(false))
        return fail("the terminal could not be set up");
    renderer.setgraphicinfo(cellwidth, cellheight, directory);
    if (!openscreen(format))
        return false;
    // The renderer's opening has set the modes the screen needs (no auto-wrap, no
    // cursor, every pointer motion reported) and erased the terminal.
    if (peer == &console)
        os_setterminalchanged();
    process->startthread(this, TERMINALGUI_STEPMS);
    openmousefile();
    flags |= gui_ready;
    process->defaulthandler = this;
    return true;
}

// 555 is served as 565, and every format the screen cannot take as 888.
static u32 screenformat(u32 requested)
{
    if (requested == pixfmt_332 || requested == pixfmt_565)
        return requested;
    if (requested == pixfmt_555)
        return pixfmt_565;
    return pixfmt_888;
}

// The screen's size only: its pixels are taken for each window's picture.
bool terminalgui::openscreen(u32 format)
{
    if (renderer.terminalcolumns <= 0 || renderer.terminalrows <= 0)
        return fail("the terminal has no size");
    u64 w = kzv_min((u64)renderer.terminalcolumns * cellwidth, (u64)TERMINALGUI_MAXSCREEN);
    u64 h = kzv_min((u64)renderer.terminalrows * cellheight, (u64)TERMINALGUI_MAXSCREEN);
    kind.gui.flags &= (u8)~guicaps_windowsystem;
    kind.gui.screens = 1;
    kind.gui.width = (u16)w;
    kind.gui.height = (u16)h;
    kind.gui.format = screenformat(format);
    size = 0;
    payload = nullptr;
    return true;
}

// Pixels for a picture of that many bytes. A block too small is replaced but not
// freed: a window opened before may still draw into it, so the blocks go only
// with the module, and a picture that fits takes the newest block again.
u8* terminalgui::picturepixels(u64 bytes)
{
    if (pixelblock && bytes <= pixelcapacity)
        return pixelblock + PIXELBLOCK_HEADER;
    u8* block = (u8*)pool->getmem(bytes + PIXELBLOCK_HEADER);
    if (!block)
        return nullptr;
    *(u8**)(void*)block = pixelblock;
    pixelblock = block;
    pixelcapacity = bytes;
    return block + PIXELBLOCK_HEADER;
}

void terminalgui::freepixelblocks()
{
    while (pixelblock) {
        u8* replaced = *(u8**)(void*)pixelblock;
        pool->free_int(pixelblock);
        pixelblock = replaced;
    }
    pixelcapacity = 0;
}

// The picture of a placed window: the window and, when it has one, its frame,
// widened to whole cells and cut to the screen. A graphic terminal's viewer is
// handed the whole screen as its image file, so there the picture is the screen.
// The renderer's grid becomes the picture's cells. A picture the pool cannot give
// leaves the window unopened.
bool terminalgui::openpicture(guiwindow const* w, bool framed)
{
    s64 side = framed ? FRAME_BORDER : 0, above = framed ? FRAME_TITLEHEIGHT + FRAME_BORDER : 0;
    u64 sw = kind.gui.width, sh = kind.gui.height;
    u64 left = (u64)kzv_max((s64)w->x - side, (s64)0), top = (u64)kzv_max((s64)w->y - above, (s64)0);
    u64 right = kzv_min((u64)kzv_max((s64)w->x + w->width + side, (s64)0), sw);
    u64 bottom = kzv_min((u64)kzv_max((s64)w->y + w->height + side, (s64)0), sh);
    if (directory[0]) {
        left = 0;
        top = 0;
        right = sw;
        bottom = sh;
    }
    if (left >= right || top >= bottom)
        return false;
    u64 column = left / cellwidth, row = top / cellheight;
    u64 columns = (right + cellwidth - 1) / cellwidth - column;
    u64 rows = (bottom + cellheight - 1) / cellheight - row;
    u64 x = column * cellwidth, y = row * cellheight;
    u64 pw = kzv_min(columns * cellwidth, sw - x), ph = kzv_min(rows * cellheight, sh - y);
    u32 format = kind.gui.format, bpp = pixel_bytes(format);
    u64 bytes = pw * ph * bpp;                      // at most 16383 x 16383 x 4
    if (bytes > IMAGE_MAXBYTES)
        return false;                               // more than any image we keep
    u8* pixels = picturepixels(bytes);
    if (!pixels || !screen.open(pixels, (u32)pw, (u32)ph, format, (u32)(pw * bpp)))
        return false;
    if (!renderer.termsetarea((int)column, (int)row, (int)columns, (int)rows))
        return false;
    picturex = (s32)x;
    picturey = (s32)y;
    screen.clear(TERMINALGUI_BACKGROUND);
    screen.serial = image::nextserial();
    return true;
}

// Only records written after the open count: the file is taken from its end, cut
// down to a whole record. It is held open at its end so that growth is seen. The
// shared directory may be writable by others, so the mouse and offset files are
// read only as regular files, never through a link (a fifo would block the open).
void terminalgui::openmousefile()
{
    if (!directory[0])
        return;
    char path[TERMINALGUI_PATHCAPACITY];
    if (!str_combine(path, sizeof path, directory, "/tuimouse"))
        return;
    if (!mousefile.opennolink(path))
        return;
    mousefile.control |= control_hold;
    mousefile.setposition(mousefile.filesize() & ~(u64)(MOUSERECORD_BYTES - 1));
}

// The last whole record that arrived since the previous step; a partial record
// stays for the next one.
bool terminalgui::readmouse(u32& x, u32& y)
{
    if (!mousefile.fd)
        return false;
    mousefile.checksize();
    bool got = false;
    for (u32 round = 0; round < MOUSEREAD_ROUNDS; round++) {
        u8* p = nullptr;
        sptr n = mousefile.read(&p, MOUSEREAD_CHUNK);
        if (n <= 0 || !p)
            break;
        u32 whole = (u32)n & ~(MOUSERECORD_BYTES - 1);
        for (u32 i = 0; i < whole; i += MOUSERECORD_BYTES) {
            x = (u32)p[i] | (u32)p[i + 1] << 8;
            y = (u32)p[i + 2] | (u32)p[i + 3] << 8;
            got = true;
        }
        if ((u32)n != whole) {
            mousefile.giveback((int)((u32)n - whole));
            break;
        }
    }
    return got;
}

// Read once a window: a value of 0 still counts as read (x offset 1).
void terminalgui::readoffset(terminalwindow* part)
{
    char path[TERMINALGUI_PATHCAPACITY];
    char pid[12];
    vprinter_hex32tostring((u32)os_getpid(), pid, false);
    if (!str_combine(path, sizeof path, directory, "/tuimouseoffset_", pid))
        return;
    int fd = os_fopennolink(path);
    if (!fd)
        return;
    u8 b[4] = {0, 0, 0, 0};
    int n = os_read(fd, b, sizeof b);
    os_close(fd);
    if (n != (int)sizeof b)
        return;
    u32 v = (u32)b[0] | (u32)b[1] << 8 | (u32)b[2] << 16 | (u32)b[3] << 24;
    if (v == 0)
        v = 1;
    part->mouseoffsetx = (s32)(v & 0xFFFF);
    part->mouseoffsety = (s32)(v >> 16);
}

void terminalgui::mousestep()
{
    u32 x = 0, y = 0;
    if (!readmouse(x, y) || !current || !current->eventpin)
        return;
    terminalwindow* part = current->backendfields<terminalwindow>();
    if (part->mouseoffsetx == 0 && part->mouseoffsety == 0)
        readoffset(part);
    guiwindow_sendevent(current, ui_mousemoved, (int)x - part->mouseoffsetx - current->x,
                        (int)y - current->y - part->mouseoffsety);
}

// The window event of each mouse report kind, from left press (0x11) to wheel down.
static u8 const mouseevents[8] = {
    ui_leftdown, ui_leftup, ui_rightdown, ui_rightup, ui_middledown, ui_middleup,
    ui_wheelup, ui_wheeldown,
};

// The close box lies in the title bar, in the rightmost 27 pixels of the window.
static bool inclosebox(guiwindow const* w, s32 a, s32 b)
{
    return b >= -(FRAME_TITLEHEIGHT - 1) && b <= -1 && a > (s32)w->width - FRAME_TITLEHEIGHT &&
           a < (s32)w->width;
}

void terminalgui::sendkey(u32 code)
{
    guiwindow* w = current;
    if (!w || !w->eventpin)
        return;
    u32 k = key_kind(code);
    if (k == 0) {
        guiwindow_sendevent(w, ui_keydown, (int)code, 0);
        if (current == w)       // the key may have closed the window
            guiwindow_sendevent(w, ui_keyup, (int)code, 0);
        return;
    }
    if (k < mouse_leftdown || k > mouse_wheeldown)
        return;                 // pointer motion: the mouse file tells positions
    s32 a = (s32)(key_column(code) * cellwidth + cellwidth / 2) - w->x;
    s32 b = (s32)(key_row(code) * cellheight + cellheight / 2) - w->y;
    if (k == mouse_leftdown && inclosebox(w, a, b)) {
        guiwindow_sendevent(w, ui_closed, 0, 0);
        return;
    }
    guiwindow_sendevent(w, mouseevents[k - mouse_leftdown], a, b);
}

void terminalgui::keystep()
{
    for (u32 i = 0; i < TERMINALGUI_KEYSPERSTEP; i++) {
        u32 code = renderer.termgetkey();
        if (!code)
            return;
        sendkey(code);
    }
}

void terminalgui::cyclic()
{
    if (!(flags & gui_ready))
        return;
    mousestep();
    keystep();
}

// The title in the 8 x 16 built-in font, cut at a character boundary where the
// close box begins.
static void drawtitle(image& im, int x, int y, int room, char const* title)
{
    if (!title || room < TEXT_ADVANCE8X16)
        return;
    char fitted[TITLE_CAPACITY];
    str_copycharacters(fitted, sizeof fitted, title, (u32)(room / TEXT_ADVANCE8X16));
    im.print8x16(x, y, FRAME_WHITE, fitted);
}

// Into the picture, which starts at (picturex, picturey) on the screen.
void terminalgui::drawframe(guiwindow* w)
{
    int x = w->x - picturex, y = w->y - picturey, wd = w->width, ht = w->height;
    int boxx = x + wd - CLOSEBOX_SIDE - FRAME_BORDER;
    int boxy = y - CLOSEBOX_SIDE - 3;
    screen.fillrect(x, y - FRAME_TITLEHEIGHT, wd, FRAME_TITLEHEIGHT, FRAME_TITLECOLOR);
    drawtitle(screen, x + 3, y - 24, boxx - 1 - (x + 3), w->title);
    screen.drawrect(x - FRAME_BORDER, y - FRAME_TITLEHEIGHT - FRAME_BORDER, wd + 2 * FRAME_BORDER,
                    ht + FRAME_TITLEHEIGHT + 2 * FRAME_BORDER, FRAME_BORDERCOLOR);
    screen.fillrect(boxx, boxy, CLOSEBOX_SIDE, CLOSEBOX_SIDE, CLOSEBOX_COLOR);
    screen.drawrect(boxx, boxy, CLOSEBOX_SIDE, CLOSEBOX_SIDE, FRAME_WHITE);
    screen.drawrect(boxx - 1, boxy - 1, CLOSEBOX_SIDE + 2, CLOSEBOX_SIDE + 2, FRAME_WHITE);
    screen.drawbitmap(boxx + 2, boxy + 2, FRAME_WHITE, terminalgui_closebutton);
}

// Centred and cut to the screen; a window that fills the screen in either
// direction gets no frame.
sptr terminalgui::openwindow(guiwindow* w)
{
    u32 sw = kind.gui.width, sh = kind.gui.height;
    if (w->width > sw)
        w->width = (u16)sw;
    if (w->height > sh)
        w->height = (u16)sh;
    w->x = (s32)((sw - w->width) / 2);
    w->y = (s32)((sh - w->height) / 2);
    w->format = kind.gui.format;
    bool framed = w->width < sw && w->height < sh;
    if (!openpicture(w, framed))
        return 0;
    w->flags |= guiwindow_shown;
    terminalwindow* part = w->backendfields<terminalwindow>();
    part->mouseoffsetx = 0;
    part->mouseoffsety = 0;
    if (framed)
        drawframe(w);
    return 1;
}

// The window's place in the picture, in whole pixels; a window that does not lie
// in the latest picture has no back buffer.
sptr terminalgui::getbackbuffer(guiwindow* w)
{
    if (!screen.haspixels())
        return 0;
    s64 dx = (s64)w->x - picturex, dy = (s64)w->y - picturey;
    if (dx < 0 || dy < 0 || dx + w->width > screen.width || dy + w->height > screen.height)
        return 0;
    u32 bpp = pixel_bytes((u32)screen.format);
    u64 rowbytes = (u64)screen.stride * bpp;
    current = w;
    w->stride = (u32)rowbytes;
    w->pixels = screen.pixels + (uptr)dx * bpp + (uptr)(rowbytes * (u64)dy);
    return 1;
}

// A closed window gets no more events.
sptr terminalgui::closewindow(guiwindow* w)
{
    if (current == w)
        current = nullptr;
    w->flags &= (u8)~guiwindow_shown;
    return 1;
}

// The picture starts in the grid's first cell: without a graphic terminal, a
// picture of one pixel a column then fills the grid's width. Before the first
// window there is nothing to show.
sptr terminalgui::update()
{
    if (!screen.haspixels())
        return 1;
    screen.status |= imagestatus_changed;
    renderer.termdrawimage(0, 0, &screen);
    renderer.termupdate(false);
    return 1;
}

sptr terminalgui::command(unsigned code, int a, int b, guiwindow* w)
{
    if ((flags & gui_failed) || !(flags & gui_ready))
        return 0;
    switch (code) {
    case guicmd_openwindow: return w ? openwindow(w) : 0;
    case guicmd_closewindow: return w ? closewindow(w) : 0;
    case guicmd_createbackbuffer: return 1;
    case guicmd_getbackbuffer: return w ? getbackbuffer(w) : 0;
    case guicmd_update: return update();
    default: return 0;
    }
}

// At the end of the loop, what the terminal has not taken yet goes out before the
// platform restores it, so no escape sequence is left half-written.
void terminalgui::flushconsole()
{
    for (u32 ms = 0; consoleopen && console.writecount > 0 && ms < TERMINALGUI_FLUSHMS; ms++) {
        console.checkwrite();
        if (console.writecount > 0)
            os_sleep(1);
    }
}

sptr terminalgui_concb(void* self, unsigned cmd, int a, int b, void const* p)
{
    terminalgui* t = (terminalgui*)self;
    if (cmd == cmd_cyclic) {
        t->cyclic();
        return 1;
    }
    if (cmd == cmd_endofloop) {
        t->flushconsole();
        return 1;
    }
    sptr reply = 0;
    if (module_defaultreply(cmd, p, reply))
        return reply;
    return t->command(cmd, a, b, (guiwindow*)const_cast<void*>(p));
}

} // namespace kzv
