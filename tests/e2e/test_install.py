"""velkra installed the usual way: `cmake --install BUILD --prefix DIR` puts the
build's program in DIR/bin as velkra, which then answers its dialogs in a real
terminal (tmux), and a link named after a dialog word starts that dialog without
one."""
import os
import subprocess

import pytest

from dialogrun import BUILD, PROGRAM, TARGET, dialogpane, program

CMAKE = os.environ.get("KZV_CMAKE", "cmake")


@pytest.fixture
def installed(tmp_path):
    """The bin folder of a fresh install of this build."""
    if TARGET == "hosted":
        pytest.skip("the sanitizer build is for the tests and installs no program")
    program()
    prefix = tmp_path / "prefix"
    result = subprocess.run([CMAKE, "--install", BUILD, "--prefix", str(prefix)], capture_output=True,
                            timeout=120)
    assert result.returncode == 0, result.stderr
    return prefix / "bin"


@pytest.fixture
def pane(tmp_path):
    p = dialogpane(tmp_path)
    yield p
    p.close()


def test_installs_the_program_as_velkra(installed):
    assert sorted(p.name for p in installed.iterdir()) == ["velkra"]
    copy = installed / "velkra"
    assert os.access(copy, os.X_OK)
    with open(PROGRAM, "rb") as built:
        assert copy.read_bytes() == built.read()


# The installed name holds "velkra", so the dialog word is the first argument; a
# link's own name is the word.
CASES = [
    ("velkra yesno, Enter", "velkra", ["yesno"], "Enter", b"yes"),
    ("velkra yesno, Esc", "velkra", ["yesno"], "Escape", b"no"),
    ("link yesno, Enter", "yesno", [], "Enter", b"yes"),
    ("link choosedir, Enter", "choosedir", ["-folder=FOLDER"], "Enter", b"FOLDER"),
]


@pytest.mark.parametrize("name,called,args,key,answer", CASES, ids=[c[0] for c in CASES])
def test_installed_program_and_its_links_answer(installed, pane, tmp_path, name, called, args, key, answer):
    if called != "velkra":
        (installed / called).symlink_to("velkra")
    folder = tmp_path / "folder"
    folder.mkdir()
    args = [a.replace("FOLDER", str(folder)) for a in args]
    pane.start(args, name=str(installed / called))
    assert pane.framed(), "no dialog on the screen"
    pane.send(key)
    assert pane.result() == (answer.replace(b"FOLDER", bytes(folder)), b"", 0, True)
