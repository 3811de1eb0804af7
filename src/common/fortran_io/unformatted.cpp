/*
 * Reads and writes records framed by a 4-byte little-endian count before and after the payload,
 * through one C stream that Impl owns. Impl remembers whether the last operation was a write, so
 * switchTo() can add the positioning call C requires when reads and writes alternate. writeInts
 * and readInts convert 32-bit integers to and from little-endian bytes around writeRecord and
 * readRecord. Writes, flush and close report failure as false; reads report it as a Status.
 */
#include "common/fortran_io/unformatted.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace common::fio {

// Records are framed by a 32-bit little-endian byte count before and after the
// payload; the bytes are assembled explicitly so the file is the same on any host.
struct UnformattedFile::Impl {
    std::FILE* f = nullptr;
    bool lastWasWrite = false;
    std::vector<std::byte> buf;  // payload of the last readInts

    ~Impl() {
        if (f) std::fclose(f);
    }
    // C streams need a positioning call between a write and a read.
    void switchTo(bool write) {
        if (f && lastWasWrite != write) std::fseek(f, 0, SEEK_CUR);
        lastWasWrite = write;
    }
};

namespace {

void putLength(unsigned char* b, uint32_t n) {
    // Example: 300 is stored as the bytes 0x2C, 0x01, 0x00, 0x00.
    for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(n >> (8 * i));
}
uint32_t getLength(const unsigned char* b) {
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

}  // namespace

std::optional<UnformattedFile> UnformattedFile::open(const std::string& path, Mode mode) {
    // Replace uses "w+b", which creates or empties the file and allows reading it back after a
    // rewind.
    std::FILE* f = std::fopen(path.c_str(), mode == Mode::Read ? "rb" : "w+b");
    if (!f) return std::nullopt;
    UnformattedFile u;
    u.p_ = std::make_unique<Impl>();
    u.p_->f = f;
    return u;
}

UnformattedFile::UnformattedFile(UnformattedFile&&) noexcept = default;
UnformattedFile& UnformattedFile::operator=(UnformattedFile&&) noexcept = default;
UnformattedFile::~UnformattedFile() = default;

bool UnformattedFile::writeRecord(std::span<const std::byte> payload) {
    // readRecord checks the same 0x7fffffff limit, and a larger payload writes nothing. A record
    // of N bytes takes N + 8 bytes in the file.
    if (!p_ || !p_->f || payload.size() > 0x7fffffffu) return false;
    p_->switchTo(true);
    unsigned char len[4];
    putLength(len, uint32_t(payload.size()));
    bool ok = std::fwrite(len, 1, 4, p_->f) == 4;
    ok = ok && std::fwrite(payload.data(), 1, payload.size(), p_->f) == payload.size();
    ok = ok && std::fwrite(len, 1, 4, p_->f) == 4;
    return ok;
}

bool UnformattedFile::writeInts(std::span<const int32_t> values) {
    std::vector<std::byte> b(values.size() * 4);
    for (std::size_t i = 0; i < values.size(); ++i) {
        uint32_t u = uint32_t(values[i]);
        // A value goes through uint32_t, so -1 is written as four 0xFF bytes, and readInts turns
        // them back into -1.
        for (int k = 0; k < 4; ++k) b[4 * i + std::size_t(k)] = std::byte(u >> (8 * k) & 0xff);
    }
    return writeRecord(b);
}

Status UnformattedFile::readRecord(std::vector<std::byte>& payload) {
    if (!p_ || !p_->f) return BadValue;
    p_->switchTo(false);
    unsigned char len[4];
    std::size_t got = std::fread(len, 1, 4, p_->f);
    // No bytes at all where a count should start is the clean end of the file; part of a count is
    // a damaged record.
    if (got == 0) return End;
    if (got < 4) return BadValue;  // truncated marker
    uint32_t n = getLength(len);
    if (n > 0x7fffffffu) return BadValue;
    // Read in steps, so that a damaged count cannot make a huge allocation.
    payload.clear();
    for (std::size_t done = 0; done < n;) {
        // payload grows by at most 1 MiB per step, as bytes actually arrive, so a count far beyond
        // the file fails at a short fread. On failure, payload holds the part that was read.
        std::size_t step = std::min<std::size_t>(n - done, std::size_t(1) << 20);
        payload.resize(done + step);
        if (std::fread(payload.data() + done, 1, step, p_->f) != step) return BadValue;
        done += step;
    }
    unsigned char tail[4];
    if (std::fread(tail, 1, 4, p_->f) != 4 || getLength(tail) != n) return BadValue;
    return Ok;
}

Status UnformattedFile::readInts(std::span<int32_t> values) {
    if (!p_) return BadValue;
    Status s = readRecord(p_->buf);
    if (s != Ok) return s;
    // A longer record is accepted, and its extra bytes are ignored.
    if (p_->buf.size() < values.size() * 4) return BadValue;  // record shorter than the items
    const auto* b = reinterpret_cast<const unsigned char*>(p_->buf.data());
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = int32_t(getLength(b + 4 * i));
    return Ok;
}

void UnformattedFile::rewind() {
    if (p_ && p_->f) {
        std::fflush(p_->f);
        std::fseek(p_->f, 0, SEEK_SET);
        p_->lastWasWrite = false;
    }
}

bool UnformattedFile::restart() {
    if (!p_ || !p_->f) return false;
    bool ok = std::fflush(p_->f) == 0;
    // The fflush first writes pending bytes, so they cannot reach the file after the truncation.
    // clearerr then resets the end and error flags before the seek.
    ok = ::ftruncate(::fileno(p_->f), 0) == 0 && ok;
    std::clearerr(p_->f);
    std::fseek(p_->f, 0, SEEK_SET);
    p_->lastWasWrite = false;
    return ok;
}

bool UnformattedFile::flush() {
    if (!p_ || !p_->f) return false;
    return std::fflush(p_->f) == 0 && !std::ferror(p_->f);
}

bool UnformattedFile::close() {
    if (!p_ || !p_->f) return true;
    // ferror is read before fclose, since the stream cannot be used after it. f is set to null so
    // Impl's destructor does not close it again.
    const bool ok = !std::ferror(p_->f);
    const bool closed = std::fclose(p_->f) == 0;
    p_->f = nullptr;
    return ok && closed;
}

}  // namespace common::fio
