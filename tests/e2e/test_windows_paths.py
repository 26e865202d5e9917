"""The Windows program's folders beyond the drives, under wine on Xvfb: "/" opens
the list of drives in both choosers (Enter answers "/", and a drive entered from
it answers "/c"), and a folder given as a device path ("//?/Z:/..." or
"//./Z:/...", wine's drive Z: being /) or as a network share (//server/share,
which wine finds in its prefix) is listed, answered with both of its leading
slashes, and opens the same folder when the answer is given back as -folder.
Going up from a device folder stops at the drive's root folder ("//?/K:/", a
name in it answered with one slash) and then reaches the drive list; every
folder on the way is taken back by -folder. A folder in the system's own form
(backslashes after "Z:", a lower-case drive letter, "C:" alone) or with "..",
"." and trailing slashes is shown and answered in the program's one form, and
up works from it.
The keys go through XTEST (xdotool); every run ends by its own key."""
import os

import pytest

from test_windows_dialogs import desk, run  # noqa: F401 (desk: the wine desktop fixture)
from winepeer import PROGRAM, WINPEER, have_tools, windowspath

pytestmark = pytest.mark.skipif(not have_tools() or not os.path.exists(PROGRAM),
                                reason="needs wine, Xvfb, xdotool, xwininfo, xwd and the Windows program built")

TITLE = "choose file"
DEVICEFORMS = ("//?/Z:", "//./Z:")
SERVER = "kzvserver"
DRIVE = "k"             # a drive letter wine does not map by itself


@pytest.fixture(scope="module")
def tree(tmp_path_factory):
    root = tmp_path_factory.mktemp("winpaths")
    (root / "sub").mkdir()
    (root / "sub" / "inner.txt").write_text("inner")
    (root / "a.txt").write_text("a")
    (root / "b.txt").write_text("b")
    return root


@pytest.fixture(scope="module")
def share(desk, tree):
    """//kzvserver/share: wine reads a network path \\\\server\\share as the folder
    dosdevices/unc/server/share of its prefix, here a link to the tree."""
    unc = os.path.join(desk.prefix, "dosdevices", "unc")
    server = os.path.join(unc, SERVER)
    os.makedirs(server, exist_ok=True)
    link = os.path.join(server, "share")
    if os.path.lexists(link):
        os.unlink(link)
    os.symlink(str(tree), link)
    yield "//%s/share" % SERVER
    os.unlink(link)
    os.rmdir(server)
    if not os.listdir(unc):
        os.rmdir(unc)


@pytest.fixture(scope="module")
def drive(desk, tree):
    """Drive K: of the prefix: dosdevices/k: is a link to the tree."""
    link = os.path.join(desk.prefix, "dosdevices", DRIVE + ":")
    if os.path.lexists(link):
        os.unlink(link)
    os.symlink(str(tree), link)
    yield DRIVE.upper() + ":"
    os.unlink(link)


def answer(text):
    return (0, (text + "\n").encode(), b"")


def choose(desk, dialog, folder, *keys):
    return run(desk, None, [dialog, "-folder=" + folder], TITLE, keys)


def test_root_opens_the_drive_list(desk):
    assert choose(desk, "dir", "/", "Return") == answer("/")
    # Drive c is the first of the list (a and b are no drives under wine).
    assert choose(desk, "dir", "/", "Left", "Return", "Right", "Return") == answer("/c")
    assert choose(desk, "file", "/", "Return", "Escape") == (0, b"", b"")
    assert choose(desk, "dir", "/", "Escape") == (0, b"", b"")


@pytest.mark.parametrize("form", DEVICEFORMS + ("share",))
def test_device_and_network_paths_keep_both_slashes(desk, tree, share, form):
    folder = share if form == "share" else form + str(tree)
    assert choose(desk, "file", folder, "Return") == answer(folder + "/a.txt")
    assert choose(desk, "file", folder, "Down", "Return") == answer(folder + "/b.txt")
    assert choose(desk, "file", folder, "Left", "Return", "Right", "Return") == answer(folder + "/sub/inner.txt")
    got = choose(desk, "dir", folder, "Return")
    assert got == answer(folder)
    # The answer, given back, opens the same folder.
    again = got[1].decode().rstrip("\n")
    assert choose(desk, "file", again, "Return") == answer(folder + "/a.txt")
    assert choose(desk, "dir", again, "Left", "Return", "Right", "Return") == answer(folder + "/sub")
    # Up from a folder inside is its parent, still with both slashes.
    assert choose(desk, "dir", folder + "/sub", "BackSpace", "Return") == answer(folder)


def winform(path):
    """A Linux path as a Windows user types it on wine's drive Z:."""
    return "Z:" + str(path).replace("/", "\\")


@pytest.mark.parametrize("form", DEVICEFORMS)
def test_device_drive_root_and_up(desk, drive, form):
    root = form[:4] + drive + "/"
    # A name in the drive's root folder follows its slash directly.
    assert choose(desk, "file", root, "Return") == answer(root + "a.txt")
    # Up from a folder on the drive: its root folder, then the drive list.
    assert choose(desk, "dir", root + "sub", "BackSpace", "Return") == answer(root)
    assert choose(desk, "dir", root + "sub", "BackSpace", "BackSpace", "Return") == answer("/")
    # Each folder answered on the way, and the drive without its slash, is taken
    # back by -folder and shown as it was answered.
    for given in (root, root[:-1], root + "sub/.."):
        assert choose(desk, "dir", given, "Return") == answer(root), given
        assert choose(desk, "file", given, "Return") == answer(root + "a.txt"), given


