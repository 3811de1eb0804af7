#include "pelgrin/driver/working_files.hpp"

#include <cerrno>

#include "common/text/case_conversion.hpp"
#include "pelgrin/output/console_lines.hpp"

namespace pelgrin::driver {

bool carried_slash_record(std::string_view rec) {
    return common::text::TOUPPERCASE(rec).find("/TIME") != std::string::npos;
}

void stop_working_file(common::IoContext& ctx, const std::string& name, int errorCode) {
    pelgrin::console::stopWith(ctx, {"", ">>>>> ERROR opening temp working file \"" + name + "\"",
                                     pelgrin::console::freeText("      Error code =", errorCode), ""});
}

common::fio::RecordSource open_working_file(common::IoContext& ctx, const std::string& name) {
    errno = 0;
    auto f = common::fio::RecordSource::openForWrite(name, common::fio::RecordSource::Mode::Replace);
    if (!f) stop_working_file(ctx, name, errno);
    return std::move(*f);
}

void flush_working_file(common::IoContext& ctx, common::fio::RecordSource& file, const std::string& name,
                        bool close) {
    errno = 0;
    if (!file.flush()) {
        const int code = errno;
        pelgrin::console::stopWith(ctx, {"", ">>>>> ERROR writing temp working file \"" + name + "\"",
                                         pelgrin::console::freeText("      Error code =", code), ""});
    }
    if (close) file.close();
}

}  // namespace pelgrin::driver
