#include "pelgrin/driver/working_files.hpp"

#include <cerrno>

#include "common/fortran_io/free_form.hpp"
#include "pelgrin/output/console_lines.hpp"

namespace pelgrin::driver {

common::fio::RecordSource open_working_file(common::IoContext& ctx, const char* name) {
    errno = 0;
    auto f = common::fio::RecordSource::openForWrite(name, common::fio::RecordSource::Mode::Replace);
    if (!f) {
        const int code = errno;
        pelgrin::console::stopWith(ctx, {"", std::string(">>>>> ERROR opening temp working file \"") + name + "\"",
                                         common::fio::freeLine("      Error code =", code).substr(1), ""});
    }
    return std::move(*f);
}

void flush_working_file(common::IoContext& ctx, common::fio::RecordSource& file, const std::string& name,
                        bool close) {
    errno = 0;
    if (!file.flush()) {
        const int code = errno;
        pelgrin::console::stopWith(ctx, {"", ">>>>> ERROR writing temp working file \"" + name + "\"",
                                         common::fio::freeLine("      Error code =", code).substr(1), ""});
    }
    if (close) file.close();
}

}  // namespace pelgrin::driver
