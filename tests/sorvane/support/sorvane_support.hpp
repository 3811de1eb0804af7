#pragma once
// Test helpers for Sorvane: a console and log held in memory, a fresh folder per test,
// files written and read back as lines, and a parameter file built record by record.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../../support/program_run.hpp"
#include "common/io_context.hpp"

namespace sorvane_test {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

struct Console {
    common::StringSink out, log;
    common::IoContext ctx{out, log};
    Lines lines() const { return out.lines(); }
    Lines logLines() const { return log.lines(); }
};

// A fresh folder, removed with the object (not entered).
class TempFolder {
public:
    explicit TempFolder(const std::string& tag) {
        static int serial = 0;
        dir_ = fs::temp_directory_path() /
               ("sorvane_" + tag + "_" + std::to_string(::getpid()) + "_" + std::to_string(++serial));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    const fs::path& path() const { return dir_; }
    std::string operator/(const std::string& leaf) const { return (dir_ / leaf).string(); }

private:
    fs::path dir_;
};

// A fresh folder that is the working folder while the object lives.
class WorkFolder : public TempFolder {
public:
    explicit WorkFolder(const std::string& tag) : TempFolder(tag), old_(fs::current_path()) { fs::current_path(path()); }
    ~WorkFolder() {
        std::error_code ec;
        fs::current_path(old_, ec);
    }

private:
    fs::path old_;
};

inline void write_file(const fs::path& p, const Lines& lines) {
    std::ofstream out(p, std::ios::binary);
    for (const auto& l : lines) out << l << '\n';
}

inline Lines read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    Lines out;
    for (std::string s; std::getline(in, s);) out.push_back(s);
    return out;
}

inline std::string read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs f, which must take the fatal exit; returns the console lines.
inline Lines expectStop(Console& con, const std::function<void(common::IoContext&)>& f) {
    EXPECT_THROW(f(con.ctx), common::FatalStop);
    return con.lines();
}

// The lines of an error block followed by the converters' fatal exit.
inline Lines withStop(Lines lines) {
    lines.insert(lines.end(), {"  ", " Stopped on error", "  "});
    return lines;
}

// The last n lines of v.
inline Lines tail(const Lines& v, std::size_t n) {
    return Lines(v.end() - std::ptrdiff_t(std::min(n, v.size())), v.end());
}

inline bool contains(const Lines& lines, const std::string& l) {
    return std::find(lines.begin(), lines.end(), l) != lines.end();
}

// Records 1 to 13 of a parameter file with an identifier, the data file named dataFile;
// record k is entry k-1, so a test replaces the record it is about.
inline Lines records_1_to_13(const std::string& dataFile) {
    return {"#KALV# Sorvane test", "Test survey", dataFile,  "12", "1 2 3 4 5 9 0 0 0 0", "0 100000",
            "-1e7 1e7 -1e7 1e7",   "1",           "0 0",      "25 1e5 100", "0 50", "2", "0 20 30"};
}

// A complete parameter file: records 1 to 13 (five channels), the channel block and the
// processing records.
inline Lines complete_parameter_file(const std::string& dataFile) {
    Lines f = records_1_to_13(dataFile);
    for (int i = 1; i <= 5; ++i) f.push_back(std::to_string(100 * i) + " 50 5 0");
    f.insert(f.end(), {"10 0.05 1e-3 0", "8", "0.01 1.0", "5 0", "1 0 2", "0", "800 40"});
    return f;
}

// A data file for complete_parameter_file: one line of two stations, every channel read,
// so that a run on the two writes two rows.
inline Lines complete_data_file() {
    return {"/ LINE X Y ALT CH1 CH2 CH3 CH4 CH5", "10 1000 5000 30 5 4 3 2 1", "10 1000 5020 30 5 4 3 2 1"};
}

inline tem_test::ProgramRun run_sorvane(const fs::path& dir, const std::vector<std::string>& args,
                                        const std::optional<std::string>& stdinText = std::nullopt) {
    return tem_test::run_program("sorvane", dir, args, stdinText);
}

// The example copied into dir with the modelling parameter file (output format bit 0) and the
// height-corrected file selected: a plain launch ("sorvane survey.par") publishes its three
// results, ALL_RESULTS, in that order.
inline const std::vector<std::string> ALL_RESULTS = {"survey_MOM.XYZ", "survey_TEM_moment.par",
                                                     "survey_height_corrected.bdb"};
inline void prepare_all_results(const fs::path& dir) {
    constexpr std::size_t FORMATS = 23, IHC = 24;
    fs::copy(fs::path(TEM_TEST_DATA_DIR) / ".." / "examples" / "sorvane", dir, fs::copy_options::recursive);
    Lines par = read_file(dir / "survey.par");
    par[FORMATS] = "1 0 3";
    par[IHC] = "-1";
    write_file(dir / "survey.par", par);
}

}  // namespace sorvane_test
