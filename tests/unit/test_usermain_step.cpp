// The application's step on the scripted display: the window and the widgets are
// built as the dialogs build them (on the fake back-end, so on every target and
// without a terminal), events arrive through the window as a back-end sends them,
// and each step's answer is read from standard output. One answer per run (Esc and
// Enter in one step give "no" only), the message box closing, a closed window,
// accepting with nothing selected (the file chooser stays open, the folder chooser
// answers its folder), the folder of a chosen file, an ignored accept that must not
// leave a click of OK behind, the status line following the highlighted file,
// every line of a long message text drawn, and a message box narrower than its icon.
#include "test_guiwidgets.h"
#include "dirtestfixture.h"
#include "test_os_fixture.h"
#include "../../gui/app/usermain.h"
#include "../../gui/font.h"

using namespace kzv;
using namespace kzvtest;

namespace {

dirfixture fx;
char folder[FIXTURE_PATHCAPACITY], emptyfolder[FIXTURE_PATHCAPACITY], outer[FIXTURE_PATHCAPACITY];

// root: a.txt, b.txt, empty/, outer/ holding only sub/ with f.txt.
bool makefolders()
{
    char sub[FIXTURE_PATHCAPACITY];
    if (!fx.make("appstep"))
        return false;
    strcpy(folder, fx.root, sizeof folder - 1);
    return fx.file(folder, "a.txt", "hello") && fx.file(folder, "b.txt") &&
           fx.folder(folder, "empty", emptyfolder) && fx.folder(folder, "outer", outer) &&
           fx.folder(outer, "sub", sub) && fx.file(sub, "f.txt");
}

// Points in the widgets as the dialogs place them: the question's Yes and No
// (300 x 100), the message box's OK, the choosers' OK and Cancel (750 x 550).
const int YESX = 80, NOX = 220, MESSAGEBUTTONY = 79, MESSAGEOKX = 150;
const int CHOOSEROKX = 600, CANCELX = 100, CHOOSERBUTTONY = 529;
// The first row of the chooser's folder list: the chooser lies at (10, 10) and its
// lists begin 45 pixels below its top, 18 pixels a row.
const int FOLDERX = 50, FIRSTROWY = 10 + 45 + 2 + 9;

// One dialog of the application on the fake back-end.
struct appscreen {
    usefakeclock clock;
    fakebackend backend;
    usermain* u;
    bool built;
    char out[1024];

    // `path` is the chooser's folder, or the text of a message box or question
    // ("Sure?" when null).
    appscreen(dialogkind kind, bool dirmode, char const* path, u32 w = 0, u32 h = 0)
    {
        backend.setup(1920, 1080);
        backend.flags |= gui_ready;
        backend.format = 888;
        process->defaulthandler = &backend;
        u = (usermain*)process->pool.getmem(USERMAIN_RECORDSIZE);
        built = u != nullptr;
        if (!u)
            return;
        u->initrecord(nullptr);
        u->kind = kind;
        u->dirmode = dirmode ? 1 : 0;
        bool chooser = kind == dialog_chooser;
        u->width = w ? w : chooser ? 750 : 300;
        u->height = h ? h : chooser ? 550 : 100;
        strcpy(u->title, "step", USERMAIN_TITLECAPACITY - 1);
        built = u->attachwindow();
        if (built && chooser) {
            strcpy(u->text.path, path, USERMAIN_PATHCAPACITY - 1);
            strcpy(u->text.filter, "*", USERMAIN_FILTERCAPACITY - 1);
            built = u->buildchooser();
        } else if (built) {
            u->buildmessage(kind == dialog_question, path ? path : "Sure?");
        }
    }
    ~appscreen()
    {
        if (u) {
            u->finish(nullptr);
            process->pool.freemem(u);
        }
        backend.release();
        process->defaulthandler = nullptr;
        process->exitstatus = 0;
        forgetrunend();
    }
    // One application step; what it printed on standard output.
    char const* step()
    {
        capture o;
        out[0] = 0;
        bool capturing = o.begin(1);
        u->cyclic();
        if (capturing)
            o.end(out, sizeof out);
        return out;
    }
    bool ended() const { return process->exitrequested != 0; }
    // A quiet first step, then two keys (0 for none) and a click (x 0 for none),
    // then the step that answers them: what that step printed.
    char const* play(u32 const (&keys)[2], int clickx, int clicky)
    {
        CHECK(built);
        CHECK_STR(step(), "");
        CHECK(!ended());
        for (u32 k : keys)
            if (k)
                key(k);
        if (clickx)
            click(clickx, clicky);
        return step();
    }
    void key(u32 code) { u->win.call(ui_keydown, (int)code, 0, nullptr); }
    void click(int x, int y)
    {
        u->win.call(ui_leftdown, x, y, nullptr);
        u->win.call(ui_leftup, x, y, nullptr);
    }
};

// parent/name and a line end: a chooser's answer as standard output carries it.
char const* answerline(char* out, char const* parent, char const* name)
{
    if (!str_combine(out, FIXTURE_PATHCAPACITY, parent, "/", name) || !str_combine(out, FIXTURE_PATHCAPACITY, out, "\n"))
        out[0] = 0;
    return out;
}

} // namespace

