#include "common/published_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>

#include "common/file_identity.hpp"

namespace common {

namespace {

std::string folder_of(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? "." : folder;
}

// Whether a new file of the run can be given this owner and group: root can give any; another
// user only its own, with its own group, one of its groups, or the group that a folder with
// the set-group-id bit gives every new file.
bool can_give_owner(uid_t owner, gid_t group, const struct stat& folder) {
    const uid_t me = ::geteuid();
    if (me == 0) return true;
    if (owner != me) return false;
    if (group == ::getegid()) return true;
    if ((folder.st_mode & S_ISGID) != 0 && folder.st_gid == group) return true;
    const int n = ::getgroups(0, nullptr);
    if (n <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(n));
    const int got = ::getgroups(n, groups.data());
    for (int i = 0; i < got; ++i)
        if (groups[std::size_t(i)] == group) return true;
    return false;
}

// Whether the file at path (no link) is mounted on its name (a bind mount of a file): a rename
// cannot replace it. The kernel says so where it can (5.8 on); elsewhere a file on another
// device than its folder is one.
bool mounted_on_its_name(const std::string& path, const struct stat& folder) {
    struct statx info {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &info) != 0) return false;
    if ((info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) return (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    return ::makedev(info.stx_dev_major, info.stx_dev_minor) != folder.st_dev;
}

}  // namespace

bool name_can_exist(const std::string& path) {
    const std::string folder = folder_of(path);
    const std::string last = std::filesystem::path(path).filename().string();
    const long most = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (most > 0 && last.size() > std::size_t(most)) return false;
    struct stat info {};
    return !(::lstat(path.c_str(), &info) != 0 && errno == ENAMETOOLONG);
}

PUBLISHED_FILE published_file(const std::string& name) {
    PUBLISHED_FILE f;
    f.name = name;
    f.target = name;
    if (name.empty()) return f;
    // A link that the system guards (planted by another user in a shared folder) is not followed
    // by the run: the file is opened by its name, and the system's own open decides.
    const std::optional<std::string> target = unguarded_link_target(name);
    if (!target) return f;
    f.target = *target;
    struct stat info {};
    const bool exists = ::stat(f.target.c_str(), &info) == 0;
    // A name that is there but leads nowhere (a loop of links) is opened as it is.
    if (!exists && ::lstat(f.target.c_str(), &info) == 0) return f;
    // A device, a FIFO, a folder or a file the run may not write is opened as it is; so is a
    // file with another name (a hard link), which would keep the older file after a rename.
    if (exists && !(S_ISREG(info.st_mode) && ::access(f.target.c_str(), W_OK) == 0 && info.st_nlink == 1)) return f;
    const std::string folder = folder_of(f.target);
    struct stat folderInfo {};
    if (::access(folder.c_str(), W_OK | X_OK) != 0 || ::stat(folder.c_str(), &folderInfo) != 0) return f;
    // A file whose owner and group a new file of the run cannot take keeps them by being
    // written in place; so does a file mounted on its name, which no rename replaces, and a
    // file of another user in a shared folder, which the system's own open decides about (a
    // rename over it, root's included, would get round the system's guard).
    if (exists && (!can_give_owner(info.st_uid, info.st_gid, folderInfo) || mounted_on_its_name(f.target, folderInfo) ||
                   guarded_in_shared_folder(info, folderInfo)))
        return f;
    // A name within four bytes of the folder's limit has no working name.
    const std::string working = f.target + std::string(WORKING_SUFFIX);
    if (!name_can_exist(working)) {
        f.noWorkingName = true;
        return f;
    }
    f.working = working;
    if (exists) {
        f.mode = int(info.st_mode & 07777);
        f.owner = long(info.st_uid);
        f.group = long(info.st_gid);
    }
    return f;
}

std::string working_name_problem(const PUBLISHED_FILE& f) {
    if (f.inPlace()) return std::string();
    struct stat info {};
    if (::lstat(f.working.c_str(), &info) != 0) return std::string();
    if (S_ISDIR(info.st_mode)) return "a folder stands at that name";
    // In a folder with the sticky bit only the owner of a file (or of the folder) removes it.
    struct stat folder {};
    const uid_t me = ::geteuid();
    if (::stat(folder_of(f.working).c_str(), &folder) == 0 && (folder.st_mode & S_ISVTX) != 0 && me != 0 &&
        info.st_uid != me && folder.st_uid != me)
        return "a file of another user stands at that name";
    return std::string();
}

bool publish_working_file(const PUBLISHED_FILE& f) {
    if (f.inPlace()) return true;
    return std::rename(f.working.c_str(), f.target.c_str()) == 0;
}

bool withdraw_to_working_file(const PUBLISHED_FILE& f) {
    if (f.inPlace()) return false;
    return std::rename(f.target.c_str(), f.working.c_str()) == 0;
}

bool stage_in_place(PUBLISHED_FILE& f) {
    if (!f.inPlace() || f.noWorkingName || f.target.empty()) return false;
    struct stat info {};
    if (::stat(f.target.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || ::access(f.target.c_str(), W_OK) != 0)
        return false;
    const std::string working = f.target + std::string(WORKING_SUFFIX);
    if (::access(folder_of(f.target).c_str(), W_OK | X_OK) != 0 || !name_can_exist(working)) return false;
    f.working = working;
    f.copiedIn = true;
    return true;
}

bool copy_working_file_in(const PUBLISHED_FILE& f) {
    const int from = ::open(f.working.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (from < 0) return false;
    const int to = ::open(f.target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (to < 0) {
        const int err = errno;
        ::close(from);
        errno = err;
        return false;
    }
    // In chunks of up to 4 MiB: a file of usual size goes over in one write.
    struct stat info {};
    const std::size_t size = ::fstat(from, &info) == 0 && info.st_size > 0 ? std::size_t(info.st_size) : 1;
    std::vector<char> chunk(std::min(size, std::size_t(1) << 22));
    bool ok = true;
    for (;;) {
        const ssize_t got = ::read(from, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        std::size_t done = 0;
        while (ok && done < std::size_t(got)) {
            const ssize_t n = ::write(to, chunk.data() + done, std::size_t(got) - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) ok = false;
            else done += std::size_t(n);
        }
        if (!ok) break;
    }
    int err = ok ? 0 : errno;
    if (::close(to) != 0 && ok) {
        ok = false;
        err = errno;
    }
    ::close(from);
    errno = err;
    return ok;
}

std::string kept_working_file_text(const PUBLISHED_FILE& f) { return "The new file is kept whole in " + f.working; }

void remove_working_file(const PUBLISHED_FILE& f) {
    if (!f.inPlace()) ::unlink(f.working.c_str());
}

bool empty_regular_file(const std::string& path, bool create, const FILE_ATTRIBUTES& attrs) {
    struct stat info {};
    const bool exists = ::stat(path.c_str(), &info) == 0;
    if (exists ? !S_ISREG(info.st_mode) : !create) return true;
    int fd = -1;
    if (!exists) {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, attrs.mode >= 0 ? 0600 : 0666);
        if (fd >= 0) give_attributes(fd, attrs);
    }
    if (fd < 0) fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | (create ? O_CREAT : 0), 0666);
    return fd >= 0 && ::close(fd) == 0;
}

bool PublishedFileSink::open(const PUBLISHED_FILE& f) {
    discard();
    file_ = f;
    failed_ = kept_ = false;
    if (f.inPlace()) {
        f_ = std::fopen(f.name.c_str(), "wb");
        return f_ != nullptr;
    }
    const int fd = create_new_file(f.working, f.attributes());
    if (fd < 0) return false;
    pending_ = true;
    f_ = ::fdopen(fd, "wb");
    if (f_ == nullptr) {
        const int err = errno;
        ::close(fd);
        discard();
        errno = err;
        return false;
    }
    return true;
}

void PublishedFileSink::line(std::string_view text) {
    if (!f_) return;
    if (std::fwrite(text.data(), 1, text.size(), f_) != text.size() || std::fputc('\n', f_) == EOF) failed_ = true;
}

void PublishedFileSink::write(std::string_view bytes) {
    if (f_ && std::fwrite(bytes.data(), 1, bytes.size(), f_) != bytes.size()) failed_ = true;
}

void PublishedFileSink::flush() {
    if (f_ && std::fflush(f_) != 0) failed_ = true;
}

bool PublishedFileSink::close() {
    if (!f_) return !failed_;
    // A working file is on disk before it replaces the older file: a power cut after the
    // rename finds the whole new file, never a cut one.
    if (pending_ && (std::fflush(f_) != 0 || ::fsync(::fileno(f_)) != 0)) failed_ = true;
    if (std::fclose(f_) != 0) failed_ = true;
    f_ = nullptr;
    return !failed_;
}

bool PublishedFileSink::publish() {
    if (!close()) return false;
    if (!pending_) return true;
    pending_ = false;
    if (!publish_working_file(file_)) {
        // The whole new file stays in its working file, which the caller's message names.
        const int err = errno;
        failed_ = kept_ = true;
        errno = err;
        return false;
    }
    return true;
}

void PublishedFileSink::discard() {
    if (f_) std::fclose(f_);
    f_ = nullptr;
    if (pending_) remove_working_file(file_);
    pending_ = false;
}

}  // namespace common
