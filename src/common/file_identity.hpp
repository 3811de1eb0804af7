#pragma once
// Whether two names denote one file, so that no program writes over one of its inputs,
// and whether a name can denote a file at all.
#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

namespace common {

// True when a and b name the same file: the same existing file (through links and
// relative folders), or, when either does not exist yet, the same absolute path once
// "." and ".." and links of the existing folders are resolved, and a link that points
// to a file not yet there is followed to it. An empty name names nothing.
bool same_file(const std::string& a, const std::string& b);

// same_file, where a name taken by its own name (aOwn, bOwn: a working name, at which whatever
// stands is removed before the file is made there) is not followed when it is a link: its
// folder is resolved, the link at the name itself is not. Such a name is the other file when it
// is one of the names the other's links lead through or to, or when a file that is no link
// stands at it and is the other file.
bool same_file_by_name(const std::string& a, bool aOwn, const std::string& b, bool bOwn);

// The file that name leads to when it is opened for writing: the links at its end followed
// (a link to a file not yet there included), each relative link taken from its own folder; name
// itself when it is no link. A loop of links ends the walk where it stands. No value when a link
// on the way may not be followed by the user: a link in a world-writable folder with the sticky
// bit that neither the user nor the folder's owner made. Where protected links are on
// (fs.protected_symlinks), the system refuses to follow such a link, planted by another user; a
// program that follows it itself, to write beside its target, would get round that guard.
std::optional<std::string> unguarded_link_target(const std::string& name);

// Whether file (a link or a file) stands in a world-writable folder with the sticky bit (a shared
// folder such as /tmp) and neither the run's user nor the folder's owner owns it: the system
// guards such a link against being followed, and such a file against an open by others
// (fs.protected_symlinks, fs.protected_regular).
bool guarded_in_shared_folder(const struct stat& file, const struct stat& folder);

// True when name holds a NUL or another control character (codes 0 to 31 and 127): the
// system would cut such a name at a NUL, so that different names open one file, and the
// other control characters make names that no listing shows as written.
bool bad_file_name(std::string_view name);

}  // namespace common
