#pragma once
// New files that a run makes in place of another file: created where nothing stands, never
// through a link, and given the permission bits, owner and group of the file they stand in
// for on their descriptor (never through the name, which another process could change).
#include <string>

namespace common {

// What a new file that stands in for another is given: its permission bits, owner and group
// (-1: left as the file was created).
struct FILE_ATTRIBUTES {
    int mode = -1;
    long owner = -1, group = -1;
};

// Creates path as a new, empty regular file: what stands at the name is removed first (a link
// itself, never its target; a FIFO, a device, a file), then the file is created exclusively,
// never through a link (private, 0600, where attrs give permission bits), and given attrs.
// Returns the descriptor, open for reading and writing, or -1 with errno set (EISDIR: a folder
// stands at the name).
int create_new_file(const std::string& path, const FILE_ATTRIBUTES& attrs);

// Gives the file open on fd the attributes: owner and group first (a change of owner clears
// the set-id bits), then the permission bits. False (errno set) when one cannot be given.
bool give_attributes(int fd, const FILE_ATTRIBUTES& attrs);

}  // namespace common