TEST(question_gives_one_answer)
{
    struct { char const* row; u32 keys[2]; int clickx; char const* answer; int status; } const rows[] = {
        {"Enter", {guikey_enter, 0}, 0, "yes\n", 1},
        {"Esc", {guikey_escape, 0}, 0, "no\n", 0},
        {"Esc and Enter in one step", {guikey_escape, guikey_enter}, 0, "no\n", 0},
        {"Enter and Esc in one step", {guikey_enter, guikey_escape}, 0, "no\n", 0},
        {"Yes", {0, 0}, YESX, "yes\n", 1},
        {"No", {0, 0}, NOX, "no\n", 0},
    };
    for (auto const& r : rows) {
        setrow(r.row);
        appscreen a(dialog_question, false, nullptr);
        CHECK_STR(a.play(r.keys, r.clickx, MESSAGEBUTTONY), r.answer);
        CHECK(a.ended());
        CHECK_EQ(process->exitstatus, r.status);
        CHECK_STR(a.step(), "");            // nothing after the answer
    }
}

TEST(message_box_and_closed_window_print_nothing)
{
    struct { char const* row; dialogkind kind; u32 key; int clickx; bool closebox; } const rows[] = {
        {"message Enter", dialog_message, guikey_enter, 0, false},
        {"message Esc", dialog_message, guikey_escape, 0, false},
        {"message OK", dialog_message, 0, MESSAGEOKX, false},
        {"message closed", dialog_message, 0, 0, true},
        {"question closed", dialog_question, 0, 0, true},
    };
    for (auto const& r : rows) {
        setrow(r.row);
        appscreen a(r.kind, false, nullptr);
        CHECK(a.built);
        CHECK_STR(a.step(), "");
        CHECK(!a.ended());
        if (r.key)
            a.key(r.key);
        if (r.clickx)
            a.click(r.clickx, MESSAGEBUTTONY);
        if (r.closebox)
            a.u->win.call(ui_closed, 0, 0, nullptr);
        CHECK_STR(a.step(), "");
        CHECK(a.ended());
        CHECK_EQ(process->exitstatus, 0);
    }
}

TEST(chooser_answers)
{
    CHECK(makefolders());
    enum { file_a, file_b, shown, nothing };
    struct { char const* row; bool dirmode; char const* path; u32 keys[2]; int clickx; int answer; } const rows[] = {
        {"Enter", false, folder, {guikey_enter, 0}, 0, file_a},
        {"OK", false, folder, {0, 0}, CHOOSEROKX, file_a},
        {"Down, Enter", false, folder, {guikey_down, guikey_enter}, 0, file_b},
        {"Esc", false, folder, {guikey_escape, 0}, 0, nothing},
        {"Cancel", false, folder, {0, 0}, CANCELX, nothing},
        {"folder of the file", true, folder, {guikey_enter, 0}, 0, shown},
        {"empty folder, folder chooser", true, emptyfolder, {guikey_enter, 0}, 0, shown},
    };
    for (auto const& r : rows) {
        setrow(r.row);
        char expected[FIXTURE_PATHCAPACITY];
        expected[0] = 0;
        if (r.answer == file_a || r.answer == file_b)
            answerline(expected, folder, r.answer == file_a ? "a.txt" : "b.txt");
        else if (r.answer == shown && !str_combine(expected, sizeof expected, r.path, "\n"))
            expected[0] = 0;
        appscreen a(dialog_chooser, r.dirmode, r.path);
        CHECK_STR(a.play(r.keys, r.clickx, CHOOSERBUTTONY), expected);
        CHECK(a.ended());
    }
    fx.clean();
}

