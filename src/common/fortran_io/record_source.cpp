#include "common/fortran_io/record_source.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/fortran_io/stream_record_reader.hpp"
#include "common/fortran_io/stream_record_writer.hpp"

namespace common::fio {

namespace {

// The file of a streamed source. While the writer is open the file ends with the last
// record it wrote; a read closes it first. The reader is dropped whenever the file is
// written, as its buffer no longer holds the file. A working file is put on disk each time
// its writer closes, so that it is on disk at a commit whatever closed the writer before.
struct Streamed {
    std::string path;
    std::size_t chunk = 0;
    std::optional<StreamRecordReader> rd;
    std::optional<StreamRecordWriter> wr;
    int known = 0;       // records known to be in the file
    bool exact = false;  // known is the file's record count
    int error = 0;       // errno of the first failed open or write: flush() reports it
    bool other = false;  // not a regular file (a device, a FIFO): written on, never read back
    bool working = false;  // a working file: made anew when written from its first record
    FILE_ATTRIBUTES attrs;  // what a working file made anew is given

    void fail() {
        if (error == 0) error = errno != 0 ? errno : EIO;
    }
    // Closes the writer, a working file's data put on disk first.
    void closeWriter() {
        if (!wr) return;
        if (working && !wr->sync()) fail();
        if (!wr->close()) fail();
        wr.reset();
    }
    void atEnd(int count) {
        known = count;
        exact = true;
    }
    // Puts the reader before record k; false when the file has fewer than k - 1 records
    // (the reader then stands at its end, and the count is known) or cannot be opened.
    bool seek(int k) {
        if (other) return false;
        closeWriter();
        if (!rd) {
            rd = StreamRecordReader::open(path, chunk);
            if (!rd) {  // the file is gone: no records
                atEnd(0);
                return false;
            }
        }
        if (rd->atEndFlag()) rd->backspace();  // clears the flag only
        const int c = rd->cursor();
        if (c - 1 == k)
            rd->backspace();  // the record just read: still in the buffer
        else if (c > k)
            rd->rewind();
        std::string_view skipped;
        while (rd->cursor() < k) {
            if (rd->read(skipped) != Ok) {
                atEnd(rd->cursor() - 1);
                return false;
            }
            known = std::max(known, rd->cursor() - 1);
        }
        return true;
    }
};

}  // namespace

// The content is kept as one buffer with the start offset of every record, so that a
// file of millions of records costs one allocation and one scan. off[k] is the start of
// record k+1; off[n] is the end of the buffer.
struct RecordSource::Impl {
    std::string buf;
    std::vector<std::size_t> off{0};
    int cur = 1;             // next record, 1-based
    bool endFlag = false;
    int lastTouched = 0;
    bool lastReadEnded = true;  // the record last read by read() was ended by LF
    std::string name;
    std::string path;        // empty: in memory only
    bool dirty = false;
    std::size_t dirtyFrom = 0;  // first byte that differs from the file on disk
    bool pathStale = false;  // the file at path does not hold the content (relocated)
    bool other = false;      // the file is not a regular file: the changed records are written on
    bool working = false;    // a working file: every flush makes it anew with the whole content
    FILE_ATTRIBUTES attrs;   // what a working file made anew is given
    std::string refused;     // the working file that the last flush could not make
    std::unique_ptr<Streamed> stream;  // set: a streamed source (buf and off unused)

    int count() const { return int(off.size()) - 1; }

    // Records the record starts of buf from byte `from` on (from is a record start).
    void indexFrom(std::size_t from) {
        const char* b = buf.data();
        std::size_t n = buf.size(), i = from;
        // One counting pass first, so that the index of a big file is allocated once
        // (growing geometrically, so that records written one by one stay cheap).
        std::size_t need = off.size() + std::size_t(std::count(b + from, b + n, '\n')) + 1;
        if (need > off.capacity()) off.reserve(std::max(need, 2 * off.capacity()));
        while (i < n) {
            const void* lf = std::memchr(b + i, '\n', n - i);
            if (!lf) break;
            i = std::size_t(static_cast<const char*>(lf) - b) + 1;
            off.push_back(i);
        }
        if (off.back() != n) off.push_back(n);  // last record without LF
    }

    void load(std::string content) {
        buf = std::move(content);
        off.assign(1, 0);
        indexFrom(0);
    }

    std::string_view record(int k) const {  // 1 <= k <= count()
        std::size_t a = off[std::size_t(k - 1)], e = off[std::size_t(k)];
        if (e > a && buf[e - 1] == '\n') --e;
        if (e > a && buf[e - 1] == '\r') --e;
        return std::string_view(buf.data() + a, e - a);
    }

    void markDirty(std::size_t from) {
        if (!dirty || from < dirtyFrom) dirtyFrom = from;
        dirty = true;
    }

