// Two names of one file: through a relative folder, a link, or not yet existing.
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
    EXPECT_FALSE(same_file("", ""));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace common