// The folder chooser answers the folder shown, whether a file in it is selected
// or not, and whole: the root keeps its slash, never an empty line. (A device
// root such as "//?/C:/" is checked where it exists, by the Windows program's
// end-to-end tests.)
TEST(folder_chooser_answers_the_folder_shown)
{
    CHECK(makefolders());
    static const struct { char const* name; char const* folder; } rows[] = {
        {"root", "/"},
        {"a folder", "/tmp"},
        {"two deep", "/a/b"},
    };
    for (auto const& r : rows) {
        for (int withfile = 0; withfile < 2; withfile++) {
            setrow(r.name);
            appscreen a(dialog_chooser, true, folder);
            guifiledialog& chooser = a.u->chooser;
            strcpy(chooser.path, r.folder, GUIFILEDIALOG_PATHCAPACITY - 1);
            chooser.files.clear();
            if (withfile)
                chooser.files.append("x.txt");
            chooser.selected = 0;
            chooser.getselectedfile();
            char expected[GUIFILEDIALOG_PATHCAPACITY + 1];
            str_combine(expected, sizeof expected, r.folder, "\n");
            CHECK_STR(a.play({guikey_enter, 0}, 0, 0), expected);
            CHECK(a.ended());
        }
    }
    setrow(nullptr);
    fx.clean();
}

TEST(file_chooser_ignores_an_accept_with_nothing_selected)
{
    CHECK(makefolders());
    {
        setrow("empty folder");
        appscreen a(dialog_chooser, false, emptyfolder);
        CHECK(a.built);
        a.key(guikey_enter);
        CHECK_STR(a.step(), "");
        a.click(CHOOSEROKX, CHOOSERBUTTONY);
        CHECK_STR(a.step(), "");
        CHECK(!a.ended());
        a.key(guikey_escape);
        CHECK_STR(a.step(), "");
        CHECK(a.ended());
    }
    {
        // Enter and OK in one step, both ignored; the file found in a subfolder
        // afterwards is answered only when accepted again.
        setrow("Enter and OK together, then a folder with a file");
        appscreen a(dialog_chooser, false, outer);
        CHECK(a.built);
        a.key(guikey_enter);
        a.click(CHOOSEROKX, CHOOSERBUTTONY);
        CHECK_STR(a.step(), "");
        // The click on OK took the keyboard focus from the chooser: the folder is
        // entered with the mouse, pointing at its row first.
        a.u->win.call(ui_mousemoved, FOLDERX, FIRSTROWY, nullptr);
        a.click(FOLDERX, FIRSTROWY);
        CHECK_STR(a.step(), "");
        CHECK(!a.ended());
        char sub[FIXTURE_PATHCAPACITY], expected[FIXTURE_PATHCAPACITY];
        fx.join(sub, outer, "sub");
        CHECK_STR(a.u->chooser.path, sub);
        a.click(CHOOSEROKX, CHOOSERBUTTONY);
        CHECK_STR(a.step(), answerline(expected, sub, "f.txt"));
        CHECK(a.ended());
    }
    fx.clean();
}

TEST(status_line_follows_the_highlighted_file)
{
    CHECK(makefolders());
    appscreen a(dialog_chooser, false, folder);
    CHECK(a.built);
    char const* status = a.u->text.statusline;
    // "dd.mm.yyyy hh:mm:ss <size> <name>"; a.txt holds 5 bytes, b.txt none.
    CHECK(strlen(status) > 20 && status[2] == '.' && status[5] == '.' && status[13] == ':');
    CHECK(streqend(status, " 5b a.txt"));
    a.key(guikey_down);
    CHECK_STR(a.step(), "");
    CHECK(streqend(status, " 0b b.txt"));
    a.key(guikey_up);
    a.step();
    CHECK(streqend(status, " a.txt"));
    fx.clean();
}

