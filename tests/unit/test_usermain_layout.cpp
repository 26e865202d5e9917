// The dialogs' layout arithmetic: button rows across every window width down to
// none (whole, apart, in order, the design wherever it fits), the button row's
// height in short windows, and message text broken into rows with the dialog font
// (at spaces, inside a word that is wider than the row, UTF-8 characters whole,
// the one-piece limit of the text module) and a row cut with "...".
#include "../harness/harness.h"
#include "../../framework/str.h"
#include "../../gui/app/dialoglayout.h"
#include "../../gui/app/usermain.h"
#include "../../gui/text.h"

using namespace kzv;
using namespace kzvtest;

namespace {

struct designrow {
    char const* name;
    buttondesign design;
    u32 need;
};

const designrow designs[] = {
    {"question", USERMAIN_QUESTIONBUTTONS, 290},
    {"chooser", USERMAIN_CHOOSERBUTTONS, 530},
    {"message", USERMAIN_MESSAGEBUTTONS, 250},
};

// The rows of text (broken to `chars` advances of the font) joined with '|'.
void rowsof(image& im, char const* text, int maxwidth, char* out, u32 capacity)
{
    static char line[USERMAIN_LINEMAX + 1];
    textrows rows;
    rows.start(text, line, USERMAIN_LINEMAX, maxwidth);
    char row[LAYOUT_ROWCAPACITY];
    out[0] = 0;
    bool first = true;
    while (rows.next(im, row)) {
        if (!first)
            strcat(out, "|", capacity - 1);
        strcat(out, row, capacity - 1);
        first = false;
    }
}

} // namespace

TEST(button_needs)
{
    for (auto const& d : designs) {
        setrow(d.name);
        CHECK_EQ(layout_buttonneed(d.design), d.need);
    }
    setrow("");
    CHECK_EQ(USERMAIN_CHOOSERMINWIDTH, 530u);
}

// Every width from none to a wide screen: each button lies inside the window,
// two never overlap (and are apart while the window has 3 pixels, the design's
// need included), their order holds, and from the design's need on the design is
// kept exactly.
TEST(button_rows_whole_apart_in_order_at_every_width)
{
    for (auto const& d : designs) {
        setrow(d.name);
        u32 count = d.design.count;
        for (u32 w = 0; w <= 2000; w++) {
            buttonplace p[LAYOUT_MAXBUTTONS];
            layout_buttonrow(d.design, w, 100, p);
            for (u32 i = 0; i < count; i++) {
                CHECK(p[i].x >= 0 && p[i].width >= 0 && (s64)p[i].x + p[i].width <= (s64)w);
                CHECK(p[i].width > 0 || w < count);
                CHECK_EQ(p[i].y, 65);
                CHECK_EQ(p[i].height, LAYOUT_BUTTONHEIGHT);
            }
            // The design's two buttons keep a margin between them; squeezed ones
            // at least a pixel.
            if (count == 2)
                CHECK(p[0].x + p[0].width + (w >= d.need ? d.design.margin : w >= 3 ? 1 : 0) <= p[1].x);
            if (w >= d.need) {
                CHECK_EQ(p[0].width, d.design.width);
                CHECK_EQ(p[count - 1].width, d.design.width);
                if (count == 2) {
                    CHECK_EQ(p[0].x, d.design.margin);
                    CHECK_EQ(p[1].x, (s32)w - d.design.margin - d.design.width);
                } else {
                    CHECK_EQ(p[0].x, (s32)(w - (u32)d.design.width) / 2);
                }
            } else if (w >= 16 * count) {
                // Squeezed: equal widths, the same margin on both sides.
                CHECK_EQ(p[0].width, p[count - 1].width);
                CHECK_EQ(p[0].x, (s32)w - p[count - 1].x - p[count - 1].width);
            }
        }
    }
    setrow("");
}

