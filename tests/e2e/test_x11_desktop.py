"""The dialogs on desktops as users have them. Titles reach window managers
whole: _NET_WM_NAME in UTF-8 and WM_NAME by its type, read back on Xvfb and
under openbox and fluxbox. The dialogs are centred on the screen the user sees:
under Xephyr -screen 1024x768, whose first listed mode is larger than its
current one, and again after xrandr switches it to 800x600; and under Xorg with
the dummy driver switched by xrandr to 800x600 inside a 1600x1200 root window,
where only the CRTC's part shows. Where the window
manager publishes a work area they keep within it: one the test sets on the
root, and fluxbox's toolbar, whose frames the dialog learns only once it is
framed. Keypad keys, pressed through XTEST, are the keys of the main keyboard.
The question is a dialog to window managers, of its own class (xprop reads
both), so tiling managers with their default set-up (i3, herbstluftwm) float
it at its own size; a manager that keeps new windows iconic is obeyed, not sent
the window's MapWindow again and again."""
import contextlib
import os
import re
import shutil
import subprocess

import pytest

from dialogrun import PROGRAM, SLOW
from test_x11_dialogs import BOX, CHOOSER, CHOOSERCANCEL, YES, Dialog, face_share, stop, tree  # noqa: F401 (tree is a fixture)
from x11peer import IconicManager, WindowManager, XClient, XServer, end_process, have_x_tools, start_xvfb, wait_for

pytestmark = pytest.mark.skipif(not have_x_tools() or not os.path.exists(PROGRAM),
                                reason="needs Xvfb, xauth, xwininfo, xprop, xwd, xdotool and velkra built")

TITLES = [
    # title, WM_NAME's type, WM_NAME's bytes
    ("Caf\u00e9 \u2713 \u65e5\u672c", "UTF8_STRING", "Caf\u00e9 \u2713 \u65e5\u672c".encode()),
    ("Caf\u00e9 cr\u00e8me", "STRING", "Caf\u00e9 cr\u00e8me".encode("latin-1")),
    ("plain", "STRING", b"plain"),
]


@pytest.fixture(scope="module")
def server():
    s = XServer(width=800, height=600)
    yield s
    s.close()


def names_by_type(server, wid):
    """The window's four names as {name: (type name, bytes)}."""
    client = XClient(server)
    try:
        types = {client.atom("STRING"): "STRING", client.atom("UTF8_STRING"): "UTF8_STRING", 0: None}
        found = {}
        for name in ("WM_NAME", "WM_ICON_NAME", "_NET_WM_NAME", "_NET_WM_ICON_NAME"):
            kind, raw = client.typed_property(wid, name)
            found[name] = (types.get(kind, kind), raw)
        return found
    finally:
        client.close()


def check_names(server, wid, title, wmtype, wmbytes):
    names = names_by_type(server, wid)
    assert names["_NET_WM_NAME"] == ("UTF8_STRING", title.encode()), names
    assert names["_NET_WM_ICON_NAME"] == ("UTF8_STRING", title.encode()), names
    assert names["WM_NAME"] == (wmtype, wmbytes), names
    assert names["WM_ICON_NAME"] == (wmtype, wmbytes), names
    # xprop, a reader that takes each property by its type, shows the title itself.
    out = server.tool("xprop", "-id", str(wid), "WM_NAME", "_NET_WM_NAME").stdout
    assert '%s(%s) = "%s"' % ("WM_NAME", wmtype, title) in out, out
    assert '_NET_WM_NAME(UTF8_STRING) = "%s"' % title in out, out


def test_titles_read_back_by_type(server):
    for title, wmtype, wmbytes in TITLES:
        d = Dialog(server, ["yesno", "-title=" + title], env=server.env(LANG="C.UTF-8", LC_ALL="C.UTF-8"))
        wid, name = d.find()[:2]
        check_names(server, wid, title, wmtype, wmbytes)
        d.drawn()
        d.keys("Escape")
        assert d.finish() == (0, b"no\n", b""), title


# ---- under a window manager ----

@contextlib.contextmanager
def desktop(wm, workarea=False):
    """An 800 x 600 Xvfb under the window manager wm: (server, manager); the test
    is skipped where wm is not installed."""
    if not shutil.which(wm):
        pytest.skip("%s is not installed" % wm)
    s = XServer(width=800, height=600)
    try:
        manager = WindowManager(s, wm, workarea, seconds=20 * SLOW)
        try:
            yield s, manager
        finally:
            manager.stop()
    finally:
        s.close()


