#pragma once
// A sequential text file written through the line interface of the console and the log:
// each line becomes the record at the file's cursor (and ends the file after it), so a
// routine that writes its records to a LineSink can write a file the run reads back later
// through the same RecordSource (TIME_CONST.TMP, rewound before each pass).
#include <mutex>
#include <string_view>

#include "common/fortran_io/record_source.hpp"
#include "common/io_context.hpp"

namespace common::fio {

class RecordSink : public common::LineSink {
public:
    explicit RecordSink(RecordSource& file) : file_(file) {}
    void line(std::string_view text) override {
        std::lock_guard<std::mutex> lock(m_);
        file_.write(text);
    }
    // Writes the content to disk (file-backed sources), so that another routine opening the
    // file by name sees it.
    void flush() override {
        std::lock_guard<std::mutex> lock(m_);
        file_.flush();
    }

private:
    std::mutex m_;
    RecordSource& file_;
};

}  // namespace common::fio
