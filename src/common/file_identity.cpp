#include "common/file_identity.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace common {

namespace {

namespace fs = std::filesystem;

// Whether the system guards the link at p against being followed: a link in a shared folder
// that another user may have planted there.
bool guarded_link(const fs::path& p) {
    struct stat link {}, folder {};
    if (::lstat(p.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return false;
    const fs::path parent = p.parent_path();
    if (::stat(parent.empty() ? "." : parent.c_str(), &folder) != 0) return false;
    return guarded_in_shared_folder(link, folder);
}

// The names a name leads through: itself and, when follow is set, each link's target in turn,
// each relative link taken from its own folder, until a name that is no link; a loop of links
// ends the walk where it stands. With guarded given, the walk stops at a link the system guards
// and sets *guarded.
std::vector<fs::path> link_chain(const fs::path& name, bool follow, bool* guarded = nullptr) {
    std::vector<fs::path> chain = {name};
    for (int hop = 0; follow && hop < 40; ++hop) {  // a loop of links ends the walk
        std::error_code e;
        const fs::path p = chain.back();
        if (!fs::is_symlink(fs::symlink_status(p, e)) || e) break;
        if (guarded != nullptr && guarded_link(p)) {
            *guarded = true;
            break;
        }
        const fs::path target = fs::read_symlink(p, e);
        if (e) break;
        chain.push_back(target.is_absolute() ? target : p.parent_path() / target);
    }
    return chain;
}

// The name that the links at the end of p lead to: the last of its link chain.
fs::path follow_links(const fs::path& p, bool* guarded = nullptr) { return link_chain(p, true, guarded).back(); }

fs::path resolved(const std::string& name, std::error_code& ec) {
    const fs::path p = fs::absolute(name, ec);
    if (ec) return {};
    return fs::weakly_canonical(follow_links(p), ec);
}

// A name as itself: absolute, its folder's links, "." and ".." resolved, its last part as given.
fs::path own_path(const fs::path& name) {
    std::error_code ec;
    const fs::path p = fs::absolute(name, ec);
    if (ec) return name;
    const fs::path folder = fs::weakly_canonical(p.parent_path(), ec);
    if (ec) return p.lexically_normal();
    return (folder / p.filename()).lexically_normal();
}

}  // namespace

bool same_file_by_name(const std::string& a, bool aOwn, const std::string& b, bool bOwn) {
    if (!aOwn && !bOwn) return same_file(a, b);
    if (a.empty() || b.empty()) return false;
    for (const fs::path& x : link_chain(a, !aOwn))
        for (const fs::path& y : link_chain(b, !bOwn))
            if (own_path(x) == own_path(y)) return true;
    // The same file at both, a link at an own name being a file of its own.
    struct stat ia {}, ib {};
    const bool hasA = (aOwn ? ::lstat(a.c_str(), &ia) : ::stat(a.c_str(), &ia)) == 0;
    const bool hasB = (bOwn ? ::lstat(b.c_str(), &ib) : ::stat(b.c_str(), &ib)) == 0;
    return hasA && hasB && ia.st_dev == ib.st_dev && ia.st_ino == ib.st_ino;
}

std::optional<std::string> unguarded_link_target(const std::string& name) {
    if (name.empty()) return name;
    bool guarded = false;
    const fs::path target = follow_links(fs::path(name), &guarded);
    if (guarded) return std::nullopt;
    return target.string();
}

bool same_file(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    std::error_code ec;
    if (fs::equivalent(a, b, ec) && !ec) return true;
    std::error_code ea, eb;
    const fs::path pa = resolved(a, ea);
    const fs::path pb = resolved(b, eb);
    return !ea && !eb && pa.lexically_normal() == pb.lexically_normal();
}

bool guarded_in_shared_folder(const struct stat& file, const struct stat& folder) {
    constexpr mode_t shared = S_ISVTX | S_IWOTH;
    return (folder.st_mode & shared) == shared && file.st_uid != ::geteuid() && file.st_uid != folder.st_uid;
}

bool bad_file_name(std::string_view name) {
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 32 || c == 127) return true;
    }
    return false;
}

}  // namespace common
