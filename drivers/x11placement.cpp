// Where dialogs go on X11. Facts the code relies on:
// - RANDR lists a screen's CRTCs with a configuration timestamp that each
//   RRGetCrtcInfo must repeat; a CRTC with no mode or no size is off.
// - _NET_WORKAREA holds x, y, width and height for each desktop, as CARDINALs;
//   _NET_CURRENT_DESKTOP says which one shows.
// - A window manager puts a frame's corner where the window was asked to go
//   (NorthWest gravity), and tells the frame's sides as _NET_FRAME_EXTENTS only
//   once it has framed the window.
#include "x11placement.h"
#include "x11proto.h"

namespace kzv {

// ---- asking ----

static void askrootproperty(x11& x, u32 atom, u32 type, u32 which, u32 count)
{
    if (!atom || !type)
        return;
    x11writer w;
    w.begin(x.request, sizeof x.request);
    u32 length = x11req_getproperty(w, x.root, atom, type, 0, count);
    x.addpending(x.sendrequest(length), x11pending_rootproperty, which, nullptr);
}

bool x11_askplacement(x11& x)
{
    bool asked = false;
    u32 randr = x.opcode[x11slot_randr];
    if (randr) {
        x11writer w;
        w.begin(x.request, sizeof x.request);
        u32 length = x11req_extension(w, (u8)randr, xrandr_getscreenresources, &x.root, 1);
        x.addpending(x.sendrequest(length), x11pending_extension, x11ext_screenresources, nullptr);
        asked = true;
    }
    u32 cardinal = x.atoms[x11atom_cardinal];
    if (x.atoms[x11atom_networkarea] && cardinal) {
        askrootproperty(x, x.atoms[x11atom_networkarea], cardinal, x11root_workarea, 4 * X11_MAXDESKTOPS);
        askrootproperty(x, x.atoms[x11atom_netcurrentdesktop], cardinal, x11root_currentdesktop, 1);
        asked = true;
    }
    return asked;
}

// ---- the replies ----

// Every CRTC is asked where it shows, in one go; the first in the list that is on
// counts once all have answered.
void x11_screenresourcesreply(x11& x, u8 const* reply, u32 length)
{
    u32 crtcs[X11_MAXCRTCS];
    u32 count = 0;
    if (!x11_decodescreenresources(reply, length, x.crtctimestamp, crtcs, X11_MAXCRTCS, count))
        return;
    x.group(true);
    for (u32 i = 0; i < count; i++) {
        u32 const words[2] = {crtcs[i], x.crtctimestamp};
        x11writer w;
        w.begin(x.request, sizeof x.request);
        u32 n = x11req_extension(w, (u8)x.opcode[x11slot_randr], xrandr_getcrtcinfo, words, 2);
        x.addpending(x.sendrequest(n), x11pending_crtc, i, nullptr);
    }
    x.group(false);
}

void x11_crtcreply(x11& x, u32 index, u8 const* reply, u32 length)
{
    x11crtc c;
    if (x11_decodecrtcinfo(reply, length, c) && c.on && index < x.crtcindex) {
        x.crtc = c;
        x.crtcindex = index;
    }
}

void x11_rootpropertyreply(x11& x, u32 which, u8 const* reply, u32 length)
{
    u32 cardinal = x.atoms[x11atom_cardinal];
    u32 count = 0;
    switch (which) {
    case x11root_workarea:
        if (x11_decodeproperty32(reply, length, cardinal, x.workarea, 4 * X11_MAXDESKTOPS, count))
            x.workareacount = count;
        break;
    case x11root_currentdesktop: x11_decodeproperty32(reply, length, cardinal, &x.desktop, 1, count); break;
    default: break;
    }
}

// ---- the area ----

// The screen is the first CRTC that is on, at its current mode; with no RANDR,
// no CRTC or none on, the root window. A work area cuts it where the two meet:
// one that misses it (a desktop on another monitor) is left aside.
void x11_placearea(x11& x)
{
    s64 x0 = 0, y0 = 0, x1 = x.screenwidth, y1 = x.screenheight;
    if (x.crtcindex < X11_MAXCRTCS) {
        x0 = x.crtc.x;
        y0 = x.crtc.y;
        x1 = x0 + x.crtc.width;
        y1 = y0 + x.crtc.height;
    }
    u32 const* workarea = x.workarea;
    u32 d = 4 * (u64)x.desktop + 4 <= x.workareacount ? x.desktop : 0;
    if (x.workareacount >= 4 * d + 4 && workarea[4 * d + 2] && workarea[4 * d + 3]) {
        // The values are CARDINALs; a position past 2^31 is nonsense and misses.
        s64 wx = (s32)workarea[4 * d], wy = (s32)workarea[4 * d + 1];
        s64 wx1 = kzv_min<s64>(x1, wx + workarea[4 * d + 2]);
        s64 wy1 = kzv_min<s64>(y1, wy + workarea[4 * d + 3]);
        wx = kzv_max(x0, wx);
        wy = kzv_max(y0, wy);
        if (wx < wx1 && wy < wy1) {
            x0 = wx;
            y0 = wy;
            x1 = wx1;
            y1 = wy1;
        }
    }
    x.area.x = (s32)x0;
    x.area.y = (s32)y0;
    x.area.width = (s32)kzv_min<s64>(x1 - x0, X11_MAXSIDE);
    x.area.height = (s32)kzv_min<s64>(y1 - y0, X11_MAXSIDE);
}

// ---- windows ----

static bool isnear(s64 a, s64 b) { return a - b <= 1 && b - a <= 1; }

bool x11_placewindow(x11& x, guiwindow* w, x11windowpart* p)
{
    guiscreen const& area = x.area;
    u32 sw = area.width, sh = area.height;
    bool screensized = sw && sh && (w->width >= sw || w->height >= sh);
    // A window as large as the screen goes without a frame and takes all of the area.
    if (screensized) {
        w->width = (u16)area.width;
        w->height = (u16)area.height;
        w->x = w->y = 0;
    }
    // The window module placed it on the area as if its corner were the origin;
    // a centring that rounded is off by a pixel at most.
    p->centred = isnear(2 * (s64)w->x + w->width, area.width) && isnear(2 * (s64)w->y + w->height, area.height);
    w->x = (s32)kzv_min<s64>((s64)w->x + area.x, 0x7fff);
    w->y = (s32)kzv_min<s64>((s64)w->y + area.y, 0x7fff);
    p->askedx = w->x;
    p->askedy = w->y;
    w->width = (u16)kzv_max<u32>(w->width, 1);     // X refuses windows of size 0
    w->height = (u16)kzv_max<u32>(w->height, 1);
    return screensized;
}

void x11_askframe(x11& x, guiwindow* w, u32 property)
{
    x11windowpart* p = x11::part(w);
    if (property != x.atoms[x11atom_netframeextents] || p->framechecked)
        return;
    x11writer q;
    q.begin(x.request, sizeof x.request);
    u32 length = x11req_getproperty(q, p->windowid, property, x.atoms[x11atom_cardinal], 0, 4);
    x.addpending(x.sendrequest(length), x11pending_windowframe, p->windowid, nullptr);
    p->framechecked = 1;
    p->framedunseen = !p->mapped;   // events come in order: no MapNotify yet, none shown
}

// The frame's size is known only once the window manager has framed the window,
// and it puts the frame's corner where the window was asked to go. A window
// centred on the area whose frame was told before it was mapped moves so that
// the frame is centred there instead: the move is made before anything of it
// shows. One told later leaves it where it shows, unless the frame does not fit
// on the area: then it moves so that the frame is centred there, or to the
// area's top left corner where the frame is larger.
void x11_keepframeonarea(x11& x, u32 window, u8 const* reply, u32 length)
{
    guiwindow* w = x.findwindow(window);
    u32 sides[4];
    if (!w || !x11_decodeframe(reply, length, x.atoms[x11atom_cardinal], sides))
        return;
    x11windowpart const* p = x11::part(w);
    guiscreen const& area = x.area;
    s64 framewidth = (s64)w->width + sides[0] + sides[1];
    s64 frameheight = (s64)w->height + sides[2] + sides[3];
    s64 right = (s64)area.x + area.width, bottom = (s64)area.y + area.height;
    bool fits = p->askedx >= area.x && p->askedy >= area.y && p->askedx + framewidth <= right &&
                p->askedy + frameheight <= bottom;
    if (fits && !(p->centred && p->framedunseen))
        return;
    s64 left = area.x + kzv_max<s64>((area.width - framewidth) / 2, 0);
    s64 top = area.y + kzv_max<s64>((area.height - frameheight) / 2, 0);
    if (left == p->askedx && top == p->askedy)
        return;                     // no frame, or centred already
    x11writer q;
    q.begin(x.request, sizeof x.request);
    x.sendrequest(x11req_movewindow(q, p->windowid, (s32)left, (s32)top));
}

} // namespace kzv
