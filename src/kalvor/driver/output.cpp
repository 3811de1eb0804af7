/*
 * Sends the driver's messages to both the console and the log, and routes each failure into
 * stop_run or fatalStop. read_error passes a read failure to cannot_read and reports a missing
 * record itself. The overwrite checks compare names pair by pair and stop at the first match.
 * create_array turns failed allocations into a named stop.
 */
#include "kalvor/driver/output.hpp"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "common/file_identity.hpp"
#include "common/fortran_io/free_form.hpp"

namespace kalvor::driver {

void say(common::IoContext& io, const std::string& line) {
    io.console.line(line);
    io.log.line(line);
}

void stop_and_wait(common::IoContext& io, const Lines& console, const Lines& log) {
    Lines c = console;
    // The prompt is added only when the terminal test is provided and reports a terminal.
    if (io.stdinIsTerminal && io.stdinIsTerminal())
        c.push_back(common::fio::freeLine("Press Enter to end Kalvor ..."));
    common::fatalStop(io, c, log, true);
}

void read_error(common::IoContext& io, const common::fio::RecordSource& src, const std::string& fileName,
                common::fio::Status st) {
    // Any status other than End or AfterEnd stops inside cannot_read, so the lines below report
    // only a missing record.
    if (st != common::fio::End && st != common::fio::AfterEnd) cannot_read(io, fileName, src.lastRecordNumber());
    stop_run(io, {common::fio::freeLine("**** Record missing in file: ", fileName),
                  common::fio::freeLine("     record", int32_t(src.cursor()))});
}

void cannot_read(common::IoContext& io, const std::string& fileName, int record) {
    stop_run(io, {common::fio::freeLine("**** Cannot read file: ", fileName),
                  common::fio::freeLine("     record", int32_t(record))});
}

void limit_error(common::IoContext& io, const std::string& what, const std::string& fileName) {
    stop_run(io, {common::fio::freeLine("**** " + what + " in file: ", fileName)});
}

void refuse_input_overwrite(common::IoContext& io, const std::string& outPath, const Lines& inputs,
                            bool byOwnName) {
    // The first matching input stops the run.
    for (const auto& in : inputs)
        if (common::same_file_by_name(outPath, byOwnName, in, false))
            stop_run(io, {common::fio::freeLine("**** Output file would overwrite an input file: ", outPath),
                          common::fio::freeLine("     input file: ", in)});
}

void refuse_output_clash(common::IoContext& io, const Lines& outputs, const Lines& labels, const Lines& ownNames) {
    const auto label = [&](std::size_t k) {
        // Falls back to the path when no label is given or the label is empty.
        return k < labels.size() && !labels[k].empty() ? labels[k] : outputs[k];
    };
    const auto own = [&](std::size_t k) {
        return std::find(ownNames.begin(), ownNames.end(), outputs[k]) != ownNames.end();
    };
    // Each pair is compared once, with i before j.
    for (std::size_t j = 1; j < outputs.size(); ++j)
        for (std::size_t i = 0; i < j; ++i)
            if (common::same_file_by_name(outputs[j], own(j), outputs[i], own(i)))
                stop_run(io, {common::fio::freeLine("**** Output file would overwrite another output file: ", label(j)),
                              common::fio::freeLine("     other output file: ", label(i))});
}

void create_array(common::IoContext& io, const std::string& array, const std::function<void()>& make) {
    bool failed = false;
    // Only bad_alloc and length_error are caught; any other exception propagates.
    try {
        make();
    } catch (const std::bad_alloc&) {
        failed = true;
    } catch (const std::length_error&) {
        failed = true;
    }
    if (failed) {
        const Lines lines = {common::fio::freeLine(" "),
                             common::fio::freeLine("**** Problem allocating the " + array + " array ****"),
                             common::fio::freeLine("**** STOP called from MAIN ****")};
        // The same lines go to the console and the log, without the wait of stop_and_wait.
        common::fatalStop(io, lines, lines);
    }
}

}  // namespace kalvor::driver
