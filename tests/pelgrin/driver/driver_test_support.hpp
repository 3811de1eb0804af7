#pragma once
// Helpers for the driver tests: a temporary folder that the test may make the working
// folder (the previous one is restored), whole-file reads and writes, and the phases
// of the averaging stretch run on a TEM text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../support/console_fixture.hpp"
#include "pelgrin/driver/cleaning_pass.hpp"
#include "pelgrin/driver/column_layout.hpp"
#include "pelgrin/driver/reading_table.hpp"

namespace pelgrin_test {

namespace fs = std::filesystem;

class TempFolder {
public:
    TempFolder() : saved_(fs::current_path()) {
        std::random_device rd;
        path_ = fs::temp_directory_path() / ("pelgrin_driver_" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ec;
        fs::current_path(saved_, ec);
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path saved_;
    fs::path path_;
};

inline void write_file(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

inline std::vector<std::string> read_lines(const std::string& path) {
    std::vector<std::string> out;
    std::istringstream s(read_file(path));
    for (std::string l; std::getline(s, l);) out.push_back(l);
    return out;
}

// Joins lines, each ended by LF (or CR LF).
inline std::string lines_text(const std::vector<std::string>& lines, const char* eol = "\n") {
    std::string s;
    for (const auto& l : lines) s += l + eol;
    return s;
}

// The averaging stretch's state after running phases on a TEM file.
struct Phases {
    pelgrin::driver::RUN_FILES files;
    pelgrin::driver::CLEANED_HEADER hdr;
    pelgrin::driver::WORKING_FILES work;
    pelgrin::driver::COLUMN_LAYOUT cols;
    pelgrin::driver::READING_TABLE tab;
};

// Writes text as line.tem into the folder and runs the cleaning pass, then, as asked,
// the column look-up and the reading pass. The working folder becomes the folder.
inline void run_phases(common::IoContext& ctx, const TempFolder& dir, const std::string& text, Phases& p,
                       int upTo = 3) {
    write_file(dir.file("line.tem"), text);
    p.files.TEMFILE = dir.file("line.tem");
    pelgrin::driver::cleaning_pass(ctx, p.files, p.hdr, p.work);
    if (upTo >= 2) pelgrin::driver::find_data_columns(ctx, p.hdr, p.cols);
    if (upTo >= 3) pelgrin::driver::read_data_records(ctx, p.hdr, p.cols, p.work, p.tab);
}

// A plain moving-loop TEM file: the given column record and data records under a
// header with three channel times.
inline std::string tem_text(const std::string& columns, const std::vector<std::string>& data,
                            const std::string& keywords = "LINE:100E CONFIG:MOVINGLOOP UNITS:nV/A CURRENT:10 "
                                                          "LSIDE:100 LSIDEACROSS:100 RXAREA:1") {
    std::vector<std::string> l{"/TIMES(MS)=0.1,0.2,0.4", "TEST FILE", "/TIMESWIDTH(MS)=0.05,0.1,0.2", keywords,
                               columns};
    l.insert(l.end(), data.begin(), data.end());
    return lines_text(l);
}

}  // namespace pelgrin_test
