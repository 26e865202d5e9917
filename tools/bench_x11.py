#!/usr/bin/python3
"""Benchmark of the X11 dialogs under window managers: for `velkra yesno`,
`velkra info` and `velkra file`, the time from exec to the window mapped and to
its first painted frame, and the peak memory; beside a minimal Xlib client,
xmessage, yad and zenity with comparable dialogs, under no window manager,
openbox, fluxbox, icewm and i3 in turn. Prints figures; it is not a test and
asserts nothing.

For each window manager one Xvfb (depth 24, 1280 x 1024) is started on a free
display number with an authority cookie of its own, the manager is started on it
(with its default set-up) and is waited for until it has put its check window on
the root. A small X client of this script then selects SubstructureNotify on the
root window and, before any run, puts one DAMAGE object on the root, reporting
every rectangle drawn anywhere on the screen (whether by a PutImage, a CopyArea
from a pixmap, a toolkit's own rendering or a window manager's frame). A
per-window DAMAGE object made when the window's CreateNotify arrives would miss
what a fast client draws before it lands. Times are taken on this client's clock
when the events arrive, from just before the program is spawned:
  mapped   the first MapNotify on the root of the program's window, or, once a
           manager has reparented it, of the frame it maps around it;
  frame    the last drawing that meets the program's window (its rectangle on
           the screen where it is at that moment) before none meets it for QUIET
           seconds while the window shows more than one colour (read back with
           GetImage, so the server's own background fill alone is no frame).
The program's window is the first window of the run that a window manager
reparents, or, where none does, the first that is mapped.
Peak memory is the kernel's high-water mark of resident memory (VmHWM), read
from /proc once the frame is complete. Under each manager every program gets one
unmeasured warm-up run, then the programs take turns, one run each, --runs
times over, so that a change in the machine's load falls on all of them alike;
the median and the range are shown. Every program runs with the same small
environment: a fresh HOME and no session bus (none runs here).

The baseline is a minimal Xlib client that this script builds from a few lines
of C with Debian's libx11-dev: it opens a 300 x 120 window, maps it and, at its
first Expose, sends one PutImage of two colours. It is linked once dynamically,
as Debian links its programs, and once statically. Every dialog's first frame is
then printed as ratios to the baselines' first frames and to xmessage's, yad's
and zenity's of the same dialog under the same manager, and its peak memory to
the peers'; a closing table gives the question's figures under every manager. A
peer or a manager that is missing is left out.

usage: tools/bench_x11.py [build-dir] [--runs N] [--managers none,openbox,...]
"""
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "e2e"))

from bench_dialogs import binarysize, commandline, librariesize, peakkib  # noqa: E402
from x11peer import WindowManager, XClient, XServer, end_process  # noqa: E402

QUIET = 0.4             # seconds without drawing on the window that end the first frame
LIMIT = 30.0            # the longest wait for a window and its frame
MANAGERWAIT = 20.0      # the longest wait for a window manager to start
SCREEN = (1280, 1024)
MANAGERS = ("none", "openbox", "fluxbox", "icewm", "i3")

# Debian packages that bring what this script runs.
PACKAGES = {"Xvfb": "xvfb", "xauth": "xauth", "xwininfo": "x11-utils", "xmessage": "x11-apps",
            "yad": "yad", "zenity": "zenity", "cc": "gcc", "openbox": "openbox", "fluxbox": "fluxbox",
            "icewm": "icewm", "i3": "i3-wm"}
XLIBHEADER = "/usr/include/X11/Xlib.h"
PEERS = ("xmessage", "yad", "zenity")

