#include "kalvor/driver/output_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "common/file_identity.hpp"
#include "kalvor/driver/run_frame.hpp"
#include "kalvor/inversion/cell_pointers.hpp"

namespace kalvor::driver {

namespace {

constexpr const char* WORKING_SUFFIX = ".TMP";

}  // namespace

PUBLISHED_FILE published_file(const std::string& name) {
    PUBLISHED_FILE f;
    f.name = name;
    f.target = common::link_target(name);
    if (f.target.empty()) return f;
    struct stat info {};
    const bool exists = ::stat(f.target.c_str(), &info) == 0;
    // A name that is there but leads nowhere (a loop of links) is opened as it is.
    if (!exists && ::lstat(f.target.c_str(), &info) == 0) return f;
    if (exists && !(S_ISREG(info.st_mode) && ::access(f.target.c_str(), W_OK) == 0)) return f;
    const std::filesystem::path folder = std::filesystem::path(f.target).parent_path();
    if (::access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) != 0) return f;
    f.working = f.target + WORKING_SUFFIX;
    if (exists) f.mode = int(info.st_mode & 07777);
    return f;
}

void name_published_files(RUN_STATE& st) {
    st.d.modelFile = published_file(file_path(st.s.OUTPFILE));
    st.d.factorFile = published_file(file_path(inversion::factor_file_name(st.s.OUTPFILE)));
}

Lines published_file_names(const RUN_STATE& st) {
    Lines names;
    const auto add = [&names](const PUBLISHED_FILE& f) {
        names.push_back(f.name);
        if (!f.inPlace()) names.push_back(f.working);
    };
    add(st.d.modelFile);
    add(st.d.factorFile);
    return names;
}

bool publish_working_file(const PUBLISHED_FILE& f) {
    if (f.mode >= 0) ::chmod(f.working.c_str(), mode_t(f.mode));
    return std::rename(f.working.c_str(), f.target.c_str()) == 0;
}

bool empty_regular_file(const std::string& path, bool create) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 ? !S_ISREG(info.st_mode) : !create) return true;
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | (create ? O_CREAT : 0), 0666);
    return fd >= 0 && ::close(fd) == 0;
}

void remove_working_files(const RUN_STATE& st, bool model, bool factors) {
    if (model && !st.d.modelFile.inPlace()) ::unlink(st.d.modelFile.working.c_str());
    if (factors && !st.d.factorFile.inPlace()) ::unlink(st.d.factorFile.working.c_str());
}

}  // namespace kalvor::driver
