// Where the X11 back-end's dialogs go. The screen is the first CRTC that is on
// (asked of RANDR at set-up), else the root window, cut to the window manager's
// work area of the current desktop; windows are placed on that area, and a frame
// the window manager announces is kept on it. A reply that fails or does not
// decode leaves what was known before standing. The state lives in the x11
// module; nothing here allocates.
#pragma once
#include "x11.h"

namespace kzv {

// Asks for the screen resources (whose CRTCs are asked about when they come),
// the work areas and the current desktop; false when the server offers none.
bool x11_askplacement(x11& x);
// Their replies: RRGetScreenResources, one CRTC's RRGetCrtcInfo by its place in
// the resources' list, and a property of the root window by its x11root_* kind.
void x11_screenresourcesreply(x11& x, u8 const* reply, u32 length);
void x11_crtcreply(x11& x, u32 index, u8 const* reply, u32 length);
void x11_rootpropertyreply(x11& x, u32 which, u8 const* reply, u32 length);
// The area dialogs go on, from the replies, once all are in.
void x11_placearea(x11& x);

// Moves a window about to be created from the window module's place (counted
// from the area's corner) onto the root window, and remembers where it asked to
// go. True when it is as large as the screen: it then takes the area whole and
// goes without a frame.
bool x11_placewindow(x11& x, guiwindow* w, x11windowpart* p);
// A property of the window changed: when it is the frame's extents, their size
// is asked for, once.
void x11_askframe(x11& x, guiwindow* w, u32 property);
// The frame's size came: the window moves where its frame is on the area.
void x11_keepframeonarea(x11& x, u32 window, u8 const* reply, u32 length);

} // namespace kzv