    bool peekStreamed(std::string_view& record) {
        Streamed& f = *stream;
        if (cur < 1 || !f.seek(cur)) return false;
        if (f.rd->read(record) != Ok) {
            f.atEnd(cur - 1);
            return false;
        }
        f.known = std::max(f.known, cur);
        return true;
    }

    bool existsStreamed(int k) {
        Streamed& f = *stream;
        if (k <= f.known || f.exact) return k <= f.known;
        const int at = cur;
        cur = k;
        std::string_view v;
        const bool found = peekStreamed(v);
        cur = at;
        return found;
    }

    void writeStreamed(std::string_view record) {
        Streamed& f = *stream;
        int k = cur;
        if (f.other) {
            // Records go to the device or FIFO in the order they are written.
            if (!f.wr) f.wr = StreamRecordWriter::open(f.path, f.chunk);
            if (!f.wr) f.fail();
        } else if (!(f.wr && f.exact && k == f.known + 1)) {
            // Anywhere but after the records just written: the file is cut before record k
            // (after its last record when it has fewer) and written on from there.
            f.closeWriter();
            long long keep = 0;
            if (k > 1) {
                if (!f.seek(k)) k = f.known + 1;
                if (k > 1) keep = f.rd->offset();
            }
            f.rd.reset();
            if (k > 1)
                f.wr = StreamRecordWriter::openAfter(f.path, keep, f.chunk, f.working);
            else
                f.wr = f.working ? StreamRecordWriter::create(f.path, f.attrs, f.chunk)
                                 : StreamRecordWriter::open(f.path, f.chunk);
            if (!f.wr) f.fail();
        }
        if (f.wr) f.wr->write(record);
        f.atEnd(k);
        cur = k + 1;
        endFlag = false;
        lastTouched = k;
    }
};

namespace {

bool readFile(const std::string& path, std::string& out) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    // A folder opens like a file here, but holds no records (and reports a size that
    // nothing can hold): it cannot be opened as a file.
    struct stat info {};
    if (::fstat(::fileno(f), &info) != 0 || S_ISDIR(info.st_mode)) {
        std::fclose(f);
        return false;
    }
    out.clear();
    if (std::fseek(f, 0, SEEK_END) == 0) {
        long n = std::ftell(f);
        if (n > 0) out.reserve(std::size_t(n));
        std::fseek(f, 0, SEEK_SET);
    }
    char chunk[1 << 16];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) out.append(chunk, got);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool fileExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// What a name opened for writing leads to (links followed).
enum class Kind { Absent, Regular, Folder, Other };
Kind fileKind(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return fileExists(path) ? Kind::Other : Kind::Absent;
    if (S_ISREG(info.st_mode)) return Kind::Regular;
    return S_ISDIR(info.st_mode) ? Kind::Folder : Kind::Other;
}

}  // namespace

RecordSource::RecordSource() : p_(std::make_unique<Impl>()) {}
RecordSource::RecordSource(RecordSource&&) noexcept = default;
RecordSource& RecordSource::operator=(RecordSource&& o) noexcept {
    if (this != &o) {
        if (p_) flush();
        p_ = std::move(o.p_);
    }
    return *this;
}
RecordSource::~RecordSource() {
    if (p_) flush();
}

RecordSource RecordSource::fromLines(std::vector<std::string> lines, std::string name) {
    RecordSource s;
    std::size_t total = 0;
    for (const auto& l : lines) total += l.size() + 1;
    std::string content;
    content.reserve(total);
    for (const auto& l : lines) {
        content += l;
        content += '\n';
    }
    s.p_->load(std::move(content));
    s.p_->name = std::move(name);
    return s;
}

RecordSource RecordSource::fromText(std::string_view text, std::string name) {
    RecordSource s;
    s.p_->load(std::string(text));
    s.p_->name = std::move(name);
    return s;
}

std::optional<RecordSource> RecordSource::openOld(const std::string& path) {
    std::string content;
    if (!readFile(path, content)) return std::nullopt;
    RecordSource s;
    s.p_->load(std::move(content));
    s.p_->name = path;
    s.p_->path = path;
    return s;
}

std::optional<RecordSource> RecordSource::openForWrite(const std::string& path, Mode mode) {
    RecordSource s;
    s.p_->name = path;
    s.p_->path = path;
    const Kind kind = fileKind(path);
    if (kind == Kind::Other) {
        // Nothing to read back (reading /dev/zero or a FIFO would never end): the file takes
        // the records as they are written, from the first flush on.
        s.p_->other = true;
        return s;
    }
    if (mode == Mode::Replace || kind == Kind::Absent) {
        // The file exists (empty) from the open on, as a Fortran OPEN creates it.
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return std::nullopt;
        std::fclose(f);
        return s;
    }
    std::string content;
    if (!readFile(path, content)) return std::nullopt;
    s.p_->load(std::move(content));
    if (mode == Mode::Append) s.p_->cur = s.p_->count() + 1;
    return s;
}

