#pragma once
// A sequential text file written record by record through one buffer, for files too big
// to hold in memory (working files of hundreds of megabytes). Opening creates the file or
// replaces it (the file exists, empty, from the open on, as a Fortran OPEN makes it);
// every record is written followed by LF. flush() hands the buffer to the file, so that
// another routine can open the file by name and see every record written so far. A
// failed write is never lost: flush() and close() return false with errno set, and later
// writes are dropped.
#include <optional>
#include <string>
#include <string_view>

#include "common/new_file.hpp"

namespace common::fio {

class StreamRecordWriter {
public:
    static constexpr std::size_t defaultBuffer = std::size_t(256) << 10;

    // Creates or replaces the file (no value if it cannot be opened; errno tells why).
    static std::optional<StreamRecordWriter> open(const std::string& path, std::size_t bufferSize = defaultBuffer);
    // Creates path as a new file of the run (common::create_new_file: what stands at the name
    // is removed, never written through), given attrs. No value if it cannot be (errno set).
    static std::optional<StreamRecordWriter> create(const std::string& path, const FILE_ATTRIBUTES& attrs,
                                                    std::size_t bufferSize = defaultBuffer);
    // Opens an existing file to write records after its first `keep` bytes, the rest cut
    // off. When those bytes end in a line without LF, an LF ends it first, so that the next
    // record stays a record of its own. No value if it cannot be opened (errno tells why).
    // noFollow: a link at the name is not followed (the file is a working file of the run).
    static std::optional<StreamRecordWriter> openAfter(const std::string& path, long long keep,
                                                       std::size_t bufferSize = defaultBuffer, bool noFollow = false);

    StreamRecordWriter() = default;  // no file: writes are dropped, flush() succeeds
    StreamRecordWriter(StreamRecordWriter&& other) noexcept;
    StreamRecordWriter& operator=(StreamRecordWriter&& other) noexcept;
    StreamRecordWriter(const StreamRecordWriter&) = delete;
    StreamRecordWriter& operator=(const StreamRecordWriter&) = delete;
    ~StreamRecordWriter();  // closes the file (its result is lost: call close() to know it)

    void write(std::string_view record);
    bool flush();
    bool close();  // flush, then close the file
    // Flushes and puts the file's data on disk (fsync), so that a rename that follows cannot
    // outlive the data after a power cut. False (errno set) when a write or the sync failed.
    bool sync();

    bool isOpen() const { return fd_ >= 0; }
    const std::string& name() const { return name_; }
    long long recordCount() const { return records_; }  // records written since the open

private:
    StreamRecordWriter(int fd, std::string name, std::size_t bufferSize);
    bool drain();  // writes out the buffer

    int fd_ = -1;
    std::string name_;
    std::string buf_;
    std::size_t limit_ = defaultBuffer;
    long long records_ = 0;
    int error_ = 0;  // errno of the first failed write (0: none)
};

}  // namespace common::fio