TEST(button_rows_in_narrow_windows)
{
    static const struct {
        char const* name;
        buttondesign design;
        u32 w;
        s32 x0, w0, x1, w1;
    } rows[] = {
        {"question, 200 wide", USERMAIN_QUESTIONBUTTONS, 200, 12, 76, 112, 76},
        {"question, 259 wide", USERMAIN_QUESTIONBUTTONS, 259, 16, 97, 146, 97},
        {"question, 120 wide", USERMAIN_QUESTIONBUTTONS, 120, 7, 46, 67, 46},
        {"question, 7 wide", USERMAIN_QUESTIONBUTTONS, 7, 0, 2, 4, 2},
        {"question, 3 wide", USERMAIN_QUESTIONBUTTONS, 3, 0, 1, 2, 1},
        {"chooser, 320 wide", USERMAIN_CHOOSERBUTTONS, 320, 10, 140, 170, 140},
        {"chooser, 519 wide", USERMAIN_CHOOSERBUTTONS, 519, 10, 239, 270, 239},
        {"chooser, 520 wide", USERMAIN_CHOOSERBUTTONS, 520, 10, 240, 270, 240},
        {"chooser, 529 wide", USERMAIN_CHOOSERBUTTONS, 529, 10, 244, 275, 244},
        {"chooser, 530 wide: the design", USERMAIN_CHOOSERBUTTONS, 530, 10, 250, 270, 250},
        {"question, 289 wide", USERMAIN_QUESTIONBUTTONS, 289, 18, 108, 163, 108},
        {"question, 290 wide: the design", USERMAIN_QUESTIONBUTTONS, 290, 30, 100, 160, 100},
        {"chooser, 200 wide", USERMAIN_CHOOSERBUTTONS, 200, 10, 80, 110, 80},
        {"chooser, 120 wide", USERMAIN_CHOOSERBUTTONS, 120, 7, 46, 67, 46},
        {"message, 200 wide", USERMAIN_MESSAGEBUTTONS, 200, 25, 150, 0, 0},
        {"message, 120 wide", USERMAIN_MESSAGEBUTTONS, 120, 15, 90, 0, 0},
        {"message, 1 wide", USERMAIN_MESSAGEBUTTONS, 1, 0, 1, 0, 0},
        {"message, none", USERMAIN_MESSAGEBUTTONS, 0, 0, 0, 0, 0},
        {"question, 1 wide", USERMAIN_QUESTIONBUTTONS, 1, 0, 0, 1, 0},
    };
    for (auto const& r : rows) {
        setrow(r.name);
        buttonplace p[LAYOUT_MAXBUTTONS] = {};
        layout_buttonrow(r.design, r.w, 100, p);
        CHECK_EQ(p[0].x, r.x0);
        CHECK_EQ(p[0].width, r.w0);
        if (r.design.count == 2) {
            CHECK_EQ(p[1].x, r.x1);
            CHECK_EQ(p[1].width, r.w1);
        }
    }
    setrow("");
}

// The row stands 35 pixels above the bottom; a shorter window puts it at the top
// and cuts it to the window.
TEST(button_row_in_short_windows)
{
    static const struct { u32 h; s32 y, height; } rows[] = {
        {550, 515, 28}, {100, 65, 28}, {80, 45, 28}, {36, 1, 28}, {35, 0, 28}, {20, 0, 20}, {0, 0, 0},
    };
    for (auto const& r : rows) {
        buttonplace p[LAYOUT_MAXBUTTONS];
        layout_buttonrow(USERMAIN_QUESTIONBUTTONS, 300, r.h, p);
        CHECK_EQ(p[0].y, r.y);
        CHECK_EQ(p[1].y, r.y);
        CHECK_EQ(p[0].height, r.height);
        CHECK_EQ(layout_buttontop(r.h), r.y);
    }
}

TEST(text_rows)
{
    image im;
    CHECK(im.setfont(USERMAIN_FONT, USERMAIN_FONTSIZE, false, false));
    int a = im.textlen("x");
    CHECK(a > 0);
    CHECK_EQ(im.textlen("\xc3\xa4"), a);        // one advance for every character
    static const struct { char const* name; char const* text; int chars; char const* rows; } rows[] = {
        {"fits", "Are you sure?", 100, "Are you sure?"},
        {"exactly fits", "aaa bbb", 7, "aaa bbb"},
        {"at the last space that fits", "aaa bbb ccc", 8, "aaa bbb|ccc"},
        {"at the space right behind", "aaa bbb ccc", 7, "aaa bbb|ccc"},
        {"every space", "aaa bbb ccc", 5, "aaa|bbb|ccc"},
        {"spaces at a break dropped", "ab    cd", 3, "ab|cd"},
        {"long word at a character", "abcdefghij", 4, "abcd|efgh|ij"},
        {"long word after a short one", "a bcdefghijk", 4, "a|bcde|fghi|jk"},
        {"leading spaces kept", "   indented word", 8, "   inden|ted word"},
        {"no room: one character a row", "abc", 0, "a|b|c"},
        {"lines", "one\ntwo\r\n\nthree", 10, "one|two||three"},
        {"UTF-8 characters whole", "\xc3\xa4\xc3\xb6\xc3\xbc \xc3\xa4\xc3\xb6\xc3\xbc\xc3\xa4", 3,
         "\xc3\xa4\xc3\xb6\xc3\xbc|\xc3\xa4\xc3\xb6\xc3\xbc|\xc3\xa4"},
        {"tab counts four", "a\tb c", 6, "a\tb|c"},
    };
    for (auto const& r : rows) {
        setrow(r.name);
        char got[256];
        rowsof(im, r.text, r.chars * a, got, sizeof got);
        CHECK_STR(got, r.rows);
    }
    setrow("");
    // A line the text module could not draw in one piece is broken at its limit
    // however wide the row may be.
    static char longline[1501];
    for (u32 i = 0; i < 1500; i++)
        longline[i] = (char)('a' + i % 26);
    longline[1500] = 0;
    u32 rowbytes = 0;
    u32 next = layout_nextrow(im, longline, 1500, 100000, rowbytes);
    CHECK_EQ(rowbytes, TEXT_MAXUNITS);
    CHECK_EQ(next, TEXT_MAXUNITS);
    next = layout_nextrow(im, longline + next, 1500 - next, 100000, rowbytes);
    CHECK_EQ(rowbytes, 1500 - TEXT_MAXUNITS);
}

