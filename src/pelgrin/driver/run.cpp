#include "pelgrin/driver/run.hpp"

#include <filesystem>

#include "common/text/text_basics.hpp"
#include "pelgrin/driver/averaged_file.hpp"
#include "pelgrin/driver/cleaning_pass.hpp"
#include "pelgrin/driver/column_layout.hpp"
#include "pelgrin/driver/command_line.hpp"
#include "pelgrin/driver/moment_output.hpp"
#include "pelgrin/driver/paths.hpp"
#include "pelgrin/driver/processing.hpp"
#include "pelgrin/driver/reading_table.hpp"
#include "pelgrin/driver/repeat_groups.hpp"
#include "pelgrin/tem_file/reader_state.hpp"

namespace pelgrin::driver {

int run(common::IoContext& ctx, const std::vector<std::string>& args) {
    return run(ctx, args, current_build_stamp());
}

int run(common::IoContext& ctx, const std::vector<std::string>& args, const BUILD_STAMP& stamp) {
    print_banner(ctx, stamp);
    if (args.empty()) {
        print_usage(ctx);
        return 1;
    }
    if (common::text::trim_right(args[0]) == "/?") {
        print_usage(ctx);
        return 0;
    }

    // The run's state, owned here and handed to each phase.
    RUN_SETTINGS set;
    RUN_FILES files;
    tem_file::ReaderState reader;
    CLEANED_HEADER hdr;
    WORKING_FILES work;
    COLUMN_LAYOUT cols;
    READING_TABLE tab;  // NAMEDSTATIONCOUNT starts at -999999
    REPEAT_GROUPS grp;
    MOMENT_OUTPUT out;

    std::error_code ec;
    const std::string startFolder = std::filesystem::current_path(ec).string();
    read_command_line(ctx, args, startFolder, set, files, reader.SUPPRESSINFO);

    // Input cleaning and averaging into the working files of the TEM file's folder.
    cleaning_pass(ctx, files, hdr, work);
    find_data_columns(ctx, hdr, cols);
    read_data_records(ctx, hdr, cols, work, tab);
    number_stations_and_groups(ctx, set, tab);
    average_repeat_groups(ctx, set, cols, tab, grp, out);
    tab.release_readings();  // the averaged readings replace them from here on
    reread_working_header(ctx, set, reader, work);
    raw_moment_errors(ctx, set, reader.DATATYPE, hdr, grp);
    write_averaged_files(ctx, hdr, cols, grp, work);
    grp.release_channels();  // the processing reads the channels back from temp3.tem

    // Processing of the averaged readings in files.TEMFILE ("temp3.tem"): survey lines and
    // component blocks, geometry, transmitter, moments, the moment data file, the report.
    PROCESS_AVERAGED_FILE(ctx, reader, set, files, stamp, int(hdr.MULTILINECOUNT), cols, tab.NAMEDSTATIONCOUNT, grp,
                          out);
    return 0;
}

}  // namespace pelgrin::driver
