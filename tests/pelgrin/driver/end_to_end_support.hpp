#pragma once
// End-to-end runs of the built pelgrin executable: a TEM file written into a fresh folder,
// the program run there (no shell), and the moment data file read back as numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "../../support/program_run.hpp"
#include "processing_support.hpp"

namespace pelgrin_driver_test {

using tem_test::ProgramRun;

// Runs pelgrin with args in folder dir, standard output into dir/console.txt.
inline ProgramRun run_pelgrin(const fs::path& dir, const std::vector<std::string>& args) {
    return tem_test::run_program("pelgrin", dir, args);
}

// The numbers of every station row of a moment data file (comment, LINE and column-name
// records left out).
inline std::vector<std::vector<double>> moment_rows(const Lines& file) {
    std::vector<std::vector<double>> rows;
    bool afterColumns = false;
    for (const auto& l : file) {
        if (l.empty() || l[0] == '/' || l.rfind("LINE", 0) == 0 || l.rfind("#", 0) == 0) continue;
        if (l.find("RXX") != std::string::npos) {
            afterColumns = true;
            continue;
        }
        if (!afterColumns) continue;
        std::istringstream in(l);
        std::vector<double> v;
        for (std::string w; in >> w;) v.push_back(std::strtod(w.c_str(), nullptr));
        rows.push_back(v);
    }
    return rows;
}

// Column of a moment file by name (0-based), from its column-name record; -1 when absent.
inline int moment_column(const Lines& file, const std::string& name) {
    for (const auto& l : file) {
        if (l.find("RXX") == std::string::npos || l[0] == '/') continue;
        std::istringstream in(l);
        int k = 0;
        for (std::string w; in >> w; ++k)
            if (w == name) return k;
    }
    return -1;
}

// A TEM survey file. Keyword records as given (the line name in the second block),
// channel centres and widths in ms, column names, data records.
struct TemFile {
    std::string title = "Pelgrin end-to-end survey";
    std::vector<std::string> keywords;
    std::vector<double> times, widths;
    std::string columns;
    Lines data;

    Lines lines() const {
        Lines l{title};
        for (std::size_t i = 0; i < keywords.size(); ++i)
            l.push_back(keywords[i] + (i + 1 < keywords.size() ? " &" : ""));
        auto list = [](const std::vector<double>& v) {
            std::ostringstream s;
            s.precision(10);
            for (std::size_t i = 0; i < v.size(); ++i) s << (i ? "," : "") << v[i];
            return s.str();
        };
        l.push_back("/TIMES(ms)=" + list(times));
        l.push_back("/TIMESWIDTH(ms)=" + list(widths));
        l.push_back(columns);
        l.insert(l.end(), data.begin(), data.end());
        return l;
    }
};

// Folder of one end-to-end run (kept apart from the test process's working folder).
class RunFolder {
public:
    explicit RunFolder(const std::string& tag) {
        static int serial = 0;
        dir_ = fs::temp_directory_path() /
               ("pelgrin_e2e_" + tag + "_" + std::to_string(::getpid()) + "_" + std::to_string(++serial));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    ~RunFolder() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    const fs::path& path() const { return dir_; }
    // Writes the TEM file, runs pelgrin on it and returns the run; the moment file lines in mom.
    ProgramRun convert(const TemFile& tem, const std::vector<std::string>& keywords, Lines& mom,
                       const std::string& name = "line.tem") {
        write_file(dir_ / name, tem.lines());
        std::vector<std::string> args{name};
        args.insert(args.end(), keywords.begin(), keywords.end());
        ProgramRun r = run_pelgrin(dir_, args);
        const std::string base = name.substr(0, name.rfind('.'));
        mom = read_file(dir_ / (base + "_MOM.XYZ"));
        return r;
    }

private:
    fs::path dir_;
};

}  // namespace pelgrin_driver_test
