/*
 * Reads a text file record by record through a sliding buffer. fill() appends bytes after len_,
 * first dropping those before keep_, so the buffer always holds the last record read and what
 * follows it. read() searches for the next LF from pos_, refilling until it finds one or the file
 * ends, and returns a view into buf_. backspace() steps back inside the buffer, or seeks to byte 0
 * and reads forward again. base_ ties buffer positions to file offsets, and every descriptor error
 * ends in failed().
 */
#include "common/fortran_io/stream_record_reader.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace common::fio {

namespace {

// A descriptor for reading the file; -1 when it cannot be opened or is a folder (no text file).
int open_for_reading(const std::string& path) {
    // A folder opens read-only without error, so fstat is needed to refuse it before any read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

std::optional<StreamRecordReader> StreamRecordReader::open(const std::string& path, IoContext& ctx,
                                                           std::size_t chunkSize) {
    const int fd = open_for_reading(path);
    if (fd < 0) return std::nullopt;
    // A zero chunk would give fill() no room to read into, so the file would look empty; the chunk
    // is raised to at least 1.
    return StreamRecordReader(fd, path, &ctx, std::max<std::size_t>(chunkSize, 1));
}

std::optional<StreamRecordReader> StreamRecordReader::open(const std::string& path, std::size_t chunkSize) {
    const int fd = open_for_reading(path);
    if (fd < 0) return std::nullopt;
    return StreamRecordReader(fd, path, nullptr, std::max<std::size_t>(chunkSize, 1));
}

StreamRecordReader::StreamRecordReader(int fd, std::string name, IoContext* ctx, std::size_t chunk)
    : fd_(fd), name_(std::move(name)), ctx_(ctx), chunk_(chunk) {
    buf_.resize(chunk_);
}

StreamRecordReader::StreamRecordReader(StreamRecordReader&& o) noexcept
    : fd_(o.fd_), name_(std::move(o.name_)), ctx_(o.ctx_), stop_(std::move(o.stop_)), buf_(std::move(o.buf_)),
      chunk_(o.chunk_), len_(o.len_), pos_(o.pos_), keep_(o.keep_), base_(o.base_), eof_(o.eof_), cur_(o.cur_),
      endFlag_(o.endFlag_), lastTouched_(o.lastTouched_), lastEnded_(o.lastEnded_) {
    // The moved-from reader gets -1 so its destructor closes nothing.
    o.fd_ = -1;
}

StreamRecordReader& StreamRecordReader::operator=(StreamRecordReader&& o) noexcept {
    if (this != &o) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = o.fd_;
        o.fd_ = -1;
        name_ = std::move(o.name_);
        ctx_ = o.ctx_;
        stop_ = std::move(o.stop_);
        buf_ = std::move(o.buf_);
        chunk_ = o.chunk_;
        len_ = o.len_;
        pos_ = o.pos_;
        keep_ = o.keep_;
        base_ = o.base_;
        eof_ = o.eof_;
        cur_ = o.cur_;
        endFlag_ = o.endFlag_;
        lastTouched_ = o.lastTouched_;
        lastEnded_ = o.lastEnded_;
    }
    return *this;
}

StreamRecordReader::~StreamRecordReader() {
    if (fd_ >= 0) ::close(fd_);
}

// A stop set by onReadError runs first, then the context's fatal stop; the throw is reached only
// when neither of them ends the run.
void StreamRecordReader::failed(const char* what, int err) {
    const std::vector<std::string> lines{
        "", " Error: could not " + std::string(what) + " the file " + name_ + " (" + std::strerror(err) + ")"};
    if (stop_) stop_(lines);
    if (ctx_) common::fatalStop(*ctx_, lines);
    throw std::runtime_error("could not " + std::string(what) + " the file " + name_ + " (" + std::strerror(err) + ")");
}

bool StreamRecordReader::fill() {
    // Bytes before the last record read are no longer needed (it stays for a backspace).
    const std::size_t drop = std::min(keep_, pos_);
    if (drop > 0) {
        std::memmove(buf_.data(), buf_.data() + drop, len_ - drop);
        base_ += static_cast<long long>(drop);
        len_ -= drop;
        pos_ -= drop;
        keep_ -= drop;
    }
    if (buf_.size() - len_ < chunk_) buf_.resize(len_ + chunk_);  // a record longer than the chunk
    for (;;) {
        const ssize_t n = ::read(fd_, buf_.data() + len_, buf_.size() - len_);
        // Only an interrupted read is retried; any other error goes to failed(), which never
        // returns, so a failed read is never taken as end of file.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failed("read", errno);
        if (n == 0) {
            eof_ = true;
            return false;
        }
        len_ += std::size_t(n);
        return true;
    }
}

void StreamRecordReader::seekStart() {
    if (::lseek(fd_, 0, SEEK_SET) < 0) failed("rewind", errno);
    base_ = 0;
    len_ = pos_ = keep_ = 0;
    eof_ = false;
}

Status StreamRecordReader::read(std::string_view& record) {
    if (endFlag_) return AfterEnd;
    std::size_t scan = pos_, end = 0, next = 0;
    for (;;) {
        if (scan < len_) {
            const void* lf = std::memchr(buf_.data() + scan, '\n', len_ - scan);
            if (lf) {
                end = std::size_t(static_cast<const char*>(lf) - buf_.data());
                next = end + 1;
                break;
            }
            scan = len_;
        }
        if (eof_) {
            if (pos_ < len_) {  // a last line without LF
                end = next = len_;
                break;
            }
            endFlag_ = true;
            return End;
        }
        const std::size_t before = pos_;
        fill();
        // fill() may have shifted the content left by the bytes it dropped, lowering pos_ by that
        // count; scan is lowered by the same count so it stays on the same byte.
        scan -= before - pos_;  // the buffer may have moved
    }
    // next equals end only for a last line without LF.
    lastEnded_ = next > end;
    // The end > pos_ test keeps an empty record from reaching before its own start.
    if (end > pos_ && buf_[end - 1] == '\r') --end;
    record = std::string_view(buf_.data() + pos_, end - pos_);
    // keep_ marks this record's start, so the next fill() keeps it in the buffer for a backspace.
    keep_ = pos_;
    pos_ = next;
    lastTouched_ = cur_;
    ++cur_;
    return Ok;
}

Status StreamRecordReader::read(std::string& record) {
    std::string_view v;
    const Status s = read(v);
    if (s == Ok) record.assign(v.data(), v.size());
    return s;
}

bool StreamRecordReader::stepBackInBuffer() {
    // pos_ is just after the record to return to: after its LF, or at the end of a last
    // line without LF.
    std::size_t end = pos_;
    // Example: the buffer holds "ab\ncd\n" and pos_ = 6 after reading "cd"; end drops to 5, the
    // last LF before it is at 2, and pos_ becomes 3, the start of "cd".
    if (end > 0 && buf_[end - 1] == '\n') --end;
    const void* lf = end > 0 ? memrchr(buf_.data(), '\n', end) : nullptr;
    if (lf) {
        pos_ = std::size_t(static_cast<const char*>(lf) - buf_.data()) + 1;
    } else if (base_ == 0) {
        pos_ = 0;
    } else {
        return false;  // its start lies before the buffer
    }
    keep_ = std::min(keep_, pos_);
    return true;
}

void StreamRecordReader::backspace(int n) {
    for (int i = 0; i < n; ++i) {
        if (endFlag_) {
            endFlag_ = false;
        } else if (cur_ > 1) {
            --cur_;
            if (!stepBackInBuffer()) {
                // Read again from the start up to the record before the target.
                const int target = cur_;
                seekStart();
                cur_ = 1;
                std::string_view skipped;
                while (cur_ < target && read(skipped) == Ok) {
                }
            }
        }
    }
    lastTouched_ = cur_ - 1;
}

void StreamRecordReader::rewind() {
    // eof_ and len_ are left as they are, so the buffered bytes are read again without a seek.
    if (base_ == 0) {
        pos_ = keep_ = 0;  // the buffer still holds the start of the file
    } else {
        seekStart();
    }
    cur_ = 1;
    endFlag_ = false;
    lastTouched_ = 0;
}

}  // namespace common::fio
