"""The yes/no question in a real terminal (tmux), driven as a user would: Enter,
Esc, clicks on Yes and No, both words (yesno, yes_no) and a link named after the
dialog; Esc and Enter in one burst give one answer only; keys that a terminal in
application mode sends as ESC O sequences are no Esc; an ESC O that no key
follows (Alt+Shift+O) does not take the next key, and Delete with a modifier is
a key like any other. On a terminal wider than the byte-form mouse reports
reach, clicks come in the SGR form, which is on while the dialog runs and off
after it; reports of a form never asked for are dropped quietly. Each run checks
exactly what x=$(...) captured, the exit status, that nothing went to standard
error and that the terminal is as it was. An answer written to the terminal
itself shows in the terminal's own colours. An answer that standard output does
not take (full, closed, its reader gone) ends with one line and status 2, never
as a success."""
import fcntl
import os
import signal
import termios
import time

import pytest

from dialogrun import CELLY, ROWS, dialogpane, prefix, processstate, program, sgrreport, waitfor
from termpane import parsepane

WINDOW = (300, 100)             # "Are you sure?" is measured below 300 x 100
YES = (80, 79)                  # points in the buttons: Yes (30, 65), No (170, 65), 100 x 28
NO = (200, 79)
# A user's pause between two keys, well past the 100 ms after which the program
# ends a sequence that got no more bytes. It is the case under test, not a wait
# for anything.
KEYPAUSE = 0.5


@pytest.fixture
def pane(tmp_path):
    p = dialogpane(tmp_path)
    yield p
    p.close()


def answer(pane, args, *keys, click=None, name=None, redirect=False):
    pane.start(args, name=name, redirect=redirect)
    assert pane.framed(), "no frame on the screen"
    if click:
        pane.click(WINDOW, *click)
    for k in keys:
        pane.send(k)
    return pane.result()


@pytest.mark.parametrize("word", ["yesno", "yes_no"])
def test_enter_and_esc(pane, word):
    assert answer(pane, [word], "Enter") == (b"yes", b"", 0, True)
    assert answer(pane, [word], "Escape") == (b"no", b"", 0, True)


def test_clicks(pane):
    assert answer(pane, ["yesno", "-text=Continue?"], click=YES) == (b"yes", b"", 0, True)
    assert answer(pane, ["yesno", "-text=Continue?"], click=NO) == (b"no", b"", 0, True)


def test_one_answer_when_esc_and_enter_arrive_together(pane):
    pane.start(["yesno"])
    assert pane.framed()
    pane.sendbytes("\x1b")
    pane.send("Enter")
    assert pane.result() == (b"no", b"", 0, True)


def test_application_mode_keys_are_not_esc(pane):
    # With both modes on, tmux sends Up as ESC O A, Left as ESC O D and keypad 5 as
    # ESC O u; F1 and F4 are ESC O P and ESC O S in any mode. Each key, then Enter,
    # must answer as Enter alone does.
    for key in ["Up", "Left", "F1", "F4", "KP5"]:
        pane.termwrite(b"\x1b[?1h\x1b=")
        pane.start(["yesno"])
        assert pane.framed(), "no frame on the screen"
        assert pane.keymodes() == {"cursor": True, "keypad": True}, key
        pane.send(key)
        pane.send("Enter")
        assert pane.result() == (b"yes", b"", 0, True), key


