#pragma once
// A fresh working folder for one test: the forward passes touch DUMP.DAT in the working folder
// and the factor-file tests write beside it. Removed with everything in it at the end.
#include <filesystem>
#include <unistd.h>

namespace kalvor::forward::testing {

class ScopedFolder {
public:
    ScopedFolder() {
        char tmpl[] = "/tmp/kalvor_forward_XXXXXX";
        dir_ = mkdtemp(tmpl);
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    ~ScopedFolder() {
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(dir_);
    }
    ScopedFolder(const ScopedFolder&) = delete;
    ScopedFolder& operator=(const ScopedFolder&) = delete;

private:
    std::filesystem::path dir_, old_;
};

}  // namespace kalvor::forward::testing
