#pragma once
// Helpers for the processing-phase tests: a temporary working folder entered for one test,
// working files written by hand (averaged TEM file, line end points, proxy-station list) and
// read back, and a console that records the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "common/fortran_io/fio.hpp"
#include "common/io_context.hpp"

namespace pelgrin_driver_test {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// A fresh folder that is the working folder while the object lives.
class WorkFolder {
public:
    explicit WorkFolder(const std::string& tag) {
        static int serial = 0;
        dir_ = fs::temp_directory_path() /
               ("pelgrin_" + tag + "_" + std::to_string(::getpid()) + "_" + std::to_string(++serial));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        old_ = fs::current_path();
        fs::current_path(dir_);
    }
    ~WorkFolder() {
        std::error_code ec;
        fs::current_path(old_, ec);
        fs::remove_all(dir_, ec);
    }
    const fs::path& path() const { return dir_; }

private:
    fs::path dir_, old_;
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

struct Console {
    common::StringSink out;
    common::NullSink log;
    common::IoContext ctx{out, log};
    Lines lines() const { return out.lines(); }
    bool has(const std::string& l) const {
        for (const auto& x : out.lines())
            if (x == l) return true;
        return false;
    }
};

// Runs f; true when it took the fatal exit (status 1).
inline bool stops(const std::function<void()>& f) {
    try {
        f();
    } catch (const common::FatalStop& e) {
        EXPECT_EQ(e.status(), 1);
        return true;
    }
    return false;
}

// The lines of a block followed by the common fatal exit.
inline Lines with_stop(Lines l) {
    l.insert(l.end(), {"  ", " Stopped on error", "  "});
    return l;
}

// Lines from `from` on (the tail of a console).
inline Lines tail(const Lines& l, std::size_t n) {
    return n >= l.size() ? l : Lines(l.end() - std::ptrdiff_t(n), l.end());
}

// One record of the line end-point file.
inline std::string endpoint_record(double e1, double n1, double z1, double e2, double n2, double z2, double az,
                                   int index, const std::string& name) {
    return common::fio::formatLine("(6F10.1,F10.2,I10,1X,A)", e1, n1, z1, e2, n2, z2, az, index, name);
}

inline Lines endpoint_file(const Lines& records) {
    Lines l = {"E-start   N-start   LEV-start E-end     N-end     LEV-end  AzimuthDEG LineIndex Line/Hole_Name",
               "1         11        21        31        41        51        61        71        81",
               "==========----------==========----------==========----------==========----------==================>"};
    l.insert(l.end(), records.begin(), records.end());
    return l;
}

// One record of the proxy-station list.
inline std::string proxy_record(int line, double e, double n, double z, int proxy) {
    return common::fio::formatLine("(I6,4X,3E20.12,I10)", line, e, n, z, proxy);
}

inline Lines proxy_file(const Lines& records) {
    Lines l = {"LineIndex           E                   N                   RL          PROXYSTN"};
    l.insert(l.end(), records.begin(), records.end());
    return l;
}

// A reading of the averaged TEM file: line, position, component, channel values, raw error, proxy.
struct Row {
    int line;
    double e, n, z;
    std::string comp;
    std::vector<std::string> ch;  // channel items as written ("*" for missing)
    double eps;
    int proxy;
};

// The averaged working file: title, keyword record, times, widths, column names, rows.
inline Lines temp3_file(const std::string& keywords, const std::string& times, const std::string& widths,
                        int nch, const std::vector<Row>& rows, const std::string& extraColumns = "") {
    Lines l = {"Pelgrin test survey", keywords, times, widths};
    std::string cols = "LineIndex E N RL COMP";
    if (!extraColumns.empty()) cols += " " + extraColumns;
    for (int c = 1; c <= nch; ++c) cols += " CH" + std::to_string(c);
    cols += " EpsilonRL_SD PROXYSTN";
    l.push_back(cols);
    for (const Row& r : rows) {
        std::string s = common::fio::formatLine("(I6,4X,3E20.12,10X,A)", r.line, r.e, r.n, r.z, r.comp);
        for (const auto& v : r.ch) s += " " + v;
        s += common::fio::formatLine("(E23.8,E20.12)", r.eps, double(r.proxy));
        l.push_back(s);
    }
    return l;
}

}  // namespace pelgrin_driver_test
