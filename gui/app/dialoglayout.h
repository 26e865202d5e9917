// Where the dialogs' buttons stand and how a message text is broken into rows,
// computed from the room the window has. A row of buttons keeps its order and
// never overlaps, however narrow the window; a text row never passes the width it
// is given unless a single character is wider. Nothing is allocated; the text
// stays the caller's. The numbers each dialog feeds in live with the dialogs:
// the button designs in usermain.h, the text's margins and first row in
// usermaindialogs.cpp, and the window's centring on the screen in usermain.cpp.
#pragma once
#include "../../framework/str.h"
#include "../image.h"

namespace kzv {

const u32 LAYOUT_MAXBUTTONS = 2;
const s32 LAYOUT_BUTTONHEIGHT = 28;
const s32 LAYOUT_BUTTONBOTTOM = 35;     // a button's top stands this far above the window's bottom
const u32 LAYOUT_ROWCAPACITY = 1024;    // one text row with its terminator

// How a dialog places its buttons when the window has room: `count` (1 or 2)
// buttons of `width`, the first `margin` in from the left edge and the last as
// far in from the right; a single one is centred.
struct buttondesign {
    u32 count;
    s32 width;
    s32 margin;
};

struct buttonplace {
    s32 x, y, width, height;
};

// The narrowest window that holds the design unchanged: the two buttons, both
// margins and a margin between them (so they never touch), or the single button.
constexpr u32 layout_buttonneed(buttondesign const& d)
{
    return d.count > 1 ? (u32)(3 * d.margin + 2 * d.width) : (u32)d.width;
}

// The top of the button row in a window h high: LAYOUT_BUTTONBOTTOM above its
// bottom, or its top when it is lower than that.
s32 layout_buttontop(u32 h);

// The buttons from left to right across a window of w x h. Below the design's
// need each button gets an equal share of the width, padded on both sides by an
// eighth of it (at most the margin), so they shrink but stay whole and in order,
// with at least a pixel between two while the window has three. A button that
// gets no width (a window narrower than the buttons count) is not to be shown.
void layout_buttonrow(buttondesign const& d, u32 w, u32 h, buttonplace* out);

// The next row of a text line (length bytes, no line end) in maxwidth pixels of
// im's font: `rowbytes` is its length and the answer is where the row after it
// starts. A row breaks at the last space that lets it fit, or, when a word
// alone is wider, after the last whole character that fits; it holds at least one
// character, and the spaces at a break belong to neither row. A row never holds
// more than the text module measures and draws in one piece.
u32 layout_nextrow(image& im, char const* line, u32 length, int maxwidth, u32& rowbytes);

// A row that stands for more text than is shown: shortened (at a space where one
// lets it) so that it and a trailing "..." fit maxwidth, and the dots appended.
// The row has LAYOUT_ROWCAPACITY bytes.
void layout_cutrow(image& im, char* row, int maxwidth);

// The rows of a whole text: each line (ended by a line end, or cut after
// `linemax` bytes into the caller's buffer of linemax + 1) broken to maxwidth
// pixels. An empty line is one empty row.
class textrows {
public:
    void start(char const* text, char* linebuffer, u32 linemax, int maxwidth);
    // The next row into row (LAYOUT_ROWCAPACITY bytes); false after the last.
    bool next(image& im, char* row);

private:
    char const* source;
    char* line;
    u32 linemax;
    u32 linelength;
    u32 position;       // where the line's next row starts
    int maxwidth;
    bool haveline;      // the line still has rows to give
    getstringline lines;
};

} // namespace kzv
