#include "common/file_identity.hpp"

#include <filesystem>
#include <system_error>

namespace common {

namespace {

namespace fs = std::filesystem;

// The file a name leads to: the absolute path, a link at its end followed even when what
// it points to does not exist yet (a file opened for writing through the link is created
// there), then "." and ".." and the links of the existing folders resolved.
fs::path follow_links(fs::path p) {
    for (int hop = 0; hop < 40; ++hop) {  // a loop of links ends the walk
        std::error_code e;
        if (!fs::is_symlink(fs::symlink_status(p, e)) || e) break;
        const fs::path target = fs::read_symlink(p, e);
        if (e) break;
        p = target.is_absolute() ? target : p.parent_path() / target;
    }
    return p;
}

fs::path resolved(const std::string& name, std::error_code& ec) {
    const fs::path p = fs::absolute(name, ec);
    if (ec) return {};
    return fs::weakly_canonical(follow_links(p), ec);
}

}  // namespace

std::string link_target(const std::string& name) {
    if (name.empty()) return name;
    return follow_links(fs::path(name)).string();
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

bool bad_file_name(std::string_view name) {
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 32 || c == 127) return true;
    }
    return false;
}

}  // namespace common