@contextlib.contextmanager
def running(dialog):
    """The dialog, ended by its pid when a check leaves it running."""
    try:
        yield dialog
    finally:
        stop(dialog)


def framed(dialog, title):
    """The dialog's window once the window manager has framed it (it is no longer a
    child of the root): (id, absolute x, y, width, height). A program that ends
    first, or a window never framed, fails with what the program said."""
    server = dialog.server

    def find():
        if dialog.proc.poll() is not None:
            return True
        tree = server.tool("xwininfo", "-root", "-tree").stdout
        for line in tree.splitlines():
            m = re.match(r'\s+(0x[0-9a-f]+) "(.*)": \(.*\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)', line)
            if m and m.group(2) == title and len(line) - len(line.lstrip()) > 5:
                return int(m.group(1), 16), int(m.group(5)), int(m.group(6)), int(m.group(3)), int(m.group(4))
        return None
    found = wait_for(find, 10 * SLOW, 0.05)
    assert found and found is not True, "no framed window %r; %s" % (title, dialog.finish(5))
    return found


@pytest.mark.parametrize("wm", ["openbox", "fluxbox"])
def test_titles_under_a_window_manager(wm):
    with desktop(wm) as (s, manager):
        for title, wmtype, wmbytes in TITLES[:2]:
            env = s.env(LANG="C.UTF-8", LC_ALL="C.UTF-8")
            with running(Dialog(s, ["yesno", "-title=" + title], env=env)) as d:
                # xwininfo names the framed window by the title it reads, whole.
                wid = framed(d, title)[0]
                check_names(s, wid, title, wmtype, wmbytes)


def frame_of(server, wid):
    """The window manager's frame around a window: its top-level ancestor, as
    (absolute x, y, width, height)."""
    window = wid
    for _ in range(16):
        out = server.tool("xwininfo", "-tree", "-id", str(window)).stdout
        parent = int(re.search(r"Parent window id: (0x[0-9a-f]+)", out).group(1), 16)
        if re.search(r"Root window id: 0x[0-9a-f]+", out).group(0).endswith(hex(parent)):
            break
        window = parent
    info = server.tool("xwininfo", "-id", str(window)).stdout
    field = lambda name: int(re.search(name + r":\s+(-?\d+)", info).group(1))
    border = field("Border width")          # outside the window's own size (fluxbox has one)
    return (field("Absolute upper-left X") - border, field("Absolute upper-left Y") - border,
            field("Width") + 2 * border, field("Height") + 2 * border)


@pytest.mark.parametrize("wm", ["openbox", "icewm"])
def test_frame_centred_on_the_area(wm):
    """The frame's size is learnt once the window is framed, never waited for
    before. These managers tell it before they map the window, which then moves,
    before it shows, so that its frame, not the window alone, is centred on the
    work area. (fluxbox tells it only once the window shows, where it stays.)"""
    with desktop(wm) as (s, manager), running(Dialog(s, ["yesno"])) as d:
        wid = framed(d, "question")[0]
        ax, ay, aw, ah = manager.workarea()
        centre = (2 * ax + aw, 2 * ay + ah)

        def centred():
            x, y, w, h = frame_of(s, wid)
            return (x, y, w, h) if all(abs(2 * p + q - c) <= 1 for p, q, c in
                                       ((x, w, centre[0]), (y, h, centre[1]))) else None
        assert wait_for(centred, 10 * SLOW, 0.05), (frame_of(s, wid), (ax, ay, aw, ah))


def test_dialog_type_and_class(server):
    with running(Dialog(server, ["yesno"])) as d:
        wid = d.find()[0]
        out = server.tool("xprop", "-id", str(wid), "WM_CLASS", "_NET_WM_WINDOW_TYPE").stdout
        assert 'WM_CLASS(STRING) = "velkra", "Velkra"' in out, out
        assert "_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_DIALOG" in out, out
        d.drawn()
        d.keys("Escape")
        assert d.finish() == (0, b"no\n", b"")


@pytest.mark.parametrize("wm", ["i3", "herbstluftwm"])
def test_tiling_manager_floats_the_question(wm):
    """Left to their defaults these managers tile every window over the whole
    screen, and float dialogs. herbstluftwm focuses no floating window (zenity's
    neither), so the answer is a click."""
    with desktop(wm) as (s, manager), running(Dialog(s, ["yesno"])) as d:
        wid, x, y, w, h = framed(d, "question")
        assert (w, h) == BOX, (wm, w, h)

        # The manager may still move the floating window after framing it: its
        # place is read again with each look at its pixels.
        def painted():
            wid, x, y, w, h = framed(d, "question")
            d.window = (wid, "question", w, h, x, y)
            return face_share(s.screenshot().crop((x, y, x + w, y + h))) > 0.5
        assert wait_for(painted, 10 * SLOW, 0.05), "the question was never painted where it is"
        d.click(*YES)
        assert d.finish() == (0, b"yes\n", b"")


