// The dialogs' layout arithmetic. Buttons: the design where it fits, else equal
// shares of the width. Text rows: the widest prefix that fits is found by
// bisection over its characters (a prefix never gets narrower as it grows), then
// moved back to the last space in it. Widths are measured with the image's font,
// which draws a UTF-8 text of at most TEXT_MAXUNITS units in one piece, so no row
// is made longer than that.
#include "dialoglayout.h"
#include "../../framework/memprim.h"
#include "../text.h"

namespace kzv {

namespace {

char const CUTMARK[] = "...";
const u32 CUTMARKBYTES = sizeof CUTMARK - 1;

// The pixel width of the first `bytes` bytes of s.
int prefixwidth(image& im, char const* s, u32 bytes)
{
    char copy[LAYOUT_ROWCAPACITY];
    bytes = kzv_min(bytes, LAYOUT_ROWCAPACITY - 1);
    memcpy(copy, s, bytes);
    copy[bytes] = 0;
    return im.textlen(copy);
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
    // each share is two pixels wide.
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
    u32 cap = kzv_min(length, TEXT_MAXUNITS);       // a unit takes at least one byte
    if (cap == length && prefixwidth(im, line, length) <= maxwidth) {
        rowbytes = length;
        return length;
    }
    // The most characters that fit; one even when none does.
    u32 low = 1, high = cap;
    while (low < high) {
        u32 mid = low + (high - low + 1) / 2;
        if (prefixwidth(im, line, str_utf8prefix(line, mid, cap)) <= maxwidth)
            low = mid;
        else
            high = mid - 1;
    }
    u32 fit = str_utf8prefix(line, low, cap);
    // Back to a space: the one right behind the fitting part, or the last in it
    // that has something other than spaces before it.
    for (u32 s = fit; s > 0; s--) {
        if (s >= length || line[s] != ' ')
            continue;
        u32 end = s;
        while (end > 0 && line[end - 1] == ' ')
            end--;
        if (!end)
            break;
        u32 next = s;
        while (next < length && line[next] == ' ')
            next++;
        rowbytes = end;
        return next;
    }
    rowbytes = fit;
    return fit;
}

void layout_cutrow(image& im, char* row, int maxwidth)
{
    u32 length = kzv_min(strlen(row), TEXT_MAXUNITS - CUTMARKBYTES);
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