std::optional<RecordSource> RecordSource::openOldStreamed(const std::string& path, std::size_t chunk) {
    auto rd = StreamRecordReader::open(path, chunk);
    if (!rd) return std::nullopt;
    RecordSource s;
    s.p_->name = path;
    s.p_->stream = std::make_unique<Streamed>();
    s.p_->stream->path = path;
    s.p_->stream->chunk = std::max<std::size_t>(chunk, 1);
    s.p_->stream->rd = std::move(rd);
    return s;
}

std::optional<RecordSource> RecordSource::openForWriteStreamed(const std::string& path, Mode mode,
                                                               std::size_t chunk) {
    const Kind kind = fileKind(path);
    if (kind == Kind::Other) {
        // Never read back, as in openForWrite: no reader is opened (a FIFO's would wait).
        RecordSource s;
        s.p_->name = path;
        s.p_->stream = std::make_unique<Streamed>();
        Streamed& f = *s.p_->stream;
        f.path = path;
        f.chunk = std::max<std::size_t>(chunk, 1);
        f.other = true;
        f.atEnd(0);
        return s;
    }
    if (mode == Mode::Replace || kind == Kind::Absent) {
        // The file exists (empty) from the open on, as a Fortran OPEN creates it.
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return std::nullopt;
        std::fclose(f);
    }
    // A file that cannot be read (a folder) cannot be opened. Its reader is made again when the
    // file is first read: a file opened for writing is usually written first.
    auto s = openOldStreamed(path, 1);
    if (!s) return std::nullopt;
    s->p_->stream->rd.reset();
    s->p_->stream->chunk = std::max<std::size_t>(chunk, 1);
    if (mode == Mode::Append) s->p_->cur = s->recordCount() + 1;
    return s;
}

std::optional<RecordSource> RecordSource::createWorkingStreamed(const std::string& path, const FILE_ATTRIBUTES& attrs,
                                                                std::size_t chunk) {
    auto wr = StreamRecordWriter::create(path, attrs, std::max<std::size_t>(chunk, 1));
    if (!wr) return std::nullopt;
    RecordSource s;
    s.p_->name = path;
    s.p_->stream = std::make_unique<Streamed>();
    Streamed& f = *s.p_->stream;
    f.path = path;
    f.chunk = std::max<std::size_t>(chunk, 1);
    f.working = true;
    f.attrs = attrs;
    f.wr = std::move(wr);
    f.atEnd(0);
    return s;
}

Status RecordSource::read(std::string& record) {
    std::string_view v;
    if (p_->endFlag) return AfterEnd;
    if (!peekRecord(v)) {
        p_->endFlag = true;
        return End;
    }
    record.assign(v.data(), v.size());
    Impl& m = *p_;
    m.lastReadEnded = m.stream ? m.stream->rd->lastRecordEnded() : m.buf[m.off[std::size_t(m.cur)] - 1] == '\n';
    advance();
    return Ok;
}

void RecordSource::backspace(int n) {
    for (int i = 0; i < n; ++i) {
        if (p_->endFlag)
            p_->endFlag = false;
        else if (p_->cur > 1)
            --p_->cur;
    }
    p_->lastTouched = p_->cur - 1;
}

void RecordSource::rewind() {
    p_->cur = 1;
    p_->endFlag = false;
    p_->lastTouched = 0;
}

Status RecordSource::skip(int n) {
    std::string_view v;
    for (int i = 0; i < n; ++i) {
        if (p_->endFlag) return AfterEnd;
        if (!peekRecord(v)) {
            p_->endFlag = true;
            return End;
        }
        advance();
    }
    return Ok;
}

void RecordSource::write(std::string_view record) {
    Impl& m = *p_;
    if (m.stream) return m.writeStreamed(record);
    int k = std::min(m.cur, m.count() + 1);
    // A last record without LF gets one before a record is put after it.
    if (k == m.count() + 1 && !m.buf.empty() && m.buf.back() != '\n') {
        m.markDirty(m.buf.size());
        m.buf += '\n';
        m.off.back() = m.buf.size();
    }
    std::size_t at = m.off[std::size_t(k - 1)];
    m.markDirty(at);
    m.buf.resize(at);
    m.off.resize(std::size_t(k));
    m.buf.append(record.data(), record.size());
    m.buf += '\n';
    m.indexFrom(at);
    m.cur = m.count() + 1;
    m.endFlag = false;
    m.lastTouched = m.count();
}