# The baseline: a window mapped and, at its first Expose, one PutImage of two
# colours (the left half grey, the right half dark), then nothing more.
MINIMALCLIENT = r"""
#include <X11/Xlib.h>
#include <stdlib.h>
int main(void)
{
    Display *d = XOpenDisplay(0);
    if (!d)
        return 2;
    int s = DefaultScreen(d);
    Window w = XCreateSimpleWindow(d, RootWindow(d, s), 0, 0, 300, 120, 0, 0, WhitePixel(d, s));
    XSelectInput(d, w, StructureNotifyMask | ExposureMask);
    XMapWindow(d, w);
    GC gc = XCreateGC(d, w, 0, 0);
    unsigned *pixels = malloc(300 * 120 * 4);
    if (!pixels)
        return 2;
    for (int i = 0; i < 300 * 120; i++)
        pixels[i] = i % 300 < 150 ? 0xe0e0e0 : 0x202020;
    XImage *image = XCreateImage(d, DefaultVisual(d, s), 24, ZPixmap, 0, (char *)pixels, 300, 120, 32, 0);
    for (XEvent e;;) {
        XNextEvent(d, &e);
        if (e.type == Expose)
            break;
    }
    XPutImage(d, w, gc, image, 0, 0, 0, 0, 300, 120);
    XFlush(d);
    for (XEvent e;;)
        XNextEvent(d, &e);
}
"""
# What a static libX11 needs below it on Debian.
STATICLIBS = ["-lX11", "-lxcb", "-lXau", "-lXdmcp"]


def ensuretools():
    """The X server, its tools, the peers, the managers and Xlib's headers, as
    tools/install-deps.sh installs them; what is missing is named and its rows
    are left out."""
    for tool, pkg in sorted(PACKAGES.items()):
        if not shutil.which(tool):
            print("(%s from Debian's %s is not installed; its rows are left out)" % (tool, pkg))
    if not os.path.exists(XLIBHEADER):
        print("(libx11-dev is not installed: no minimal Xlib client to compare with)")
    return {tool: shutil.which(tool) for tool in PACKAGES}


def buildminimal(folder, cc):
    """The minimal Xlib client, dynamic and static: [(name, path)] of those that
    could be built."""
    if not cc or not os.path.exists(XLIBHEADER):
        print("(no C compiler or no libx11-dev: the minimal Xlib client is left out)")
        return []
    source = os.path.join(folder, "minimalx.c")
    with open(source, "w") as f:
        f.write(MINIMALCLIENT)
    built = []
    for name, flags in (("xlib dyn", ["-lX11"]), ("xlib static", ["-static"] + STATICLIBS)):
        target = os.path.join(folder, name.replace(" ", "-"))
        run = subprocess.run([cc, "-O2", "-o", target, source] + flags, capture_output=True, text=True)
        if run.returncode == 0:
            built.append((name, target))
        else:
            print("(the %s client could not be linked: %s)" % (name, run.stderr.strip().splitlines()[-1:]))
    return built


def meets(a, b):
    """Whether two rectangles (x, y, width, height) share a pixel."""
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


