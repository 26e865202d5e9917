"""The question on a terminal wider than 999 columns (a tmux pane of 1200 x 300
cells of 1 x 2 pixels, a 1200 x 600 pixel screen): the terminal is taken at its
size, so the question is laid out as on any large screen, 300 pixels wide and
centred, and drawn whole: its light border runs from column 448 to 751, its blue
title bar above it, and the text and the buttons are separate bands of ink on its
face. A terminal cut down to 80 columns gave an 80-pixel box instead."""
import pytest

from dialogrun import dialogpane
from termpane import BLACK, dialogface, inkbands

COLUMNS, ROWS = 1200, 300
WIDTH = 300                     # the question's width on a screen that has room for it


@pytest.fixture
def pane(tmp_path):
    p = dialogpane(tmp_path, COLUMNS, ROWS)
    yield p
    p.close()


def test_question_is_laid_out_at_the_terminal_size(pane):
    pane.start(["yesno", "-text=Delete all files?"])
    assert pane.framed(), "no frame on the screen"
    screen = pane.pixels()
    pane.send("Escape")
    assert pane.result() == (b"no", b"", 0, True)
    face, (left, _, right, _), titlebar = dialogface(screen)
    # The border lies two pixels outside the window, which is centred.
    x0 = (COLUMNS - WIDTH) // 2
    assert (left, right) == (x0 - 2, x0 + WIDTH + 1)
    assert len(titlebar) >= 20, "no title bar"
    bands = [b for b in inkbands(face) if b[1] - b[0] >= 8]
    assert len(bands) >= 2, inkbands(face)
    question, buttons = bands[0], bands[-1]
    assert buttons[0] > question[1]
    # The question's words stand on rows of more than a few letters each: the ink
    # of its band spans a good part of the window's width.
    inked = [x for row in face[question[0]:question[1] + 1] for x, v in enumerate(row) if v == BLACK]
    assert max(inked) - min(inked) > WIDTH // 3, (min(inked), max(inked))
