// The bodies Linux and macOS share and the Linux side of the calls they make: the
// kind of a stat mode, the Linux raw terminal mode and when settings read back
// hold it, what the Linux stat gives the shared bodies (a device's numbers among
// it), and the error numbers the shared bodies tell apart as the kernel answers
// them. The macOS side of the same calls is in test_macos_bsd.
#include "../harness/harness.h"
#include "../../framework/filepacket.h"
#include "../../framework/memprim.h"
#include "../../platform/posix/posixcalls.h"
#include "../../platform/posix/posixos.h"
#include "test_os_fixture.h"

using namespace kzv;
using namespace kzvtest;

namespace {

// A terminal as a shell leaves it: ICRNL and IXON, OPOST and ONLCR, 7 bits with
// even parity at 38400 baud, echo, line editing and signals.
ktermios cookedterminal()
{
    ktermios t;
    memset0(&t, sizeof t);
    t.iflag = 0x100 | 0x400;
    t.oflag = 0x1 | 0x4;
    t.cflag = 0xf | 0x20 /* CS7 */ | 0x80 /* CREAD */ | PARENB;
    t.lflag = 0x1 /* ISIG */ | 0x2 /* ICANON */ | 0x8 /* ECHO */ | 0x8000 /* IEXTEN */;
    for (u32 i = 0; i < sizeof t.cc; i++)
        t.cc[i] = (u8)(i + 1);
    return t;
}

} // namespace

TEST(file_kinds_of_stat_modes)
{
    static const struct { u32 mode; u8 kind; } kinds[] = {
        {0040755, filekind_directory}, {0100644, filekind_file}, {0060600, filekind_block},
        {0020666, filekind_char}, {0010644, filekind_pipe}, {0140777, filekind_socket},
        {0120777, filekind_other}, {0170000, filekind_other}, {0, filekind_other},
    };
    for (auto const& k : kinds)
        CHECK_EQ(posix_filekind(k.mode), k.kind);
}

// Ctrl-C must arrive as the byte 3, and Enter as 13: nothing of the input
// translation, local modes or parity may stay, while output processing, the baud
// rate and the receiver do.
TEST(linux_raw_mode_clears_input_and_local_modes)
{
    ktermios old = cookedterminal();
    ktermios raw = posix_rawterminal(old);
    CHECK_EQ(raw.iflag, 0u);
    CHECK_EQ(raw.lflag, 0u);
    CHECK_EQ(raw.oflag, old.oflag);
    CHECK_EQ(raw.cflag & CSIZE, (u32)CS8);
    CHECK_EQ(raw.cflag & PARENB, 0u);
    CHECK_EQ(raw.cflag & CLOCAL, (u32)CLOCAL);
    CHECK_EQ(raw.cflag & (0xf | 0x80), 0xfu | 0x80u);
    for (u32 i = 0; i < sizeof raw.cc; i++)
        CHECK_EQ(raw.cc[i], i + 1);
}

// A driver may keep control bits it cannot change and the kernel still answers
// success, so the settings read back must hold every flag that makes raw mode.
TEST(linux_raw_mode_counts_only_when_held_whole)
{
    static const struct { char const* name; u32 iflagxor, lflagxor, cflagxor; bool raw; } cases[] = {
        {"as asked", 0, 0, 0, true},
        {"baud rate and stop bits changed", 0, 0, 0x1 | 0x40, true},
        {"CR still turned into NL", 0x100, 0, 0, false},
        {"echo kept", 0, 0x8, 0, false},
        {"signals kept", 0, 0x1, 0, false},
        {"parity kept", 0, 0, PARENB, false},
        {"seven bits kept", 0, 0, 0x10, false},
        {"modem lines not ignored", 0, 0, CLOCAL, false},
    };
    posixterminal asked = posix_rawterminal(cookedterminal());
    for (auto const& c : cases) {
        setrow(c.name);
        ktermios now = asked;
        now.iflag ^= c.iflagxor;
        now.lflag ^= c.lflagxor;
        now.cflag ^= c.cflagxor;
        CHECK_EQ(posix_israwterminal(now, asked), c.raw);
    }
    setrow(nullptr);
}

// /dev/null is the character device 1, 3 on every Linux system.
TEST(linux_stat_gives_mode_owner_and_device_numbers)
{
    posixstat st;
    memset(&st, 0xee, sizeof st);
    CHECK_EQ(posix_stat("/dev/null", st), 0);
    CHECK_EQ(st.mode & posixmode_type, posixmode_char);
    CHECK_EQ(st.major, 1);
    CHECK_EQ(st.minor, 3);

    tempdir dir;
    CHECK(dir.make("posixstat"));
    char path[256], link[256];
    dir.join(path, sizeof path, "f");
    dir.join(link, sizeof link, "l");
    long fd = posix_open(path, posixopen_createnew, 0600);
    CHECK(fd > 2);
    CHECK_EQ(posix_write((int)fd, "12345", 5), 5);
    posix_close((int)fd);
    CHECK(!sys_failed(sys_symlink(path, link)));
    CHECK_EQ(posix_lstat(link, st), 0);
    CHECK_EQ(st.mode & posixmode_type, posixmode_link);
    CHECK_EQ(posix_stat(link, st), 0);
    CHECK_EQ(st.mode & posixmode_type, posixmode_file);
    CHECK_EQ(st.mode & 0777, 0600u);
    CHECK_EQ(st.size, 5);
    CHECK_EQ(st.uid, posix_geteuid());
    CHECK(st.mtime > 1500000000);
    dir.removeentry("l");
    dir.removeentry("f");
    dir.remove();
}

// The shared bodies tell these errors apart by the platform's numbers.
TEST(linux_errors_come_back_as_the_numbers_the_shared_bodies_test)
{
    tempdir dir;
    CHECK(dir.make("posixerrors"));
    char path[256], link[256], missing[256];
    dir.join(path, sizeof path, "f");
    dir.join(link, sizeof link, "l");
    dir.join(missing, sizeof missing, "missing");
    long fd = posix_open(path, posixopen_createnew, 0600);
    CHECK(fd > 2);
    posix_close((int)fd);
    CHECK_EQ(posix_open(path, posixopen_createnew, 0600), -(long)posixerror_exists);
    CHECK(!sys_failed(sys_symlink(path, link)));
    CHECK(posix_open(link, posixopen_readnolink, 0) < 0);
    posixstat st;
    CHECK(posix_stat(missing, st) < 0);
    CHECK(posix_read(-1, path, 1) < 0);

    int fds[2];
    CHECK(!sys_failed(sys_pipe(fds)));
    long flags = posix_fileflags(fds[0]);
    CHECK(flags >= 0);
    CHECK_EQ(flags & posixfile_nonblock, 0);
    CHECK_EQ(posix_setfileflags(fds[0], flags | posixfile_nonblock), 0);
    char byte;
    CHECK_EQ(posix_read(fds[0], &byte, 1), -(long)posixerror_wouldblock);
    posix_close(fds[0]);
    posix_close(fds[1]);
    dir.removeentry("l");
    dir.removeentry("f");
    dir.remove();
}
