/*
 * Writes LF-ended records into a string buffer, which drain() hands to the descriptor whenever the
 * next record would overflow it, and at flush, sync and close. error_ keeps the errno of the first
 * failed write. From then on drain() discards the buffer unwritten, and flush, sync and close
 * report that errno. The three ways to open differ only in how the descriptor is obtained;
 * openAfter also cuts the file and may queue an LF.
 */
#include "common/fortran_io/stream_record_writer.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace common::fio {

std::optional<StreamRecordWriter> StreamRecordWriter::open(const std::string& path, std::size_t bufferSize) {
    // O_TRUNC empties an existing file at the open; the 0666 mode is reduced by the process umask.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return std::nullopt;
    return StreamRecordWriter(fd, path, std::max<std::size_t>(bufferSize, 1));
}

std::optional<StreamRecordWriter> StreamRecordWriter::create(const std::string& path, const FILE_ATTRIBUTES& attrs,
                                                             std::size_t bufferSize) {
    const int fd = create_new_file(path, attrs);
    if (fd < 0) return std::nullopt;
    return StreamRecordWriter(fd, path, std::max<std::size_t>(bufferSize, 1));
}

std::optional<StreamRecordWriter> StreamRecordWriter::openAfter(const std::string& path, long long keep,
                                                                std::size_t bufferSize, bool noFollow) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | (noFollow ? O_NOFOLLOW : 0));
    if (fd < 0) return std::nullopt;
    char last = '\n';
    // Example: for a file "a\nb" with keep = 3, the last byte is 'b', so an LF is queued, and a
    // next record "c" leaves "a\nb\nc\n"; with keep = 0 nothing is read and no LF is added.
    if (keep < 0 || ::ftruncate(fd, off_t(keep)) != 0 || ::lseek(fd, off_t(keep), SEEK_SET) < 0 ||
        (keep > 0 && ::pread(fd, &last, 1, off_t(keep - 1)) != 1)) {
        // errno is saved because close() may change it; a negative keep reports EINVAL.
        const int err = keep < 0 ? EINVAL : errno;
        ::close(fd);
        errno = err;
        return std::nullopt;
    }
    StreamRecordWriter w(fd, path, std::max<std::size_t>(bufferSize, 1));
    if (last != '\n') w.buf_ += '\n';
    return w;
}

StreamRecordWriter::StreamRecordWriter(int fd, std::string name, std::size_t bufferSize)
    : fd_(fd), name_(std::move(name)), limit_(bufferSize) {
    buf_.reserve(limit_);
}

StreamRecordWriter::StreamRecordWriter(StreamRecordWriter&& o) noexcept
    : fd_(o.fd_), name_(std::move(o.name_)), buf_(std::move(o.buf_)), limit_(o.limit_), records_(o.records_),
      error_(o.error_) {
    o.fd_ = -1;
}

StreamRecordWriter& StreamRecordWriter::operator=(StreamRecordWriter&& o) noexcept {
    if (this != &o) {
        close();
        fd_ = o.fd_;
        o.fd_ = -1;
        name_ = std::move(o.name_);
        buf_ = std::move(o.buf_);
        limit_ = o.limit_;
        records_ = o.records_;
        error_ = o.error_;
    }
    return *this;
}

StreamRecordWriter::~StreamRecordWriter() { close(); }

void StreamRecordWriter::write(std::string_view record) {
    if (fd_ < 0) return;
    // The buffer is written out before it would grow beyond its size (a longer record grows it).
    if (!buf_.empty() && buf_.size() + record.size() + 1 > limit_) drain();
    buf_.append(record.data(), record.size());
    buf_ += '\n';
    ++records_;
}

bool StreamRecordWriter::drain() {
    std::size_t done = 0;
    // Partial writes and EINTR are continued. The buffer is cleared even after an error, so the
    // failed bytes are dropped, not retried.
    while (error_ == 0 && done < buf_.size()) {
        const ssize_t n = ::write(fd_, buf_.data() + done, buf_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error_ = errno;
        else done += std::size_t(n);
    }
    buf_.clear();
    return error_ == 0;
}

bool StreamRecordWriter::flush() {
    if (fd_ < 0) return true;
    if (!drain()) {
        errno = error_;
        return false;
    }
    return true;
}

bool StreamRecordWriter::sync() {
    if (fd_ < 0) return error_ == 0;
    if (!flush()) return false;
    if (::fsync(fd_) != 0) {
        error_ = errno;
        return false;
    }
    return true;
}

bool StreamRecordWriter::close() {
    if (fd_ < 0) return error_ == 0;
    bool ok = flush();
    // A close error is kept only when the flush succeeded, so errno names the first failure. fd_
    // becomes -1 either way, and a later close only reports error_.
    if (::close(fd_) != 0 && ok) {
        error_ = errno;
        ok = false;
    }
    fd_ = -1;
    if (!ok) errno = error_;
    return ok;
}

}  // namespace common::fio
