#include "common/new_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace common {

bool give_attributes(int fd, const FILE_ATTRIBUTES& attrs) {
    bool ok = true;
    if (attrs.owner >= 0 || attrs.group >= 0) {
        struct stat info {};
        if (::fstat(fd, &info) != 0) return false;
        const bool owner = attrs.owner >= 0 && uid_t(attrs.owner) != info.st_uid;
        const bool group = attrs.group >= 0 && gid_t(attrs.group) != info.st_gid;
        if ((owner || group) &&
            ::fchown(fd, owner ? uid_t(attrs.owner) : uid_t(-1), group ? gid_t(attrs.group) : gid_t(-1)) != 0)
            ok = false;
    }
    if (attrs.mode >= 0 && ::fchmod(fd, mode_t(attrs.mode)) != 0) ok = false;
    return ok;
}

int create_new_file(const std::string& path, const FILE_ATTRIBUTES& attrs) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) errno = EISDIR;
        return -1;
    }
    // A file that stands in for another is private until it has that file's permission bits,
    // so that no other user opens what may become a private file in the meantime.
    const mode_t created = attrs.mode >= 0 ? 0600 : 0666;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, created);
    if (fd < 0) return -1;
    // The owner and group are those the run was found able to give when the file was named; a
    // file system that still refuses them (a root mapped to another user) keeps the new file's.
    give_attributes(fd, attrs);
    return fd;
}

}  // namespace common
