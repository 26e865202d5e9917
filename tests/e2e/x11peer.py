# Helpers for the X11 end-to-end tests: an Xvfb of our own on a free display
# number with an authority cookie (optionally listening on TCP), screenshots
# through xwd, the tools' output parsed, and a minimal X client of our own that
# sends what no installed tool sends (a window manager's WM_DELETE_WINDOW).
import os
import re
import select
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import time

from PIL import Image

BUILD = os.environ.get("KZV_BUILD", "")
EMULATOR = [a for a in os.environ.get("KZV_EMULATOR", "").split(";") if a]
# A screenshot meets a window that goes away while xwd looks at it at most a few
# times in a row; past this many the failure is the test's to see.
SCREENSHOT_TRIES = 5


def program(name):
    return EMULATOR + [os.path.join(BUILD, name)]


def have_x_tools():
    return all(shutil.which(t) for t in ("Xvfb", "xauth", "xwininfo", "xprop", "xwd", "xdotool"))


def wait_for(predicate, seconds=10.0, step=0.02):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return predicate()


def end_process(proc, seconds=5):
    """Ends a process the test started: SIGTERM, then SIGKILL when it lingers."""
    if proc and proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(seconds)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def start_xvfb(args, log=subprocess.DEVNULL, seconds=20, server="Xvfb", env=None):
    """Starts Xvfb (or another server that takes -displayfd, such as Xephyr in a
    window of a server named by env) with the given arguments on a display number
    it picks itself, so servers that other users or tests run are never in the way.
    Answers (process, number), or (None, None) when no server came up in time."""
    rd, wr = os.pipe()
    proc = subprocess.Popen([server, "-displayfd", str(wr)] + list(args), pass_fds=(wr,), env=env,
                            stdout=log, stderr=subprocess.STDOUT if log is not subprocess.DEVNULL else log)
    os.close(wr)
    text = b""
    end = time.monotonic() + seconds
    try:
        while not text.endswith(b"\n") and time.monotonic() < end:
            ready, _, _ = select.select([rd], [], [], max(0.0, end - time.monotonic()))
            if not ready:
                break
            part = os.read(rd, 32)
            if not part:
                break
            text += part
    finally:
        os.close(rd)
    if not text.strip().isdigit():
        proc.kill()
        proc.wait()
        return None, None
    return proc, int(text)


