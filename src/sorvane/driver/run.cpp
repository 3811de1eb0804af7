#include "sorvane/driver/run.hpp"

#include <ctime>
#include <optional>

#include "common/build_stamp.hpp"
#include "common/fortran_io/stream_record_reader.hpp"
#include "common/text/text_basics.hpp"
#include "sorvane/driver/planned_outputs.hpp"
#include "sorvane/driver/start_up.hpp"
#include "sorvane/parameters/aem_parameters.hpp"
#include "sorvane/parameters/channel_block.hpp"
#include "sorvane/parameters/processing_records.hpp"
#include "sorvane/parameters/records_1_to_13.hpp"
#include "sorvane/parameters/rotation_record.hpp"
#include "sorvane/parameters/waveform.hpp"
#include "sorvane/output/moment_file.hpp"
#include "sorvane/output/par_files.hpp"
#include "sorvane/moments/station_moments.hpp"
#include "sorvane/output/bdb_files.hpp"
#include "sorvane/output/input_clash.hpp"
#include "sorvane/passes/data_pass_1.hpp"
#include "sorvane/passes/data_pass_2.hpp"

namespace sorvane::driver {

RUN_STAMP current_run_stamp() {
    RUN_STAMP s;
    common::GETCOMPILEDATETIME(s.COMPILEDATECHAR, s.COMPILETIMECHAR);
    const std::time_t t = std::time(nullptr);
    std::tm now{};
    localtime_r(&t, &now);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
    s.RUNDATE = buf;
    return s;
}

int run(common::IoContext& ctx, common::FileSink& log, const std::vector<std::string>& args) {
    return run(ctx, log, args, current_run_stamp());
}

namespace {

// What the parameter file gives the run (phases 1 and 2).
struct PARAMETER_SET {
    parameters::AEM_PARAMETERS P;
    parameters::ROTATION_SETTINGS ROT;
    parameters::DEBUG_FILES debug;
    parameters::WAVEFORM_TRIM trim;
    std::optional<common::fio::StreamRecordReader> data;  // unit 3
    std::vector<std::string> inputs;                     // the parameter file and the data file
};

// 1: records 1 to 13 and the data file; 2: channel block, processing records and debug
// files, waveform, rotation record. st.PARFILE takes the tag of the print level.
void read_parameter_file(common::IoContext& ctx, common::fio::RecordSource& par, DRIVER_STATE& st, PARAMETER_SET& S) {
    parameters::read_records_1_to_13(ctx, par, st.PARFILE, st.VIEWERLAUNCH, S.P, S.data);
    parameters::check_records_1_to_13(ctx, st.PARFILE, S.P);
    parameters::READCHANNELBLOCK(ctx, par, S.P, st.PARFILE);
    S.inputs = {par.name(), std::string(common::text::trim_right(S.P.DATAFILE))};
    parameters::READPROCESSINGRECORDS(ctx, par, S.P, st.PARFILE, st.IDOT, S.inputs, S.debug);
    parameters::SETUPWAVEFORM(ctx, par, S.P, S.trim);
    parameters::CHECKRAMPCLEARANCE(ctx, S.P);
    parameters::READROTATIONRECORD(ctx, par, S.ROT);
}

// The parameter file read once in advance, with no line on the console or in the log and
// no debug file opened, for the names of the files the run will write. Nothing when the
// reading stops: the run then stops at the same place with its message, having written
// only the log. par is rewound.
std::optional<OUTPUT_SETTINGS> preview_output_settings(common::fio::RecordSource& par, const DRIVER_STATE& st) {
    common::NullSink quiet;
    common::IoContext silent{quiet, quiet};
    DRIVER_STATE s = st;
    PARAMETER_SET S;
    S.debug.openFiles = false;
    std::optional<OUTPUT_SETTINGS> settings;
    try {
        read_parameter_file(silent, par, s, S);
        settings = OUTPUT_SETTINGS{s.PARFILE, S.P.IPRINT, S.P.TEMPARSELECT, S.P.IHC};
    } catch (const common::FatalStop&) {
    }
    par.rewind();
    return settings;
}

}  // namespace

int run(common::IoContext& ctx, common::FileSink& log, const std::vector<std::string>& args, const RUN_STAMP& stamp) {
    // The run's state, owned here and handed to each phase.
    DRIVER_STATE st;
    st.COMPILEDATECHAR = stamp.COMPILEDATECHAR;
    st.COMPILETIMECHAR = stamp.COMPILETIMECHAR;
    st.RUNDATE = stamp.RUNDATE;
    PARAMETER_SET S;
    parameters::AEM_PARAMETERS& P = S.P;
    parameters::ROTATION_SETTINGS& ROT = S.ROT;
    output::MOMENT_FILE mom;  // unit 21
    passes::SURVEY_GEOMETRY geo;
    passes::DATA_RECORD work;  // RECIN, RECOUT, VAL
    bool LINEREC = false;
    moments::MOMENT_STATE M;
    moments::CHANNEL_VALUES DB(parameters::MAXCHN, 3);
    passes::PASS2_STATE pass2;

    print_banner(ctx, st);
    if (args.empty() || common::text::trim_right(args[0]) == "/?") print_usage(ctx);

    common::fio::RecordSource par = open_parameter_file(ctx, args, st);  // unit 1
    // No file of the run may be one of its inputs or another of its files: every name the run
    // will write is checked before the first of them is written.
    const std::string dataFile = parameters::peek_data_file(par, st.PARFILE, st.VIEWERLAUNCH);
    refuse_clashing_outputs(ctx, planned_outputs(st, preview_output_settings(par, st)), {par.name(), dataFile});
    open_log(ctx, log, st, dataFile);

    // 1, 2: the parameter file. A file the run writes that fails (a full disk) stops the run
    // at the end of the phase in which it failed, the log included.
    read_parameter_file(ctx, par, st, S);
    parameters::flush_debug_files(ctx, S.debug, false);
    check_log(ctx, log, st);
    const std::vector<std::string>& inputs = S.inputs;
    std::optional<common::fio::StreamRecordReader>& data = S.data;

    // 3: the moment data file and its first header records.
    output::open_moment_file(ctx, mom, st.PARFILE, inputs);
    output::write_first_header(ctx, mom, st.COMPILEDATECHAR, st.COMPILETIMECHAR, P, ROT);

    // 4: the parameter file for the modelling program.
    output::PAR_FILE_REQUEST req;
    req.VIEWERLAUNCH = st.VIEWERLAUNCH;
    req.TEMPARSELECT = P.TEMPARSELECT;
    req.PARFILE = st.PARFILE;
    req.IDOT = st.IDOT;
    req.RUNDATE = st.RUNDATE;
    req.XYZFILE = mom.XYZFILE;
    req.MODE = P.MODE;
    req.NCMPT = P.NCMPT;
    req.ITXTYPE = P.ITXTYPE;
    common::PublishedFileSink parFile, heightCorrected;  // published with the moment data file
    output::WRITEPARFILES(ctx, req, inputs, parFile);
    check_log(ctx, log, st);

    // 5: the moment factors.
    moments::SETMOMENTFACTORS(ctx, P, M, st.PARFILE);

    // 6, 7: data pass 1 with the survey-line geometry; 8: the column-name line.
    passes::DATA_PASS_1(ctx, *data, P, ROT, mom, geo, LINEREC, work);
    output::WRITE_HEADER(ctx, mom, P.ITXTYPE, P.MODE, P.NCMPT);
    check_log(ctx, log, st);

    // 9: data pass 2, station by station; 10: the end report.
    passes::DATA_PASS_2(ctx, *data, P, ROT, geo, LINEREC, work, mom, M, DB, pass2);
    moments::NOTIONALCURRENTREPORT(ctx, pass2.nodata, P, pass2.X0);
    passes::report_dropped_stations(ctx, P, pass2);
    check_log(ctx, log, st);
    // A conversion that gave no data row is no success; the parameter file written for it
    // would name the file removed.
    if (pass2.rows == 0) output::refuse_empty_result(ctx, mom, P.DATAFILE, parFile);

    // 11: the height-correction option (a viewer launch makes no binary output).
    if (P.IHC == 1) output::complete_moment_file(ctx, mom);
    const std::string stem = output::name_stem(st.PARFILE, st.IDOT);
    if (P.IHC == -1 && !st.VIEWERLAUNCH) {
        output::complete_moment_file(ctx, mom);
        output::write_height_corrected(ctx, stem, P.IDATI, P.IDATF, P.NCHNL, inputs, heightCorrected);
    }
    output::complete_moment_file(ctx, mom);
    parameters::flush_debug_files(ctx, S.debug, true);
    // The end lines report success: every file is whole before they are shown.
    check_log(ctx, log, st, true);
    // The results replace the older files only now, each whole: a stop before leaves the older
    // files (and no working file), a kill the older file or the new one of each.
    output::close_moment_file(ctx, mom);
    if (!parFile.publish()) output::stop_unpublished(ctx, "Error writing " + parFile.file().name, parFile);
    if (!heightCorrected.publish())
        output::stop_unpublished(ctx, std::string(output::HEIGHT_CORRECTED_REFUSAL) + output::height_corrected_file_name(stem),
                                 heightCorrected);

    print_end_lines(ctx, st);
    ctx.console.flush();
    return 0;
}

}  // namespace sorvane::driver
