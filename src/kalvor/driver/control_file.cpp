#include "kalvor/driver/control_file.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "common/file_identity.hpp"
#include "common/fortran_io/fio.hpp"
#include "common/text/text_basics.hpp"
#include "kalvor/driver/factor_pairing.hpp"
#include "kalvor/driver/output.hpp"
#include "kalvor/driver/output_files.hpp"
#include "kalvor/driver/run_frame.hpp"
#include "kalvor/forward/pass_common.hpp"
#include "kalvor/inversion/cell_pointers.hpp"
#include "kalvor/model_file/dircos.hpp"
#include "kalvor/parameter_file/read_par_file.hpp"
#include "kalvor/parameter_file/select_aem_data.hpp"

namespace kalvor::driver {

namespace {

using common::fio::freeLine;
using common::fio::Status;

constexpr int NAME_FIELD = 256;        // file-name records
constexpr int OUTPUT_NAME_ROOM = 252;  // the output name takes ".LOG", ".CBN", ".PTS" behind it
constexpr int RECORD6_FIELD = 200;

// The control file's reading context.
struct Control {
    RUN_STATE& st;
    common::IoContext& io;
    std::string name() const { return std::string(common::text::trim_right(st.d.CTLFILE)); }
    void check(Status s) {
        if (s != common::fio::Ok) read_error(io, st.f.control, name(), s);
    }
    template <class... T>
    void finite(T... x) {
        if (common::fio::require_finite(x...) != common::fio::Ok)
            read_error(io, st.f.control, name(), common::fio::BadValue);
    }
    int integer(double x) {
        const auto v = common::fio::int_checked(x);
        if (!v) read_error(io, st.f.control, name(), common::fio::BadValue);
        return *v;
    }
    // A file-name record: the whole record, blanks trimmed; a name too long for its
    // field is refused, never cut, and so is a name holding a control character.
    std::string nameRecord(int recordNo, int room) {
        std::string rec;
        check(st.f.control.read(rec));
        const std::string n(common::text::trim_left(common::text::trim_right(rec)));
        if (common::text::trimmed_length(rec) > std::size_t(NAME_FIELD) || n.size() > std::size_t(room)) {
            stop_run(io, {freeLine("**** File name in control record", int32_t(recordNo), " is longer than",
                                   int32_t(room), " characters"),
                          freeLine("     control file: ", name())});
        }
        // A name holding a NUL or another control character: the record named.
        if (common::bad_file_name(n))
            stop_run(io, {freeLine("**** Bad file name in control record", int32_t(recordNo),
                                   ": it holds a control character"),
                          freeLine("     control file: ", name())});
        return n;
    }
};

// A name of 256 characters, as the edit list (A256) writes it.
std::string field256(const std::string& s) {
    std::string out = s.substr(0, std::min<std::size_t>(s.size(), NAME_FIELD));
    out.resize(NAME_FIELD, ' ');
    return out;
}

std::string last_component(const std::string& name) {
    const std::size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Records 1 to 4 and the settings they give (steps 1 to 7 up to record 5).
void records1to2(Control& c) {
    auto& s = c.st.s;
    auto& d = c.st.d;
    auto& io = c.io;
    auto& src = c.st.f.control;

    // Record 1, with the optional sixth value taken from the next record when absent.
    int32_t igrav = 0, idh = 0;
    double C6 = 0.0;
    c.check(common::fio::listRead(src, igrav, d.DECL, d.INCL, d.FIELD, idh, C6));
    c.finite(d.DECL, d.INCL, d.FIELD, C6);
    s.IGRAV = igrav;
    s.IDH = idh;
    s.IDCFIX = c.integer(C6);
    d.ITRUN_PER = 10;
    d.C6 = C6;
    if (std::abs(s.IDCFIX) < 90) {
        // C6 belongs to record 2 (or is not the option): read that line again as record 2.
        s.IDCFIX = -100;
        d.C6 = -100.0;
        src.backspace();
    } else {
        const auto v = common::fio::nint_checked((std::fabs(C6) - std::abs(s.IDCFIX)) * 10);
        const int av = v ? std::abs(*v) : 0;
        d.ITRUN_PER = av < 1 ? 10 : std::min(av, 10);
    }

    // Steps 2 to 4: the data type.
    d.IGRAV_INI = s.IGRAV;
    s.INLINE_SIGN = 1;
    s.ILINEAR = 0;
    if (s.IGRAV == -4) {
        s.ILINEAR = 1;
        s.IGRAV = 4;
    }
    if (s.IGRAV == -6) {
        // Created empty when missing; the data type is refused just below.
        auto f = common::fio::RecordSource::openForWrite("REM_MAG_DERIVS.DAT", common::fio::RecordSource::Mode::Unknown);
        if (f) c.st.f.remMag = std::move(*f);
    }
    s.DEMAG = std::abs(s.IDH) == 2 ? 0.0003333 : 0.0;
    switch (s.IGRAV) {
        case 4:
            break;
        case -6: case -2: case -1: case 0: case 1: {
            const Lines lines = {freeLine(" "),
                                 freeLine(" *** Only IGRAV = 4 (TEM moments) or -4 (linear mode) is accepted ****")};
            stop_and_wait(io, lines, lines);
        }
        default: {
            const Lines lines = {freeLine(" "), freeLine(" *** Invalid IGRAV (data type) in control file ****")};
            common::fatalStop(io, lines, lines);
        }
    }

    // Step 5: record 2.
    s.FG = 1.0;
    int32_t iregnl = 0, ilocal = 0;
    c.check(common::fio::listRead(src, iregnl, ilocal, d.RUNCODE));
    c.finite(d.RUNCODE);
    s.IREGNL = iregnl;
    s.ILOCAL = ilocal;
    const int runInt = c.integer(d.RUNCODE);
    d.CFRAC = 0.0;
    d.IDATA_PC = 0;
    if (d.RUNCODE < 290) {
        const auto pc = common::fio::nint_checked((d.RUNCODE - runInt) * 100);
        d.IDATA_PC = pc ? std::abs(*pc) : 0;
    } else {
        d.CFRAC = d.RUNCODE - runInt;
        if (d.CFRAC < 0.01) d.CFRAC = 0.8;
    }
    io.log.line(freeLine("IDATA_PC=", int32_t(d.IDATA_PC)));
    if (d.IDATA_PC > 0) {
        // The all-data file of subset inversion is read, never written.
        if (auto f = common::fio::RecordSource::openOld("TOVO_ALL.DAT")) c.st.f.tovoAll = std::move(*f);
    }
    if (s.IREGNL > 0) s.IREGNL = 3;
    s.ILD = runInt;
    if (d.RUNCODE > 290)
        s.ILD -= 300;
    else if (d.RUNCODE > 190)
        s.ILD -= 200;
    else if (d.RUNCODE > 90)
        s.ILD -= 100;

    // Step 6: field settings of TEM data.
    s.FG = 1e-4;
    s.FG0 = 1e-4;
    io.log.line(freeLine("FG =", s.FG));
    model_file::DIRCOS(d.DECL, d.INCL, s.JIM);
    if (s.IDH != -4 && s.IDH != -5) s.JIM.fill(1.0);
    io.log.line(freeLine("Magnetisation unit vector:  JIM=", s.JIM(1), s.JIM(2), s.JIM(3)));
    s.FX = d.FIELD * s.JIM(1);
    s.FY = d.FIELD * s.JIM(2);
    s.FZ = d.FIELD * s.JIM(3);
    io.log.line(freeLine("FX=", s.FX, "  FY=", s.FY, "  FZ=", s.FZ));
}

// Step 7: records 3 to 5.
void records3to5(Control& c) {
    auto& s = c.st.s;
    auto& d = c.st.d;
    auto& io = c.io;
    auto& src = c.st.f.control;

    d.RFILE = c.nameRecord(3, NAME_FIELD);
    io.log.line(freeLine(" "));
    io.log.line(common::fio::formatLine("('Regional model = ',A256)", field256(d.RFILE)));
    d.FILE3 = c.nameRecord(4, NAME_FIELD);
    io.log.line(common::fio::formatLine("('Local model = ',A256)", field256(d.FILE3)));
    io.log.line(freeLine(" "));
    s.INPUTFILE = s.ILOCAL > 0 ? d.FILE3 : d.RFILE;

    double T = 0.0;
    c.check(common::fio::listRead(src, T, s.GERR));
    c.finite(T, s.GERR);
    d.ITMAX0 = c.integer(T);
    d.ITRUN = 32767;
    if (d.IDATA_PC > 0 && d.ITMAX0 > 0) {
        // A subset inversion: the all-data file must be there to restore the full data.
        if (!c.st.f.tovoAll || c.st.f.tovoAll->recordCount() == 0) {
            const Lines lines = {freeLine(" "),
                                 freeLine("**** Subset inversion needs the all-data file TOVO_ALL.DAT,"),
                                 freeLine("     which is missing or empty in the working folder"),
                                 freeLine("**** STOP called ****")};
            common::fatalStop(io, lines, lines);
        }
        const int k = *common::fio::nint_checked(0.3 * d.IDATA_PC);
        d.ITRUN = std::min(k + 1, d.ITMAX0);
        d.ITMAX0 = *common::fio::nint_checked(double(d.ITMAX0) / (d.ITRUN + 1)) * (d.ITRUN + 1);
        io.log.line(freeLine("Max iterations between fwd calcs: ITRUN=", int32_t(d.ITRUN)));
    }
}

// Step 8: the run-mode banner.
void runModeBanner(Control& c) {
    auto& s = c.st.s;
    auto& d = c.st.d;
    auto& io = c.io;
    const std::string rule = freeLine(" ============================================================");
    io.console.line(rule);
    if (d.ITMAX0 > 0) {
        const int code = int(std::trunc(d.RUNCODE));
        if (s.ILD == 1) say(io, freeLine(" Homogeneous unit property inversion"));
        if (s.ILD == 2) say(io, freeLine(" Contact geometry inversion"));
        if (code == -1) say(io, freeLine(" Heterogeneous unit property inversion"));
        if (code == 99) say(io, freeLine(" Heterogeneous unit property inversion (statistical)"));
        if (code == 199) say(io, freeLine(" Heterogeneous unit property inversion (increase only)"));
        if (code == 299) say(io, freeLine(" Heterogeneous unit property inversion (compact)"));
    }
    if (d.ITMAX0 == 0) io.console.line(freeLine(" TEM moment forward modelling"));
    const int m = d.ITMAX0 / 10;
    if (d.ITMAX0 == -1 || m == -1) io.console.line(freeLine(" Create heterogeneous unit(s)"));
    if (d.ITMAX0 == -2 || m == -2) io.console.line(freeLine(" Assign depth weights to heterogeneous unit(s)"));
    if (d.ITMAX0 == -3 || m == -3)
        io.console.line(freeLine(" Assign depth & conductivity weights to heterogeneous unit(s)"));
    io.console.line(rule);
    io.console.line(freeLine(" "));
    io.console.line(freeLine(" Control file = \"" + c.name() + "\""));
}

// Step 9: the model choice and the model style.
void modelChoice(Control& c) {
    auto& s = c.st.s;
    auto& d = c.st.d;
    auto& io = c.io;
    if (s.IREGNL == 0 && s.ILOCAL == 0) {
        stop_and_wait(io, {freeLine("**** Illegal selection: IREGNL =", int32_t(s.IREGNL), "   ILOCAL =",
                                    int32_t(s.ILOCAL))},
                      {});
    }
    if (int64_t(s.IREGNL) * s.ILOCAL > 0) {
        const Lines lines = {freeLine(" "), freeLine("**** ERROR: Specify only one model in Kalvor control file"),
                             freeLine("            Either a regional or a local model, but not both."),
                             freeLine("            Illegal selection: IREGNL =", int32_t(s.IREGNL), "  ILOCAL =",
                                      int32_t(s.ILOCAL))};
        stop_and_wait(io, lines, lines);
    }
    if (d.ITMAX0 > 0 && std::fabs(s.GERR) < 1e-5) {
        stop_and_wait(io,
                      {freeLine("**** Non-zero target misfit required ****"),
                       freeLine("**** Check uncertainty (GERR) value in control file ****"),
                       freeLine("**** STOP called ****")},
                      {});
    }
    s.ISTYLE = 0;
    if (s.IREGNL == 0) {
        if (s.ILOCAL == 3) s.ISTYLE = 2;
        if (s.ILOCAL == 1) s.ISTYLE = -2;
        if (s.ISTYLE == -2 && s.ILD == 0) {
            io.console.line(freeLine("**** Warning: cannot perform basement-only inversion when ISTYLE=-2"));
            io.console.line(freeLine("              Basement treated as extra layer."));
            io.console.line(freeLine("              ILD re-set to 1 ****"));
            io.console.line(freeLine(" "));
            io.log.line(freeLine("**** Warning: cannot perform basement only inversion when ISTYLE=-2"));
            io.log.line(freeLine("              Basement treated as extra layer."));
            io.log.line(freeLine("              ILD re-set to 1 ****"));
            s.ILD = 1;
        }
    }
    if (s.IREGNL == 3 && s.ILOCAL == 0) s.ISTYLE = -3;
    io.log.line(freeLine(" ISTYLE=", int32_t(s.ISTYLE)));
}

// Step 11: record 5 again, in its long form, for the heterogeneous-unit modes.
void heterogeneousUnitList(Control& c) {
    auto& s = c.st.s;
    auto& d = c.st.d;
    auto& t = c.st.tables;
    auto& src = c.st.f.control;
    if (d.ITMAX0 >= 0) {
        s.ITMAX = d.ITMAX0;
        return;
    }
    s.ITMAX = 0;
    src.backspace();
    common::fio::ListReader list(src);
    Status st = list.begin();
    int32_t itmax0 = 0, nhet = 0;
    if (st == common::fio::Ok) st = list.read(itmax0, s.GERR, nhet);
    c.check(st);
    c.finite(s.GERR);
    d.ITMAX0 = itmax0;
    if (nhet < 0 || nhet > MAX_UNITS) limit_error(c.io, "More than 99 heterogeneous units", c.name());
    for (int i = 1; i <= nhet; ++i) {
        int32_t unit = 0;
        double dz = 0.0;
        c.check(list.read(unit));  // after a "/" the unit stays 0 and is refused below
        if (unit == INT32_MIN || std::abs(unit) < 1 || std::abs(unit) > MAX_UNITS)
            limit_error(c.io, "Heterogeneous unit number outside 1 to 99", c.name());
        c.check(list.read(dz));
        c.finite(dz);
        t.LHET(i) = unit;
        c.st.het.DZSC(std::abs(unit)) = dz;
        t.CF_LHET(i) = unit;
        t.CF_DZSC(std::abs(unit)) = dz;
    }
    t.NCF_HET = nhet;
}

// Step 12: record 6.
void record6(Control& c) {
    auto& s = c.st.s;
    auto& d = c.st.d;
    auto& io = c.io;
    auto& src = c.st.f.control;
    std::string rec;
    c.check(src.read(rec));
    if (rec.size() > std::size_t(RECORD6_FIELD)) rec.resize(RECORD6_FIELD);
    s.USER_ROI = 0.0;
    const Status three = common::fio::listRead(std::string_view(rec), d.PERT, s.DELD, s.USER_ROI);
    if (s.USER_ROI < 0) {
        s.ROI_RUNTIME = 1;
        s.USER_ROI = std::fabs(s.USER_ROI);
        io.log.line(freeLine("USER_ROI < 0 so \"run time\" weights for het unit inversion are "));
        io.log.line(freeLine(" (i) only computed when IBACKG=0, and"));
        io.log.line(freeLine(" (ii) recorded at the end of the model file."));
    }
    if (three != common::fio::Ok) {
        src.backspace();
        c.check(common::fio::listRead(src, d.PERT, s.DELD));
        s.USER_ROI = -1.0;
        io.log.line(freeLine("USER_ROI not defined so default \"proximity weights\" will be applied"));
    }
    c.finite(d.PERT, s.DELD, s.USER_ROI);
    d.MINROI = 0;
    if (d.PERT > 1) {
        d.MINROI = c.integer(d.PERT);
        d.PERT -= d.MINROI;
    }
}

// Every file the run writes, once control record 8 is read, in the order of the checks: the
// output model (and its working file), its log and the start log; the combined model of
// compact inversion; the point file of the default mode (data type 4, not the linear -4); the
// fixed-cell file of statistical inversion; the time-constant file; the factor file and its
// working file (written in the default mode for loop transmitters, emptied by any other run
// that writes its output model); the resampled file of airborne data; and the file that every
// forward pass opens, in a run that computes responses.
// labels names each in the messages ("": by its path), a working file with the file it is
// the working file of.
Lines run_outputs(const RUN_STATE& st, Lines& labels) {
    const auto& s = st.s;
    const auto& d = st.d;
    const bool airborne = d.PARFLAG == 1 && parameter_file::names_transmitter_per_station(file_path(d.FILE4));
    Lines out = {d.modelFile.name};
    labels.assign(1, "");
    const auto working = [&](const PUBLISHED_FILE& f) {
        if (f.inPlace()) return;
        labels.resize(out.size());
        out.push_back(f.working);
        labels.push_back(working_file_label(f));
    };
    working(d.modelFile);
    out.push_back(file_path(d.LOGFNAME));
    out.push_back(START_LOG);
    if (d.RUNCODE > 290) out.push_back(file_path(d.CBNFILE));
    if (d.IGRAV_INI == 4) out.push_back(file_path(d.PTSFILE));
    if (s.ILD == -1) out.push_back("FIXED_CELL.LK");
    out.push_back("TIME_CONST.TMP");
    out.push_back(d.factorFile.name);
    working(d.factorFile);
    if (airborne) out.push_back(parameter_file::RESAMPLED_FILE);
    if (d.ITMAX0 >= 0) out.push_back(forward::DUMP_FILE);
    return out;
}

// Steps 13 and 14: the data or parameter file, the output model file and the side files.
void files(Control& c) {
    auto& s = c.st.s;
    auto& d = c.st.d;
    auto& f = c.st.f;
    auto& io = c.io;

    d.FILE4 = c.nameRecord(7, NAME_FIELD);
    d.PARFLAG = names_parameter_file(d.FILE4) ? 1 : 0;
    auto in = common::fio::RecordSource::openOld(file_path(d.FILE4));
    if (!in || d.FILE4.empty()) {
        const std::string err = freeLine("**** Error opening data file or PAR file: STOP called ****");
        common::fatalStop(io, {freeLine(" "), err, freeLine("file = \"" + d.FILE4 + "\"")}, {freeLine(" "), err});
    }
    (d.PARFLAG == 1 ? f.par : f.data) = std::move(*in);

    d.FILE5 = c.nameRecord(8, OUTPUT_NAME_ROOM);
    s.OUTPFILE = d.FILE5;
    d.LOGFNAME = s.OUTPFILE + ".LOG";
    d.CBNFILE = s.OUTPFILE + ".CBN";
    d.PTSFILE = s.OUTPFILE + ".PTS";
    name_published_files(c.st);
    refuse_name_without_room(c.st, io);

    // No file the run writes may be one of its inputs or another of its outputs: every one
    // of them is checked here, once every input name is known and before any is opened.
    const std::string model = file_path(s.ISTYLE == -3 ? d.RFILE : d.FILE3);
    Lines inputs = {file_path(d.CTLFILE), model, file_path(d.FILE4)};
    // The data file that a parameter file names is read later, after these outputs are
    // opened (and some emptied): it is looked up now so that none of them can be it.
    if (d.PARFLAG == 1) {
        if (auto named = parameter_file::named_data_path(file_path(d.FILE4), "")) {
            if (common::bad_file_name(*named))
                stop_run(io, {freeLine("**** Bad data file name in parameter file: it holds a control character"),
                              freeLine("     parameter file: ", d.FILE4)});
            inputs.push_back(*named);
        }
    }
    if (f.tovoAll) inputs.push_back("TOVO_ALL.DAT");
    Lines labels;
    const Lines outputs = run_outputs(c.st, labels);
    for (const std::string& out : outputs) refuse_input_overwrite(io, out, inputs, is_working_name(c.st, out));
    refuse_output_clash(io, outputs, labels, working_names(c.st));
    // A working file that cannot be made stops the run here, before any work is done.
    refuse_blocked_working_files(c.st, io);
    create_start_log(c.st, io);

    const auto openFailure = [&](const std::string& name) {
        const std::string err = freeLine("**** Error opening output file: STOP called ****");
        common::fatalStop(io, {freeLine(" "), err, freeLine("file = \"" + name + "\"")}, {freeLine(" "), err});
    };
    if (s.ILD == -1) {
        auto lk = common::fio::UnformattedFile::open("FIXED_CELL.LK", common::fio::UnformattedFile::Mode::Replace);
        if (!lk) openFailure("FIXED_CELL.LK");
        f.fixedCell = std::move(*lk);
    }
    using Mode = common::fio::RecordSource::Mode;
    if (s.IGRAV == 4) {
        auto tc = common::fio::RecordSource::openForWrite("TIME_CONST.TMP", Mode::Replace);
        if (!tc) openFailure("TIME_CONST.TMP");
        f.timeConst = std::move(*tc);
    }
    if (!open_output_model(c.st)) openFailure(s.OUTPFILE);
    move_log(c.st, io);
    if (d.RUNCODE > 290) {
        auto cbn = common::fio::RecordSource::openForWrite(file_path(d.CBNFILE), Mode::Replace);
        if (!cbn) openFailure(d.CBNFILE);
        f.cbn = std::move(*cbn);
    }
    if (d.IGRAV_INI == 4) {
        auto pts = common::fio::RecordSource::openForWrite(file_path(d.PTSFILE), Mode::Replace);
        if (!pts) openFailure(d.PTSFILE);
        f.pts = std::move(*pts);
    }
}

}  // namespace

bool names_parameter_file(const std::string& name) {
    const std::string leaf = last_component(std::string(common::text::trim_right(name)));
    const std::size_t dot = leaf.rfind('.');
    const std::string ext = dot == std::string::npos ? leaf.substr(0, 3) : leaf.substr(dot + 1, 3);
    return ext == "PAR" || ext == "par";
}

int extension_dtm(const std::string& name) {
    const std::string leaf = last_component(std::string(common::text::trim_right(name)));
    const std::size_t dot = leaf.substr(0, std::min<std::size_t>(leaf.size(), 12)).find('.');
    if (dot == std::string::npos) return 0;
    int n = 0;
    const char* dtm = "DTM";
    for (std::size_t k = 0; k < 3; ++k)
        if (dot + 1 + k < leaf.size() && leaf[dot + 1 + k] == dtm[k]) ++n;
    return n;
}

void read_control_file(RUN_STATE& st, common::IoContext& io) {
    Control c{st, io};
    records1to2(c);
    records3to5(c);
    runModeBanner(c);
    modelChoice(c);
    st.d.NDTM = st.s.ISTYLE == -3 ? extension_dtm(st.d.FILE3) : 0;
    heterogeneousUnitList(c);
    record6(c);
    files(c);
}

}  // namespace kalvor::driver