class Watcher(XClient):
    """Watches the root window: the windows made, reparented and mapped on it, and
    every rectangle drawn on the screen."""

    CREATE, REPARENT, CONFIGURE, MAP = 16, 21, 22, 19

    def __init__(self, server):
        super().__init__(server)
        self.idbase, self.idmask = struct.unpack("<II", self.setup[4:12])
        self.nextid = 1
        self.pending = []
        # The DAMAGE extension: its opcode, its first event, and its version
        # agreed before any of its requests.
        name = b"DAMAGE"
        reply = self.call(struct.pack("<BxHHxx", 98, 2 + (len(name) + 3) // 4, len(name))
                          + name + b"\0" * ((4 - len(name) % 4) % 4))
        if not reply[8]:
            raise RuntimeError("the X server has no DAMAGE extension")
        self.damage, self.damageevent = reply[9], reply[10]
        self.call(struct.pack("<BBHII", self.damage, 0, 3, 1, 1))
        # SubstructureNotify on the root: CreateNotify, ReparentNotify, ConfigureNotify,
        # MapNotify of its children.
        self.sock.sendall(struct.pack("<BxHIII", 2, 4, self.root, 1 << 11, 1 << 19))
        # One DAMAGE object on the root, reporting each rectangle (level RawRectangles).
        self.sock.sendall(struct.pack("<BBHIIB3x", self.damage, 1, 4, self.newid(), self.root, 0))

    def call(self, request):
        """A request and its reply, while no event is selected yet."""
        self.sock.sendall(request)
        return self._reply()

    def newid(self):
        rid = self.idbase | (self.nextid & self.idmask)
        self.nextid += 1
        return rid

    def ask(self, request):
        """A request's reply, or None for an error (a window gone meanwhile); the
        events that come first wait in `pending`."""
        self.sock.sendall(request)
        end = time.perf_counter() + 5
        while time.perf_counter() < end:
            for at, packet in self.packets(0.5):
                if packet[0] in (0, 1):
                    return packet if packet[0] == 1 else None
                self.pending.append((at, packet))
        return None

    def rectangle(self, window):
        """The window's rectangle on the screen, or None when it is gone."""
        geometry = self.ask(struct.pack("<BxHI", 14, 2, window))
        where = self.ask(struct.pack("<BxHIIhh", 40, 4, window, self.root, 0, 0))
        if not geometry or not where:
            return None
        x, y = struct.unpack("<hh", where[12:16])
        return (x, y) + struct.unpack("<HH", geometry[16:20])

    def colours(self, rectangle):
        """Whether the rectangle of the screen shows more than one colour."""
        x, y, w, h = rectangle
        x0, y0 = max(0, x), max(0, y)
        x1, y1 = min(SCREEN[0], x + w), min(SCREEN[1], y + h)
        if x1 <= x0 or y1 <= y0:
            return False
        reply = self.ask(struct.pack("<BBHIhhHHI", 73, 2, 5, self.root, x0, y0, x1 - x0, y1 - y0, 0xFFFFFFFF))
        if not reply:
            return False
        data = reply[32:]
        return data != data[:4] * (len(data) // 4)


class Run:
    """What one run has seen of the program's window so far."""

    def __init__(self):
        self.made = set()           # windows made on the root during the run
        self.reparented = False     # the program's window is in a manager's frame
        self.window = None
        self.mapped = None
        self.lastdraw = None
        self.where = None           # the window's rectangle, until something moves

    def take(self, watcher, now, packet):
        code = packet[0] & 0x7F
        if code == Watcher.CREATE:
            parent, wid = struct.unpack("<II", packet[4:12])
            if parent == watcher.root:
                self.made.add(wid)
        elif code == Watcher.REPARENT:
            wid = struct.unpack("<I", packet[8:12])[0]
            self.where = None
            if wid in self.made and not packet[20] and not self.reparented:
                self.window = wid
                self.reparented = True
        elif code == Watcher.MAP:
            # A manager's frame may be override-redirect; the program's window is not.
            wid, override = struct.unpack("<I", packet[8:12])[0], packet[12]
            self.where = None
            if wid in self.made and (not override or self.reparented):
                self.mapped = self.mapped or now
                self.window = self.window or wid
        elif code == Watcher.CONFIGURE:
            self.where = None
        elif code == watcher.damageevent and self.window is not None:
            if self.where is None:
                self.where = watcher.rectangle(self.window)
            drawn = struct.unpack("<hhHH", packet[16:24])
            if self.where and meets(self.where, drawn):
                self.lastdraw = now


def onerun(watcher, argv, env):
    """(seconds to mapped, seconds to the first frame, peak KiB) of one run."""
    watcher.pending = []
    run = Run()
    start = time.perf_counter()
    proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    frame = None
    end = start + LIMIT
    while frame is None and time.perf_counter() < end and proc.poll() is None:
        timeout = 0.1 if run.lastdraw is None else max(0.0, run.lastdraw + QUIET - time.perf_counter())
        got = watcher.pending + watcher.packets(timeout)
        watcher.pending = []
        for now, packet in got:
            run.take(watcher, now, packet)
        if run.lastdraw is None or time.perf_counter() < run.lastdraw + QUIET or watcher.pending:
            continue
        where = watcher.rectangle(run.window)
        if where and watcher.colours(where):
            frame = run.lastdraw
        else:
            run.lastdraw = None
    peak = peakkib(proc.pid)
    end_process(proc, 3)
    # Whatever the ended program's windows still report is no part of the next run.
    while watcher.packets(0.05):
        pass
    nan = float("nan")
    return ((run.mapped - start) if run.mapped else nan, (frame - start) if frame else nan, peak)


def spread(values):
    good = [v for v in values if v == v]
    if not good:
        return "%22s" % "no window"
    missed = len(values) - len(good)
    text = "%7.1f (%5.1f-%5.1f)" % (statistics.median(good) * 1000, min(good) * 1000, max(good) * 1000)
    return text + (" %d missed" % missed if missed else "")


def median(values):
    good = [v for v in values if v == v]
    return statistics.median(good) if good else float("nan")


def ratio(a, b):
    return "%8.2fx" % (a / b) if a == a and b == b and b > 0 else "%9s" % "-"


def startmanager(server, name, home):
    """The window manager on the server, once its check window is on the root;
    None when it did not start."""
    try:
        manager = WindowManager(server, name, home=home, seconds=MANAGERWAIT)
    except AssertionError:
        return None
    if manager.ready:
        return manager
    manager.stop()
    return None


def dialogcases(velkra, minimal, folder):
    """[(dialog, [(program, argv)])]: the baselines, then each dialog beside its peers."""
    text = "Are you sure?"
    return [
        ("baseline", [(name, [path]) for name, path in minimal]),
        ("question", [
            ("velkra", [velkra, "yesno", "-text=" + text]),
            ("xmessage", ["xmessage", "-center", "-buttons", "Yes:0,No:1", text]),
            ("yad", ["yad", "--title=Question", "--image=dialog-question", "--text=" + text,
                     "--button=Yes:0", "--button=No:1"]),
            ("zenity", ["zenity", "--question", "--text=" + text])]),
        ("message box", [
            ("velkra", [velkra, "info", "-text=Hello"]),
            ("xmessage", ["xmessage", "-center", "Hello"]),
            ("yad", ["yad", "--title=Information", "--image=dialog-information", "--text=Hello",
                     "--button=OK:0"]),
            ("zenity", ["zenity", "--info", "--text=Hello"])]),
        ("file chooser", [
            ("velkra", [velkra, "file", "-folder=" + folder]),
            ("yad", ["yad", "--file", "--filename=" + folder + "/"]),
            ("zenity", ["zenity", "--file-selection", "--filename=" + folder + "/"])]),
    ]


def measure(watcher, programs, env, runs):
    """{(dialog, program): [(mapped, frame, peak)]}: one warm-up run each, then the
    programs in turn, one run each, `runs` times over."""
    for _, argv in programs:
        onerun(watcher, argv, env)
    results = {key: [] for key, _ in programs}
    for _ in range(runs):
        for key, argv in programs:
            results[key].append(onerun(watcher, argv, env))
    return results


def printmanager(cases, results, baselines):
    """One manager's figures: each program's times and memory, then every
    dialog's first frame over the baselines' and the peers' and its peak memory
    over the peers'."""
    print("  %-13s %-12s %-28s %-28s %s" % ("dialog", "program", "exec to mapped", "exec to first frame",
                                           "peak memory"))
    for name, programs in cases:
        for program, _ in programs:
            if (name, program) in results:
                mapped, frame, peak = results[(name, program)]
                print("  %-13s %-12s %-28s %-28s %6d KiB" % (name, program, spread(mapped), spread(frame), peak))
    others = [p for p in PEERS if any((name, p) in results for name, _ in cases)]
    print("  ratios of the medians (below 1.00x: the dialog is ahead)")
    print("  %-13s %-9s" % ("dialog", "program")
          + "".join(" %9s" % ("/" + b.replace("xlib ", "")) for b in baselines)
          + "".join(" %9s" % ("/" + p[:8]) for p in others)
          + "  peak" + "".join(" %9s" % ("/" + p[:8]) for p in others))
    for name, programs in cases:
        if name == "baseline":
            continue
        for program, _ in programs:
            if (name, program) not in results:
                continue
            frame, peak = median(results[(name, program)][1]), results[(name, program)][2]
            nopeer = ([], [], float("nan"))
            line = "  %-13s %-9s" % (name, program)
            line += "".join(" " + ratio(frame, median(results[("baseline", b)][1])) for b in baselines)
            line += "".join(" " + ratio(frame, median(results.get((name, p), nopeer)[1])) for p in others)
            line += "      " + "".join(" " + ratio(peak, results.get((name, p), nopeer)[2]) for p in others)
            print(line)


def printsummary(summary, baselines):
    """The question under every manager: its first frame, the baselines' and
    xmessage's, and the question's over each of them."""
    print("\nthe question's first frame under each window manager (medians, ms)")
    print("  %-9s %9s" % ("manager", "velkra") + "".join(" %11s" % b for b in baselines)
          + " %9s %9s" % ("xmessage", "zenity") + "".join(" %11s" % ("/" + b) for b in baselines)
          + " %10s %10s" % ("/xmessage", "/zenity"))
    for manager, figures in summary:
        ms = lambda key: figures.get(key, float("nan")) * 1000
        line = "  %-9s %9.1f" % (manager, ms("velkra")) + "".join(" %11.1f" % ms(b) for b in baselines)
        line += " %9.1f %9.1f" % (ms("xmessage"), ms("zenity"))
        line += "".join("  " + ratio(ms("velkra"), ms(b)) for b in baselines)
        line += "  " + ratio(ms("velkra"), ms("xmessage")) + "  " + ratio(ms("velkra"), ms("zenity"))
        print(line)


def undermanager(manager, tools, velkra, minimal, home, folder, runs):
    """The runs on a fresh Xvfb under one window manager ("none": without one):
    {program: median first frame} of the question, or None when the manager did
    not start."""
    server = XServer(depth=24, width=SCREEN[0], height=SCREEN[1])
    wm = None
    try:
        managerhome = tempfile.mkdtemp(prefix="wm-", dir=home)
        if manager != "none":
            wm = startmanager(server, manager, managerhome)
            if wm is None:
                print("\n(%s did not start; its rows are left out)" % manager)
                return None
        env = {"PATH": "/usr/bin:/bin", "HOME": home, "LANG": "C.UTF-8",
               "DISPLAY": ":%d" % server.number, "XAUTHORITY": server.authfile}
        cases = dialogcases(velkra, minimal, folder)
        programs = [((name, program), argv) for name, entries in cases for program, argv in entries
                    if not (argv[0] in PEERS and not tools.get(argv[0]))]
        watcher = Watcher(server)
        print("\nunder %s: Xvfb %dx%dx24 on :%d; %d interleaved runs after one warm-up; ms as median (min-max)"
              % (manager, SCREEN[0], SCREEN[1], server.number, runs), flush=True)
        raw = measure(watcher, programs, env, runs)
        watcher.close()
        results = {key: ([r[0] for r in rows], [r[1] for r in rows], max(r[2] for r in rows))
                   for key, rows in raw.items()}
        baselines = [name for name, _ in minimal]
        printmanager(cases, results, baselines)
        question = {program: median(results[("question", program)][1]) for _, program in
                    [k for k in results if k[0] == "question"]}
        question.update({b: median(results[("baseline", b)][1]) for b in baselines})
        return question
    finally:
        if wm is not None:
            wm.stop()
        server.close()


def main():
    args, velkra = commandline(lambda parser: parser.add_argument(
        "--managers", default=",".join(MANAGERS), help="comma-separated, of " + ", ".join(MANAGERS)))
    tools = ensuretools()
    if not all(tools.get(t) for t in ("Xvfb", "xauth", "xwininfo")):
        sys.exit("needs Xvfb, xauth and xwininfo (Debian's xvfb, xauth, x11-utils)")
    velkra = os.path.abspath(velkra)
    managers = [m for m in args.managers.split(",") if m]
    unknown = [m for m in managers if m not in MANAGERS]
    if unknown:
        sys.exit("unknown window manager %s: the choice is %s" % (", ".join(unknown), ", ".join(MANAGERS)))

    print("binary size")
    print("  %-20s %10d bytes (static, no libraries)" % ("velkra", binarysize(velkra)))
    for peer in PEERS:
        if tools.get(peer):
            print("  %-20s %10d bytes + %d bytes of shared libraries"
                  % (peer, binarysize(tools[peer]), librariesize(tools[peer])))
    home = tempfile.mkdtemp(prefix="kzvbench-")
    try:
        folder = os.path.join(home, "folder")
        os.mkdir(folder)
        for n in ("a.txt", "b.md", "c.txt", "d.png", "e.pdf"):
            open(os.path.join(folder, n), "w").close()
        os.mkdir(os.path.join(folder, "sub"))
        minimal = buildminimal(home, tools.get("cc"))
        for name, path in minimal:
            print("  %-20s %10d bytes%s" % (name, binarysize(path),
                                          "" if "static" in name else " + %d bytes of shared libraries"
                                          % librariesize(path)))
        summary = []
        for manager in managers:
            if manager != "none" and not tools.get(manager):
                continue
            question = undermanager(manager, tools, velkra, minimal, home, folder, args.runs)
            if question is not None:
                summary.append((manager, question))
        printsummary(summary, [name for name, _ in minimal])
    finally:
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