int RecordSource::lastRecordNumber() const { return p_->lastTouched; }
int RecordSource::cursor() const { return p_->cur; }
bool RecordSource::atEndFlag() const { return p_->endFlag; }
int RecordSource::recordCount() const {
    if (!p_->stream) return p_->count();
    Streamed& f = *p_->stream;
    if (!f.exact) f.seek(std::numeric_limits<int>::max());
    return f.known;
}
const std::string& RecordSource::name() const { return p_->name; }
void RecordSource::setName(std::string name) { p_->name = std::move(name); }

void RecordSource::relocate(const std::string& path) {
    Impl& m = *p_;
    if (m.stream) {
        m.stream->closeWriter();
        m.stream->rd.reset();
        m.stream->path = path;
        return;
    }
    m.path = path;
    m.pathStale = true;
    m.other = fileKind(path) == Kind::Other;
    m.working = false;
}

void RecordSource::relocateToWorkingFile(const std::string& path, const FILE_ATTRIBUTES& attrs) {
    relocate(path);
    Impl& m = *p_;
    m.other = false;
    m.working = true;
    m.attrs = attrs;
}

std::string RecordSource::text() const {
    if (!p_->stream) return p_->buf;
    Streamed& f = *p_->stream;
    if (f.wr && !f.wr->flush()) f.fail();
    std::string content;
    if (f.other || !readFile(f.path, content)) content.clear();
    return content;
}

bool RecordSource::flush() {
    Impl& m = *p_;
    if (m.stream) {
        if (m.stream->wr && !m.stream->wr->flush()) m.stream->fail();
        return m.stream->error == 0;
    }
    if (m.path.empty() || !m.dirty) return true;
    bool ok = false;
    m.refused.clear();
    if (m.working) {
        // The whole content into a new file of the run, on disk before the file is closed: a
        // working file is renamed over the file it stands in for, which a power cut must not
        // leave cut.
        const int fd = create_new_file(m.path, m.attrs);
        if (fd >= 0) {
            std::size_t done = 0;
            while (done < m.buf.size()) {
                const ssize_t n = ::write(fd, m.buf.data() + done, m.buf.size() - done);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) break;
                done += std::size_t(n);
            }
            ok = done == m.buf.size() && ::fsync(fd) == 0;
            ok = (::close(fd) == 0) && ok;
        } else {
            m.refused = m.path;
        }
    } else if (m.other) {
        // A device or FIFO: the records from the first one changed, written on.
        if (std::FILE* f = std::fopen(m.path.c_str(), "ab")) {
            std::size_t n = m.buf.size() - m.dirtyFrom;
            ok = std::fwrite(m.buf.data() + m.dirtyFrom, 1, n, f) == n;
            ok = (std::fclose(f) == 0) && ok;
        }
    } else if (m.dirtyFrom == 0 || m.pathStale || !fileExists(m.path)) {
        if (std::FILE* f = std::fopen(m.path.c_str(), "wb")) {
            ok = std::fwrite(m.buf.data(), 1, m.buf.size(), f) == m.buf.size();
            ok = (std::fclose(f) == 0) && ok;
        }
    } else if (::truncate(m.path.c_str(), off_t(m.dirtyFrom)) == 0) {
        // Only the tail changed (the usual case: records appended).
        if (std::FILE* f = std::fopen(m.path.c_str(), "r+b")) {
            std::size_t n = m.buf.size() - m.dirtyFrom;
            ok = std::fseek(f, long(m.dirtyFrom), SEEK_SET) == 0 &&
                 std::fwrite(m.buf.data() + m.dirtyFrom, 1, n, f) == n;
            ok = (std::fclose(f) == 0) && ok;
        }
    }
    if (ok) {
        m.dirty = false;
        m.pathStale = false;
    }
    return ok;
}

bool RecordSource::commit() {
    Impl& m = *p_;
    if (!m.stream) return flush();
    m.stream->closeWriter();
    m.stream->rd.reset();
    if (m.stream->error != 0) errno = m.stream->error;
    return m.stream->error == 0;
}

const std::string& RecordSource::refusedFile() const { return p_->refused; }

bool RecordSource::close() {
    bool ok = flush();
    if (p_->stream) {
        p_->stream->closeWriter();
        ok = p_->stream->error == 0;
    }
    p_ = std::make_unique<Impl>();
    return ok;
}

bool RecordSource::peekRecord(std::string_view& record) const {
    if (p_->stream) return p_->peekStreamed(record);
    if (p_->cur < 1 || p_->cur > p_->count()) return false;
    record = p_->record(p_->cur);
    return true;
}

void RecordSource::advance() {
    if (p_->stream ? p_->existsStreamed(p_->cur) : p_->cur <= p_->count()) p_->lastTouched = p_->cur;
    ++p_->cur;
}

bool RecordSource::lastReadEnded() const { return p_->lastReadEnded; }

void RecordSource::setEndFlag() { p_->endFlag = true; }
void RecordSource::setLastTouched(int recordNumber) { p_->lastTouched = recordNumber; }

}  // namespace common::fio
