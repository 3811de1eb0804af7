#pragma once
// Console lines of the TEM reader. Free-format text lines begin with one blank; an empty
// line has nothing on it; a bare line (a record echoed inside an error block) is printed as
// it stands. Lines that carry numbers are composed with common::fio::freeLine.
#include <string>
#include <string_view>

#include "common/fortran_io/fio.hpp"
#include "common/io_context.hpp"
#include "pelgrin/tem_file/reader_text.hpp"

namespace pelgrin::tem_file::msg {

inline void text(common::IoContext& ctx, std::string_view t) {
    std::string s(" ");
    s += t;
    ctx.console.line(s);
}

inline void empty(common::IoContext& ctx) { ctx.console.line(""); }

inline void bare(common::IoContext& ctx, std::string_view t) { ctx.console.line(t); }

template <class... T>
void items(common::IoContext& ctx, const T&... items) {
    ctx.console.line(common::fio::freeLine(items...));
}

// "Leaving now..." followed by lineFeeds empty lines of its own.
inline void leaving(common::IoContext& ctx, int lineFeeds) {
    text(ctx, "Leaving now...");
    for (int i = 0; i < lineFeeds; ++i) empty(ctx);
}

// "File: " and "Path: " lines naming the file and its folder.
inline void fileAndPath(common::IoContext& ctx, std::string_view fileName) {
    const std::string f = txt::adjustl_trim(fileName);
    text(ctx, "File: " + txt::GETFILENAME(f));
    text(ctx, "Path: " + txt::GETPATH(f));
}

}  // namespace pelgrin::tem_file::msg
