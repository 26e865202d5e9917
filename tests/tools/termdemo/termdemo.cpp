// termdemo: a small application for the end-to-end tests of the display path.
// It opens a window on the display the driver selector finds (the terminal when
// KZVTERM_CXS is set), draws a fixed picture with text, and logs to LOGFILE, one
// line each:
//   ready X Y W H SW SH PID      the window's place and size, the screen, the process
//   event CODE A B               every window event, in arrival order
// The key 'q' ends the run with "termdemo done" on standard output, a close request
// with "termdemo closed". With --dump FILE the terminal's screen is written to FILE
// once drawn: width and height as two little-endian u32, then one 0x00RRGGBB word
// a pixel, row after row; the screen outside the window's picture is the erased
// terminal, black.
// Usage: termdemo LOGFILE [WIDTH HEIGHT] [--dump FILE]
#include "../../../drivers/terminalgui.h"
#include "../../../framework/mem.h"
#include "../../../framework/memprim.h"
#include "../../../framework/os.h"
#include "../../../framework/stdio.h"
#include "../../../framework/str.h"
#include "../../../framework/sysprocess.h"
#include "../../../gui/guidriver.h"
#include "../../../gui/window.h"
#include "../demolog.h"

namespace kzv {

namespace {

const u32 DEMO_STEPMS = 20;
const u32 DEMO_RECORDBYTES = 4096;      // the application record: at least a page

class demo : public module {
public:
    guidriver driver;
    window win;
    int logfd;
    char const* dumppath;

    bool start();
    void step();

private:
    void draw();
    void dumpscreen();
};

static_assert(sizeof(demo) <= DEMO_RECORDBYTES, "the demo record fits its block");

sptr demo_concb(void* self, unsigned cmd, int a, int b, void const* p)
{
    if (cmd == cmd_cyclic)
        ((demo*)self)->step();
    return cmd == cmd_cyclic ? 1 : 0;
}

// White ground with a black border, a red bar along the top, a green and a blue
// box, and the text "Hi" in black: colours that stay apart in every depth.
void demo::draw()
{
    image& im = win.backimage;
    int w = im.width, h = im.height;
    im.clear(0xFFFFFF);
    im.fillrect(0, 0, w, 4, 0xFF0000);
    im.fillrect(2, 6, 10, 8, 0x00FF00);
    im.fillrect(14, 6, 10, 8, 0x0000FF);
    im.drawrect(0, 0, w, h, 0x000000);
    im.print8x16(28, 6, 0x000000, "Hi");
}

void demo::dumpscreen()
{
    if (!dumppath || driver.backendkind != guikind_terminal)
        return;
    terminalgui* t = (terminalgui*)driver.active();
    image& s = t->screen;
    int fd = os_fopen(dumppath, 3);
    if (!fd)
        return;
    u8 word[4];
    u32 const head[2] = {t->kind.gui.width, t->kind.gui.height};
    for (u32 v : head) {
        for (u32 i = 0; i < 4; i++)
            word[i] = (u8)(v >> (8 * i));
        os_write(fd, word, 4);
    }
    for (s32 y = 0; y < (s32)head[1]; y++)
        for (s32 x = 0; x < (s32)head[0]; x++) {
            s32 px = x - t->picturex, py = y - t->picturey;
            bool inside = px >= 0 && py >= 0 && px < s.width && py < s.height;
            u32 v = inside ? s.getpixel_truecolor(px, py) & 0xFFFFFF : 0;
            for (u32 i = 0; i < 4; i++)
                word[i] = (u8)(v >> (8 * i));
            os_write(fd, word, 4);
        }
    os_close(fd);
}

bool demo::start()
{
    logfd = os_fopen(process->getargv(0), 3);
    u32 w = (u32)atoi(process->getargv(1));
    u32 h = (u32)atoi(process->getargv(2));
    for (u32 i = 1; i + 1 < process->getargc(); i++)
        if (streq(process->getargv(i), "--dump"))
            dumppath = process->getargv(i + 1);
    driver.init(pool);
    win.init(pool);
    if (!driver.open())
        return false;
    u32 sw = driver.getscreenxs(), sh = driver.getscreenys();
    if (!w || !h) {
        w = sw;
        h = sh;
    }
    if (!win.open("termdemo", 0, 0, w, h, 0)) {
        eputs("termdemo: the window did not open");
        process->exitcode = 2;
        return false;
    }
    draw();
    win.command(guicmd_update, 0, 0, nullptr);
    dumpscreen();
    demolog_ready(logfd, win, sw, sh, os_getpid());
    process->startthread(this, DEMO_STEPMS);
    return true;
}

void demo::step()
{
    data* d = nullptr;
    while (win.read(&d, 0)) {
        u32 code = win.kind.ui.code;
        s32 a = win.kind.ui.x, b = win.kind.ui.y;
        demolog_event(logfd, code, a, b);
        if (code == ui_keydown && a == 'q') {
            puts("termdemo done");
            process->exit("");
            return;
        }
        if (code == ui_closed) {
            puts("termdemo closed");
            process->exit("");
            return;
        }
    }
}

} // namespace

void memoryinit(unsigned&, unsigned&) {}

void mmain()
{
    demo* d = (demo*)process->pool.getmem0(DEMO_RECORDBYTES);
    if (!d) {
        eputs("termdemo: no memory");
        process->exitcode = 2;
        return;
    }
    d->initheader(nullptr, "termdemo", demo_concb, type_uimessage);
    d->start();
}

} // namespace kzv
