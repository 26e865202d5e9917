"""The Windows program's terminal path under wine, without any window: on a pty
(tmux), the dialog draws on wine's console itself and reads its keys there,
whatever standard input and output are, so a captured or piped standard output
gets the answer alone and a list on standard input is left to the loop that reads
it. The question is answered by keys read through the console (Enter "yes", Esc
"no"; the file chooser's cursor keys, which a console reports without a
character), and the run exits with status 0 after putting the terminal's modes
back. With no console at all (every handle a pipe) there is nothing to draw on:
one line and status 2. Text written to the console (the answer, a refusal) reads
right beyond ASCII; a pipe or a file gets the UTF-8 bytes.

What wine's console does, seen with winpeer's record reader: Esc arrives as a key
press of virtual key 27 without a character (after a pause in which wine waits for
more of a sequence), Enter with the character 10 or 13, Left without a character.
Escape sequences written to a console on a pty are passed on, but wine counts
their bytes as columns and breaks lines where it thinks a row is full, so the
picture drawn on wine's console is torn. wine opens a console on the pty when a
standard descriptor is the pty, and the console's own CONIN$ and CONOUT$ then
open whatever the other handles are; but its keys come from the pty only when
standard input is the pty, so with standard input redirected no key reaches the
console (on Windows the console's window gives them)."""
import os
import pathlib
import subprocess
import time

import pytest

from termpane import parsepane, shellquote, tmuxserver, waitfor
from winepeer import PROGRAM, TESTAPP, WINPEER, desk, have_tools, maketree, windowspath  # noqa: F401 (desk)

pytestmark = pytest.mark.skipif(not have_tools() or not os.path.exists(PROGRAM),
                                reason="needs wine, tmux and the Windows program built")

HALFBLOCK = "\u2584"
CELLS = {"KZVTERM_CXS": "1", "KZVTERM_CYS": "2"}
NOSUCHFOLDER = "/z/tmp/no-such-\u00df-\u65e5\u672c"
WIDENAME = "\u00df-\u65e5\u672c.txt"
# 150 "\u00e9" after 41 ASCII bytes of the refusal: its 256th byte is the first
# byte of an "\u00e9".
LONGFOLDER = "/z/tmp/" + "\u00e9" * 150


def crossingname(folder):
    """A file name whose answer, the folder, "/" and the name, has the first byte
    of an "\u00e9" as its 256th byte: ASCII to an odd count before the run of
    120 (a name holds at most 255 bytes on Linux)."""
    before = len(folder.encode()) + 1
    assert before < 200, "a temporary folder too long for the text to cross byte 256 in the name"
    return "x" * (1 - before % 2) + "\u00e9" * 120 + ".txt"


@pytest.fixture(scope="module")
def tree(tmp_path_factory):
    return maketree(tmp_path_factory.mktemp("contree"))


def winecommand(desk, program, args, env=None):
    """A shell line running the program under wine in the foreground of the pane, so
    that wine's console owns the pty (a background job could not read it)."""
    names = ("WINEPREFIX", "WINEDEBUG", "WINEDLLOVERRIDES", "DISPLAY")
    settings = ["%s=%s" % (n, desk.env[n]) for n in names] + ["%s=%s" % kv for kv in (env or {}).items()]
    return "env " + shellquote(settings) + " timeout --foreground 60 wine " + shellquote([program] + args)


class Pane:
    """One shell line typed into a shell in a tmux pane of its own (the shell stays,
    so the pane's last screen and modes can be read); its exit status lands in a file."""

    def __init__(self, tmp_path, columns, rows, line):
        self.status = tmp_path / "status"
        self.server = tmuxserver(tmp_path, columns, rows)
        self.server.run("%s; echo $? > %s" % (line, self.status))

    def rowswith(self, text):
        return [row for row in self.server.capture(colours=False).split("\n") if text in row]

    def drawnrows(self):
        """Rows showing the picture: a half block, or a blank on a colour (a cell
        of one colour goes out as a blank; erased cells are left out of a capture)."""
        grid = parsepane(self.server.capture(), 1000, 1000)
        return [row for row in grid
                if any(ch == HALFBLOCK or (ch == " " and bg is not None) for ch, _, bg in row)]

    def wait_drawn(self, rows):
        waitfor(lambda: len(self.drawnrows()) >= rows, 60, "the question on the pane")

    def finish(self):
        waitfor(lambda: self.status.exists() and self.status.read_text().strip(), 60, "the end of the run")
        return int(self.status.read_text())

    def close(self):
        self.server.close()


@pytest.fixture
def panes():
    opened = []
    yield opened
    for p in opened:
        p.close()


def open_pane(panes, tmp_path, columns, rows, line):
    tmp_path.mkdir(parents=True, exist_ok=True)
    p = Pane(tmp_path, columns, rows, line)
    panes.append(p)
    return p