def inputwaiting(pane):
    """The bytes the pane's terminal holds that the program has not read yet."""
    fd = os.open(pane.tty, os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
    try:
        return int.from_bytes(fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"), "little")
    finally:
        os.close(fd)


# Alt+Shift+O sends ESC O, the start of a key that never comes. Once the program
# has read it, a key typed after a pause is a key of its own: Enter answers, and
# Shift+M is the letter M, not the keypad's Enter that ESC O M would be, so Esc
# then answers. The program is held stopped through the pause, so that the next
# read finds the key already there rather than the quiet that ends the sequence:
# the order a key typed just past the bound meets when the program's step comes
# a little later, which only the decoder's own bound handles.
@pytest.mark.parametrize("keys, answer", [(["Enter"], b"yes"), (["M", "Escape"], b"no")],
                         ids=["Enter", "letter"])
def test_key_after_an_unfinished_escape_o(pane, keys, answer):
    # The shell in front writes its pid, which the program (or its emulator) takes over.
    pidfile = pane.workdir / "pid"
    pane.start(["yesno"], wrapper=["sh", "-c", 'echo $$ >"$0"; exec "$@"', str(pidfile)])
    assert pane.framed(), "no frame on the screen"
    assert waitfor(lambda: pidfile.exists() and pidfile.read_text().endswith("\n"), 5), "no pid written"
    pid = int(pidfile.read_text())
    pane.send("M-O")
    # Bytes read are not yet bytes decoded: only once the program sleeps again
    # after the read has its key step fed ESC O to the decoder and dated it. A stop
    # in between would leave ESC O to be dated after the pause, with the key, as
    # one sequence: what a program held up that long would rightly do.
    assert waitfor(lambda: inputwaiting(pane) == 0 and processstate(pid) == "S", 5), "ESC O was not read"
    os.kill(pid, signal.SIGSTOP)
    try:
        assert waitfor(lambda: processstate(pid) == "T", 5), "the program did not stop"
        time.sleep(KEYPAUSE)
        pane.send(keys[0])
        assert waitfor(lambda: inputwaiting(pane) > 0, 5), "the key did not reach the terminal"
    finally:
        os.kill(pid, signal.SIGCONT)
    for k in keys[1:]:
        pane.send(k)
    assert pane.result() == (answer, b"", 0, True)


def test_modified_delete_is_a_key(pane):
    # Ctrl+Delete and Shift+Delete send ESC [ 3 ; 5 ~ and ESC [ 3 ; 2 ~: Delete,
    # which the question ignores, with nothing written and nothing typed.
    assert answer(pane, ["yesno"], "C-DC", "S-DC", "Enter") == (b"yes", b"", 0, True)


def test_answer_at_a_prompt_shows_in_the_terminals_colours(pane):
    # Standard output is the terminal: the answer comes after the screen modes
    # are undone, so the renderer's colours do not reach it.
    pane.start(["yesno"], onterminal=True)
    assert pane.framed(), "no frame on the screen"
    pane.send("Enter")
    out, err, rc, restored = pane.result()
    assert (err, rc, restored) == (b"", 0, True)
    grid = parsepane(pane.screen(escapes=True), pane.columns, pane.rows)
    lines = ["".join(c[0] for c in line).rstrip() for line in grid]
    assert "yes" in lines
    assert grid[lines.index("yes")][:3] == [("y", None, None), ("e", None, None), ("s", None, None)]


def test_answer_line_written_whole_to_a_file(pane):
    out, err, rc, restored = answer(pane, ["yesno"], "Enter", redirect=True)
    assert (out, err, rc, restored) == (b"yes\n", b"", 0, True)


def test_link_named_yes_no(pane, tmp_path):
    link = tmp_path / "yes_no"
    link.symlink_to(os.path.abspath(program()))
    assert answer(pane, [], "Escape", name=str(link)) == (b"no", b"", 0, True)


def test_long_question_and_odd_sizes(pane):
    text = "\n".join("line %d of a question that is long" % i for i in range(60))
    assert answer(pane, ["yesno", "-text=" + text], "Enter") == (b"yes", b"", 0, True)
    assert answer(pane, ["yes_no", "-width=100000", "-height=10"], "Escape") == (b"no", b"", 0, True)


@pytest.mark.parametrize("stdout", [">/dev/full", ">&-", "|"], ids=["full", "closed", "reader gone"])
def test_answer_that_cannot_be_written(pane, stdout):
    pane.start(["yesno"], stdout=stdout)
    assert pane.framed(), "no frame on the screen"
    pane.send("Enter")
    out, err, rc, restored = pane.result()
    assert (rc, restored) == (2, True)
    assert err == prefix() + b"the answer could not be written to standard output\n"


# A pane wider than the byte form reaches, with the question in its middle: Yes
# begins at column 230 and No at column 370.
WIDECOLUMNS = 700


@pytest.fixture
def widepane(tmp_path):
    p = dialogpane(tmp_path, columns=WIDECOLUMNS)
    yield p
    p.close()


def widecell(point):
    """The cell of a window point on the wide pane (one pixel a column)."""
    x0, y0 = (WIDECOLUMNS - WINDOW[0]) // 2, (CELLY * ROWS - WINDOW[1]) // 2
    return x0 + point[0], (y0 + point[1]) // CELLY


def sgrclick(point):
    """A left press and release in the SGR form over the cell of a window point."""
    column, row = widecell(point)
    return sgrreport(0, column, row) + sgrreport(0, column, row, release=True)


def urxvtclick(point):
    """The same click in the urxvt form, which is never asked for: ESC [ button +
    32 ; column ; row M, release being button 3."""
    column, row = widecell(point)
    return b"".join(b"\x1b[%d;%d;%dM" % (32 + b, column + 1, row + 1) for b in (0, 3))


def mouseforms(pane):
    """tmux's SGR flag and any-motion flag of the pane."""
    return pane.tmux("display-message", "-p", "#{mouse_sgr_flag} #{mouse_any_flag}").split()


@pytest.mark.parametrize("reports,expected", [
    (sgrclick(NO), b"no"),
    (sgrclick(YES), b"yes"),
    (urxvtclick(NO) + sgrclick(YES), b"yes"),
], ids=["No past column 223", "Yes past column 223", "urxvt form dropped"])
def test_clicks_on_a_wide_terminal(widepane, reports, expected):
    assert widecell(YES)[0] > 222 and widecell(NO)[0] > 222
    widepane.start(["yesno"])
    assert widepane.framed(), "no frame on the screen"
    assert mouseforms(widepane) == ["1", "1"]
    widepane.sendraw(reports)
    assert widepane.result() == (expected, b"", 0, True)
    assert waitfor(lambda: mouseforms(widepane) == ["0", "0"], 2), mouseforms(widepane)
