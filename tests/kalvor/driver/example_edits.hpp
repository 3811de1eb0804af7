#pragma once
// The kalvor example (examples/kalvor) copied into a folder with some of its texts replaced,
// and the control file of a run on it: the tests that run the built program on variants of
// the example build their folders with these.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "driver_support.hpp"

namespace kalvor_driver_test {

inline const fs::path EXAMPLES = fs::path(TEM_TEST_DATA_DIR) / ".." / "examples";

// A text of an example file and what replaces it (the first occurrence).
struct Edit {
    std::string file, from, to;
};

// Applies the edits to the files of folder dir.
inline void edit_files_in(const fs::path& dir, const std::vector<Edit>& edits) {
    for (const Edit& e : edits) {
        std::ifstream in(dir / e.file, std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        const auto at = all.find(e.from);
        ASSERT_NE(at, std::string::npos) << e.file << ": " << e.from;
        all.replace(at, e.from.size(), e.to);
        std::ofstream(dir / e.file, std::ios::binary) << all;
    }
}

// Applies the edits to the files of the current folder.
inline void edit_in_place(const std::vector<Edit>& edits) { edit_files_in(fs::current_path(), edits); }

// Copies the example's files into folder dir and applies the edits there.
inline void copy_example_into(const fs::path& dir, const std::vector<Edit>& edits) {
    for (const auto& e : fs::directory_iterator(EXAMPLES / "kalvor")) fs::copy(e.path(), dir / e.path().filename());
    edit_files_in(dir, edits);
}

inline void copy_example_with(const std::vector<Edit>& edits) { copy_example_into(fs::current_path(), edits); }

// The control file of a run on the example's data (invert.par) with SMIN 1000: data type
// ("4" the default mode, "-4" linear mode), input model, iterations, output model and run
// code (control record 2: "1" a unit-property inversion, "2" contact geometry, ...).
inline Lines example_control(const std::string& type, const std::string& in, int iterations, const std::string& out,
                             const std::string& runCode = "1") {
    return Lines{type + " 0 90 1000 0", "0 1 " + runCode, "none", in, std::to_string(iterations) + " 1.0", "0.1 1.0",
                 "invert.par", out};
}

// The example with the models of the inversion sequences: blockB.mod, the example's block at 1000.5 mS/m
// (just above SMIN, so with hybrid cells); geo.mod, the example with the block's top and base
// free to move (interface flags 0) in both its columns; and thick.mod, the example with its
// block reaching 50 m below the surface instead of 100 m (other hybrid cells, so other factors:
// the factors depend on which cells are hybrid and on their shape, not on their conductivity).
inline void copy_example_and_models(const fs::path& dir) {
    copy_example_into(dir, {});
    fs::copy(dir / "conductor.mod", dir / "blockB.mod");
    fs::copy(dir / "conductor.mod", dir / "geo.mod");
    fs::copy(dir / "conductor.mod", dir / "thick.mod");
    const std::string fixed = "200.00 1.01 100.00 1.02", free = "200.00 0.01 100.00 0.02",
                      thick = "200.00 1.01 50.00 1.02";
    edit_files_in(dir, {{"blockB.mod", "0.200000E+04 ", "0.100050E+04 "},
                        {"geo.mod", fixed, free},
                        {"geo.mod", fixed, free},
                        {"thick.mod", fixed, thick},
                        {"thick.mod", fixed, thick}});
}

}  // namespace kalvor_driver_test