class XServer:
    """An Xvfb on a display number nobody uses, with a cookie in its own file."""

    def __init__(self, depth=24, width=800, height=600, tcp=False, extra=(), numbers=None, host=None):
        """numbers: display numbers to try in turn, for a test that needs a kind
        of number (two digits, say); by default the server picks a free one.
        host: a server of this kind to run Xephyr in instead of Xvfb; its screen
        lists modes up to the host's size, the first of them larger than its own."""
        self.host = host
        self.dir = tempfile.mkdtemp(prefix="kzvx11-")
        self.cookie = os.urandom(16).hex()
        self.authfile = os.path.join(self.dir, "Xauthority")
        self.depth, self.width, self.height, self.tcp = depth, width, height, tcp
        self.proc = None
        for n in (numbers if numbers is not None else [None] * 3):
            if n is not None and (os.path.exists("/tmp/.X%d-lock" % n) or
                                  os.path.exists("/tmp/.X11-unix/X%d" % n)):
                continue
            if self._start(extra, n):
                return
        raise RuntimeError("no Xvfb could be started")

    def _start(self, extra, number):
        # The server takes every cookie of its -auth file, whatever display the
        # entry names; the number is known only once it has started, so the
        # clients' entry for ":n" is added to the same file afterwards.
        open(self.authfile, "wb").close()
        subprocess.run(["xauth", "-q", "-f", self.authfile, "add", "kzvx11/unix:0",
                        "MIT-MAGIC-COOKIE-1", self.cookie], check=True, timeout=20)
        # -noreset: without it the server resets whenever its last client leaves (each
        # xwininfo the tests run), dropping a client that connects at that moment.
        args = ["-auth", self.authfile, "-noreset", "-screen", "0",
                "%dx%dx%d" % (self.width, self.height, self.depth)]
        args += ["-listen", "tcp"] if self.tcp else ["-nolisten", "tcp"]
        args += list(extra)
        self.log = open(os.path.join(self.dir, "xvfb.log"), "wb")
        if self.host is not None:
            at = args.index("-screen")          # Xephyr's takes the size alone
            args[at:at + 3] = ["-screen", "%dx%d" % (self.width, self.height)]
            self.proc, self.number = start_xvfb(args, self.log, server="Xephyr", env=self.host.env())
            if self.proc is None:
                return False
        elif number is None:
            self.proc, self.number = start_xvfb(args, self.log)
            if self.proc is None:
                return False
        else:
            self.proc = subprocess.Popen(["Xvfb", ":%d" % number] + args, stdout=self.log,
                                         stderr=subprocess.STDOUT)
            self.number = number
        subprocess.run(["xauth", "-q", "-f", self.authfile, "add", ":%d" % self.number,
                        "MIT-MAGIC-COOKIE-1", self.cookie], check=True, timeout=20)
        if wait_for(lambda: self.proc.poll() is not None or self.answers(), 10) and \
                self.proc.poll() is None:
            return True
        self.stop()
        return False

    def env(self, **more):
        e = dict(os.environ)
        e["DISPLAY"] = ":%d" % self.number
        e["XAUTHORITY"] = self.authfile
        e.pop("KZVTERM_CXS", None)
        e.update(more)
        return {k: v for k, v in e.items() if v is not None}

    def answers(self):
        r = subprocess.run(["xwininfo", "-root"], env=self.env(), capture_output=True)
        return r.returncode == 0

    def tool(self, *args):
        # A window name that is not UTF-8 must not stop a listing of the windows.
        return subprocess.run(list(args), env=self.env(), capture_output=True, text=True, errors="replace",
                              timeout=20)

    def stop(self):
        end_process(self.proc)

    def kill(self):
        """Kills the server outright: it leaves its socket and lock file behind, which go.
        They go before the dead server is reaped: a server starting meanwhile takes
        the number over only once the lock's process is gone, and a zombie is not,
        so the files removed are never a newer server's."""
        if not self.proc or self.proc.poll() is not None:
            return
        self.proc.kill()
        for path in ("/tmp/.X11-unix/X%d" % self.number, "/tmp/.X%d-lock" % self.number):
            try:
                os.unlink(path)
            except OSError:
                pass
        self.proc.wait()

    def close(self):
        self.stop()
        shutil.rmtree(self.dir, ignore_errors=True)

    def screenshot(self):
        """The root window as an RGB image, read from xwd's output. xwd looks at
        every window on the screen for its visual, so a window a manager destroys
        meanwhile fails the look with BadWindow: that look is taken again."""
        for attempt in range(SCREENSHOT_TRIES):
            shot = subprocess.run(["xwd", "-root", "-silent"], env=self.env(), capture_output=True,
                                  timeout=30)
            if shot.returncode == 0:
                return decode_xwd(shot.stdout)
            if b"BadWindow" not in shot.stderr or attempt + 1 == SCREENSHOT_TRIES:
                raise subprocess.CalledProcessError(shot.returncode, shot.args, shot.stdout, shot.stderr)


class ScreenView:
    """Another screen of an XServer, seen as the helpers see a server: the tools
    run with DISPLAY naming that screen, so windows() lists its root's children
    and screenshot() shows it."""

    def __init__(self, server, screen, width, height, depth):
        self.server, self.screen = server, screen
        self.number = server.number
        self.width, self.height, self.depth = width, height, depth

    def env(self, **more):
        return self.server.env(**dict({"DISPLAY": ":%d.%d" % (self.number, self.screen)}, **more))

    tool = XServer.tool
    screenshot = XServer.screenshot


def decode_xwd(raw):
    h = struct.unpack(">25I", raw[:100])
    headersize, depth, width, height = h[0], h[3], h[4], h[5]
    bpp, bytesperline, ncolors = h[11], h[12], h[19]
    masks = h[14:17]
    pixels = raw[headersize + 12 * ncolors:]
    if bpp == 32:
        return Image.frombytes("RGB", (width, height), pixels, "raw", "BGRX", bytesperline)
    if bpp == 24:                       # packed, as xwd writes it while i3 runs
        return Image.frombytes("RGB", (width, height), pixels, "raw", "BGR", bytesperline)
    assert bpp == 16 and masks == (0xF800, 0x7E0, 0x1F), (bpp, masks)
    return Image.frombytes("RGB", (width, height), pixels, "raw", "BGR;16", bytesperline)


def windows(server):
    """The root's children as (id, name, width, height, x, y)."""
    out = server.tool("xwininfo", "-root", "-children").stdout
    found = []
    for line in out.splitlines():
        parts = line.split()
        if not parts or not parts[0].startswith("0x"):
            continue
        name = line.split('"')[1] if '"' in line else ""
        geometry = [p for p in parts if "x" in p and "+" in p and not p.startswith("0x")]
        if not geometry:
            continue
        size, x, y = geometry[0].split("+")[0], geometry[0].split("+")[1], geometry[0].split("+")[2]
        w, hgt = size.split("x")
        found.append((int(parts[0], 16), name, int(w), int(hgt), int(x), int(y)))
    return found


# ---- a minimal X client ----

def _pad(n):
    return (4 - n % 4) % 4


