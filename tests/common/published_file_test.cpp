// Published files: a working file is a new regular file of the run whatever stood at its name,
// the file is published by a rename (or in place where the rename fails), and a file is written
// in place where a rename would change how it is shared.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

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

std::string bytes_of(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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

// Where the rename fails (here: the file on another file system than its working file, as a
// file mounted on its name is), the working file's bytes are written over the file in place and
// the working file goes; taking the content back works the same way.
TEST(PublishedFile, RenameThatFailsIsWrittenInPlace) {
    if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
    Folder store("/dev/shm"), work;
    if (fs::space(store.path).available < (1 << 20)) GTEST_SKIP() << "/dev/shm is full";
    put(store / "out", "older\n", 0640);
    fs::create_hard_link(store / "out", store / "watch");  // sees what is written into the file itself
    common::PUBLISHED_FILE f;
    f.name = f.target = store / "out";
    f.working = work / "out.TMP";
    f.mode = 0640;
    put(f.working, "new\n");
    ASSERT_NE(::link(f.working.c_str(), (store / "probe").c_str()), 0);  // another file system
    EXPECT_EQ(errno, EXDEV);
    ASSERT_TRUE(common::publish_working_file(f));
    EXPECT_EQ(bytes_of(store / "watch"), "new\n");
    EXPECT_FALSE(fs::exists(f.working));

    ASSERT_TRUE(common::withdraw_to_working_file(f));
    EXPECT_EQ(bytes_of(f.working), "new\n");
    EXPECT_EQ(mode_of(f.working), 0640);
    EXPECT_EQ(bytes_of(store / "watch"), "");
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
