// The file chooser's path arithmetic on folders that need not exist: the answer
// built from the folder and the selected name, going up, and going into a folder.
// A folder given as "//server/share" or "//?/Z:/x" is a network or device name
// where the system has those (both slashes are kept in the answer, which names
// the same folder when it is given back), and the root written twice elsewhere
// (the folder is shown plain, with one slash, as the kernel reads it). The names are put into the
// lists by hand, since no share is at hand.
#include "test_guiwidgets.h"
#include "../../framework/os.h"
#include "../../framework/str.h"
#include "../../gui/guifiledialog.h"

using namespace kzv;
using namespace kzvtest;

namespace {

// The chooser open on `folder` (listed or not), with one file in its list and
// that file selected.
struct pathscreen {
    widgetscreen s;
    guifiledialog* fd;
    u32 id;

    explicit pathscreen(char const* folder) : s(750, 550)
    {
        fd = (guifiledialog*)process->pool.getmem(sizeof(guifiledialog));
        fd->init(nullptr);
        id = fd->open(10, 10, 730, 470, folder, "*", false);
    }
    ~pathscreen()
    {
        fd->exit(true);
        process->pool.freemem(fd);
    }
    void showfile(char const* name)
    {
        fd->files.clear();
        fd->files.append(name);
        fd->selected = 0;
        fd->getselectedfile();
    }
    void showfolder(char const* name)
    {
        fd->folders.clear();
        fd->folders.append(name);
        fd->dialogflags |= chooser_folderkeys;
        fd->foldercursor = 1;
    }
    char const* answer()
    {
        static char out[GUIFILEDIALOG_SELECTEDCAPACITY];
        fd->get(out, sizeof out);
        return out;
    }
};

} // namespace

TEST(chooser_answers_keep_network_and_device_names)
{
    // Where "//" begins a network or device name (the Windows build) and where it
    // is the root again (every other build). The folder is shown plain: a device
    // drive is shown as its root folder, with the slash, and a name in it follows
    // that slash directly.
    bool network = KZV_TESTS_NETWORKPATHS != 0;
    CHECK_EQ(os_isnetworkpath("//server/share"), network);
    static const struct {
        char const* name; char const* folder; char const* file;
        char const* shown; char const* named;           // with network and device names
        char const* rootshown; char const* rootnamed;   // "//" the root written twice
    } rows[] = {
        {"share", "//server/share", "a.txt", "//server/share", "//server/share/a.txt", "/server/share", "/server/share/a.txt"},
        {"folder on a share", "//server/share/sub dir", "b", "//server/share/sub dir", "//server/share/sub dir/b",
         "/server/share/sub dir", "/server/share/sub dir/b"},
        {"device path", "//?/Z:/tmp/x", "a.txt", "//?/Z:/tmp/x", "//?/Z:/tmp/x/a.txt", "/?/Z:/tmp/x", "/?/Z:/tmp/x/a.txt"},
        {"device namespace", "//./Z:/tmp/x", "a.txt", "//./Z:/tmp/x", "//./Z:/tmp/x/a.txt", "/Z:/tmp/x", "/Z:/tmp/x/a.txt"},
        {"device drive", "//?/Z:", "a.txt", "//?/Z:/", "//?/Z:/a.txt", "/?/Z:", "/?/Z:/a.txt"},
        {"device drive root", "//./Z:/", "a.txt", "//./Z:/", "//./Z:/a.txt", "/Z:", "/Z:/a.txt"},
        {"a file in the root", "/", "etc", "/", "/etc", "/", "/etc"},
        {"a plain folder", "/tmp", "a.txt", "/tmp", "/tmp/a.txt", "/tmp", "/tmp/a.txt"},
        {"the root written three times", "///tmp", "a", "/tmp", "/tmp/a", "/tmp", "/tmp/a"},
        {"a trailing slash", "/tmp/", "a", "/tmp", "/tmp/a", "/tmp", "/tmp/a"},
    };
    for (auto const& r : rows) {
        setrow(r.name);
        pathscreen c(r.folder);
        CHECK_EQ(c.id, 1);
        char const* shown = network ? r.shown : r.rootshown;
        CHECK_STR(c.fd->path, shown);
        c.showfile(r.file);
        CHECK_STR(c.answer(), network ? r.named : r.rootnamed);
        char folder[GUIFILEDIALOG_PATHCAPACITY];
        CHECK(c.fd->getfolder(folder, sizeof folder));
        CHECK_STR(folder, shown);
        // The folder shown, given back, is shown the same.
        pathscreen again(folder);
        CHECK_STR(again.fd->path, shown);
    }
    setrow(nullptr);
    // The answer given back as the folder names the same folder again.
    char answer[GUIFILEDIALOG_SELECTEDCAPACITY], again[GUIFILEDIALOG_SELECTEDCAPACITY];
    {
        pathscreen first("//server/share/sub");
        first.showfile("f.txt");
        CHECK(first.fd->get(answer, sizeof answer));
    }
    memcpy(again, answer, sizeof again);
    *strrchr(again, '/') = 0;
    CHECK_STR(again, network ? "//server/share/sub" : "/server/share/sub");
    pathscreen second(again);
    CHECK_STR(second.fd->path, again);
    second.showfile("f.txt");
    CHECK_STR(second.answer(), answer);
}

TEST(chooser_goes_up_and_into_a_share)
{
    // Up from a folder on a share or a device drive: the share or the drive's
    // root, then the list of drives; where "//" is the root, up by the names.
    // Every folder on the way is shown as it would be given back.
    bool network = KZV_TESTS_NETWORKPATHS != 0;
    static char const* const shareups[] = {"//server/share/sub", "//server/share", "/", "/"};
    static char const* const shareupsroot[] = {"/server/share/sub", "/server/share", "/server", "/"};
    static char const* const deviceups[] = {"//?/Z:/tmp/x", "//?/Z:/tmp", "//?/Z:/", "/"};
    static char const* const deviceupsroot[] = {"/?/Z:/tmp/x", "/?/Z:/tmp", "/?/Z:", "/?"};
    static const struct { char const* name; char const* const* ups; } chains[] = {
        {"share", network ? shareups : shareupsroot},
        {"device drive", network ? deviceups : deviceupsroot},
    };
    for (auto const& chain : chains) {
        setrow(chain.name);
        pathscreen c(chain.ups[0]);
        CHECK_STR(c.fd->path, chain.ups[0]);
        for (u32 i = 1; i < 4; i++) {
            c.s.key(guikey_backspace);
            CHECK_STR(c.fd->path, chain.ups[i]);
            pathscreen given(chain.ups[i]);
            CHECK_STR(given.fd->path, chain.ups[i]);
        }
    }
    setrow(nullptr);
    // Into the server's share again: both slashes stay.
    pathscreen c("/");
    c.showfolder("server");
    c.s.key(guikey_enter);
    CHECK_STR(c.fd->path, "/server");
    memcpy(c.fd->path, "//server", 9);
    c.showfolder("share");
    c.s.key(guikey_enter);
    CHECK_STR(c.fd->path, "//server/share");
    c.showfile("a.txt");
    CHECK_STR(c.fd->selectedpath, "//server/share/a.txt");
}
