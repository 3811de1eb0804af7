#pragma once
// Unformatted sequential record files: each record is a 32-bit little-endian byte
// count, the payload, and the same count again.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/fortran_io/status.hpp"

namespace common::fio {

class UnformattedFile {
public:
    enum class Mode { Read, Replace };
    static std::optional<UnformattedFile> open(const std::string& path, Mode mode);
    UnformattedFile(UnformattedFile&&) noexcept;
    UnformattedFile& operator=(UnformattedFile&&) noexcept;
    ~UnformattedFile();

    bool writeRecord(std::span<const std::byte> payload);
    bool writeInts(std::span<const int32_t> values);
    // End at end of file; BadValue for a truncated record or differing counts or a
    // record shorter than asked for.
    Status readRecord(std::vector<std::byte>& payload);
    Status readInts(std::span<int32_t> values);
    void rewind();
    // Empties the file and rewinds it (pending writes flushed first); false when the
    // file cannot be emptied.
    bool restart();
    // Writes buffered records to the file; false when a write failed (a full disk), so
    // that a short file never passes as written.
    bool flush();
    // Closes the file; false when the close (the records still buffered) failed.
    bool close();

private:
    UnformattedFile() = default;
    struct Impl;
    std::unique_ptr<Impl> p_;
};

}  // namespace common::fio
