#!/usr/bin/env bash
# Builds the X11 fuzz targets with clang++ (libFuzzer + ASan + UBSan) and runs a
# campaign bounded in time for each: the client's reading of the server
# (fuzz_x11reply, over the framework's own sources) and the authority-file reader
# (fuzz_xauth). Usage: run_fuzz_x11.sh [seconds per target] [work dir] [x11demo]
# (defaults: 60 s, /tmp/kzvfuzz-x11). Seeds are made here: a server's answers to
# every phase of the client's set-up (its atoms and extensions read from
# drivers/x11.cpp; then the screen's resources, work area and CRTCs), with a
# reply nobody waits for between phases, so that the client asks the next phase's
# questions before it reads their answers; then events for its window and the
# window manager's frame. Also, when Xvfb and a built x11demo are at hand, the bytes a real
# server sent to the demo through a recording relay. A finding leaves a crash-*
# file and exit 1.
set -euo pipefail
seconds=${1:-60}
work=${2:-/tmp/kzvfuzz-x11}
demo=${3:-}
root="$(cd "$(dirname "$0")/../.." && pwd)"
mkdir -p "$work/replies" "$work/xauth"
. "$root/tests/fuzz/frameworksources.sh"
fuzzflags "$root"
flags+=(-fsanitize=fuzzer)
framework=(drivers/x11.cpp drivers/x11events.cpp drivers/x11window.cpp drivers/x11placement.cpp drivers/x11proto.cpp
           drivers/x11auth.cpp framework/stream.cpp framework/mem.cpp framework/smem.cpp
           framework/memprim.cpp framework/module.cpp framework/sysprocess.cpp framework/sysargs.cpp
           framework/printf.cpp framework/vprinter.cpp framework/vprinterfloat.cpp framework/str.cpp
           framework/strwide.cpp framework/stdio.cpp framework/fileload.cpp framework/filestream.cpp
           framework/resources.cpp framework/timeconv.cpp framework/dumpmem.cpp framework/data.cpp
           framework/dirnamelist.cpp
           gui/image.cpp gui/imagedraw.cpp gui/cornermask.cpp gui/pixelformat.cpp gui/blit.cpp
           gui/windowtable.cpp
           resources/resourcearchive.cpp platform/linux/syscalls.cpp)
