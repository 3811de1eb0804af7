#pragma once
// Small TEM files written into a scratch folder for the reader tests.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace pelgrin::tem_file::testing {

class ScratchDir {
public:
    ScratchDir() {
        static int serial = 0;
        dir_ = std::filesystem::temp_directory_path() /
               ("pelgrin_tem_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
        std::filesystem::create_directories(dir_);
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    // Writes the records with LF (or CRLF) line ends and returns the file's path.
    std::string write(const std::string& name, const std::vector<std::string>& records, bool crlf = false) const {
        const auto path = dir_ / name;
        std::ofstream f(path, std::ios::binary);
        for (const auto& r : records) f << r << (crlf ? "\r\n" : "\n");
        return path.string();
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

private:
    std::filesystem::path dir_;
};

}  // namespace pelgrin::tem_file::testing
