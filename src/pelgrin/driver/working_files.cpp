/*
 * Helpers for the working files written beside the TEM file: a filter for slash records, a check
 * that no output lands on the input TEM file, opening working files by name, and flushing or
 * closing them. Each failure ends in console::stopWith with an error block that names the file.
 * The open and flush helpers clear errno first, so the reported code comes from that call.
 * flush_working_file also checks the console, so a console failure stops the run at the same
 * points as a file failure.
 */
#include "pelgrin/driver/working_files.hpp"

#include <cerrno>
#include <filesystem>
#include <vector>

#include "common/file_identity.hpp"
#include "common/text/case_conversion.hpp"
#include "common/text/file_names.hpp"
#include "pelgrin/output/console_lines.hpp"

namespace pelgrin::driver {

// The record is upper-cased before the search, so "/time" or "/Time" counts as well.
bool carried_slash_record(std::string_view rec) {
    return common::text::TOUPPERCASE(rec).find("/TIME") != std::string::npos;
}

void refuse_writing_over_input(common::IoContext& ctx, const std::string& TEMFILE, const std::string& OUTFILE,
                               const common::PUBLISHED_FILE& OUTPUT) {
    // The names checked are every name in WORKING_FILE_NAMES and OUTFILE, plus OUTPUT's working
    // file when that file is separate from the published name (not in place).
    std::vector<std::filesystem::path> outputs(std::begin(WORKING_FILE_NAMES), std::end(WORKING_FILE_NAMES));
    outputs.emplace_back(OUTFILE);
    if (!OUTPUT.inPlace()) outputs.emplace_back(OUTPUT.working);
    for (const auto& out : outputs) {
        // Whatever stands at the moment data file's working name is removed, never followed.
        const bool ownName = !OUTPUT.inPlace() && out == OUTPUT.working;
        // A name that is not the TEM file is skipped; the first match stops the run, so only one
        // clash is reported.
        if (!common::same_file_by_name(out.string(), ownName, TEMFILE, false)) continue;
        // The error_code form of absolute does not throw; on failure it gives an empty path, and
        // the message is still built.
        std::error_code ec;
        pelgrin::console::stopWith(
            ctx, {"", ">>>>> ERROR (Pelgrin): An output file would overwrite the input TEM file.",
                  "      Input file : " + TEMFILE,
                  "      Output file: " + std::filesystem::absolute(out, ec).lexically_normal().string(),
                  "      The working files (temp2.tem, temp3.tem, temp_*.txt) and the moment data file",
                  "      are written beside the TEM file: rename the TEM file, then re-run.", "", "Leaving now...",
                  ""});
    }
    // This runs only after the overwrite test has passed. A non-empty text from
    // working_name_problem gives the reason OUTPUT's working file cannot be made; an empty text
    // lets the run go on.
    if (const std::string problem = common::working_name_problem(OUTPUT); !problem.empty())
        pelgrin::console::stopWith(ctx, {"", ">>>>> ERROR (Pelgrin): The moment data file cannot be written.",
                                         "      Output file : " + OUTPUT.name,
                                         "      Working file: " + OUTPUT.working + " (" + problem + ")",
                                         "      The moment data file is written there first, then renamed.", "",
                                         "Leaving now...", ""});
}

void stop_working_file(common::IoContext& ctx, const std::string& name, int errorCode) {
    pelgrin::console::stopWith(ctx, {"", ">>>>> ERROR opening temp working file \"" + name + "\"",
                                     pelgrin::console::freeText("      Error code =", errorCode), ""});
}

common::fio::RecordSource open_working_file(common::IoContext& ctx, const std::string& name) {
    // Cleared so that the code in the stop message belongs to this open and not to some earlier
    // call.
    errno = 0;
    auto f = common::fio::RecordSource::openForWrite(name, common::fio::RecordSource::Mode::Replace);
    if (!f) stop_working_file(ctx, name, errno);
    // Reached only on success, because stop_working_file does not return.
    return std::move(*f);
}

common::fio::StreamRecordWriter open_working_writer(common::IoContext& ctx, const std::string& name) {
    errno = 0;
    auto f = common::fio::StreamRecordWriter::open(name);
    if (!f) stop_working_file(ctx, name, errno);
    return std::move(*f);
}

// Each header record goes to the file and to TEMP2HEADER in the same order, which keeps the saved
// copy in step with temp2.tem's header.
void write_temp2_header(WORKING_FILES& work, std::string_view record) {
    work.TEMP2.write(record);
    work.TEMP2HEADER.emplace_back(record);
}

namespace {

[[noreturn]] void stop_writing(common::IoContext& ctx, const std::string& name, int code) {
    pelgrin::console::stopWith(ctx, {"", ">>>>> ERROR writing temp working file \"" + name + "\"",
                                     pelgrin::console::freeText("      Error code =", code), ""});
}

}  // namespace

void flush_working_file(common::IoContext& ctx, common::fio::StreamRecordWriter& file, const std::string& name,
                        bool close) {
    errno = 0;
    // The flag chooses between close and flush. A false result from either stops the run with the
    // write block and the errno set by that call.
    if (!(close ? file.close() : file.flush())) stop_writing(ctx, name, errno);
    // Reached only when the write succeeded.
    common::checkConsole(ctx);
}

// The same steps for a record source, whose records stay in memory until flushed.
void flush_working_file(common::IoContext& ctx, common::fio::RecordSource& file, const std::string& name,
                        bool close) {
    errno = 0;
    if (!(close ? file.close() : file.flush())) stop_writing(ctx, name, errno);
    common::checkConsole(ctx);
}

}  // namespace pelgrin::driver
