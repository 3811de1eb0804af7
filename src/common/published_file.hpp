#pragma once
// Result files that a run publishes whole: the file is written under a working name,
// "<file>.TMP" beside the file that links at its name lead to, and renamed over the file once
// it is complete, which a rename within a folder does at once. A run killed at any moment so
// leaves the file as it was or as the run published it; a stop before the rename leaves the
// older file. The next run of the same output replaces a working file that a kill left.
//
// A working file is always a new regular file of the run: whatever stands at its name (a file,
// a link, a FIFO, a device) is removed, so that a link's target is never written, and the file
// is then created where nothing stands. It gets the permission bits, owner and group of the
// file it replaces, set on its descriptor; until then only its owner may open it.
//
// Where a rename would change what the user set up or cannot be made, the file is written in
// place, as an ordinary open for writing does, and is then not safe from a kill: a file that
// exists and is no regular file the run may write (a device, a FIFO), a file with other hard
// links (they would keep the older file), a file whose owner and group the run cannot give a
// new file (a file of another user), a file mounted on its name, a file in a folder the run may
// not write, a file whose working name would be too long for its folder, a file behind a link
// that the system guards (one that another user planted in a shared folder with the sticky
// bit), and a file there that neither the user nor the folder's owner owns, root's runs
// included: such a link or file is left to the system's own open, which refuses it where
// protected links or files are on.
//
// A working file is closed, its close checked, and its data put on disk before the rename that
// publishes it, so that neither a failed close nor a power cut can replace the older file with
// a cut one. A rename that fails leaves the older file as it was and the whole new file in its
// working file, which the run's message then names.
#include <string>
#include <string_view>

#include "common/io_context.hpp"
#include "common/new_file.hpp"

namespace common {

inline constexpr std::string_view WORKING_SUFFIX = ".TMP";

// A file the run publishes.
struct PUBLISHED_FILE {
    std::string name;     // as the run names it (its messages give this name)
    std::string target;   // the file that links at the name lead to (the name when it is no link)
    std::string working;  // "<target>.TMP"; empty: the file is written in place
    int mode = -1;        // permission bits of the target when it was named (-1: none there)
    long owner = -1, group = -1;  // its owner and group (-1: none there)
    bool noWorkingName = false;   // written in place as "<target>.TMP" would be too long to exist
    // A regular file written in place that still has a working file (stage_in_place): the run
    // writes the whole new file there and copies it into the file (copy_working_file_in).
    bool copiedIn = false;
    bool inPlace() const { return working.empty(); }
    // The name the run opens for writing: the working file, or the file itself in place.
    const std::string& written() const { return inPlace() ? name : working; }
    // What a file made in its place is given: its permission bits, owner and group.
    FILE_ATTRIBUTES attributes() const { return FILE_ATTRIBUTES{mode, owner, group}; }
};

// How the file of that name is published, as the file system stands now.
PUBLISHED_FILE published_file(const std::string& name);

// Whether a file of that name may exist: its last component fits its folder's limit on names,
// and the whole name the system's limit on paths.
bool name_can_exist(const std::string& path);

// Why the working file of f cannot be made, as the file system stands now: a folder stands at
// its name, or what stands there cannot be removed (a file of another user in a folder with
// the sticky bit). Empty when it can be, or when f is written in place.
std::string working_name_problem(const PUBLISHED_FILE& f);

// Publishes the complete working file: renamed over the target. False (errno set) when the
// rename fails: the target is then as it was, and the working file keeps the whole new file.
bool publish_working_file(const PUBLISHED_FILE& f);

// The published file's content goes back to its working file by a rename, the file left
// without it. False (errno set) when it cannot be: the file is then as it was.
bool withdraw_to_working_file(const PUBLISHED_FILE& f);

// The line of a message that tells where the whole new file that could not be published is
// kept: its working file.
std::string kept_working_file_text(const PUBLISHED_FILE& f);

// A file written in place that is a regular file the run may write (one with other hard links,
// of another user, mounted on its name, or in a shared folder with the sticky bit), in a folder
// the run may write and with room for "<target>.TMP": f gets that working file, in which the run
// writes the whole new file before it copies it into the file, so that the file holds the older
// content or nothing until the new content is whole. True when f got it (f.copiedIn).
bool stage_in_place(PUBLISHED_FILE& f);

// Copies the whole working file of a file staged in place into the file, written in place as an
// ordinary open for writing does: the file keeps its links, owner and permissions, and the
// working file stays. False (errno set) when a read, a write or the close failed: the file may
// then hold part of the new content.
bool copy_working_file_in(const PUBLISHED_FILE& f);

// Removes the working file (nothing for a file written in place).
void remove_working_file(const PUBLISHED_FILE& f);

// Empties the file where it is a regular file, creating it when create and it is not there
// (with attrs: a file made in place of a published one gets that file's permission bits, owner
// and group); false when it cannot be opened. Another kind of file (a device, a folder) is
// left alone.
bool empty_regular_file(const std::string& path, bool create, const FILE_ATTRIBUTES& attrs = {});

// An output file of a converter, published whole: written record by record into its working
// file (or in place), and published by publish() once complete. A failed write or close is
// kept for the caller to report. A sink closed or destroyed unpublished removes its working
// file: a stop leaves the older file and no working file.
class PublishedFileSink : public LineSink {
public:
    PublishedFileSink() = default;
    PublishedFileSink(const PublishedFileSink&) = delete;
    PublishedFileSink& operator=(const PublishedFileSink&) = delete;
    ~PublishedFileSink() override { discard(); }
    // Opens the file for writing: a new working file, or the file itself, emptied, when it is
    // written in place. False (errno set) when it cannot be opened.
    bool open(const PUBLISHED_FILE& f);
    bool open(const std::string& name) { return open(published_file(name)); }
    bool isOpen() const { return f_ != nullptr; }
    void line(std::string_view text) override;
    void write(std::string_view bytes);  // bytes as they stand (records already ended by LF)
    void flush() override;
    // Closes the file; false when a write, the close or (for a working file, which is closed only
    // to be published) putting its data on disk failed. The file is not yet published.
    bool close();
    // Closes the file and publishes it; false when a write, the close or the publishing failed.
    // The older file is then as it was; where only the rename failed, the whole new file is
    // kept in its working file (kept()).
    bool publish();
    // Closes the file unpublished and removes its working file (nothing for one in place).
    void discard();
    bool failed() const override { return failed_; }
    // The publishing failed and the working file, kept, holds the whole new file.
    bool kept() const { return kept_; }
    const PUBLISHED_FILE& file() const { return file_; }

private:
    std::FILE* f_ = nullptr;
    PUBLISHED_FILE file_;
    bool failed_ = false;
    bool kept_ = false;
    bool pending_ = false;  // a working file of this sink that is not yet published
};

}  // namespace common