class XClient:
    """Speaks just enough of the protocol to intern atoms, read properties, send
    events, change the server's mappings, press keys through XTEST and read the
    packets that come."""

    def __init__(self, server):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect("/tmp/.X11-unix/X%d" % server.number)
        name = b"MIT-MAGIC-COOKIE-1"
        data = bytes.fromhex(server.cookie)
        self.sock.sendall(struct.pack("<BxHHHHxx", 0x6C, 11, 0, len(name), len(data))
                          + name + b"\0" * _pad(len(name)) + data + b"\0" * _pad(len(data)))
        head = self._read(8)
        assert head[0] == 1, "setup refused"
        self.setup = self._read(struct.unpack("<H", head[6:8])[0] * 4)
        self.sequence = 0
        # The first screen's root: behind the vendor string and the pixmap formats.
        vendor, formats = struct.unpack("<H", self.setup[16:18])[0], self.setup[21]
        screen = 32 + vendor + _pad(vendor) + 8 * formats
        self.root = struct.unpack("<I", self.setup[screen:screen + 4])[0]
        self.buffer = b""           # what `packets` has read of a packet still incomplete

    def _read(self, n):
        out = b""
        while len(out) < n:
            chunk = self.sock.recv(n - len(out))
            assert chunk, "connection closed"
            out += chunk
        return out

    def packets(self, timeout):
        """The packets that arrive within timeout seconds (events, replies and
        errors), each with its arrival time. One read once the socket is ready, so
        that a blocking socket does not wait for more; what is left comes next time."""
        ready, _, _ = select.select([self.sock], [], [], max(0.0, timeout))
        now = time.perf_counter()
        if ready:
            chunk = self.sock.recv(1 << 20)
            if not chunk:
                raise RuntimeError("the X server closed the connection")
            self.buffer += chunk
        out = []
        while len(self.buffer) >= 32:
            code, size = self.buffer[0] & 0x7F, 32
            if code == 1 or code == 35:         # a reply, a GenericEvent: longer by their length
                size += 4 * struct.unpack("<I", self.buffer[4:8])[0]
            if len(self.buffer) < size:
                break
            out.append((now, self.buffer[:size]))
            self.buffer = self.buffer[size:]
        return out

    def _reply(self):
        while True:
            head = self._read(32)
            if head[0] == 1:
                return head + self._read(struct.unpack("<I", head[4:8])[0] * 4)
            assert head[0] != 0, "X error %d" % head[1]

    def atom(self, name):
        n = name.encode()
        self.sock.sendall(struct.pack("<BBHHxx", 16, 0, 2 + (len(n) + _pad(len(n))) // 4, len(n))
                          + n + b"\0" * _pad(len(n)))
        return struct.unpack("<I", self._reply()[8:12])[0]

    def property(self, window, name):
        """The bytes of a window's property, whatever its type (b"" when it has none)."""
        return self.typed_property(window, name)[1]

    def typed_property(self, window, name):
        """A window's property as (its type's atom, its bytes); (0, b"") when it has none."""
        atom = self.atom(name)
        self.sock.sendall(struct.pack("<BBHIIIII", 20, 0, 6, window, atom, 0, 0, 0x10000))
        reply = self._reply()
        fmt, kind, count = reply[1], struct.unpack("<I", reply[8:12])[0], struct.unpack("<I", reply[16:20])[0]
        return kind, reply[32:32 + count * max(1, fmt // 8)]

    def _request(self, opcode, data=0, body=b""):
        """One request with a reply, which it answers."""
        self.sock.sendall(struct.pack("<BBH", opcode, data, 1 + len(body) // 4) + body)
        return self._reply()

    def keycode(self, keysym):
        """The first key code whose unshifted keysym this is."""
        first, last = self.setup[26], self.setup[27]
        reply = self._request(101, 0, struct.pack("<BBxx", first, last - first + 1))
        perkey = reply[1]
        for i in range(last - first + 1):
            if struct.unpack_from("<I", reply, 32 + 4 * perkey * i)[0] == keysym:
                return first + i
        raise AssertionError("no key code for keysym %#x" % keysym)

    def remap(self, keycode, keysym):
        """ChangeKeyboardMapping: the key code gives this keysym alone."""
        self.sock.sendall(struct.pack("<BBHBBxxI", 100, 1, 3, keycode, 1, keysym))

    def modifiers_set_again(self):
        """SetModifierMapping with the map the server has: a modifier change."""
        reply = self._request(119)
        per = reply[1]
        assert self._request(118, per, reply[32:32 + 8 * per])[1] == 0, "modifiers not set"

    def pointer_set_again(self):
        """SetPointerMapping with the map the server has: a pointer change."""
        reply = self._request(117)
        n = reply[1]
        body = reply[32:32 + n]
        assert self._request(116, n, body + b"\0" * _pad(n))[1] == 0, "pointer map not set"

    def press(self, keycode):
        """A press and a release of the key code through XTEST."""
        name = b"XTEST"
        reply = self._request(98, 0, struct.pack("<Hxx", len(name)) + name + b"\0" * _pad(len(name)))
        assert reply[8], "no XTEST"
        for kind in (2, 3):                     # KeyPress, KeyRelease
            self.sock.sendall(struct.pack("<BBHBBxxII8xhh7xB", reply[9], 2, 9, kind, keycode, 0, 0, 0, 0, 0))

    def round_trip(self):
        """Waits until the server has taken every request sent before."""
        self.atom("WM_NAME")

    def send_delete_window(self, window):
        """A window manager's close request: a ClientMessage sent with SendEvent."""
        protocols, delete = self.atom("WM_PROTOCOLS"), self.atom("WM_DELETE_WINDOW")
        event = struct.pack("<BBHII", 33, 32, 0, window, protocols) + struct.pack("<5I", delete, 0, 0, 0, 0)
        self.sock.sendall(struct.pack("<BBHII", 25, 0, 11, window, 0) + event)
        self.atom("WM_NAME")             # a round trip: the event has gone out

    def close(self):
        self.sock.close()


I3CONFIG = "/etc/i3/config"


class WindowManager:
    """A window manager of Debian's on the server, with its home folder (the
    server's own by default); `ready` once it has put its check window on the
    root (and, with a toolbar, its work area) within `seconds`."""

    def __init__(self, server, name, workarea=False, home=None, seconds=20):
        self.server = server
        home = home or server.dir
        # i3 asks the user to write a configuration while none is in the home folder:
        # Debian's own, put there, is the default set-up without the question.
        if name == "i3" and os.path.exists(I3CONFIG):
            os.makedirs(os.path.join(home, ".config", "i3"), exist_ok=True)
            shutil.copy(I3CONFIG, os.path.join(home, ".config", "i3", "config"))
        self.proc = subprocess.Popen([name], env=server.env(HOME=home), stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        wanted = ["_NET_SUPPORTING_WM_CHECK(WINDOW)"] + (["_NET_WORKAREA(CARDINAL)"] if workarea else [])

        def ready():
            out = server.tool("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", "_NET_WORKAREA").stdout
            return self.proc.poll() is not None or all(w in out for w in wanted)
        self.ready = wait_for(ready, seconds, 0.05) and self.proc.poll() is None
        assert self.proc.poll() is None, "%s did not start" % name

    def workarea(self):
        out = self.server.tool("xprop", "-root", "_NET_WORKAREA").stdout
        return [int(v) for v in re.findall(r"\d+", out.split("=", 1)[1])[:4]]

    def stop(self):
        end_process(self.proc, 10)


class IconicManager(XClient):
    """A window manager reduced to one rule: it takes every window's MapRequest
    (SubstructureRedirect on the root) and keeps the window iconic, setting its
    WM_STATE to Iconic without mapping it, as a user's rule that starts windows
    iconic does. It counts the MapRequests each window sends, and can later show
    a window as a user who opens it from an icon."""

    NORMAL, ICONIC = 1, 3

    def __init__(self, server):
        super().__init__(server)
        self.wmstate = self.atom("WM_STATE")
        self.requests = {}          # window -> MapRequests taken
        # ChangeWindowAttributes of the root: event mask SubstructureRedirect.
        self.sock.sendall(struct.pack("<BxHIII", 2, 4, self.root, 1 << 11, 1 << 20))
        self.round_trip()

    def setstate(self, window, state):
        """ChangeProperty WM_STATE (type WM_STATE, format 32): the state, no icon window."""
        self.sock.sendall(struct.pack("<BBHIIIBxxxIII", 18, 0, 8, window, self.wmstate, self.wmstate, 32, 2,
                                      state, 0))

    def serve(self, seconds):
        """Takes the MapRequests that come within `seconds`: a window's first makes it
        iconic. Answers the number of MapRequests taken so far, by window."""
        end = time.monotonic() + seconds
        while True:
            left = end - time.monotonic()
            for _, packet in self.packets(left):
                assert packet[0] != 0, "X error %d" % packet[1]
                if packet[0] & 0x7F == 20:      # MapRequest: parent, then the window
                    window = struct.unpack("<I", packet[8:12])[0]
                    self.requests[window] = self.requests.get(window, 0) + 1
                    if self.requests[window] == 1:
                        self.setstate(window, self.ICONIC)
            if left <= 0:
                return dict(self.requests)

    def show(self, window):
        """The window opened from its icon: mapped, its WM_STATE Normal."""
        self.setstate(window, self.NORMAL)
        self.sock.sendall(struct.pack("<BxHI", 8, 2, window))   # MapWindow
        self.round_trip()