// A text of 40 lines, far past the 999 characters one text print draws, with a
// line of 1000 characters among them (twice the UTF-8 forms' scratch): every line
// is inked, one font line apart below (42, 10), and the long one is wrapped into
// rows that fill the window's width up to its right margin and go on below.
TEST(message_text_drawn_whole)
{
    const u32 LINES = 40, LONGLINE = 5, LONGLENGTH = 1000, WIDTH = 1000;
    static char text[LINES * 64 + 1024];
    u32 n = 0;
    for (u32 i = 0; i < LINES; i++) {
        u32 length = i == LONGLINE ? LONGLENGTH : 60;
        for (u32 k = 0; k < length; k++)
            text[n++] = k < 2 ? (char)('0' + (k ? i % 10 : i / 10)) : (char)('a' + (i + k) % 26);
        text[n++] = '\n';
    }
    text[n] = 0;
    image measure;
    CHECK(measure.setfont(USERMAIN_FONT, USERMAIN_FONTSIZE, false, false));
    u32 perrow = (u32)((int)WIDTH - 52) / (u32)measure.textlen("x");
    u32 longrows = (LONGLENGTH + perrow - 1) / perrow;
    u32 rows = LINES - 1 + longrows;
    appscreen a(dialog_message, false, text, WIDTH, 50 + 16 * rows);
    CHECK(a.built);
    image& im = a.u->win.backimage;
    int step = (int)font_lineheight(im.fontheader);
    CHECK(step > 0);
    CHECK(10 + (int)rows * step <= im.height - 35);      // all of them above the button
    u32 background = a.u->container.look.colors[0];
    u32 inked = 0;
    inkbox box;
    for (u32 r = 0; r < rows; r++)
        if (findink(im, 42, 10 + (int)r * step, 400, step, background, box))
            inked++;
    CHECK_EQ(inked, rows);
    // The long line's rows run on to the right margin, never past it; its last
    // row and the line below it are short.
    for (u32 r = LONGLINE; r < LONGLINE + longrows; r++) {
        setrow(r + 1 < LONGLINE + longrows ? "a full row" : "the last row");
        CHECK_EQ(findink(im, 900, 10 + (int)r * step + 3, 80, step - 3, background, box),
                 r + 1 < LONGLINE + longrows);
        CHECK(!findink(im, (int)WIDTH - 10, 10 + (int)r * step, 10, step, background, box));
    }
    setrow("");
    CHECK(!findink(im, 900, 10 + (int)(LONGLINE + longrows) * step + 3, 90, step - 3, background, box));
}

// A text taller than its window stops above the buttons: the button row looks as
// it does under a one-line text, and the last row shown ends in "...".
TEST(tall_message_text_stops_above_the_buttons)
{
    static char text[40 * 16];
    text[0] = 0;
    for (u32 i = 0; i < 40; i++) {
        char line[16] = "line 00\n";
        line[5] = (char)('0' + i / 10);
        line[6] = (char)('0' + i % 10);
        strcat(text, line, sizeof text - 1);
    }
    // The rows shown and the last of them.
    struct { char const* row; dialogkind kind; u32 w, h, shown; char const* last; } const rows[] = {
        {"message box", dialog_message, 300, 100, 3, "line 02..."},
        {"message box, taller", dialog_message, 300, 250, 13, "line 12..."},
        {"question", dialog_question, 300, 160, 7, "line 06..."},
        {"question in a 120 x 80 screen", dialog_question, 120, 80, 2, "line..."},
    };
    for (auto const& r : rows) {
        setrow(r.row);
        appscreen tall(r.kind, false, text, r.w, r.h);
        appscreen oneline(r.kind, false, "line 00", r.w, r.h);
        CHECK(tall.built && oneline.built);
        image& im = tall.u->win.backimage;
        image& reference = oneline.u->win.backimage;
        int step = (int)font_lineheight(im.fontheader);
        s32 buttontop = layout_buttontop(r.h);
        u32 differing = 0;
        for (int y = buttontop - 2; y < im.height; y++)
            for (int x = 0; x < im.width; x++)
                differing += im.getpixel_truecolor(x, y) != reference.getpixel_truecolor(x, y);
        CHECK_EQ(differing, 0);
        // The rows that fit end 4 pixels above the buttons; the last of them ends
        // in dots, and nothing is drawn below it.
        CHECK(10 + (int)r.shown * step <= buttontop - 4);
        CHECK(10 + (int)(r.shown + 1) * step > buttontop - 4);
        u32 background = tall.u->container.look.colors[0];
        inkbox box;
        int lasttop = 10 + (int)(r.shown - 1) * step;
        CHECK(findink(im, 42, lasttop, im.width - 42, step, background, box));
        int lastwidth = im.textlen(r.last), dotswidth = im.textlen("...");
        CHECK(box.right >= 42 + lastwidth - dotswidth && box.right < 42 + lastwidth);
        CHECK(!findink(im, 42, lasttop + step + 3, im.width - 42, buttontop - 2 - (lasttop + step + 3), background,
                       box));
    }
}

