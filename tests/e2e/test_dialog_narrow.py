"""The dialogs on terminals narrower than their buttons (tmux panes of 200 x 60 and
120 x 40 cells, half blocks: screens of 200 x 120 and 120 x 80 pixels). The
buttons are read off the pane as the user sees them (columns with a dark pixel
in the button row: border, label) and clicked there with xterm mouse reports:
Yes must lie left of No and the chooser's Cancel left of OK, apart, and clicks
across each one's drawn width answer that button. A click just beside a button
must not answer it. On a terminal of 80 x 24 to 100 x 30 cells, too short for a
row of text above the buttons, the question and the message box still show one
row of their text, and it ends in "..." where the text goes on."""
import pytest

from dialogrun import CELLY, dialogpane, mousereport, windowbox
from termpane import BLACK

CORNER = 4                      # the buttons' corner radius


@pytest.fixture
def tree(tmp_path):
    root = tmp_path / "tree"
    root.mkdir()
    for name in ("a.txt", "b.txt"):
        (root / name).write_text(name)
    return root


def window(pane, size):
    """The window of size on the pane's screen (one pixel a column, two a row):
    (x, y, w, h), centred and cut to the screen."""
    return windowbox(size, (pane.columns, pane.rows * CELLY))


def buttonband(pane, size):
    """Screen pixel rows of the button row: its buttons stand 35 pixels above the
    window's bottom, 28 high."""
    _, y0, _, h = window(pane, size)
    top = y0 + h - 35
    return top, top + 28


def buttonspans(pane, size):
    """Runs of columns that show a dark pixel anywhere in the button row. Near a
    rounded corner the one-pixel border is blended light enough to show as
    white in a half block, so runs less than CORNER columns apart are one."""
    top, bottom = buttonband(pane, size)
    screen = pane.pixels()
    dark = [x for x in range(pane.columns) if any(screen[y][x] == BLACK for y in range(top, bottom))]
    spans = []
    for x in dark:
        if spans and x - spans[-1][1] <= CORNER:
            spans[-1][1] = x
        else:
            spans.append([x, x])
    return [tuple(s) for s in spans]


def clickat(pane, column, row):
    pane.sendraw(mousereport(0, column, row) + mousereport(3, column, row))


def samples(left, right):
    """Columns across a span: both edges, their neighbours inside, the quarters."""
    width = right - left
    return sorted({left, left + 1, left + width // 4, left + width // 2, right - width // 4, right - 1, right})


# (pane columns, rows), dialog arguments, the window's size before the screen cuts
# it, the answers of the left and right button.
CASES = [
    ((200, 60), ["yesno", "-text=Overwrite the file?"], (300, 100), b"yes", b"no"),
    ((120, 40), ["yesno", "-text=Overwrite the file?"], (300, 100), b"yes", b"no"),
    ((200, 60), ["file"], (750, 550), b"", "a.txt"),
    ((120, 40), ["file"], (750, 550), b"", "a.txt"),
]


@pytest.mark.parametrize("panesize,args,size,leftanswer,rightanswer", CASES,
                         ids=["question 200x60", "question 120x40", "chooser 200x60", "chooser 120x40"])
def test_clicks_along_the_button_row(tmp_path, tree, panesize, args, size, leftanswer, rightanswer):
    pane = dialogpane(tmp_path, columns=panesize[0], rows=panesize[1])
    try:
        if args[0] == "file":
            args = args + ["-folder=" + str(tree)]
            rightanswer = str(tree / rightanswer).encode()
        pane.start(args)
        assert pane.framed(), "no frame on the screen"
        spans = buttonspans(pane, size)
        pane.send("Escape")
        pane.result()
        assert len(spans) == 2, spans
        (l0, r0), (l1, r1) = spans
        assert r0 + 1 < l1, spans                              # apart
        assert r0 - l0 > 10 and r1 - l1 > 10, spans            # shrunk, not gone
        top, bottom = buttonband(pane, size)
        row = (top + bottom) // 2 // 2
        for (left, right), answer in (((l0, r0), leftanswer), ((l1, r1), rightanswer)):
            for column in samples(left, right):
                pane.start(args)
                assert pane.framed(), "no frame on the screen"
                clickat(pane, column, row)
                assert pane.result() == (answer, b"", 0, True), (column, spans)
        # Beside the right button, where the old layout drew the left one: the
        # click answers nothing, so the left button's click that follows it is
        # the answer (the right one would win a step that held both).
        for column in (l1 - 1, min(r1 + 1, pane.columns - 1)):
            if column <= r0 or column == r1:
                continue
            pane.start(args)
            assert pane.framed(), "no frame on the screen"
            clickat(pane, column, row)
            clickat(pane, (l0 + r0) // 2, row)
            assert pane.result() == (leftanswer, b"", 0, True), (column, spans)
    finally:
        pane.close()


TEXTX = 42                      # the text starts right of the icon


def components(points):
    """The points grouped into 8-connected components, each as its bounding box
    (left, top, right, bottom), from left to right."""
    left = set(points)
    boxes = []
    while left:
        todo = [left.pop()]
        xs, ys = [], []
        while todo:
            x, y = todo.pop()
            xs.append(x)
            ys.append(y)
            for n in ((x + dx, y + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1)):
                if n in left:
                    left.remove(n)
                    todo.append(n)
        boxes.append((min(xs), min(ys), max(xs), max(ys)))
    return sorted(boxes)


def textink(pane, size):
    """The dark pixels between the text's left edge and the window's right one,
    above the button row, as the components they form."""
    x0, y0, w, _ = window(pane, size)
    top, _ = buttonband(pane, size)
    screen = pane.pixels()
    return components([(x, y) for y in range(y0, top) for x in range(x0 + TEXTX, x0 + w) if screen[y][x] == BLACK])


def endsindots(boxes):
    """The last three components are dots of one or two pixels a side standing on
    one line at even steps, behind at least one letter."""
    if len(boxes) < 4:
        return False
    dots = boxes[-3:]
    small = all(r - l <= 1 and b - t <= 1 for l, t, r, b in dots)
    oneline = len({b for _, _, _, b in dots}) == 1
    steps = {dots[1][0] - dots[0][0], dots[2][0] - dots[1][0]}
    return small and oneline and len(steps) == 1 and steps.pop() > 2 and boxes[-4][2] < dots[0][0]


@pytest.mark.parametrize("panesize", [(80, 24), (100, 30)], ids=["80x24", "100x30"])
@pytest.mark.parametrize("args,key,answer", [
    (["yesno"], "Escape", b"no"),
    (["info", "-text=Backup finished without errors"], "Enter", b""),
], ids=["question", "message"])
def test_text_in_a_short_window_ends_in_dots(tmp_path, panesize, args, key, answer):
    pane = dialogpane(tmp_path, columns=panesize[0], rows=panesize[1])
    try:
        pane.start(args)
        assert pane.framed(), "no frame on the screen"
        boxes = textink(pane, (300, 100))
        pane.send(key)
        assert pane.result() == (answer, b"", 0, True)
        assert endsindots(boxes), boxes
    finally:
        pane.close()