sources=()
for f in "${framework[@]}"; do sources+=("$root/$f"); done
for f in "$root"/platform/linux/os_*.cpp "$root"/platform/linux/posixcalls_linux.cpp "$root"/platform/posix/*.cpp; do
  sources+=("$f")
done
clang++ "${flags[@]}" "$root/tests/fuzz/fuzz_x11reply.cpp" "${sources[@]}" -o "$work/fuzz_x11reply"
clang++ "${flags[@]}" "$root/tests/fuzz/fuzz_xauth.cpp" "$root/drivers/x11auth.cpp" \
  "$root/framework/memprim.cpp" -o "$work/fuzz_xauth"

/usr/bin/python3 - "$work" "$demo" "$root" <<'PY'
import os, re, socket, struct, subprocess, sys, threading, time
work, demo, root = sys.argv[1], sys.argv[2], sys.argv[3]

def pad(b):
    return b + b"\0" * (-len(b) % 4)

# The client's set-up as it stands: its atoms and extensions in the order it
# asks for them, read from its source, so the seeds grow with the exchange.
source = open(os.path.join(root, "drivers", "x11.cpp")).read()
def names(table):
    body = re.search(r"%s\[[A-Z0-9_]+\] = \{(.*?)\};" % table, source, re.S).group(1)
    return re.findall(r'"([^"]+)"', body)
ATOMS, EXTENSIONS = names("ATOMNAMES"), names("EXTENSIONNAMES")
atom = lambda name: 100 + ATOMS.index(name)
BASE = 0x400000
MINKEY, MAXKEY = 8, 100

def screen(root, width, height, depth, depths=()):
    """A screen's fixed part and its depths, each (depth, visual count)."""
    out = struct.pack("<IIIIIHHHHHHIBBBB", root, 0x20, 0xFFFFFF, 0, 0, width, height, 300, 200, 1, 1,
                      0x21, 0, 0, depth, len(depths))
    for d, visuals in depths:
        out += struct.pack("<BxHxxxx", d, visuals)
        out += b"".join(struct.pack("<IBBHIIIxxxx", 0x21 + v, 4, 8, 256, 0xFF0000, 0xFF00, 0xFF)
                        for v in range(visuals))
    return out

def setup(depth=24, bpp=32, screens=None, vendor=b"Seed"):
    screens = screens or [screen(0x2A, 640, 480, depth)]
    data = struct.pack("<IIIIHHBBBBBBBBI", 1, BASE, 0x1FFFFF, 256, len(vendor), 65535, len(screens), 3, 0, 0,
                       32, 32, MINKEY, MAXKEY, 0) + pad(vendor)
    data += b"".join(struct.pack("<BBBxxxxx", d, b, 32) for d, b in ((1, 1), (16, 16), (depth, bpp)))
    data += b"".join(screens)
    return struct.pack("<BxHHH", 1, 11, 0, len(data) // 4) + data

def reply(seq, body=b"", data1=0):
    """A reply: its fields from byte 8 in body, padded to the 32-byte head."""
    body = pad(body) + b"\0" * max(0, 24 - len(pad(body)))
    return struct.pack("<BBHI", 1, data1, seq, (len(body) - 24) // 4) + body

def stopper():
    """A reply nobody waits for, longer than a step reads in one piece: the client
    stops reading there and moves to the next phase before the rest comes."""
    return reply(0xFFFF, b"\0" * (24 + 4 * 160))

def cardinals(seq, kind, values):
    return reply(seq, struct.pack("<III", kind, 0, len(values)) + b"\0" * 12
                 + b"".join(struct.pack("<I", v) for v in values), 32)

# Keysyms the client must keep whole: letters, the function keys it names, the
# keypad and Num_Lock, and Unicode keysyms whose low 16 bits are function keys'.
KEYSYMS = [0x61, 0x41, 0xFF0D, 0xFF1B, 0xFF51, 0xFFBE, 0xFF95, 0xFFB7, 0xFF7F, 0xFFE1, 0x0100FF0D,
           0x0100FF1B, 0x0100FF08, 0x0100FF7F, 0x0100FFBE, 0x010000E9, 0x01010004, 0x1008FF12, 0x10004]

def setupreplies(extensions):
    """The atoms, key map, modifier map and extensions, each present or not."""
    out = b"".join(reply(i + 1, struct.pack("<I", 100 + i)) for i in range(len(ATOMS)))
    seq = len(ATOMS) + 1
    keys = MAXKEY - MINKEY + 1
    syms = b"".join(struct.pack("<II", KEYSYMS[k % len(KEYSYMS)], KEYSYMS[(k * 7 + 3) % len(KEYSYMS)])
                    for k in range(keys))
    out += struct.pack("<BBHI", 1, 2, seq, keys * 2) + b"\0" * 24 + syms
    mods = bytes([50, 62, 66, 0, 37, 0, 64, 0, MINKEY + 8, 0, 0, 0, 0, 0, 0, 0])     # Num_Lock's key on Mod2
    out += reply(seq + 1, b"\0" * 24 + mods, 2)
    for i, name in enumerate(EXTENSIONS):
        out += reply(seq + 2 + i, struct.pack("<BBBB", name in extensions, 140 + i, 0, 0))
    return out, seq + 2 + len(EXTENSIONS)

def desktop(extensions=("RANDR", "BIG-REQUESTS", "DRI3", "Present")):
    """A desktop's answers, phase by phase: set-up, screen (RANDR's resources,
    the work area, the current desktop, BIG-REQUESTS), the CRTCs; stoppers
    between. Returns the bytes and the next sequence number."""
    out, seq = setupreplies(extensions)
    out += stopper()
    crtcs = [0x40, 0x41]
    if "RANDR" in extensions:
        modes = struct.pack("<IHHIHHHHHHHHI", 0x50, 1280, 1024, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)
        out += reply(seq, struct.pack("<IIHHHH8x", 1, 2, len(crtcs), 1, 1, 0)
                     + b"".join(struct.pack("<I", c) for c in crtcs) + struct.pack("<I", 0x60) + modes)
        seq += 1
    out += cardinals(seq, atom("CARDINAL"), [0, 24, 640, 456])
    out += cardinals(seq + 1, atom("CARDINAL"), [0])
    seq += 2
    if "BIG-REQUESTS" in extensions:
        out += reply(seq, struct.pack("<I", 4194303))
        seq += 1
    if "RANDR" in extensions:
        out += reply(seq, struct.pack("<IhhHHIHH", 2, 0, 0, 0, 0, 0, 1, 0))           # off
        out += reply(seq + 1, struct.pack("<IhhHHIHH", 2, 0, 0, 640, 480, 0x50, 1, 0))
        seq += len(crtcs)
    return out + stopper(), seq

def framed(seq, frame=(2, 2, 20, 2), requests=40):
    """The window manager's frame, asked for once its property is announced: the
    reply is sent for each sequence number the window's requests may have
    reached, and the client takes the one it waits for."""
    return b"".join(cardinals(s, atom("CARDINAL"), list(frame)) for s in range(seq, seq + requests))

def plain():
    """A server without extensions or window manager: ready after the set-up."""
    out, _ = setupreplies(())
    return out + stopper()

def event(code, *fields):
    return (struct.pack("<BB", code, fields[0] if fields else 0) + b"".join(fields[1:]) + b"\0" * 32)[:32]

def events(window):
    w = struct.pack("<I", window)
    key = lambda code, detail, state: event(code, detail, b"\0\0", b"\0" * 8, w, b"\0" * 4,
                                            struct.pack("<hhhhH", 0, 0, 3, 4, state))
    return b"".join([
        event(19, 0, b"\0\0", w, w),                                   # MapNotify
        event(12, 0, b"\0\0", w, struct.pack("<HHHHH", 0, 0, 40, 30, 0)),
        event(22, 0, b"\0\0", w, w, b"\0" * 4, struct.pack("<hhHH", 5, 6, 400, 300)),
        key(2, MINKEY + 10, 0), key(3, MINKEY + 10, 0), key(2, MINKEY + 11, 1), key(2, MINKEY + 15, 0),
        key(2, MINKEY + 6, 0x10), key(2, MINKEY, 4),
        event(4, 1, b"\0\0", b"\0" * 8, w, b"\0" * 4, struct.pack("<hhhhH", 0, 0, 3, 4, 0)),
        event(6, 0, b"\0\0", b"\0" * 8, w, b"\0" * 4, struct.pack("<hhhhH", 0, 0, 7, 8, 0x100)),
        struct.pack("<BxHIIIB15x", 28, 0, window, atom("_NET_FRAME_EXTENTS"), 0, 0),
        event(0xA1, 32, b"\0\0", w, struct.pack("<II", atom("WM_PROTOCOLS"), atom("WM_DELETE_WINDOW"))),
        event(0, 2, struct.pack("<H", 18), b"\0" * 4, struct.pack("<HB", 0, 101)),   # BadValue
    ])

twoscreens = [screen(0x2A, 640, 480, 24, [(24, 2), (1, 1)]), screen(0x12A, 800, 600, 16, [(16, 3)])]
answers, frameseq = desktop()
# name: (body, the screens asked for, the chunk bytes)
seeds = {
    "setup-only": (setup(), (0,), (0, 31, 96)),
    "setup-depth16": (setup(16, 16), (0,), (0, 31, 96)),
    "desktop": (setup() + answers + events(BASE) + framed(frameseq), (0,), (31, 96)),
    "desktop-frame-too-large": (setup() + answers + events(BASE) + framed(frameseq, (0, 0, 0, 9999)), (0,), (31, 96)),
    "desktop-screen1": (setup(screens=twoscreens) + answers + events(BASE) + framed(frameseq), (1,), (31, 96)),
    "no-such-screen": (setup(screens=twoscreens) + plain(), (2,), (31,)),
    "plain": (setup() + plain() + events(BASE), (0,), (31, 96)),
    # The key map changes: keys wait for the new map, which the fuzzer may answer.
    "plain-mapping": (setup() + plain() + struct.pack("<BxHBBB25x", 34, 0, 1, MINKEY, 10) + events(BASE),
                      (0,), (31,)),
    "refused": (struct.pack("<BBHHH", 0, 22, 11, 0, 6) + pad(b"No protocol specified\n"), (0,), (0, 31)),
    "long-reply": (setup() + setupreplies(())[0][:32 * 17] + struct.pack("<BBHI", 1, 0, 18, 0x20000)
                   + b"\0" * 64, (0,), (31, 96)),
}
for name, (body, screens, chunks) in seeds.items():
    for s in screens:
        for chunk in chunks:
            open(os.path.join(work, "replies", "%s-%d" % (name, chunk)), "wb").write(
                bytes([97 * s + chunk, 40]) + body)


# A real server's bytes, recorded between the demo and Xvfb.
if demo and os.path.exists(demo) and subprocess.run(["which", "Xvfb"], capture_output=True).returncode == 0:
    n = next(i for i in range(650, 900) if not os.path.exists("/tmp/.X11-unix/X%d" % i)
             and not os.path.exists("/tmp/.X11-unix/X%d" % (i + 1)))
    xvfb = subprocess.Popen(["Xvfb", ":%d" % n, "-ac", "-screen", "0", "320x240x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for _ in range(200):
            if os.path.exists("/tmp/.X11-unix/X%d" % n):
                break
            time.sleep(0.05)
        relay = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        relaypath = "/tmp/.X11-unix/X%d" % (n + 1)
        relay.bind(relaypath)
        relay.listen(1)
        recorded = bytearray()
        def pump(a, b, keep):
            while True:
                try:
                    chunk = a.recv(65536)
                except OSError:
                    break
                if not chunk:
                    break
                if keep:
                    recorded.extend(chunk)
                try:
                    b.sendall(chunk)
                except OSError:
                    break
        env = dict(os.environ, DISPLAY=":%d" % (n + 1), XAUTHORITY="/nonexistent")
        env.pop("KZVTERM_CXS", None)
        proc = subprocess.Popen([demo, os.path.join(work, "demo.log"), "64", "40", "seed"], env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        client, _ = relay.accept()
        server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        server.connect("/tmp/.X11-unix/X%d" % n)
        threading.Thread(target=pump, args=(client, server, False), daemon=True).start()
        threading.Thread(target=pump, args=(server, client, True), daemon=True).start()
        time.sleep(1.0)
        xenv = dict(os.environ, DISPLAY=":%d" % n)
        for args in (["mousemove", "140", "110"], ["click", "1"], ["key", "a"], ["key", "q"]):
            subprocess.run(["xdotool"] + args, env=xenv, capture_output=True)
            time.sleep(0.1)
        proc.wait(5)
        open(os.path.join(work, "replies", "recorded"), "wb").write(bytes([0, 50]) + bytes(recorded))
        os.unlink(relaypath)
    finally:
        xvfb.terminate()
        xvfb.wait()

def entry(family, address, number, name, data):
    field = lambda b: struct.pack(">H", len(b)) + b
    return struct.pack(">H", family) + field(address) + field(number) + field(name) + field(data)
cookie = b"MIT-MAGIC-COOKIE-1"
files = {
    "two": entry(256, b"host", b"1", cookie, os.urandom(16)) + entry(256, b"host", b"0", cookie, os.urandom(16)),
    "families": entry(0, bytes([10, 0, 0, 5]), b"3", cookie, b"x" * 16) + entry(65535, b"", b"3", cookie, b"y" * 16),
    "other-name": entry(256, b"h", b"12", b"XDM-AUTHORIZATION-1", b"z" * 8) + entry(256, b"h", b"12", cookie, b"k" * 16),
    "long-data": entry(256, b"h", b"7", cookie, b"d" * 3000),
}
for i, (name, body) in enumerate(files.items()):
    for display in (0, 3, 7, 12):
        open(os.path.join(work, "xauth", "%s-%d" % (name, display)), "wb").write(
            bytes([display, i, 200, 0]) + body)
PY

cd "$work"
status=0
"$work/fuzz_x11reply" -max_total_time="$seconds" -max_len=70000 -timeout=10 -print_final_stats=1 replies \
  || status=1
"$work/fuzz_xauth" -max_total_time="$seconds" -max_len=20000 -timeout=10 -print_final_stats=1 xauth || status=1
exit $status