# The dialog maps its window again after this long without a MapNotify; three
# such waits without a second MapRequest show that it no longer does.
MAPAGAIN = 0.5


def test_window_kept_iconic_is_left_so():
    s = XServer(width=800, height=600)
    try:
        manager = IconicManager(s)
        try:
            with running(Dialog(s, ["yesno"])) as d:
                taken = wait_for(lambda: d.proc.poll() is not None or manager.serve(0.05), 10 * SLOW)
                assert taken and taken is not True, "no MapRequest; %s" % (d.finish(5),)
                (wid, count), = taken.items()
                requests = manager.serve(3 * MAPAGAIN * SLOW)
                assert requests == {wid: 1}, requests
                assert d.proc.poll() is None, d.finish(5)
                # Opened from its icon, the question shows and answers as ever.
                manager.show(wid)
                d.find()
                d.drawn()
                d.keys("Escape")
                assert d.finish() == (0, b"no\n", b"")
        finally:
            manager.close()
    finally:
        s.close()


# ---- the screen the user sees ----

def xrandr(server, *args):
    return server.tool("xrandr", *args)


def test_centred_on_the_current_mode_under_xephyr(tree):  # noqa: F811
    if not shutil.which("Xephyr") or not shutil.which("xrandr"):
        pytest.skip("needs Xephyr and xrandr")
    host = XServer(width=1600, height=1200)
    try:
        nested = XServer(width=1024, height=768, host=host)
    except RuntimeError:
        host.close()
        pytest.skip("Xephyr did not start on Xvfb")
    try:
        listing = xrandr(nested, "--verbose").stdout
        modes = re.findall(r"^\s+(\d+x\d+) \(0x[0-9a-f]+\)", listing, re.M)
        current = re.search(r"current (\d+) x (\d+)", listing)
        # What the server reports: its first mode is not the one it shows.
        assert modes and modes[0] != "1024x768" and current.groups() == ("1024", "768"), listing
        cases = [(["yesno"], "question", BOX), (["file", "-folder=%s" % tree], "choose file", CHOOSER)]
        for args, title, size in cases:
            d = Dialog(nested, args)
            wid, name, w, h, x, y = d.find()
            assert (w, h) == size
            assert (x, y) == ((1024 - w) // 2, (768 - h) // 2), (args, x, y)
            d.drawn()
            d.keys("Escape")
            assert d.finish()[0] == 0
        # Switched to another of its modes, the server shows 800 x 600.
        switched = xrandr(nested, "-s", "800x600")
        if switched.returncode != 0:
            pytest.skip("xrandr could not switch Xephyr's mode: %s" % switched.stderr.strip())
        assert wait_for(lambda: "current 800 x 600" in xrandr(nested).stdout, 10 * SLOW)
        d = Dialog(nested, ["file", "-folder=%s" % tree])
        wid, name, w, h, x, y = d.find()
        assert (x, y, w, h) == (25, 25, 750, 550)
        d.drawn()
        d.click(*CHOOSERCANCEL)
        assert d.finish()[:2] == (0, b"")
    finally:
        nested.close()
        host.close()


XORGCONF = """\
Section "Device"
    Identifier "dummy"
    Driver "dummy"
    VideoRam 64000
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 5.0 - 1000.0
    VertRefresh 5.0 - 200.0
    Modeline "1600x1200" 162.00 1600 1664 1856 2160 1200 1201 1204 1250
    Modeline "800x600" 40.00 800 840 968 1056 600 601 605 628
EndSection
Section "Screen"
    Identifier "screen"
    Device "dummy"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Modes "1600x1200" "800x600"
        Virtual 1600 1200
    EndSubSection
EndSection
"""


class DummyXorg:
    """Xorg with the dummy video driver, 1600x1200 listed first, on a number it
    picks itself; no cookie (it is reached as the same user)."""

    def __init__(self, tmp_path):
        conf, log = tmp_path / "xorg.conf", tmp_path / "xorg.log"
        conf.write_text(XORGCONF)
        self.proc, self.number = start_xvfb(["-config", str(conf), "-logfile", str(log), "-noreset",
                                             "-nolisten", "tcp"], server="Xorg")

    def env(self, **more):
        e = {k: v for k, v in os.environ.items() if k not in ("XAUTHORITY", "KZVTERM_CXS")}
        e["DISPLAY"] = ":%d" % self.number
        e.update(more)
        return e

    def tool(self, *args):
        return subprocess.run(list(args), env=self.env(), capture_output=True, text=True, errors="replace",
                              timeout=20)

    def close(self):
        end_process(self.proc, 10)


def test_centred_on_the_crtc_of_a_switched_xorg(tmp_path):
    """xrandr --mode 800x600 on a screen whose first mode is 1600x1200: the root
    window stays 1600x1200 and only its top left 800x600 is shown."""
    if not shutil.which("Xorg") or not os.path.exists("/usr/lib/xorg/modules/drivers/dummy_drv.so"):
        pytest.skip("needs Xorg and its dummy video driver")
    x = DummyXorg(tmp_path)
    if x.proc is None:
        pytest.skip("Xorg with the dummy driver did not start here (it may need privileges this run lacks)")
    try:
        output = re.search(r"^(\S+) connected", xrandr(x).stdout, re.M)
        assert output, xrandr(x).stdout
        switched = xrandr(x, "--fb", "1600x1200", "--output", output.group(1), "--mode", "800x600")
        assert switched.returncode == 0, switched.stderr
        listing = xrandr(x).stdout
        assert "current 1600 x 1200" in listing and re.search(r"800x600\s+\S+\*", listing), listing
        d = Dialog(x, ["yesno"])
        wid, name, w, h, px, py = d.find()
        assert (px, py, w, h) == (250, 250, 300, 100)
        d.proc.kill()
        d.proc.communicate()
    finally:
        x.close()


# ---- the work area ----

def test_work_area_set_on_the_root(tree):  # noqa: F811
    s = XServer(width=800, height=600)
    try:
        # A panel 40 pixels high along the top, as a window manager publishes it.
        assert s.tool("xprop", "-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA",
                      "0,40,800,560").returncode == 0
        cases = [
            (["yesno"], (250, 40 + 230, 300, 100)),
            (["file", "-folder=%s" % tree], (25, 40 + 5, 750, 550)),
            # Taller than the area: the whole area, without a frame.
            (["yesno", "-height=600"], (0, 40, 800, 560)),
        ]
        for args, geometry in cases:
            d = Dialog(s, args)
            wid, name, w, h, x, y = d.find()
            assert (x, y, w, h) == geometry, args
            d.drawn()
            d.keys("Escape")
            assert d.finish()[0] == 0
    finally:
        s.close()


def test_clear_of_the_fluxbox_toolbar(tree):  # noqa: F811
    with desktop("fluxbox", workarea=True) as (s, manager):
        ax, ay, aw, ah = manager.workarea()
        assert ah < 600, "fluxbox published no toolbar"
        bottom = ay + ah
        for args, title in ((["yesno", "-height=560"], "question"), (["yesno"], "question"),
                            (["file", "-folder=%s" % tree], "choose file")):
            with running(Dialog(s, args)) as d:
                # The frame comes first; the dialog may move once it is framed.
                def settled():
                    wid, x, y, w, h = framed(d, title)
                    return (wid, x, y, w, h) if y + h <= bottom else None
                found = wait_for(settled, 10 * SLOW, 0.05)
                assert found, (args, framed(d, title), bottom)
                wid, x, y, w, h = found
                assert ax <= x and x + w <= ax + aw and ay <= y, (args, found)
                if title == "choose file":
                    # Cancel takes a click where it is drawn: nothing lies over it.
                    s.tool("xdotool", "mousemove", "--sync", str(x + CHOOSERCANCEL[0]), str(y + CHOOSERCANCEL[1]))
                    s.tool("xdotool", "click", "1")
                    assert d.finish() == (0, b"", b"")


# ---- keypad keys ----

def test_keypad_keys(server, tree):  # noqa: F811
    line = lambda p: (0, (str(p) + "\n").encode(), b"")
    cases = [
        (["yesno"], ("KP_Enter",), (0, b"yes\n", b"")),
        (["file", "-folder=%s" % tree], ("KP_Down", "KP_Down", "KP_Enter"), line(tree / "c.png")),
        (["file", "-folder=%s" % tree], ("KP_Down", "KP_Down", "KP_Up", "KP_Enter"), line(tree / "b.md")),
        (["file", "-folder=%s" % tree], ("KP_Left", "KP_Down", "KP_Enter", "KP_Right", "KP_Enter"),
         line(tree / "beta" / "inside.txt")),
    ]
    for args, keys, expected in cases:
        d = Dialog(server, args)
        d.find()
        d.drawn()
        d.keys(*keys)
        assert d.finish() == expected, keys
