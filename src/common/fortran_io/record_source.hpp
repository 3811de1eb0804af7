#pragma once
// A sequential text file as a list of records (split at LF, trailing CR stripped,
// a last line without LF is a record) with a cursor and an end-of-file flag.
//   read            record k, cursor k+1; none left: End, flag set; flag set: AfterEnd
//   backspace       flag set: clear it and stay; else k-1 (nothing at record 1)
//   rewind          cursor 1, flag cleared
//   write           puts its record at the cursor and ends the file after it
// A file-backed source writes its content back on flush() (and before it is
// destroyed when it was changed), so another routine opening the file by name
// sees the current content.
// A streamed source is file-backed but never holds the file: it reads the records
// through one chunk buffer and writes them through another, straight to the file (for
// files that grow with the size of a survey). Its records, cursor, flag and record
// numbers are those of a source holding the same file, with three differences: the
// view of peekRecord stays valid only until the next call on the source, a read error
// of the file throws std::runtime_error naming it (a source holding the file reads it
// whole when it is opened), and recordCount() and text() read the file again.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/fortran_io/status.hpp"
#include "common/new_file.hpp"

namespace common::fio {

class RecordSource {
public:
    RecordSource();                // an empty in-memory source
    // In-memory source; name is used in messages only.
    static RecordSource fromLines(std::vector<std::string> lines, std::string name = "");
    static RecordSource fromText(std::string_view text, std::string name = "");
    // Opens an existing file (no value if it cannot be opened).
    static std::optional<RecordSource> openOld(const std::string& path);
    // Opens a file for writing: Replace empties it; Unknown keeps the content until the
    // first write; Append puts the cursor after the last record. Only a regular file is read
    // back: an existing file of another kind (a device such as /dev/null or /dev/full, a FIFO)
    // holds no earlier records, is not emptied at the open, and takes the records written to it
    // in the order they are written.
    enum class Mode { Replace, Unknown, Append };
    static std::optional<RecordSource> openForWrite(const std::string& path, Mode mode);
    // openOld and openForWrite for a streamed source; chunk is the size of its read buffer
    // and of its write buffer.
    static constexpr std::size_t defaultStreamChunk = std::size_t(1) << 18;
    static std::optional<RecordSource> openOldStreamed(const std::string& path,
                                                       std::size_t chunk = defaultStreamChunk);
    static std::optional<RecordSource> openForWriteStreamed(const std::string& path, Mode mode,
                                                            std::size_t chunk = defaultStreamChunk);
    // A streamed source on a working file (common/published_file.hpp): path is made a new,
    // empty regular file given attrs (what stood at the name removed, never written through),
    // and made anew whenever the source is written again from its first record; records after
    // the first are written only into that file, never through a link. No value (errno set)
    // when it cannot be made.
    static std::optional<RecordSource> createWorkingStreamed(const std::string& path, const FILE_ATTRIBUTES& attrs,
                                                             std::size_t chunk = defaultStreamChunk);

    RecordSource(RecordSource&&) noexcept;
    RecordSource& operator=(RecordSource&&) noexcept;
    ~RecordSource();

    Status read(std::string& record);
    void backspace(int n = 1);
    void rewind();
    Status skip(int n);
    void write(std::string_view record);

    // Number of the last record read or touched (0 before the first), for messages.
    int lastRecordNumber() const;
    int cursor() const;            // the next record, 1-based
    bool atEndFlag() const;
    // Whether the record last read by read() was ended by LF: false only for a last record
    // without LF (what a file cut while it was written leaves).
    bool lastReadEnded() const;
    int recordCount() const;
    const std::string& name() const;
    void setName(std::string name);  // the name messages give
    // The source's file is now path: a file-backed source writes its whole content there at
    // its next flush after a change; a streamed one (whose file the caller has moved there,
    // its writes flushed first) reads and writes it there from now on.
    void relocate(const std::string& path);
    // A file-backed source whose file is a working file from now on: path, where each flush
    // after a change writes the whole content into a new file made there and given attrs (what
    // stood at the name removed, never written through).
    void relocateToWorkingFile(const std::string& path, const FILE_ATTRIBUTES& attrs);
    bool flush();                  // file-backed: write the content to disk
    bool close();                  // flush and detach; false as flush(), or when the close (or sync) failed
    // Writes out what the source holds and closes its file, so that a working file is whole on
    // disk before it is renamed: false (errno set) when a write, a sync or the close failed, now
    // or earlier. A working file is put on disk (fsync) each time it is written out: at every
    // flush of a file-backed source, and each time a streamed source's writer closes, whatever
    // closes it (a read, a write anywhere but after the last record, relocate, close, commit).
    // Other files (written in place, devices, FIFOs) are not synced. The source stays open: a
    // streamed source opens its file again when it is next read or written.
    bool commit();
    // The working file that the last flush could not make (its creation refused: no room, no
    // permission, a folder at its name); empty when it was made or the source has none.
    const std::string& refusedFile() const;

    // Whole content as it would be written to disk (records each ended by LF).
    std::string text() const;

    // Internal access for the list and formatted readers. The view stays valid until
    // the next write (streamed: until the next call on the source).
    bool peekRecord(std::string_view& record) const;  // record at the cursor; false if none
    void advance();                                    // cursor + 1
    void setEndFlag();
    void setLastTouched(int recordNumber);

private:
    struct Impl;
    std::unique_ptr<Impl> p_;
};

}  // namespace common::fio
