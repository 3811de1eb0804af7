// Two names of one file: through a relative folder, a link, or not yet existing; and names
// that cannot name a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "common/file_identity.hpp"

namespace common {
namespace {

namespace fs = std::filesystem;

TEST(SameFile, NamesOfOneFile) {
    const fs::path dir = fs::temp_directory_path() / ("same_file_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "sub");
    std::ofstream(dir / "a.txt") << "x\n";
    std::ofstream(dir / "b.txt") << "x\n";
    fs::create_symlink(dir / "a.txt", dir / "link.txt");
    const std::string a = (dir / "a.txt").string();
    EXPECT_TRUE(same_file(a, (dir / "sub" / ".." / "a.txt").string()));
    EXPECT_TRUE(same_file(a, (dir / "link.txt").string()));
    EXPECT_FALSE(same_file(a, (dir / "b.txt").string()));
    // Names of a file that does not exist yet.
    EXPECT_TRUE(same_file((dir / "new.txt").string(), (dir / "sub" / ".." / "new.txt").string()));
    EXPECT_FALSE(same_file((dir / "new.txt").string(), a));
    // A link, relative or through a folder link, to a file that a run would create through it.
    fs::create_symlink("new.txt", dir / "to_new.txt");
    fs::create_directory_symlink(dir / "sub", dir / "sublink");
    fs::create_symlink("../new.txt", dir / "sub" / "up_new.txt");
    EXPECT_TRUE(same_file((dir / "to_new.txt").string(), (dir / "new.txt").string()));
    EXPECT_TRUE(same_file((dir / "sublink" / "up_new.txt").string(), (dir / "new.txt").string()));
    EXPECT_FALSE(same_file((dir / "to_new.txt").string(), (dir / "other.txt").string()));
    // A loop of links names no file that another name reaches.
    fs::create_symlink("loop2", dir / "loop1");
    fs::create_symlink("loop1", dir / "loop2");
    EXPECT_FALSE(same_file((dir / "loop1").string(), (dir / "new.txt").string()));
    EXPECT_FALSE(same_file("", ""));
    fs::remove_all(dir);
}

// One file under several names (link, hard link, "." and ".." in the folders, a file not
// made yet) against two different files.
TEST(SameFile, HardLinkAndLinkAgainstTwoFiles) {
    const fs::path dir = fs::path(::testing::TempDir()) / ("same_file_hard_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "sub");
    { std::ofstream(dir / "a.par") << "x\n"; }
    { std::ofstream(dir / "b.par") << "x\n"; }
    fs::create_symlink(dir / "a.par", dir / "link.par");
    fs::create_hard_link(dir / "a.par", dir / "hard.par");
    const std::string a = (dir / "a.par").string();
    EXPECT_TRUE(same_file(a, (dir / "link.par").string()));
    EXPECT_TRUE(same_file(a, (dir / "hard.par").string()));
    EXPECT_TRUE(same_file(a, (dir / "sub" / ".." / "a.par").string()));
    EXPECT_TRUE(same_file((dir / "new.LOG").string(), (dir / "." / "new.LOG").string()));
    EXPECT_FALSE(same_file(a, (dir / "b.par").string()));
    EXPECT_FALSE(same_file(a, (dir / "new.LOG").string()));
    fs::remove_all(dir);
}

// A working name is taken by its own name: a link standing there is removed before the file is
// made, so it is never the file it leads to. It is another file only where that file's name,
// or a link on the way to it, is the working name itself, or where a file that is no link
// stands at the working name and is that file.
TEST(SameFileByName, WorkingNameIsNotFollowed) {
    const fs::path dir = fs::path(::testing::TempDir()) / ("same_file_by_name_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "sub");
    std::ofstream(dir / "result") << "x\n";
    std::ofstream(dir / "input") << "x\n";
    fs::create_symlink("result", dir / "w1.TMP");            // a working name's link to a result
    fs::create_symlink("/dev/null", dir / "w2.TMP");         // two working names' links to one file
    fs::create_symlink("/dev/null", dir / "w3.TMP");
    fs::create_symlink("w4.TMP", dir / "via");               // a result's link to a working name
    fs::create_hard_link(dir / "input", dir / "w5.TMP");     // a file standing at a working name
    fs::create_directory_symlink(dir / "sub", dir / "sublink");
    fs::create_directories(dir / "sub" / "inner");
    fs::create_directory_symlink("sub/inner", dir / "deep");  // deep/.. is sub, not dir
    const auto p = [&](const std::string& name) { return (dir / name).string(); };
    struct Case {
        std::string a;
        bool aOwn;
        std::string b;
        bool bOwn;
        bool same;
    } cases[] = {
        {p("w1.TMP"), true, p("result"), false, false},
        {p("w1.TMP"), false, p("result"), false, true},  // followed, as a result's name is
        {p("w2.TMP"), true, p("w3.TMP"), true, false},
        {p("w2.TMP"), true, "/dev/null", false, false},
        {p("w4.TMP"), true, p("via"), false, true},
        {p("w4.TMP"), true, p("sub/../w4.TMP"), true, true},
        {p("sublink/w6.TMP"), true, p("sub/w6.TMP"), true, true},  // its folder is resolved
        {p("deep/../w4.TMP"), true, p("sub/w4.TMP"), true, true},    // ".." taken after the link
        {p("deep/../w4.TMP"), true, p("w4.TMP"), true, false},
        {p("w5.TMP"), true, p("input"), false, true},
        {p("w1.TMP"), true, p("w1.TMP"), true, true},
        {p("w1.TMP"), true, "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a + (c.aOwn ? " (own name)" : "") + " / " + c.b + (c.bOwn ? " (own name)" : ""));
        EXPECT_EQ(same_file_by_name(c.a, c.aOwn, c.b, c.bOwn), c.same);
        EXPECT_EQ(same_file_by_name(c.b, c.bOwn, c.a, c.aOwn), c.same);
    }
    fs::remove_all(dir);
}

// The file that a name opened for writing leads to: links at its end followed, relative ones
// from their own folder, to a file not there yet too; a name that is no link is itself. The
// links here are the user's own, which no guard stops.
TEST(UnguardedLinkTarget, FollowsTheLinksAtTheEnd) {
    const fs::path dir = fs::path(::testing::TempDir()) / ("unguarded_link_target_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "store");
    fs::create_symlink("store/b.mod", dir / "a.mod");        // relative, to a file not there yet
    fs::create_symlink("c.mod", dir / "store" / "b.mod");    // relative to the link's own folder
    fs::create_symlink(dir / "store", dir / "folder");       // a folder link inside the name
    const std::string d = dir.string();
    const auto target = [](const std::string& name) { return unguarded_link_target(name).value_or("(guarded)"); };
    EXPECT_EQ(target(d + "/a.mod"), d + "/store/c.mod");
    EXPECT_EQ(target(d + "/plain.mod"), d + "/plain.mod");
    EXPECT_EQ(target(d + "/folder/c.mod"), d + "/folder/c.mod");
    fs::create_symlink("loop2", dir / "loop1");
    fs::create_symlink("loop1", dir / "loop2");
    const std::string loopEnd = target(d + "/loop1");  // the walk ends
    EXPECT_TRUE(loopEnd == d + "/loop1" || loopEnd == d + "/loop2") << loopEnd;
    EXPECT_EQ(target(""), "");
    fs::remove_all(dir);
}

// Names that no file can carry as written: a NUL (the system ends the name there) and the
// other control characters; every printable character, blanks and bytes above 127 included,
// is part of a good name.
TEST(BadFileName, ControlCharactersOnly) {
    const struct {
        std::string name;
        bool bad;
    } cases[] = {
        {"out.mod", false},
        {"my model (2).mod", false},
        {"mod\xe8le.mod", false},
        {std::string("out.mod\0x", 9), true},
        {"out\t.mod", true},
        {"out.mod\n", true},
        {"\x1f", true},
        {"out\x7f", true},
    };
    for (const auto& c : cases) EXPECT_EQ(bad_file_name(c.name), c.bad) << c.name;
}

}  // namespace
}  // namespace common
