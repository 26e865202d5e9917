// The dialogs' layout arithmetic. Buttons: the design where it fits, else equal
// shares of the width. Text rows: the widest prefix that fits is found by
// bisection over its characters (a prefix never gets narrower as it grows), then
// moved back to the last space in it. Widths are measured with the image's font,
// which draws a UTF-8 text of at most TEXT_MAXUNITS units in one piece, so no row
// is made longer than that.
#include "dialoglayout.h"
#include "../../framework/memprim.h"
#include "../../framework/strwide.h"
#include "../text.h"

namespace kzv {

namespace {

char const CUTMARK[] = "...";
const u32 CUTMARKBYTES = sizeof CUTMARK - 1;

// The bytes of the longest part of the line that fits maxwidth: the whole line
// when it does, else the most characters that fit, and one even when none does.
u32 fittingbytes(image& im, char const* line, u32 length, int maxwidth)
{
    u32 cap = kzv_min(length, TEXT_MAXUNITS);       // a unit takes at least one byte
    if (cap == length && im.textlen(line, length) <= maxwidth)
        return length;
    u32 low = 1, high = cap;
    while (low < high) {
        u32 mid = low + (high - low + 1) / 2;
        if (im.textlen(line, str_utf8prefix(line, mid, cap)) <= maxwidth)
            low = mid;
        else
            high = mid - 1;
    }
    return str_utf8prefix(line, low, cap);
}

// Where the last run of spaces starts that reaches into the fitting part (a space
// right behind it counts) with something other than spaces before it; 0 when
// there is none.
u32 spacerunbefore(char const* line, u32 length, u32 fit)
{
    for (u32 s = fit; s > 0; s--) {
        if (s >= length || line[s] != ' ')
            continue;
        while (s > 0 && line[s - 1] == ' ')
            s--;
        return s;
    }
    return 0;
}

// Find the break: the row ends where that run of spaces starts, or, when the
// line fits whole or a word alone is wider, after the fitting part; `atspaces`
// tells which.
u32 findbreak(image& im, char const* line, u32 length, int maxwidth, bool& atspaces)
{
    u32 fit = fittingbytes(im, line, length, maxwidth);
    u32 run = fit < length ? spacerunbefore(line, length, fit) : 0;
    atspaces = run > 0;
    return atspaces ? run : fit;
}

// Skip the spaces: the next row starts after the run the row broke at.
u32 skipspaces(char const* line, u32 length, u32 at)
{
    while (at < length && line[at] == ' ')
        at++;
    return at;
}

} // namespace

s32 layout_buttontop(u32 h)
{
    return h > (u32)LAYOUT_BUTTONBOTTOM ? (s32)h - LAYOUT_BUTTONBOTTOM : 0;
}

void layout_buttonrow(buttondesign const& d, u32 w, u32 h, buttonplace* out)
{
    u32 count = kzv_min(kzv_max(d.count, 1u), LAYOUT_MAXBUTTONS);
    s32 top = layout_buttontop(h);
    s32 height = (s32)kzv_min((u32)LAYOUT_BUTTONHEIGHT, h - (u32)top);
    for (u32 i = 0; i < count; i++) {
        out[i].y = top;
        out[i].height = height;
    }
    if (w >= layout_buttonneed(d)) {
        out[0].width = out[count - 1].width = d.width;
        if (count == 1) {
            out[0].x = (s32)((w - (u32)d.width) >> 1);
        } else {
            out[0].x = d.margin;
            out[1].x = (s32)w - d.margin - d.width;
        }
        return;
    }
    // Equal shares; the pixel a division leaves goes to the right of the last,
    // so the margins stay alike. A pixel is kept between two buttons as long as
    // each share is two pixels wide. An eighth of the share a side leaves each
    // button three quarters of it and two neighbours a quarter apart, near the
    // question's own 30 to 100 of gap to button, the one design that is always
    // squeezed by the eighth rather than by its margin; the margin caps the pad
    // so a squeezed row never stands further in than its design.
    s32 share = (s32)(w / count);
    s32 pad = kzv_min(d.margin, share / 8);
    s32 width = share - 2 * pad;
    if (pad == 0 && count > 1 && width > 1)
        width--;
    s32 leftover = (s32)w - share * (s32)count;
    for (u32 i = 0; i < count; i++) {
        out[i].x = share * (s32)i + pad + (i + 1 == count && i > 0 ? leftover : 0);
        out[i].width = width;
    }
}

u32 layout_nextrow(image& im, char const* line, u32 length, int maxwidth, u32& rowbytes)
{
    bool atspaces = false;
    rowbytes = findbreak(im, line, length, maxwidth, atspaces);
    return atspaces ? skipspaces(line, length, rowbytes) : rowbytes;
}

void layout_cutrow(image& im, char* row, int maxwidth)
{
    u32 length = str_utf8prefix(row, TEXT_MAXUNITS, TEXT_MAXUNITS - CUTMARKBYTES);
    int room = maxwidth - im.textlen(CUTMARK);
    u32 kept = 0;
    if (length)
        layout_nextrow(im, row, length, room, kept);
    while (kept > 0 && row[kept - 1] == ' ')
        kept--;
    memcpy(row + kept, CUTMARK, CUTMARKBYTES + 1);
}

void textrows::start(char const* text, char* linebuffer, u32 max, int width)
{
    source = text;
    line = linebuffer;
    linemax = max;
    linelength = position = 0;
    maxwidth = width;
    haveline = false;
    lines = getstringline();
}

bool textrows::next(image& im, char* row)
{
    if (!haveline) {
        if (!lines.getline(source, line, (int)linemax, 0))
            return false;
        linelength = strlen(line);
        position = 0;
    }
    u32 rowbytes = 0;
    u32 advance = linelength ? layout_nextrow(im, line + position, linelength - position, maxwidth, rowbytes) : 0;
    memcpy(row, line + position, rowbytes);
    row[rowbytes] = 0;
    position += advance;
    haveline = position < linelength;
    return true;
}

} // namespace kzv