// A message line longer than the line buffer goes on in the next row; a letter
// whose two bytes straddle the buffer's last byte moves whole to that row, and
// every byte of the line is shown once.
TEST(long_line_cut_between_characters)
{
    image im;
    CHECK(im.setfont(USERMAIN_FONT, USERMAIN_FONTSIZE, false, false));
    static const struct { char const* name; u32 before; char const* letter; } rows[] = {
        {"2-byte letter across the cut", USERMAIN_LINEMAX - 1, "\xc3\xa4"},
        {"3-byte letter across the cut", USERMAIN_LINEMAX - 2, "\xe2\x82\xac"},
        {"2-byte letter ending the buffer", USERMAIN_LINEMAX - 2, "\xc3\xa4"},
    };
    for (auto const& r : rows) {
        setrow(r.name);
        static char text[USERMAIN_LINEMAX + 16], expect[2 * USERMAIN_LINEMAX], got[2 * USERMAIN_LINEMAX];
        memset(text, 'a', r.before);
        text[r.before] = 0;
        strcat(text, r.letter, sizeof text - 1);
        strcat(text, "bc", sizeof text - 1);
        // The text module's limit breaks the first line's rows; the letter starts
        // the row after them unless the buffer held it whole.
        u32 letterend = r.before + strlen(r.letter);
        bool held = letterend <= USERMAIN_LINEMAX;
        memset(expect, 'a', TEXT_MAXUNITS);
        expect[TEXT_MAXUNITS] = '|';
        memset(expect + TEXT_MAXUNITS + 1, 'a', r.before - TEXT_MAXUNITS);
        expect[r.before + 1] = 0;
        if (!held)
            strcat(expect, "|", sizeof expect - 1);
        strcat(expect, r.letter, sizeof expect - 1);
        strcat(expect, held ? "|bc" : "bc", sizeof expect - 1);
        rowsof(im, text, 100000, got, sizeof got);
        CHECK_STR(got, expect);
    }
    setrow("");
}

TEST(cut_rows_end_in_dots)
{
    image im;
    CHECK(im.setfont(USERMAIN_FONT, USERMAIN_FONTSIZE, false, false));
    int a = im.textlen("x");
    static const struct { char const* name; char const* row; int chars; char const* cut; } rows[] = {
        {"room for all", "line 7", 20, "line 7..."},
        {"at a space", "aaa bbb ccc", 9, "aaa..."},
        {"inside a word", "abcdefghij", 6, "abc..."},
        {"trailing spaces go", "ab      ", 8, "ab..."},
        {"no room: one character", "abc", 2, "a..."},
        {"empty", "", 5, "..."},
    };
    for (auto const& r : rows) {
        setrow(r.name);
        char row[LAYOUT_ROWCAPACITY];
        strcpy(row, r.row, sizeof row - 1);
        layout_cutrow(im, row, r.chars * a);
        CHECK_STR(row, r.cut);
    }
    // A row longer than the mark leaves room for is cut between characters: "a" and
    // 498 two-byte letters reach past the room at byte 996, inside a letter.
    setrow("cut between characters");
    char row[LAYOUT_ROWCAPACITY], expected[LAYOUT_ROWCAPACITY];
    u32 n = 0;
    row[n++] = 'a';
    for (u32 i = 0; i < 498; i++) {
        row[n++] = (char)0xC3;
        row[n++] = (char)0xA9;
    }
    row[n] = 0;
    memcpy(expected, row, 995);
    memcpy(expected + 995, "...", 4);
    layout_cutrow(im, row, 100000);
    CHECK_STR(row, expected);
    setrow(nullptr);
}