def test_system_form_is_taken_into_the_program_form(desk, tree):
    own = windowspath(tree)
    assert choose(desk, "file", winform(tree), "Return") == answer(own + "/a.txt")
    assert choose(desk, "file", "z" + winform(tree)[1:] + "\\", "Down", "Return") == answer(own + "/b.txt")
    assert choose(desk, "dir", winform(tree / "sub"), "BackSpace", "Return") == answer(own)
    assert choose(desk, "dir", winform(tree) + "\\sub\\.\\..\\sub", "Return") == answer(own + "/sub")
    # Up from a folder with no '/' in the way it was typed.
    assert choose(desk, "dir", "C:\\users", "BackSpace", "Return") == answer("/c")
    assert choose(desk, "dir", "C:", "Return") == answer("/c")
    assert choose(desk, "dir", "C:", "BackSpace", "Return") == answer("/")


def test_dots_and_trailing_slashes_are_made_plain(desk, tree):
    own = windowspath(tree)
    assert choose(desk, "file", own + "/", "Return") == answer(own + "/a.txt")
    assert choose(desk, "file", own + "/sub/..", "Return") == answer(own + "/a.txt")
    assert choose(desk, "dir", own + "/sub/..", "BackSpace", "Return") == answer(windowspath(tree.parent))
    assert choose(desk, "dir", own + "/./sub//", "Return") == answer(own + "/sub")
    # ".." at a drive's root stays there, as the system reads it; the drive list
    # is reached by going up.
    assert choose(desk, "dir", "/c/..", "Return") == answer("/c")
    assert choose(desk, "dir", "/c/..", "BackSpace", "Return") == answer("/")


@pytest.fixture(scope="module")
def cfolders(desk):
    """C:\\kzvx, C:\\kzvx\\kzvy and C:\\kzvy in the prefix's drive C:."""
    made = [os.path.join(desk.prefix, "drive_c", *names) for names in (("kzvx",), ("kzvx", "kzvy"), ("kzvy",))]
    for folder in made:
        os.makedirs(folder, exist_ok=True)
    yield
    for folder in reversed(made):
        os.rmdir(folder)


def programform(full):
    """What the system made of a form, in the program's form: '\\' becomes '/',
    the drive "X:" becomes "/x" and a trailing separator goes."""
    path = full.replace("\\", "/")
    if len(path) >= 2 and path[1] == ":":
        path = "/" + path[0].lower() + path[2:]
    return path.rstrip("/") or "/"


def inshell(cds, program, args):
    """The Windows shell's arguments that change to each folder of cds in turn,
    then run the program."""
    steps = ["cd /d " + cd for cd in cds] + [" ".join([winform(program)] + args)]
    return ["/c", " && ".join(steps)]


def chooseafter(desk, cds, form):
    """The folder chooser's answer to Enter, started with -folder=form after the
    shell changed to each folder of cds."""
    return run(desk, None, inshell(cds, PROGRAM, ["dir", "-folder=" + form]), TITLE, ("Return",), program="cmd")


def fullpath(desk, cds, form):
    """The system's reading of form (GetFullPathNameW) after the same changes."""
    status, out, err = desk.run("cmd", inshell(cds, WINPEER, ["fullpath", form]))
    assert status == 0 and out, err
    return out.decode().splitlines()[0]


# The forms a Windows user types whose meaning depends on the current drive and
# each drive's current folder, or that climb above a root: each opens the folder
# the system names (GetFullPathNameW after the same "cd /d" steps), and its
# answer, given back, stays. (name, cd steps, form, where it opens)
SYSTEMFORMS = [
    ("root of the current drive", ["C:\\kzvx"], "\\kzvy", "/c/kzvy"),
    ("a drive's current folder", ["C:\\kzvx"], "C:", "/c/kzvx"),
    ("a name on another drive's folder", ["C:\\kzvx", "K:\\sub"], "C:kzvy", "/c/kzvx/kzvy"),
    ("a letter on the current drive", ["K:\\sub"], "\\c", "/k/c"),
    ("above a drive's root", [], "C:\\..\\kzvx", "/c/kzvx"),
    ("up twice from a folder of a drive", [], "C:\\kzvx\\..\\..\\kzvy", "/c/kzvy"),
    ("above a share's root", [], "\\\\%s\\share\\..\\c" % SERVER, "//%s/share/c" % SERVER),
]


@pytest.mark.parametrize("name,cds,form,opens", SYSTEMFORMS, ids=[r[0] for r in SYSTEMFORMS])
def test_system_forms_open_where_the_system_reads_them(desk, drive, share, cfolders, lettered, name, cds, form,
                                                       opens):
    assert programform(fullpath(desk, cds, form)) == opens
    assert chooseafter(desk, cds, form) == answer(opens)
    assert choose(desk, "dir", opens, "Return") == answer(opens)


# Forms the program reads by its own text, where the system's reading would leave
# a device's volume or its own form means something else: ".." stays at a device
# or drive root, and a separator doubled after the device prefix is dropped.
TEXTFORMS = [
    ("device path, separator doubled", "\\\\?\\\\K:", "//?/K:/"),
    ("device path", "\\\\?\\K:", "//?/K:/"),
    ("above a device root", "//?/K:/../sub", "//?/K:/sub"),
    ("above a drive in the program's form", "/k/../sub", "/k/sub"),
]


@pytest.mark.parametrize("name,form,opens", TEXTFORMS, ids=[r[0] for r in TEXTFORMS])
def test_program_forms_stay_at_their_root(desk, drive, name, form, opens):
    assert choose(desk, "dir", form, "Return") == answer(opens)
    assert choose(desk, "dir", opens, "Return") == answer(opens)


@pytest.fixture(scope="module")
def lettered(tree):
    """A folder of a one-letter name, c, in the tree."""
    (tree / "c").mkdir(exist_ok=True)
    return tree / "c"
