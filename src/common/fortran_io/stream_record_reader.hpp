#pragma once
// A read-only sequential text file read record by record through one chunk buffer, for
// files too big to hold in memory (airborne exports run to gigabytes). The records are
// those of RecordSource: split at LF, a trailing CR stripped, a last line without LF is
// a record, no record is cut at a fixed length (a record longer than the chunk grows
// the buffer). The cursor works the same way:
//   read       record k, cursor k+1; none left: End, flag set; flag set: AfterEnd
//   backspace  flag set: clear it and stay; else k-1 (nothing at record 1)
//   rewind     cursor 1, flag cleared
// Stepping back one record after a read costs nothing; further steps back are taken
// inside the buffer while it still holds the records, else by reading again from the
// start. A failed read of the file is never taken as its end: the reader writes a
// message naming the file and stops the run (opened without a context: it throws
// std::runtime_error naming the file).
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/fortran_io/status.hpp"
#include "common/io_context.hpp"

namespace common::fio {

class StreamRecordReader {
public:
    static constexpr std::size_t defaultChunk = std::size_t(1) << 20;

    // Opens an existing file (no value if it cannot be opened). ctx receives the
    // message of a read error.
    static std::optional<StreamRecordReader> open(const std::string& path, IoContext& ctx,
                                                  std::size_t chunkSize = defaultChunk);
    // Without a context, a read error throws std::runtime_error naming the file.
    static std::optional<StreamRecordReader> open(const std::string& path, std::size_t chunkSize = defaultChunk);

    StreamRecordReader(StreamRecordReader&& other) noexcept;
    StreamRecordReader& operator=(StreamRecordReader&& other) noexcept;
    StreamRecordReader(const StreamRecordReader&) = delete;
    StreamRecordReader& operator=(const StreamRecordReader&) = delete;
    ~StreamRecordReader();

    // The next record into record (its storage is reused: no allocation once it is
    // large enough).
    Status read(std::string& record);
    // The next record as a view into the buffer, valid until the next call.
    Status read(std::string_view& record);
    void backspace(int n = 1);
    void rewind();

    // Number of the last record read or stepped back to (0 before the first).
    int lastRecordNumber() const { return lastTouched_; }
    int cursor() const { return cur_; }  // the next record, 1-based
    bool atEndFlag() const { return endFlag_; }
    // Whether the record last read was ended by LF in the file (false: a last line
    // without LF, which is what a file cut while it was written leaves).
    bool lastRecordEnded() const { return lastEnded_; }
    // Byte offset in the file of the next record (after the last one: the file's size).
    long long offset() const { return base_ + static_cast<long long>(pos_); }
    const std::string& name() const { return name_; }

    // Replaces the stop taken on a read error: stop(lines) writes the message lines as
    // the program writes its fatal blocks and must not return. Default: common::fatalStop.
    void onReadError(std::function<void(const std::vector<std::string>& lines)> stop) { stop_ = std::move(stop); }

private:
    StreamRecordReader(int fd, std::string name, IoContext* ctx, std::size_t chunk);
    bool fill();                          // more bytes after len_; false at end of file
    void seekStart();                     // back to byte 0 of the file, buffer emptied
    [[noreturn]] void failed(const char* what, int err);
    bool stepBackInBuffer();              // pos_ to the start of the record before it

    int fd_ = -1;
    std::string name_;
    IoContext* ctx_ = nullptr;
    std::function<void(const std::vector<std::string>&)> stop_;
    std::vector<char> buf_;
    std::size_t chunk_ = defaultChunk;
    std::size_t len_ = 0;        // valid bytes in buf_
    std::size_t pos_ = 0;        // start of the next record in buf_
    std::size_t keep_ = 0;       // start of the last record read: kept when the buffer moves
    long long base_ = 0;         // file offset of buf_[0]
    bool eof_ = false;           // the file has no bytes after buf_[len_-1]
    int cur_ = 1;
    bool endFlag_ = false;
    int lastTouched_ = 0;
    bool lastEnded_ = true;
};

}  // namespace common::fio
