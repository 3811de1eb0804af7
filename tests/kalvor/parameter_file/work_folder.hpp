#pragma once
// A fresh temporary folder for one test (not entered: the routines take it as an
// argument), files written into it, and a context whose wait for Enter is counted.
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "common/io_context.hpp"

namespace kalvor_parameter_file_test {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

class WorkFolder {
public:
    WorkFolder() {
        static int serial = 0;
        dir_ = fs::temp_directory_path() /
               ("kalvor_par_" + std::to_string(::getpid()) + "_" + std::to_string(++serial));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    ~WorkFolder() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string path() const { return dir_.string(); }
    std::string file(const std::string& name) const { return (dir_ / name).string(); }
    void write(const std::string& name, const Lines& lines) const {
        std::ofstream out(dir_ / name, std::ios::binary);
        for (const auto& l : lines) out << l << '\n';
    }
    Lines read(const std::string& name) const {
        std::ifstream in(dir_ / name, std::ios::binary);
        Lines out;
        for (std::string s; std::getline(in, s);) out.push_back(s);
        return out;
    }

private:
    fs::path dir_;
};

// Console and log in memory; the terminal test and the waits are the test's.
struct Context {
    common::StringSink console, log;
    common::IoContext ctx{console, log};
    bool terminal = false;
    int waits = 0;
    Context() {
        ctx.stdinIsTerminal = [this] { return terminal; };
        ctx.readLine = [this] {
            ++waits;
            return std::optional<std::string>("");
        };
    }
};

}  // namespace kalvor_parameter_file_test