@pytest.mark.parametrize("redirect", ["", " | cat", " < /dev/null"], ids=["console", "pipe", "no input"])
def test_size_of_the_console(desk, panes, tmp_path, redirect):
    """The UI's terminal is the console itself, whatever the standard handles are."""
    p = open_pane(panes, tmp_path, 100, 30, winecommand(desk, TESTAPP, ["size"]) + redirect)
    assert p.finish() == 0
    assert p.rowswith("100x30 terminal"), p.server.capture(colours=False)


@pytest.mark.parametrize("key,answer", [("Enter", "yes"), ("Escape", "no")])
def test_question_on_the_console(desk, panes, tmp_path, key, answer):
    """Drawn straight on wine's console: the pixels reach the pane (torn by wine's
    line breaks), the key comes through the console reader, the answer is the
    last line, on a line of its own after the restore sequence, and the cursor,
    auto-wrap and mouse reports are back as they were."""
    p = open_pane(panes, tmp_path, 100, 30, winecommand(desk, PROGRAM, ["yesno", "-text=Go on?"], CELLS))
    p.wait_drawn(20)
    time.sleep(0.5)
    p.server.type(key)
    assert p.finish() == 0
    assert [row for row in p.server.text().split("\n") if row.rstrip() == answer]
    restored = {"cursor": True, "wrap": True, "mouse": False, "sgr": False}
    waitfor(lambda: p.server.paneflags() == restored, 10, "the modes put back: %s" % p.server.paneflags())


@pytest.mark.parametrize("capture,args,keys,answer", [
    ("x=$()", ["yesno"], ["Enter"], "yes"),
    ("x=$()", ["yesno"], ["Escape"], "no"),
    ("x=$()", ["file", "-folder=%s"], ["Down", "Down", "Enter"], "%s/c.png"),
    ("x=$()", ["file", "-folder=%s"], ["Down", "Up", "Enter"], "%s/a.txt"),
    ("| cat", ["yesno"], ["Enter"], "yes\n"),
    ("> file", ["yesno"], ["Escape"], "no\n"),
], ids=["captured Enter", "captured Esc", "captured Down Down", "captured Down Up", "piped Enter", "to a file Esc"])
def test_captured_answer_alone(desk, panes, tmp_path, tree, capture, args, keys, answer):
    """With its standard output captured, the dialog still draws on wine's console
    and reads the keys typed there, and the capture holds the answer alone."""
    folder = windowspath(tree)
    args = [a % folder if "%s" in a else a for a in args]
    answer = answer % folder if "%s" in answer else answer
    out = tmp_path / "out"
    command = winecommand(desk, PROGRAM, args, CELLS)
    line = {"x=$()": 'x=$(%s); s=$?; printf %%s "$x" > %s; (exit $s)' % (command, out),
            "| cat": "%s | cat > %s" % (command, out),
            "> file": "%s > %s" % (command, out)}[capture]
    p = open_pane(panes, tmp_path, 100, 30, line)
    # The chooser cut to the pane's 100 x 60 pixels leaves whole rows in the
    # colour the pane was erased to, which no cell is sent for.
    p.wait_drawn(20 if args[0] == "yesno" else 10)
    for k in keys:
        p.server.type(k)
    assert p.finish() == 0
    assert out.read_bytes() == answer.encode()


def test_a_list_on_standard_input_stays_the_callers(desk, panes, tmp_path):
    """A loop that reads names from a list and asks about each: the dialog reads no
    key from the list (its newline would answer "yes" at once), and leaves the list
    to the loop. wine's console takes keys from the pty only when standard input is
    the pty, so here no key can come: each question waits until its time limit
    stops it, and the loop goes on to the next name."""
    answers, current = tmp_path / "answers", tmp_path / "current"
    names = tmp_path / "list"
    names.write_text("one.txt\ntwo.txt\n")
    question = winecommand(desk, PROGRAM, ["yesno", "-text=Delete $f?"], CELLS).replace(
        "'-text=Delete $f?'", '"-text=Delete $f?"').replace("timeout --foreground 60", "timeout --foreground 8")
    p = open_pane(panes, tmp_path, 100, 30, 'while read f; do clear; echo "$f" > %s; a=$(%s); '
                  'echo "$f:$a:$?" >> %s; done < %s' % (current, question, answers, names))
    for name in ("one.txt", "two.txt"):
        waitfor(lambda: current.exists() and current.read_text().strip() == name, 60, "the question on " + name)
        p.wait_drawn(20)
        assert not answers.exists() or name not in answers.read_text(), "answered with no key pressed"
        waitfor(lambda: answers.exists() and name in answers.read_text(), 60, "the end of the question on " + name)
    assert p.finish() == 0
    assert answers.read_text() == "one.txt::124\ntwo.txt::124\n"