// A window too short for a text row between its top margin and the buttons (a
// terminal of 80 x 24 to 100 x 30 cells, one pixel a column and two a row) still
// shows one row, as high up as it ends above the buttons, at the window's top at
// the highest; it ends in "..." where the text goes on. A window that leaves the
// icon out starts the text in the icon's place.
TEST(short_window_shows_one_row_of_text)
{
    struct {
        char const* row;
        dialogkind kind;
        u32 w, h;
        char const* text;
        s32 left;
        char const* shown;      // null: cut by the window's edge
    } const rows[] = {
        {"question 80 x 48", dialog_question, 80, 48, "Are you sure?", 42, "A..."},
        {"question 100 x 60", dialog_question, 100, 60, "Are you sure?", 42, "Ar..."},
        {"message 80 x 48", dialog_message, 80, 48, "Info", 42, "I..."},
        {"message 100 x 60, a text that fits", dialog_message, 100, 60, "Done", 42, "Done"},
        {"message 200 x 60, two lines", dialog_message, 200, 60, "Copied.\nAll done.", 42, "Copied...."},
        {"question 36 x 60, no icon", dialog_question, 36, 60, "Are you sure?", 5, nullptr},
    };
    for (auto const& r : rows) {
        setrow(r.row);
        appscreen a(r.kind, false, r.text, r.w, r.h);
        CHECK(a.built);
        image& im = a.u->win.backimage;
        int step = (int)font_lineheight(im.fontheader);
        s32 buttontop = layout_buttontop(r.h), bottom = buttontop - 4;
        CHECK(10 + step > bottom);                      // no room for a row at the usual top
        int top = kzv_max(0, bottom - step);
        u32 background = a.u->container.look.colors[0];
        inkbox box;
        CHECK(findink(im, r.left, top, im.width - r.left, buttontop - top, background, box));
        CHECK(box.left >= r.left && box.left < r.left + im.textlen("A"));
        CHECK(box.top >= top);
        if (r.shown) {
            int shownwidth = im.textlen(r.shown), lastwidth = im.textlen(r.shown + strlen(r.shown) - 1);
            CHECK(box.right >= r.left + shownwidth - lastwidth && box.right < r.left + shownwidth);
        }
    }
}

// The buttons' drawn extents on their row's fifth pixel row, the first below
// their rounded corners: runs of pixels other than the window's background,
// leaving out the chooser's frame line.
struct drawnspan {
    int left, right;    // inclusive
};

u32 drawnbuttons(appscreen& a, drawnspan* out, u32 capacity)
{
    image& im = a.u->win.backimage;
    u32 background = a.u->container.look.colors[0] & 0xFFFFFF;
    bool framed = a.u->kind == dialog_chooser;
    int y = layout_buttontop((u32)im.height) + 4;
    u32 count = 0;
    bool inside = false;
    for (int x = 0; x < im.width; x++) {
        bool frame = framed && (x == 4 || x == im.width - 5);
        bool button = !frame && (im.getpixel_truecolor(x, y) & 0xFFFFFF) != background;
        if (button && !inside && count < capacity)
            out[count++] = {x, x};
        if (button && count)
            out[count - 1].right = x;
        inside = button;
    }
    return count;
}

