// Published files: a working file is a new regular file of the run whatever stood at its name,
// the file is published by a rename (a failed one keeps the older file and the new one), and a
// file is written in place where a rename would change how it is shared or cannot be made.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "../support/program_run.hpp"
#include "common/published_file.hpp"

namespace {

namespace fs = std::filesystem;

// A fresh folder under dir (the system's temporary folder by default), removed at the end.
struct Folder {
    fs::path path;
    explicit Folder(const fs::path& dir = fs::temp_directory_path()) {
        static int serial = 0;
        path = dir / ("published_" + std::to_string(::getpid()) + "_" + std::to_string(++serial));
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
};

using tem_test::bytes_of;

void put(const fs::path& p, const std::string& bytes, int mode = 0644) {
    std::ofstream(p, std::ios::binary) << bytes;
    ::chmod(p.c_str(), mode_t(mode));
}

struct stat info_of(const fs::path& p) {
    struct stat info {};
    EXPECT_EQ(::lstat(p.c_str(), &info), 0) << p;
    return info;
}

int mode_of(const fs::path& p) { return int(info_of(p).st_mode & 07777); }

// Whatever stands at the name of a new file goes, the file it may lead to untouched: the new
// file is a regular file of its own, empty, with the permission bits asked for. A folder at
// the name is not removed: the creation fails with EISDIR.
TEST(PublishedFile, NewFileReplacesWhatStandsAtItsName) {
    struct Case {
        const char* what;
        std::function<void(const Folder&)> plant;  // makes "w.TMP" (and "other", a file of the test)
        bool made;
    };
    const Case cases[] = {
        {"nothing", [](const Folder&) {}, true},
        {"a working file a kill left", [](const Folder& d) { put(d / "w.TMP", "cut off"); }, true},
        {"a link to another file", [](const Folder& d) { fs::create_symlink(d / "other", d / "w.TMP"); }, true},
        {"a link to a file not there", [](const Folder& d) { fs::create_symlink(d / "absent", d / "w.TMP"); }, true},
        {"a hard link of another file", [](const Folder& d) { fs::create_hard_link(d / "other", d / "w.TMP"); }, true},
        {"a FIFO", [](const Folder& d) { ASSERT_EQ(::mkfifo((d / "w.TMP").c_str(), 0644), 0); }, true},
        {"a folder", [](const Folder& d) { fs::create_directory(d / "w.TMP"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folder d;
        put(d / "other", "the other file\n", 0640);
        c.plant(d);
        const int fd = common::create_new_file(d / "w.TMP", common::FILE_ATTRIBUTES{0600, -1, -1});
        const int err = errno;
        if (fd >= 0) {
            EXPECT_EQ(::write(fd, "new\n", 4), 4);
            EXPECT_EQ(::close(fd), 0);
        }
        EXPECT_EQ(fd >= 0, c.made);
        EXPECT_EQ(bytes_of(d / "other"), "the other file\n");
        EXPECT_EQ(mode_of(d / "other"), 0640);
        EXPECT_FALSE(fs::exists(d / "absent"));
        if (c.made) {
            const struct stat w = info_of(d / "w.TMP");
            EXPECT_TRUE(S_ISREG(w.st_mode));
            EXPECT_EQ(w.st_nlink, 1u);
            EXPECT_EQ(int(w.st_mode & 07777), 0600);
            EXPECT_EQ(bytes_of(d / "w.TMP"), "new\n");
        } else {
            EXPECT_EQ(err, EISDIR);
            EXPECT_TRUE(fs::is_directory(d / "w.TMP"));
        }
    }
}

// How a file is published, as the file system stands: by a working file beside the file a
// link leads to, with its permission bits, owner and group; in place where a rename would
// change how the file is shared or what it is.
TEST(PublishedFile, WrittenInPlaceWhereARenameWouldChangeTheFile) {
    Folder d;
    fs::create_directory(d.path / "store");
    put(d / "plain", "older\n", 0640);
    put(d / "store/real", "older\n", 0600);
    fs::create_symlink("store/real", d / "link");
    put(d / "linked", "older\n");
    fs::create_hard_link(d / "linked", d / "second name");
    ASSERT_EQ(::mkfifo((d / "fifo").c_str(), 0644), 0);

    common::PUBLISHED_FILE f = common::published_file(d / "plain");
    EXPECT_EQ(f.working, d / "plain.TMP");
    EXPECT_EQ(f.mode, 0640);
    EXPECT_EQ(f.owner, long(::geteuid()));
    f = common::published_file(d / "absent");
    EXPECT_EQ(f.working, d / "absent.TMP");
    EXPECT_EQ(f.mode, -1);
    f = common::published_file(d / "link");
    EXPECT_EQ(f.target, d / "store/real");
    EXPECT_EQ(f.working, d / "store/real.TMP");
    EXPECT_EQ(f.mode, 0600);
    EXPECT_TRUE(common::published_file(d / "linked").inPlace());
    EXPECT_TRUE(common::published_file(d / "fifo").inPlace());
    EXPECT_TRUE(common::published_file("/dev/null").inPlace());

    // A file of another user: root gives the working file its owner and group; the working
    // file of another user's file is written in place otherwise.
    put(d / "theirs", "older\n", 0664);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown((d / "theirs").c_str(), 65534, 65534), 0);
        f = common::published_file(d / "theirs");
        ASSERT_FALSE(f.inPlace());
        common::PublishedFileSink out;
        ASSERT_TRUE(out.open(f));
        out.line("new");
        ASSERT_TRUE(out.publish());
        const struct stat after = info_of(d / "theirs");
        EXPECT_EQ(after.st_uid, 65534u);
        EXPECT_EQ(after.st_gid, 65534u);
        EXPECT_EQ(int(after.st_mode & 07777), 0664);
        EXPECT_EQ(bytes_of(d / "theirs"), "new\n");
    }
}

// A folder at the working name, or a file of another user there in a folder with the sticky
// bit, cannot be cleared: the problem is known before anything is written.
TEST(PublishedFile, WorkingNameThatCannotBeCleared) {
    Folder d;
    common::PUBLISHED_FILE f = common::published_file(d / "out");
    EXPECT_EQ(common::working_name_problem(f), "");
    put(d / "out.TMP", "left by a kill");
    EXPECT_EQ(common::working_name_problem(f), "");
    fs::remove(d / "out.TMP");
    fs::create_directory(d / "out.TMP");
    EXPECT_EQ(common::working_name_problem(f), "a folder stands at that name");
    EXPECT_EQ(common::working_name_problem(common::published_file("/dev/null")), "");
}

// The sink writes the working file and publishes it by rename: until then the older file
// stays; a sink dropped unpublished (a stop) removes its working file.
TEST(PublishedFile, SinkPublishesWholeOrLeavesTheOlderFile) {
    Folder d;
    put(d / "out", "older\n", 0640);
    {
        common::PublishedFileSink out;
        ASSERT_TRUE(out.open(common::published_file(d / "out")));
        out.line("new 1");
        out.flush();
        EXPECT_EQ(bytes_of(d / "out"), "older\n");
        EXPECT_EQ(bytes_of(d / "out.TMP"), "new 1\n");
        EXPECT_TRUE(out.close());
        EXPECT_EQ(bytes_of(d / "out"), "older\n");
    }
    EXPECT_EQ(bytes_of(d / "out"), "older\n");
    EXPECT_FALSE(fs::exists(d / "out.TMP"));
    common::PublishedFileSink out;
    ASSERT_TRUE(out.open(common::published_file(d / "out")));
    out.line("new 2");
    ASSERT_TRUE(out.publish());
    EXPECT_EQ(bytes_of(d / "out"), "new 2\n");
    EXPECT_EQ(mode_of(d / "out"), 0640);
    EXPECT_FALSE(fs::exists(d / "out.TMP"));
}

// A rename that fails (here: the file on another file system than its working file) leaves
// the older file as it was and the whole new file in its working file, which the sink keeps;
// taking the content back fails the same way, the file left as it was.
TEST(PublishedFile, RenameThatFailsKeepsTheOlderFileAndTheNewOne) {
    if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
    Folder store("/dev/shm"), work;
    if (fs::space(store.path).available < (1 << 20)) GTEST_SKIP() << "/dev/shm is full";
    put(store / "out", "older\n", 0640);
    common::PUBLISHED_FILE f;
    f.name = f.target = store / "out";
    f.working = work / "out.TMP";
    f.mode = 0640;
    put(f.working, "new\n");
    ASSERT_NE(::link(f.working.c_str(), (store / "probe").c_str()), 0);  // another file system
    ASSERT_EQ(errno, EXDEV);
    EXPECT_FALSE(common::publish_working_file(f));
    EXPECT_EQ(errno, EXDEV);
    EXPECT_EQ(bytes_of(store / "out"), "older\n");
    EXPECT_EQ(bytes_of(f.working), "new\n");
    EXPECT_FALSE(common::withdraw_to_working_file(f));
    EXPECT_EQ(bytes_of(store / "out"), "older\n");
    EXPECT_EQ(bytes_of(f.working), "new\n");

    {
        common::PublishedFileSink out;
        ASSERT_TRUE(out.open(f));
        out.line("newer");
        EXPECT_FALSE(out.publish());
        EXPECT_TRUE(out.kept());
        EXPECT_TRUE(out.failed());
    }
    EXPECT_EQ(bytes_of(store / "out"), "older\n");
    EXPECT_EQ(bytes_of(f.working), "newer\n");
    EXPECT_EQ(mode_of(f.working), 0640);
    EXPECT_EQ(common::kept_working_file_text(f), "The new file is kept whole in " + f.working);
}

// A name whose working name would not fit the folder's limit on names (255 bytes here) is
// written in place; one four bytes shorter still has its working file.
TEST(PublishedFile, NameWithoutRoomForItsWorkingNameIsWrittenInPlace) {
    Folder d;
    const long most = ::pathconf(d.path.c_str(), _PC_NAME_MAX);
    ASSERT_GT(most, 8);
    for (long length = most - 5; length <= most; ++length) {
        SCOPED_TRACE(length);
        const std::string name = d / std::string(std::size_t(length), 'm');
        for (const bool exists : {false, true}) {
            if (exists) put(name, "older\n");
            const common::PUBLISHED_FILE f = common::published_file(name);
            EXPECT_EQ(f.inPlace(), length + 4 > most);
            EXPECT_EQ(f.noWorkingName, length + 4 > most);
            EXPECT_EQ(f.written(), length + 4 > most ? name : name + ".TMP");
            EXPECT_EQ(common::working_name_problem(f), "");
            common::PublishedFileSink out;
            ASSERT_TRUE(out.open(f));
            out.line("new");
            ASSERT_TRUE(out.publish());
            EXPECT_EQ(bytes_of(name), "new\n");
        }
    }
}

// A link at an output's name is followed by the run only where the system would follow it with
// protected links on: not a link in a world-writable folder with the sticky bit that neither the
// user nor the folder's owner made. Such an output is opened by its name, as it stands. A file
// there that neither the user nor the folder's owner owns is written in place too, by root as by
// any user: the system guards it against the opens of others (protected regular files), and a
// rename over it would get round that.
TEST(PublishedFile, LinkPlantedInASharedFolderIsLeftToTheSystem) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs to give links other owners";
    struct Case {
        const char* what;
        int folderMode;
        uid_t folderOwner, linkOwner;  // of the link, or of the file where file is set
        bool followed;                 // followed, or published by a rename
        bool file = false;             // a regular file stands in the folder, no link
    };
    const uid_t other = 1, third = 2;
    const Case cases[] = {
        {"planted by another user in a shared folder", 01777, 0, other, false},
        {"made by the user in a shared folder", 01777, 0, 0, true},
        {"made by the shared folder's owner", 01777, third, third, true},
        {"of another user in a folder without the sticky bit", 0777, 0, other, true},
        {"of another user in a sticky folder others may not write", 01755, 0, other, true},
        {"a file of another user in a shared folder", 01777, 0, other, false, true},
        {"a file of the user in a shared folder", 01777, 0, 0, true, true},
        {"a file of the shared folder's owner", 01777, third, third, true, true},
        {"a file of another user in a folder without the sticky bit", 0777, 0, other, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folder d;
        fs::create_directory(d.path / "shared");
        fs::create_directory(d.path / "home");
        put(d / "home/result", "the user's file\n", 0644);
        ASSERT_EQ(::chown((d / "shared").c_str(), c.folderOwner, 0), 0);
        ASSERT_EQ(::chmod((d / "shared").c_str(), mode_t(c.folderMode)), 0);
        const std::string link = d / "shared/out";
        if (c.file)
            put(link, "a file in the folder\n", 0666);
        else
            fs::create_symlink(d / "home/result", link);
        ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, 0), 0);
        // The same link reached through a link of the user's own.
        fs::create_symlink(link, d / "mine");
        for (const std::string& name : {link, d / "mine"}) {
            const common::PUBLISHED_FILE f = common::published_file(name);
            EXPECT_EQ(f.inPlace(), !c.followed) << name;
            EXPECT_EQ(f.target, c.file ? link : c.followed ? d / "home/result" : name) << name;
        }
    }
}

// A file mounted on its name (a bind mount of a file) cannot be replaced by a rename: it is
// written in place, known when it is named.
TEST(PublishedFile, FileMountedOnItsNameIsWrittenInPlace) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs to mount";
    Folder d;
    put(d / "store", "older\n");
    put(d / "out", "under the mount\n");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // 2: no mount namespace of its own here; 0: written in place; 1: not.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount((d / "store").c_str(), (d / "out").c_str(), nullptr, MS_BIND, nullptr) != 0)
            ::_exit(2);
        const bool inPlace = common::published_file(d / "out").inPlace();
        const bool plain = !common::published_file(d / "store").inPlace();
        ::_exit(inPlace && plain ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no mount namespace";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A file made in place of a published one gets its permission bits; an existing one is
// emptied as it is; another kind of file is left alone.
TEST(PublishedFile, EmptiedFileKeepsOrTakesThePermissions) {
    Folder d;
    ASSERT_TRUE(common::empty_regular_file(d / "made", true, common::FILE_ATTRIBUTES{0660, -1, -1}));
    EXPECT_EQ(mode_of(d / "made"), 0660);
    put(d / "kept", "factors\n", 0600);
    ASSERT_TRUE(common::empty_regular_file(d / "kept", false, common::FILE_ATTRIBUTES{0644, -1, -1}));
    EXPECT_EQ(bytes_of(d / "kept"), "");
    EXPECT_EQ(mode_of(d / "kept"), 0600);
    EXPECT_TRUE(common::empty_regular_file(d / "absent", false));
    EXPECT_FALSE(fs::exists(d / "absent"));
    fs::create_directory(d / "folder");
    EXPECT_TRUE(common::empty_regular_file(d / "folder", true));
    EXPECT_TRUE(fs::is_directory(d / "folder"));
}

}  // namespace