@pytest.mark.parametrize("keys", [b"\r", b"\x1b", b""], ids=["Enter", "Esc", "nothing"])
def test_no_console_no_dialog(desk, tmp_path, keys):
    """With every standard handle a pipe, wine gives the process no console: the
    dialog has nothing to draw on and no keys to read, and says so in one line
    instead of drawing on the pipe or taking keys from it."""
    p = desk.start(PROGRAM, ["yesno"], env=dict(desk.env, **CELLS), stdin=subprocess.PIPE)
    status, out, err = desk.wait(p, 60, keys)
    assert (status, out, err) == (2, b"", b"velkra-windows-x64: no terminal to draw on\n")


@pytest.mark.parametrize("args,window,name,shown", [
    (["dir", "-folder=" + NOSUCHFOLDER], None, None, "velkra-windows-x64: not a folder: " + NOSUCHFOLDER),
    (["file", "-folder=%s"], "choose file", lambda folder: WIDENAME, "%s/%s"),
    (["dir", "-folder=" + LONGFOLDER], None, None, "velkra-windows-x64: not a folder: " + LONGFOLDER),
    (["file", "-folder=%s"], "choose file", crossingname, "%s/%s"),
], ids=["refusal", "answer", "refusal past a chunk", "answer past a chunk"])
def test_text_beyond_ascii_on_the_console(desk, panes, tmp_path_factory, tmp_path, args, window, name, shown):
    """Written to wine's console, whose output code page is not UTF-8, the text
    shows as written: a refusal on standard error, and the answer of a chooser in
    a window on standard output. A text that runs past 256 bytes, its 256th byte
    the first of a two-byte character, arrives whole."""
    root = tmp_path_factory.mktemp("wide")
    folder = windowspath(root)
    if name:
        maketree(root, names=(name(folder),))
        shown = shown % (folder, name(folder))
    args = [a % folder if "%s" in a else a for a in args]
    p = open_pane(panes, tmp_path, 400, 30, winecommand(desk, PROGRAM, args))
    if window:
        found = desk.findwindow(window, 60)
        assert found, p.server.text()
        assert desk.wait_drawn(found[0], 0, 0, found[3], found[4]), "no picture in the window"
        desk.tool("xdotool", "mousemove", str(found[1] + found[3] // 2), str(found[2] + found[4] // 2))
        desk.tool("xdotool", "key", "Down", "Return")
    assert p.finish() == (0 if window else 2)
    assert [row for row in p.server.text().split("\n") if shown in row], p.server.text()


def test_text_beyond_ascii_to_a_pipe(desk):
    """A pipe gets the UTF-8 bytes as they are."""
    status, out, err = desk.run(PROGRAM, ["dir", "-folder=" + NOSUCHFOLDER])
    assert (status, out) == (2, b"")
    assert err == ("velkra-windows-x64: not a folder: %s\n" % NOSUCHFOLDER).encode()


def test_installed_program_answers(desk, panes, tmp_path):
    """`cmake --install` puts the build's program in bin as velkra.exe, and that
    copy answers a question typed at its console."""
    prefix = tmp_path / "prefix"
    result = subprocess.run([os.environ.get("KZV_CMAKE", "cmake"), "--install", os.environ["KZV_BUILD"],
                             "--prefix", str(prefix)], capture_output=True, timeout=120)
    assert result.returncode == 0, result.stderr
    installed = prefix / "bin" / "velkra.exe"
    assert sorted(p.name for p in installed.parent.iterdir()) == ["velkra.exe"]
    assert installed.read_bytes() == pathlib.Path(PROGRAM).read_bytes()
    out = tmp_path / "out"
    p = open_pane(panes, tmp_path, 100, 30, 'x=$(%s); printf %%s "$x" > %s'
                  % (winecommand(desk, str(installed), ["yesno"], CELLS), out))
    p.wait_drawn(20)
    p.server.type("Enter")
    assert p.finish() == 0
    assert out.read_bytes() == b"yes"


def test_console_key_records(desk, panes, tmp_path):
    """What wine's console gives a reader of its records: the facts the reader
    thread relies on (Esc may come without its character; the cursor keys always do)."""
    out = tmp_path / "keys"
    p = open_pane(panes, tmp_path, 100, 30, winecommand(desk, WINPEER, ["consolekeys", "30000"]) + " > %s" % out)
    waitfor(lambda: out.exists() and out.read_text().startswith("console"), 60, "the reader")
    time.sleep(0.5)
    # Wine holds a lone ESC for a while: a key typed within it would make one
    # Alt-modified press of the two.
    for k in ("Enter", "Escape", "Left", "q"):
        p.server.type(k)
        time.sleep(1.5)
    assert p.finish() == 0
    records = out.read_text().split("\n")
    assert records[0] == "console"
    keys = [tuple(int(v) for v in r.split()[1:]) for r in records if r.startswith("key ")]
    presses = [k for k in keys if k[0] in (13, 27, 37, 81)]
    assert [k[0] for k in presses] == [13, 27, 37, 81], records
    assert presses[0][1] in (10, 13) and presses[1][1] in (0, 27) and presses[2][1] == 0 and presses[3][1] == 113