// Clicks along the button row of a question and a chooser at widths from a wide
// window down to a 120-pixel screen: two buttons are drawn apart, a click on
// every edge and the middle of each answers that button, and a click beside them
// answers nothing.
TEST(clicks_answer_the_button_drawn_there)
{
    CHECK(makefolders());
    char chosen[FIXTURE_PATHCAPACITY];
    answerline(chosen, folder, "a.txt");
    struct { char const* row; dialogkind kind; u32 w, h; char const* left; char const* right; } const rows[] = {
        {"question 300", dialog_question, 300, 100, "yes\n", "no\n"},
        {"question 259", dialog_question, 259, 100, "yes\n", "no\n"},
        {"question 200", dialog_question, 200, 100, "yes\n", "no\n"},
        {"question 120 x 80", dialog_question, 120, 80, "yes\n", "no\n"},
        {"chooser 750", dialog_chooser, 750, 550, "", chosen},
        {"chooser 519", dialog_chooser, 519, 300, "", chosen},
        {"chooser 520", dialog_chooser, 520, 300, "", chosen},
        {"chooser 530", dialog_chooser, 530, 300, "", chosen},
        {"chooser 320 x 300", dialog_chooser, 320, 300, "", chosen},
        {"chooser 200 x 120", dialog_chooser, 200, 120, "", chosen},
        {"chooser 120 x 80", dialog_chooser, 120, 80, "", chosen},
    };
    for (auto const& r : rows) {
        setrow(r.row);
        drawnspan spans[4];
        u32 count = 0;
        {
            appscreen a(r.kind, false, folder, r.w, r.h);
            CHECK(a.built);
            count = drawnbuttons(a, spans, 4);
        }
        CHECK_EQ(count, 2);
        if (count != 2)
            continue;
        CHECK(spans[0].right + 1 < spans[1].left);
        int y = layout_buttontop(r.h) + 14;
        for (u32 b = 0; b < 2; b++) {
            int xs[] = {spans[b].left, (spans[b].left + spans[b].right) / 2, spans[b].right};
            for (int x : xs) {
                appscreen a(r.kind, false, folder, r.w, r.h);
                CHECK_STR(a.play({0, 0}, x, y), b ? r.right : r.left);
                CHECK(a.ended());
            }
        }
        // Beside the buttons: left of the first, between them, right of the second.
        int beside[] = {spans[0].left - 1, spans[0].right + 1, spans[1].left - 1, spans[1].right + 1};
        for (int x : beside) {
            if (x <= 0 || x >= (int)r.w)
                continue;
            appscreen a(r.kind, false, folder, r.w, r.h);
            CHECK_STR(a.play({0, 0}, x, y), "");
            CHECK(!a.ended());
        }
    }
    setrow("");
    fx.clean();
}

// A listed name with control bytes shows on its own row, each byte one '?', in
// the list and on the status line; the answer keeps the bytes.
TEST(control_bytes_in_names_shown_on_their_row)
{
    CHECK(makefolders());
    appscreen a(dialog_chooser, false, folder);
    CHECK(a.built);
    guifiledialog& c = a.u->chooser;
    CHECK(c.files.append("new\nline\x7f.txt") && c.files.append("z.txt"));
    a.u->container.requestredraw();
    c.draw();
    a.u->container.cyclic();
    image& im = a.u->win.backimage;
    u32 background = a.u->container.look.colors[0];
    // a.txt and b.txt come first: the name is row 2, z.txt row 3.
    int x = 10 + (int)c.leftwidth + 14, top = 10 + (int)c.headerheight + 2, pitch = (int)c.rowpitch;
    inkbox box;
    CHECK(findink(im, x, top + 2 * pitch, 300, pitch, background, box));
    CHECK(box.right >= x + im.textlen("new?line?.tx") && box.right < x + im.textlen("new?line?.txt"));
    CHECK(findink(im, x, top + 3 * pitch, 300, pitch, background, box));
    CHECK(box.right < x + im.textlen("z.txt"));
    a.key(guikey_down);
    a.key(guikey_down);
    CHECK_STR(a.step(), "");
    CHECK(streqend(a.u->text.statusline, " new?line?.txt"));
    char expected[FIXTURE_PATHCAPACITY];
    CHECK_STR(a.play({guikey_enter, 0}, 0, 0), answerline(expected, folder, "new\nline\x7f.txt"));
    fx.clean();
}

// A screen may cut a message box below its icon's width: the icon is then left
// out rather than refused row by row on standard error. The text is blank, so
// that nothing but the icon inks the icon's place.
TEST(narrow_message_box_draws_without_diagnostics)
{
    struct { char const* row; u32 width; bool icon; } const rows[] = {
        {"20 wide", 20, false}, {"36 wide", 36, false}, {"37 wide", 37, true}, {"300 wide", 300, true},
    };
    for (auto const& r : rows) {
        setrow(r.row);
        char err[1024];
        capture e;
        bool capturing = e.begin(2);
        appscreen a(dialog_question, false, " ", r.width, 100);
        if (capturing)
            e.end(err, sizeof err);
        CHECK(a.built);
        CHECK_STR(err, "");
        image& im = a.u->win.backimage;
        u32 background = a.u->container.look.colors[0];
        int seen = kzv_min(32, im.width - 5);         // the part of the icon's place inside the window
        u32 inked = (u32)(seen * 32) - countcolour(im, 5, 5, seen, 32, background);
        CHECK_EQ(inked > 100, r.icon);
    }
}
