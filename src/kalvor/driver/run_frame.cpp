#include "kalvor/driver/run_frame.hpp"

#include "common/build_stamp.hpp"
#include "common/file_identity.hpp"
#include "common/fortran_io/fio.hpp"
#include "common/text/text_basics.hpp"
#include "kalvor/driver/output.hpp"
#include "kalvor/parameter_file/read_par_file.hpp"
#include "kalvor/utilities/utilities.hpp"

namespace kalvor::driver {

namespace {

using common::fio::freeLine;

constexpr const char* TITLE = " ####################### Kalvor (x64) #######################";
constexpr int LOG_COPY_WIDTH = 256;
// The stop line of a file that the end of the run cannot close whole.
constexpr const char* END_WRITE_STOP = "**** STOP called from MAIN ****";

}  // namespace

RUN_OPTIONS default_run_options() {
    RUN_OPTIONS opt;
    common::GETCOMPILEDATETIME(opt.COMPILEDATECHAR, opt.COMPILETIMECHAR);
    opt.clock = [] { return utilities::WALLTIME(); };
    opt.threads = 0;
    return opt;
}

std::string file_path(const std::string& name) { return parameter_file::data_file_path(name, ""); }

void start_up(RUN_STATE& st, common::IoContext& io, const std::vector<std::string>& args, const RUN_OPTIONS& opt) {
    const std::string version = common::fio::formatLine("(A,F6.3)", "ver", VERSION);
    const Lines banner = {
        freeLine(" "),
        freeLine(TITLE),
        freeLine(" "),
        freeLine(std::string(26, ' ') + version),
        freeLine(" "),
        freeLine("     3D constrained & unconstrained modelling & inversion"),
        freeLine("                of TEM (resistive limit) data"),
        freeLine(" "),
        freeLine("           Resistive-limit TEM moment modelling"),
        freeLine(" "),
        freeLine(" ############################################################"),
        freeLine(" "),
        freeLine("                   build date " + opt.COMPILEDATECHAR),
        "",
    };
    for (const auto& l : banner) io.console.line(l);

    st.d.CTLFILE = args.empty() ? std::string() : args[0];
    refuse_input_overwrite(io, START_LOG, {file_path(st.d.CTLFILE)});
    // TOVO.LOG is created only once the control file has named the run's inputs, so that
    // an input of that name is never emptied; until then its lines are held.
    st.f.log.hold();
    io.log.line(freeLine(TITLE));
    io.log.line(freeLine(std::string(26, ' ') + version));
    io.log.line(freeLine("                  build date " + opt.COMPILEDATECHAR));
    io.log.line(freeLine("                  build time " + opt.COMPILETIMECHAR));

    // The start time is kept in single precision, as the end time is compared with it.
    st.d.startTime = double(float(opt.clock ? opt.clock() : 0.0));
    st.d.threads = opt.threads;

    const std::string name(common::text::trim_right(st.d.CTLFILE));
    io.log.line(freeLine(" Control file = ", name));
    auto ctl = common::fio::RecordSource::openOld(file_path(st.d.CTLFILE));
    if (!ctl || file_path(st.d.CTLFILE).empty()) {
        const std::string err = freeLine("**** Error opening control file: STOP called ****");
        common::fatalStop(io, {freeLine(" "), err, freeLine(" Control file = \"" + name + "\"")},
                          {freeLine(" "), err});
    }
    st.f.control = std::move(*ctl);
}

namespace {

// The inputs named so far: the control file, both model files (which one the run reads is
// settled only later), the data or parameter file with the data file it names, and the
// all-data file of a subset inversion.
Lines start_log_inputs(const RUN_STATE& st) {
    const auto& d = st.d;
    Lines inputs = {file_path(d.CTLFILE), file_path(d.RFILE), file_path(d.FILE3), file_path(d.FILE4)};
    if (d.PARFLAG == 1 && !d.FILE4.empty())
        if (auto named = parameter_file::named_data_path(file_path(d.FILE4), "")) inputs.push_back(*named);
    if (st.f.tovoAll) inputs.push_back("TOVO_ALL.DAT");
    return inputs;
}

// Creates TOVO.LOG, which receives the held lines first.
void open_start_log(RUN_STATE& st, common::IoContext& io) {
    if (st.f.log.open(START_LOG)) return;
    st.f.log.hold(false);
    common::fatalStop(io, {freeLine("  "), freeLine(" Could not open log file for writing."),
                           freeLine(" Check write permissions for current folder."), freeLine(" Aborting Kalvor.")});
}

}  // namespace

void create_start_log(RUN_STATE& st, common::IoContext& io) {
    refuse_input_overwrite(io, START_LOG, start_log_inputs(st));
    open_start_log(st, io);
}

void release_start_log(RUN_STATE& st, common::IoContext& io) {
    if (!st.f.log.holding()) return;
    for (const auto& in : start_log_inputs(st))
        if (common::same_file(START_LOG, in)) return;
    open_start_log(st, io);
    st.f.log.flush();
}

void log_write_error(common::IoContext& io, const std::string& logName) {
    common::fatalStop(io, {freeLine(" "), freeLine("**** Error writing log file: STOP called ****"),
                           freeLine("file = \"" + logName + "\"")});
}

void check_log(RUN_STATE& st, common::IoContext& io) {
    if (st.f.log.failed()) log_write_error(io, st.f.log.path());
    common::checkConsole(io);
}

void move_log(RUN_STATE& st, common::IoContext& io) {
    st.d.LOGFNAME = st.s.OUTPFILE + ".LOG";
    io.log.flush();
    // The copy below starts the new log: TOVO.LOG must be whole.
    if (!st.f.log.close()) log_write_error(io, st.f.log.path());
    auto old = common::fio::RecordSource::openOld(START_LOG);
    auto fresh = common::fio::RecordSource::openForWrite(st.d.LOGFNAME, common::fio::RecordSource::Mode::Replace);
    if (!fresh) {
        const Lines lines = {freeLine(" "), freeLine("**** Error opening log file: STOP called ****"),
                             freeLine("file = \"" + st.d.LOGFNAME + "\"")};
        common::fatalStop(io, lines);
    }
    std::string rec;
    while (old && old->read(rec) == common::fio::Ok) {
        if (rec.size() < std::size_t(LOG_COPY_WIDTH)) rec.resize(LOG_COPY_WIDTH, ' ');
        fresh->write(rec);
    }
    if (!fresh->close() || !st.f.log.open(st.d.LOGFNAME, true)) log_write_error(io, st.d.LOGFNAME);
}

int end_of_run(RUN_STATE& st, common::IoContext& io, const RUN_OPTIONS& opt) {
    // The end reading is rounded to single precision like the start, so that a run of less
    // than the rounding step never comes out negative and passes for one across midnight.
    double elapsed = double(float(opt.clock ? opt.clock() : 0.0)) - st.d.startTime;
    if (elapsed < 0) elapsed += 86400.0;  // the run crossed midnight
    io.log.line(common::fio::formatLine("(A,F10.2)", "  Elapsed time: ", elapsed));

    // A file that cannot be written out whole stops the run, which then is no success.
    const auto close = [&io](common::fio::RecordSource& f) {
        const std::string name = f.name();
        if (!f.close()) utilities::write_error(io, name, END_WRITE_STOP);
    };
    close(st.f.control);
    close(st.f.data);
    close(st.f.outModel);
    if (st.s.ISTYLE == -3)
        close(st.f.regional);
    else
        close(st.f.local);
    if (st.s.ILD == -1 && st.f.fixedCell && !st.f.fixedCell->close())
        utilities::write_error(io, "FIXED_CELL.LK", END_WRITE_STOP);
    for (auto* f : {&st.f.timeConst, &st.f.cbn, &st.f.pts, &st.f.remMag, &st.f.tovoAll, &st.f.factorIn,
                    &st.f.factorOut})
        if (*f) close(**f);
    close(st.f.par);
    io.log.flush();
    if (!st.f.log.close()) log_write_error(io, st.f.log.path());
    io.console.flush();
    return 0;
}

}  // namespace kalvor::driver
