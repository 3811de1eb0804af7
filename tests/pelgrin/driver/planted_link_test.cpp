// A link at the moment data file's name in a shared folder (world-writable, with the sticky
// bit), planted there by another user, is not followed by the built pelgrin: the file is opened
// by its name, as an ordinary program opens it, and the system decides. Where protected links
// are on (fs.protected_symlinks = 1) that open is refused and the run stops; where they are off
// it writes through the link into the target in place. The run's own link is followed by the
// run itself, which publishes beside the target by a rename.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <set>

#include "../../support/syscall_kills.hpp"
#include "end_to_end_support.hpp"

namespace pelgrin_driver_test {
namespace {

const fs::path EXAMPLE = fs::path(TEM_TEST_DATA_DIR) / ".." / "examples" / "pelgrin" / "line10.tem";
const std::vector<std::string> ARGS = {"line10.tem", "PCERR:5", "SDMIN:0.01", "LSPAC:200"};
const std::string USERS_FILE = "the user's file\n";

using tem_test::bytes_of;
using tem_test::NOBODY;
using tem_test::NOBODY_ID;

std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// The system's setting for links in shared folders: 0 or 1, or no value when it cannot be read.
std::optional<int> protected_symlinks() {
    std::ifstream in("/proc/sys/fs/protected_symlinks");
    int v = -1;
    if (!(in >> v) || (v != 0 && v != 1)) return std::nullopt;
    return v;
}

// The folders of one run under a fresh parent that every user may pass through: "shared"
// (root's, 01777) with the TEM file, "home" (nobody's) with nobody's file "result", and at
// shared/line10_MOM.XYZ a link to that file owned by linkOwner. Removed with the object.
class PlantedLink {
public:
    explicit PlantedLink(uid_t linkOwner) {
        static int serial = 0;
        base_ = fs::temp_directory_path() /
                ("pelgrin_planted_" + std::to_string(::getpid()) + "_" + std::to_string(++serial));
        fs::remove_all(base_);
        fs::create_directories(shared());
        fs::create_directories(home());
        EXPECT_EQ(::chmod(base_.c_str(), 0755), 0);
        EXPECT_EQ(::chmod(shared().c_str(), 01777), 0);
        EXPECT_EQ(::chown(home().c_str(), NOBODY_ID, NOBODY_ID), 0);
        EXPECT_EQ(::chmod(home().c_str(), 0755), 0);
        std::ofstream(result(), std::ios::binary) << USERS_FILE;
        EXPECT_EQ(::chown(result().c_str(), NOBODY_ID, NOBODY_ID), 0);
        EXPECT_EQ(::chmod(result().c_str(), 0644), 0);
        fs::copy(EXAMPLE, shared() / "line10.tem");
        EXPECT_EQ(::chmod((shared() / "line10.tem").c_str(), 0644), 0);
        fs::create_symlink(result(), link());
        EXPECT_EQ(::lchown(link().c_str(), linkOwner, linkOwner), 0);
    }
    ~PlantedLink() {
        std::error_code ec;
        fs::remove_all(base_, ec);
    }
    PlantedLink(const PlantedLink&) = delete;
    PlantedLink& operator=(const PlantedLink&) = delete;
    fs::path shared() const { return base_ / "shared"; }
    fs::path home() const { return base_ / "home"; }
    fs::path result() const { return home() / "result"; }
    fs::path link() const { return shared() / "line10_MOM.XYZ"; }
    fs::path console() const { return base_ / "console.txt"; }

    // Runs pelgrin as nobody in the shared folder; its exit status (-1: it did not exit).
    int run_as_nobody() const {
        std::vector<std::string> argv = {"/usr/bin/timeout", "120"};
        argv.insert(argv.end(), NOBODY.begin(), NOBODY.end());
        argv.push_back(tem_test::program_exe("pelgrin"));
        argv.insert(argv.end(), ARGS.begin(), ARGS.end());
        const tem_test::ChildEnd end = tem_test::run_logged(argv, shared(), console(), {});
        return end.exited ? end.status : -1;
    }

private:
    fs::path base_;
};

std::string reference() {
    WorkFolder dir("planted_ref");
    fs::copy(EXAMPLE, "line10.tem");
    EXPECT_EQ(run_pelgrin(dir.path(), ARGS).status, 0);
    return bytes_of("line10_MOM.XYZ");
}

// A run of nobody whose moment data file's name is a link to nobody's own file. The link of
// another user (uid 1) is never followed by the run: the target keeps its inode, nothing new
// appears beside it, and the outcome is the system's (written through the link in place, or
// refused). The run's own link is followed by the run: a new file renamed over the target.
TEST(PelgrinPlantedLink, LinkOfAnotherUserInASharedFolderIsLeftToTheSystem) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give files to other users";
    if (::access(NOBODY[0].c_str(), X_OK) != 0) GTEST_SKIP() << NOBODY[0] << " is missing";
    const std::string ref = reference();
    ASSERT_FALSE(ref.empty());
    const std::optional<int> guard = protected_symlinks();
    struct Row {
        const char* what;
        uid_t linkOwner;
        bool planted;
    };
    for (const Row& row : {Row{"a link planted by another user", 1, true}, Row{"the run's own link", NOBODY_ID, false}}) {
        SCOPED_TRACE(row.what);
        const PlantedLink f(row.linkOwner);
        struct stat before {};
        ASSERT_EQ(::stat(f.result().c_str(), &before), 0);
        const int status = f.run_as_nobody();
        const std::string console = bytes_of(f.console());

        struct stat after {};
        ASSERT_EQ(::stat(f.result().c_str(), &after), 0);
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(f.link())));
        EXPECT_EQ(fs::read_symlink(f.link()), f.result());
        EXPECT_EQ(names_in(f.home()), std::set<std::string>{"result"});
        EXPECT_EQ(after.st_uid, NOBODY_ID);
        EXPECT_EQ(after.st_mode & 07777, 0644u);
        if (!row.planted) {
            EXPECT_EQ(status, 0) << console;
            EXPECT_EQ(bytes_of(f.result()), ref);
            EXPECT_NE(after.st_ino, before.st_ino) << "the run's own link: published by a rename beside the target";
            continue;
        }
        EXPECT_EQ(after.st_ino, before.st_ino) << "the planted link was followed by the run";
        // Where the setting cannot be read, the outcome is not known: only the above holds.
        if (!guard) continue;
        if (*guard == 0) {
            EXPECT_EQ(status, 0) << console;
            EXPECT_EQ(bytes_of(f.result()), ref);
        } else {
            EXPECT_EQ(status, 1) << console;
            EXPECT_EQ(bytes_of(f.result()), USERS_FILE);
        }
    }
}

}  // namespace
}  // namespace pelgrin_driver_test
