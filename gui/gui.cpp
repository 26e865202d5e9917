// The widget container. Every walk over frames and widget tables re-reads the
// table and its capacity at each step, since a widget may add widgets while it is
// called; slots that are null and entries without a module are skipped everywhere.
#include "gui.h"
#include "../framework/resources.h"
#include "../framework/str.h"
#include "../framework/streamcodes.h"
#include "../framework/sysprocess.h"
#include "text.h"
#include "window.h"

namespace kzv {

namespace {

// Passed to text_fontresourcename as the capacity of the built name; a name that does not fit
// makes setfontint fail without looking anything up.
const u32 GUI_NAMESCRATCH = 1024;       // the pool's scratch buffer holds the font's name

// Copied into look.colors by setcolors on each open; slot 0 is the colour open clears the window
// image with.
const u32 defaultcolors[GUI_COLORCOUNT] = {
    0xE0E0E0, 0xBBBBBB, 0xEEEEEE, 0x808080, 0x000000, 0xA0A0A0, 0x6699C9, 0xE8E8E8,
    0x444444, 0x666666, 0x222222, 0xFFFFFF, 0xF0F0F0, 0xCC0000, 0x008800, 0xEE0000,
    0x000088, 0xBBBBBB, 0xD0D0D0, 0x888888, 0xFFFFFF, 0xDDDDFF,
};

// A null entry counts as inactive, so the walks below need no separate null test before calling a
// widget.
bool isactive(guientry const* e) { return e && (e->flags & entry_inuse) && e->widget; }

bool framecontains(guiframe const* f, s64 x, s64 y)
{
    // Half-open: the right and bottom edges are outside. Widening to s64 keeps x + width from
    // wrapping; a frame at x 10 with width 100 holds x 10 to 109.
    return x >= f->x && x < (s64)f->x + f->width && y >= f->y && y < (s64)f->y + f->height;
}

bool entrycontains(guiframe const* f, guientry const* e, s64 x, s64 y)
{
    // Entries are placed relative to their frame, so the frame origin is added first: frame at
    // 100,50 and entry at 10,5 sized 20 by 10 covers x 110 to 129 and y 55 to 64.
    s64 left = (s64)f->x + e->x, top = (s64)f->y + e->y;
    return x >= left && x < left + e->width && y >= top && y < top + e->height;
}

// Widget-relative coordinates, cut to the int range the callbacks take.
int relative(s64 v, s64 origin)
{
    s64 r = v - origin;
    // Both ends are clamped to the same magnitude, so 3000000000 becomes 0x7FFFFFFF and anything
    // below -0x7FFFFFFF becomes -0x7FFFFFFF.
    return r > 0x7FFFFFFF ? 0x7FFFFFFF : r < -0x7FFFFFFF ? -0x7FFFFFFF : (int)r;
}

} // namespace

gui* gui_current()
{
    // The slot is set by open and cleared by mexit; with no process object there is no current
    // container.
    return process ? (gui*)process->slots[processslot_currentgui] : nullptr;
}

void gui::init(mem* p)
{
    // Every pointer, count and flag starts at null or zero; minit then sets only what needs more
    // than zero.
    memset0(this, sizeof(*this));
    initheader(p, "gui", gui_concb, type_uimessage);
    minit();
}

void gui::minit()
{
    // The queue, store and overlay all draw on the pool the header was given.
    events.init(pool);
    store.init(pool);
    overlay.init(pool);
    type = type_uimessage;
    fontsize = GUI_DEFAULTFONTSIZE;
}

void gui::exit(bool keep)
{
    module_exit(*this, keep);
}

void gui::mexit()
{
    // A window that is still there would otherwise keep calling a torn-down container.
    if (win && window_current() == win && win->out.peer == &in)
        connect(win->out, nullptr);
    // The store holds every frame, entry and font slot, so from here the pointers below point into
    // freed memory until they are cleared.
    events.exit(true);
    store.exit(true);
    overlay.exit(true);
    // Everything below lived in the store.
    frames = nullptr;
    framecount = 0;
    mainframe = nullptr;
    focus = nullptr;
    for (u32 i = 0; i < GUI_FONTSLOTS; i++)
        fonts[i] = nullptr;
    // The window and its image are not owned; clearing them stops cyclic from telling the window
    // and drawframes from copying.
    win = nullptr;
    target = nullptr;
    // Cleared only when the slot still names this container, so a container opened later stays
    // current.
    if (process && process->slots[processslot_currentgui] == this)
        process->slots[processslot_currentgui] = nullptr;
}

void gui::setcolors()
{
    // Each open calls this, so any colours changed before are replaced by the defaults.
    for (u32 i = 0; i < GUI_COLORCOUNT; i++)
        look.colors[i] = defaultcolors[i];
}

bool gui::open()
{
    window* w = window_current();
    if (!w)
        return false;
    image* img = nullptr;
    // The image comes back through the pointer argument; a window that does not fill it leaves img
    // null and open refuses.
    w->call(windowcmd_getimage, 0, 0, &img);
    if (!img || !img->haspixels())
        return false;
    // From here gui_current returns this container and the window's output is routed to in.
    process->slots[processslot_currentgui] = this;
    win = w;
    connect(w->out, in);
    // What the window queued before this connection (a close request sent as soon
    // as the window showed, say) comes first, as if it arrived now.
    data queued;
    while (uievent_take(w->events, queued))
        w->out.call(queued.kind.ui.code, queued.kind.ui.x, queued.kind.ui.y, nullptr);
    target = img;
    // The size comes from the image; makeframes gives frame 0 this size.
    width = (u32)img->width;
    height = (u32)img->height;
    setcolors();
    look.style = 0;
    look.target = img;
    img->clear(look.colors[0]);
    // A font chosen before open is applied to the image; without one the image keeps its own.
    if (font)
        img->setfont(font);
    // startthread sets the module's registered bit, so exit stops the entry.
    process->startthread(this, GUI_INTERVALMS);
    // The result is makeframes'; the connection and thread set up above stay in place either way.
    return makeframes();
}

bool gui::makeframes()
{
    // getmem0 zeroes the table, so only slot 0 is filled here and slots 1 to 7 stay null until
    // something fills them; every walk skips null frames.
    guiframe** table = (guiframe**)store.getmem0(GUI_FRAMECOUNT * sizeof(guiframe*));
    guiframe* f = (guiframe*)store.getmem0(sizeof(guiframe));
    if (!table || !f)
        return false;
    f->img = target;
    // Frame 0 sits at 0,0 with a null widget table of capacity 0, so the first addwidget grows it.
    f->flags = frame_visible;
    f->width = width;
    f->height = height;
    table[0] = f;
    frames = table;
    // framecount is the number of slots, not of filled frames.
    framecount = GUI_FRAMECOUNT;
    mainframe = f;
    focus = nullptr;
    return true;
}

// ---- widgets --------------------------------------------------------------------

guientry* gui::findentry(guiframe* f, module* widget)
{
    // Called with null it finds an entry whose module was cleared, which takeentry reuses.
    for (u32 i = 0; i < f->capacity; i++) {
        guientry* e = f->widgets[i];
        if (e && e->widget == widget)
            return e;
    }
    return nullptr;
}

bool gui::growtable(guiframe* f)
{
    // Each growth adds 16 slots: 0 becomes 16, 16 becomes 32. The new slots start null; the old
    // table stays in the store.
    u64 slots = (u64)f->capacity + GUI_TABLEGROWTH;
    guientry** table = (guientry**)store.getmem0((u32)(slots * sizeof(guientry*)));
    if (!table)
        return false;
    for (u32 i = 0; i < f->capacity; i++)
        table[i] = f->widgets[i];
    f->widgets = table;
    f->capacity = (u32)slots;
    return true;
}

// An entry for a new widget: one whose module is gone, else a new one in the first
// empty slot, growing the table when none is left.
guientry* gui::takeentry(guiframe* f)
{
    guientry* e = findentry(f, nullptr);
    if (e)
        return e;
    u32 slot = 0;
    // The first null slot; after growing, slot equals the old capacity, which is the first new
    // slot.
    while (slot < f->capacity && f->widgets[slot])
        slot++;
    if (slot == f->capacity && !growtable(f))
        return nullptr;
    e = (guientry*)store.getmem0(sizeof(guientry));
    // If the entry cannot be allocated the slot stays null and null is returned, even when the
    // table was grown.
    if (e)
        f->widgets[slot] = e;
    return e;
}

bool gui::addwidget(module* widget, int x, int y, int w, int h)
{
    // Widgets always go into the main frame; before open there is none.
    if (!mainframe || !widget)
        return false;
    // A widget added again gets its rectangle updated in place instead of a second entry.
    guientry* e = findentry(mainframe, widget);
    if (!e)
        e = takeentry(mainframe);
    if (!e)
        return false;
    bool hadfocus = focus == e;     // a widget added again keeps the focus it holds
    // The wipe drops the hover bit; only focus is carried over.
    memset0(e, sizeof(*e));
    e->x = x;
    e->y = y;
    e->width = w;
    e->height = h;
    e->widget = widget;
    e->flags = (u8)(entry_inuse | (hadfocus ? entry_focus : 0));
    requestredraw();
    return true;
}

guientry* gui::getwidgetfrompos(int x, int y, guiframe** frameout)
{
    // Frames are tried from the highest index down and widgets from the last slot down, so the
    // topmost drawn wins.
    for (u32 i = framecount; i-- > 0;) {
        guiframe* f = frames[i];
        // Masking both bits and comparing with visible alone admits only visible, not excluded
        // frames: flags 3 gives 3, not 1, and is skipped.
        if (!f || (f->flags & (frame_visible | frame_excluded)) != frame_visible)
            continue;
        // A point outside the frame's rectangle skips its widgets, so a widget reaching past its
        // frame cannot be hit there.
        if (!f->widgets || !framecontains(f, x, y))
            continue;
        for (u32 j = f->capacity; j-- > 0;) {
            guientry* e = f->widgets[j];
            if (isactive(e) && entrycontains(f, e, x, y)) {
                if (frameout)
                    *frameout = f;
                return e;
            }
        }
    }
    return nullptr;
}

void gui::setfocus(module* widget)
{
    // Focus is cleared first; a widget not found in a visible frame leaves focus null, while other
    // entries still lose theirs.
    focus = nullptr;
    for (u32 i = 0; i < framecount; i++) {
        guiframe* f = frames[i];
        // Entries in hidden frames keep their focus bit and are not told.
        if (!f || !(f->flags & frame_visible))
            continue;
        for (u32 j = 0; j < f->capacity; j++) {
            guientry* e = f->widgets[j];
            if (!isactive(e))
                continue;
            // Only entries losing focus are told; the one gaining it gets no call.
            if (e->widget == widget) {
                focus = e;
                e->flags |= entry_focus;
            } else if (e->flags & entry_focus) {
                e->flags &= (u8)~entry_focus;
                e->widget->call(widget_focuslost, 0, 0, nullptr);
            }
        }
    }
}

// A click gives no focus: every focused widget but the one hit loses it.
void gui::defocusothers(guientry const* keep)
{
    for (u32 i = 0; i < framecount; i++) {
        guiframe* f = frames[i];
        // Unlike setfocus, hidden frames are walked too.
        for (u32 j = 0; f && j < f->capacity; j++) {
            guientry* e = f->widgets[j];
            if (!isactive(e) || e == keep || !(e->flags & entry_focus))
                continue;
            e->flags &= (u8)~entry_focus;
            // focus is cleared only when it is the entry losing the bit, so a focus held by keep
            // stays.
            if (focus == e)
                focus = nullptr;
            e->widget->call(widget_focuslost, 0, 0, nullptr);
        }
    }
}

void gui::leaveall(bool skipexcluded)
{
    for (u32 i = 0; i < framecount; i++) {
        guiframe* f = frames[i];
        // With skipexcluded set, hover in excluded frames is left as it is.
        if (!f || !(f->flags & frame_visible) || (skipexcluded && (f->flags & frame_excluded)))
            continue;
        for (u32 j = 0; j < f->capacity; j++) {
            guientry* e = f->widgets[j];
            // Only hovered entries are told, so each hover ends in one leave call.
            if (isactive(e) && (e->flags & entry_hover)) {
                e->flags &= (u8)~entry_hover;
                e->widget->call(widget_pointerleft, 0, 0, nullptr);
            }
        }
    }
}

// ---- events ---------------------------------------------------------------------

void gui::buttondown(unsigned code, int x, int y)
{
    guiframe* f = nullptr;
    guientry* e = getwidgetfrompos(x, y, &f);
    if (e)
        e->widget->call(code, relative(x, (s64)f->x + e->x), relative(y, (s64)f->y + e->y), nullptr);
    // Runs even when nothing was hit: with keep null every focused widget loses focus.
    defocusothers(e);
}

void gui::topointer(unsigned code, int x, int y)
{
    guiframe* f = nullptr;
    guientry* e = getwidgetfrompos(x, y, &f);
    // Unlike a button press, release and wheel leave focus as it is.
    if (e)
        e->widget->call(code, relative(x, (s64)f->x + e->x), relative(y, (s64)f->y + e->y), nullptr);
}

void gui::mousemoved(int x, int y)
{
    guiframe* f = nullptr;
    guientry* e = getwidgetfrompos(x, y, &f);
    if (!e) {
        // Off every widget, all hovered entries are left, excluded frames included.
        leaveall(false);
        return;
    }
    if (!(e->flags & entry_hover)) {
        // Entering another widget leaves the others first, sparing excluded frames, then marks
        // this one hovered.
        leaveall(true);
        e->flags |= entry_hover;
    }
    // The move is sent on every call, whether the widget was already hovered or just entered.
    e->widget->call(ui_mousemoved, relative(x, (s64)f->x + e->x), relative(y, (s64)f->y + e->y), nullptr);
}

void gui::tofocus(unsigned code, int key)
{
    // Keys with no active focused widget go to the application's queue with the key in a and 0 in
    // b.
    if (isactive(focus))
        focus->widget->call(code, key, 0, nullptr);
    else
        queue(code, key, 0);
}

sptr gui::closerequested(int a, int b)
{
    // With a peer on out the close passes to the peer's owner and its answer is returned;
    // otherwise it is queued and 1 is returned.
    if (out.peer)
        return module_callthrough(out.peer->owner, out.peer, ui_closed, a, b, nullptr);
    queue(ui_closed, a, b);
    return 1;
}

void gui::showframe(u32 id, bool show)
{
    // A redraw is asked for even when no frame has the id.
    requestredraw();
    // Starts at 1, so frame 0 is never hidden or shown by id; only the first frame with the id is
    // changed.
    for (u32 i = 1; i < framecount; i++) {
        guiframe* f = frames[i];
        if (!f || f->id != id)
            continue;
        if (!show) {
            // Hiding leaves frame_excluded as it was and tells no widget.
            f->flags &= (u8)~frame_visible;
            return;
        }
        // Showing also clears frame_excluded, so hit tests and the second pass of drawframes take
        // the frame again.
        f->flags = (u8)((f->flags | frame_visible) & ~frame_excluded);
        for (u32 j = 0; j < f->capacity; j++)
            if (isactive(f->widgets[j]))
                f->widgets[j]->widget->call(widget_frameshown, 0, 0, nullptr);
        return;
    }
}

// Three ints an event, or none: a reader takes events three at a time, so an event
// that could only partly be stored is taken back. A queue that could not take even
// the first has nothing to take back (and may have no ring at all).
void gui::queue(unsigned code, int a, int b)
{
    uievent_queue(events, code, a, b);
}

int gui::read(data** p, unsigned max)
{
    if (p)
        *p = this;
    // The event is written into the container's own data fields, so the record handed out is the
    // container itself.
    if (!uievent_take(events, *this))
        return 0;
    type = type_uimessage;
    return 1;
}

sptr gui::command(unsigned code, int a, int b)
{
    // Pointer and paint events answer 1; keys, showframe and unknown codes answer 0.
    switch (code) {
    case guicmd_showframe: showframe((u32)a, b != 0); return 0;
    case ui_closed: return closerequested(a, b);
    case ui_leftdown:
    case ui_rightdown: buttondown(code, a, b); return 1;
    case ui_leftup:
    case ui_rightup:
    case ui_wheelup:
    case ui_wheeldown: topointer(code, a, b); return 1;
    case ui_mousemoved: mousemoved(a, b); return 1;
    case ui_keydown:
    case ui_keyup: tofocus(code, a); return 0;
    case ui_paint: requestredraw(); return 1;
    default: return 0;
    }
}

// ---- drawing --------------------------------------------------------------------

void gui::cyclic()
{
    // Runs on each step of the thread open starts; without a pending request it does nothing.
    if (!(drawflags & guidraw_requested))
        return;
    // Cleared before widgets draw, so a widget asking for a redraw while drawing gets another pass
    // on the next step.
    drawflags &= (u8)~guidraw_requested;
    for (u32 i = 0; i < framecount; i++) {
        guiframe* f = frames[i];
        if (!f)
            continue;
        // A frame's handler draws before that frame's widgets, and frames go in index order, so
        // later ones paint over earlier.
        if (f->handler)
            f->handler->call(widget_draw, 0, 0, nullptr);
        for (u32 j = 0; j < f->capacity; j++)
            if (isactive(f->widgets[j]))
                f->widgets[j]->widget->call(widget_draw, 0, 0, nullptr);
    }
    if (drawflags & guidraw_frames)
        drawframes();
    // The window is told to update only while it is still the current one.
    if (win && window_current() == win)
        win->call(guicmd_update, 0, 0, nullptr);
}

void gui::drawframes()
{
    if (!target)
        return;
    // Frame 0 is skipped because its image is the target itself.
    for (u32 i = 1; i < framecount; i++) {
        guiframe* f = frames[i];
        if (f && f->img && (f->flags & frame_visible))
            target->copy(f->img, f->x, f->y, 0, 0, 0, 0);
    }
    // When the overlay has pixels it is laid over the result and the visible, non-excluded frames
    // are copied again on top, leaving excluded frames beneath the overlay.
    if (!overlay.haspixels())
        return;
    target->copy(&overlay, 0, 0, 0, 0, 0, 0);
    for (u32 i = 1; i < framecount; i++) {
        guiframe* f = frames[i];
        if (f && f->img && (f->flags & (frame_visible | frame_excluded)) == frame_visible)
            target->copy(f->img, f->x, f->y, 0, 0, 0, 0);
    }
}

// ---- fonts ----------------------------------------------------------------------

int gui::findfontslot(char const* fontname, u32 sizecode, u8 styles) const
{
    for (u32 i = 0; i < GUI_FONTSLOTS; i++) {
        guifontslot const* s = fonts[i];
        // A slot matches only when size code, style bits and name text are all equal.
        if (s && s->size == sizecode && s->flags == styles && streq(s->name, fontname))
            return (int)i;
    }
    return -1;
}

// The first empty slot, or the one after the slot used last when all are taken.
int gui::storefont(char const* fontname, u32 sizecode, u8 styles, u8 const* fontdata)
{
    u32 i = 0;
    while (i < GUI_FONTSLOTS && fonts[i])
        i++;
    if (i == GUI_FONTSLOTS)
        i = (fontslot + 1) % GUI_FONTSLOTS;
    // A taken slot's record is reused; its earlier name copy stays in the store.
    guifontslot* s = fonts[i] ? fonts[i] : (guifontslot*)store.getmem0(sizeof(guifontslot));
    char* copy = store.setstr(fontname);
    if (!s || !copy)
        return -1;
    s->flags = styles;
    s->size = sizecode;
    s->name = copy;
    s->font = fontdata;
    fonts[i] = s;
    return (int)i;
}

void gui::usefont(int slot)
{
    // slot is an index returned by findfontslot or storefont, which return only filled slots.
    guifontslot const* s = fonts[slot];
    font = s->font;
    fontsize = s->size;
    fontslot = (u32)slot;
    // Every frame image gets the font, frame 0 included, since its image is the window's.
    for (u32 i = 0; i < framecount; i++)
        if (frames[i] && frames[i]->img)
            frames[i]->img->setfont(font);
}

bool gui::setfontint(char const* fontname, u32 sizecode, bool bold, bool italic)
{
    if (!fontname)
        return false;
    // Bold is bit 1 and italic bit 2, so each of the four faces has its own slot.
    u8 styles = (u8)((bold ? fontslot_bold : 0) | (italic ? fontslot_italic : 0));
    int slot = findfontslot(fontname, sizecode, styles);
    if (slot >= 0) {
        usefont(slot);
        return true;
    }
    // The resource name is built in scratch memory that is freed before storing; fontdata points
    // at the resource, not at this buffer.
    char* name = (char*)pool->gettmp1k();
    if (!name)
        return false;
    bool fits = text_fontresourcename(name, GUI_NAMESCRATCH, fontname, sizecode, bold, italic);
    u8 const* fontdata = fits ? getresourcepointer(name) : nullptr;
    pool->freetmp1k();
    if (!fontdata)
        return false;
    slot = storefont(fontname, sizecode, styles, fontdata);
    if (slot < 0)
        return false;
    usefont(slot);
    return true;
}

// The bold face is loaded first and the face asked for second, so on success font ends as the
// requested face.
bool gui::setfont(char const* fontname, u32 sizecode, bool bold, bool italic)
{
    // The bold face is recorded only when it was found.
    if (setfontint(fontname, sizecode, true, false) && font)
        boldfont = font;
    return setfontint(fontname, sizecode, bold, italic);
}

sptr gui_concb(void* self, unsigned cmd, int a, int b, void const* p)
{
    gui* g = (gui*)self;
    switch (cmd) {
    case cmd_cyclic: g->cyclic(); return 1;
    // For a plain record read p is taken as the data** that read fills.
    case stream_readrecord: return g->read((data**)const_cast<void*>(p), (unsigned)a);
    case stream_getrecord: {
        data* d = nullptr;
        int r = g->read(&d, (unsigned)a);
        if (p)
            *(data**)const_cast<void*>(p) = r ? g : nullptr;
        return r;
    }
    default: break;
    }
    sptr reply;
    // Cyclic and the record reads are answered above; codes the default reply does not answer fall
    // through to command.
    if (module_defaultreply(cmd, p, reply))
        return reply;
    return g->command(cmd, a, b);
}

} // namespace kzv
