"""Dialogs as tall as the screen under wine on a 1280 x 1024 Xvfb: a window whose
frame would not fit on the monitor opens without caption and border, so its
whole client area, the button row along its bottom included, lies on the screen,
and the buttons answer when clicked there. A window whose frame fits keeps its
caption. Where a panel takes part of the screen (a work area published on the
root window, which wine reports as the monitor's work area), every dialog is
sized and placed within the work area instead."""
import os
import shutil
import time

import pytest

from winepeer import PROGRAM, WineDesktop, desk, have_tools, maketree, windowspath  # noqa: F401 (desk)

pytestmark = pytest.mark.skipif(not have_tools() or not os.path.exists(PROGRAM),
                                reason="needs wine, Xvfb, xdotool, xwininfo, xwd and the Windows program built")

SCREEN = (1280, 1024)                   # the wine desktop's


@pytest.fixture(scope="module")
def tree(tmp_path_factory):
    return maketree(tmp_path_factory.mktemp("fittree"))


def onscreen(x, y, w, h):
    return x >= 0 and y >= 0 and x + w <= SCREEN[0] and y + h <= SCREEN[1]


# Clicks are in client pixels; a negative y counts from the client area's bottom.
# The height of 99999 is cut to the screen's by the window module.
CASES = [
    ("question 1024, Yes", ["yesno", "-height=1024"], "question", (300, 1024), [(80, -21)], b"yes\n"),
    ("question 1024, No", ["yesno", "-height=1024"], "question", (300, 1024), [(220, -21)], b"no\n"),
    ("question 99999", ["yesno", "-height=99999"], "question", (300, 1024), [(80, -21)], b"yes\n"),
    ("message 1023", ["info", "-height=1023"], "info", (300, 1023), [(150, -21)], b""),
    ("chooser 1010, Cancel", ["file", "-height=1010", "-folder=%s"], "choose file", (750, 1010),
     [(135, -22)], b""),
    ("chooser 1010, a row and OK", ["file", "-height=1010", "-folder=%s"], "choose file", (750, 1010),
     [(400, 66 + 18 * 2), (615, -22)], b"%s/c.png\n"),
]


def startdialog(d, args, title):
    """The started program and its mapped window (id, x, y, width, height)."""
    proc = d.start(PROGRAM, args)
    found = d.findwindow(title)
    assert found, d.wait(proc, 5)
    return proc, found


def click(d, found, cx, cy):
    """A click at client pixels of a window without a frame."""
    x, y, h = found[1], found[2], found[4]
    # One xdotool run: the server queues the motion before the press, so the
    # window sees the pointer arrive where it is pressed.
    d.tool("xdotool", "mousemove", str(x + cx), str(y + (cy if cy >= 0 else h + cy)), "click", "1")


@pytest.mark.parametrize("name,args,title,client,clicks,answer", CASES, ids=[c[0] for c in CASES])
def test_tall_dialog_keeps_its_buttons_on_the_screen(desk, tree, name, args, title, client, clicks, answer):
    folder = windowspath(tree)
    proc, found = startdialog(desk, [a % folder if "%s" in a else a for a in args], title)
    x, y, w, h = found[1:]
    # No frame: the X window is the client area, and all of it is on the screen.
    assert (w, h) == client and onscreen(x, y, w, h), (found, desk.wait(proc, 5))
    assert desk.wait_drawn(found[0], 0, 0, w, h), "no picture in the window"
    for cx, cy in clicks:
        click(desk, found, cx, cy)
        time.sleep(0.2)
    expected = answer % folder.encode() if b"%s" in answer else answer
    assert desk.wait(proc, 20) == (0, expected, b"")


def test_a_dialog_whose_frame_fits_keeps_its_caption(desk):
    proc, found = startdialog(desk, ["yesno", "-height=990"], "question")
    x, y, w, h = found[1:]
    assert w > 300 and h > 990 and onscreen(x, y, w, h), found
    desk.tool("xdotool", "mousemove", str(x + w // 2), str(y + h // 2))
    desk.tool("xdotool", "key", "Escape")
    assert desk.wait(proc, 20) == (0, b"no\n", b"")


PANELLED = (800, 600)


@pytest.fixture(scope="module", params=["published", "fluxbox"])
def panelled(request):
    """An 800 x 600 screen with a 20-pixel panel along the bottom, as a work area
    published by hand, or fluxbox's own with its toolbar."""
    if request.param == "fluxbox":
        if not shutil.which("fluxbox"):
            pytest.skip("needs fluxbox")
        d = WineDesktop(*PANELLED, panel=True)
    else:
        d = WineDesktop(*PANELLED, workarea=(0, 0, 800, 580))
    yield d
    d.close()


# Each dialog is answered by a click on a button, at client pixels counted from
# the client area's left and bottom edges (the frame's border is as thick at the
# sides as at the bottom): a window manager need not give an unmanaged window the
# keyboard. A window taller than the work area is cut to it and opens without a
# frame.
WORKCASES = [
    ("default chooser, Cancel", ["file", "-folder=%s"], "choose file", 750, False, (135, -22), b""),
    ("question 560, Yes", ["yesno", "-height=560"], "question", 300, False, (80, -21), b"yes\n"),
    ("question 560, No", ["yesno", "-height=560"], "question", 300, False, (220, -21), b"no\n"),
    ("question 600, Yes", ["yesno", "-height=600"], "question", 300, True, (80, -21), b"yes\n"),
    ("question 600, No", ["yesno", "-height=600"], "question", 300, True, (220, -21), b"no\n"),
]


@pytest.mark.parametrize("name,args,title,clientwidth,cut,button,answer", WORKCASES, ids=[c[0] for c in WORKCASES])
def test_dialogs_stay_within_the_work_area(panelled, tree, name, args, title, clientwidth, cut, button, answer):
    folder = windowspath(tree)
    proc, found = startdialog(panelled, [a % folder if "%s" in a else a for a in args], title)
    x, y, w, h = found[1:]
    left, top, width, height = panelled.workarea
    assert height < PANELLED[1], panelled.workarea
    assert x >= left and y >= top and x + w <= left + width and y + h <= top + height, found
    if cut:
        assert (w, h) == (clientwidth, height), found
    border = (w - clientwidth) // 2
    assert panelled.wait_drawn(found[0], 0, 0, w, h), "no picture in the window"
    panelled.tool("xdotool", "mousemove", str(x + border + button[0]), str(y + h - border + button[1]),
                  "click", "1")
    assert panelled.wait(proc, 20) == (0, answer, b"")
