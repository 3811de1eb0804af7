/*
 * Reads the model header, from the regional model file (ISTYLE = -3) or the local model file, and
 * sets up the run's model area, background, unit tables and the settings derived from them.
 * read_model_headers runs steps 1 to 12 in order on the shared RUN_STATE. For the regional model,
 * regionalHeader first reads the file's own unit table and then rewinds it, so READ_MOD_PAR reads
 * it again from the tag. A model header found next in the control file replaces the one just read.
 * mergeHeterogeneousUnits runs after every header read, so that it starts from the NHETU those
 * reads leave.
 */
#include "kalvor/driver/model_headers.hpp"

#include <cmath>
#include <cstdlib>
#include <span>

#include "common/fortran_io/fio.hpp"
#include "common/text/text_basics.hpp"
#include "kalvor/driver/output.hpp"
#include "kalvor/driver/output_files.hpp"
#include "kalvor/driver/run_frame.hpp"
#include "kalvor/parameter_file/read_par_file.hpp"

namespace kalvor::driver {

namespace {

using common::fio::freeLine;
using common::fio::Status;


// The property transform x/(1 + F|x|).
double damped(double x, double F) { return x / (1 + std::fabs(x) * F); }

// Step 2: the regional model's own header and unit table (ISTYLE = -3); the header
// reader then reads the file again from its first record.
void regionalHeader(RUN_STATE& st, common::IoContext& io) {
    // The file is opened before the empty-name test, so an empty RFILE stops the run just as a
    // file that cannot be opened does.
    auto& s = st.s;
    auto& d = st.d;
    const std::string name = d.RFILE;
    auto opened = common::fio::RecordSource::openOld(file_path(name));
    if (!opened || name.empty()) {
        common::fatalStop(io,
                          {freeLine(" "), freeLine("**** Error opening regional model file: STOP called ****"),
                           freeLine("file = \"" + name + "\"")},
                          {freeLine(" "), freeLine("**** Error opening regional model file: STOP calle ****")});
    }
    st.f.regional = std::move(*opened);
    auto& src = st.f.regional;
    const auto check = [&](Status r) {
        if (r != common::fio::Ok) read_error(io, src, name, r);
    };
    const auto finite = [&](auto... x) {
        if (common::fio::require_finite(x...) != common::fio::Ok) read_error(io, src, name, common::fio::BadValue);
    };

    // The file is read in this order: tag, title, area corners, cell sizes, unit count, one record
    // per unit, then surface, background and EHSFIX, and a record of four skipped values.
    std::string rec;
    check(src.read(rec));  // tag
    check(src.read(rec));  // title
    double XEND = 0, YEND = 0;
    check(common::fio::listRead(src, s.X0, XEND, s.Y0, YEND));
    finite(s.X0, XEND, s.Y0, YEND);
    // The area is kept relative to its west and south corners. For example, X0 = 1000 and XEND =
    // 3500 give XRMIN 0 and XRMAX 2500.
    s.XR2 = XEND;
    s.YR2 = YEND;
    s.XRMIN = 0.0;
    s.XRMAX = XEND - s.X0;
    s.YRMIN = 0.0;
    s.YRMAX = YEND - s.Y0;
    check(common::fio::listRead(src, s.DXR, s.DYR));
    finite(s.DXR, s.DYR);
    int32_t n = 0;
    check(common::fio::listRead(src, n));
    // The absolute value is taken in 64 bits, so n = INT32_MIN cannot overflow. A negative count
    // therefore reads as many units as a positive one.
    const int64_t count = std::llabs(int64_t(n));
    if (count > MAX_UNITS) limit_error(io, "More than 99 units in the unit table", name);

    UNIT_TABLE& r = d.regional;
    for (int i = 1; i <= int(count); ++i) {
        const Status rs = common::fio::listRead(src, r.DENS(i), r.DMIN(i), r.DMAX(i), r.Q(i), r.QDEC(i), r.QINC(i),
                                                common::fio::chars(r.STRAT(i), STRAT_LEN));
        // A file that ends early is reported through read_error with the file's position. Any
        // other bad or non-finite unit record stops the run through stop_and_wait instead.
        if (rs == common::fio::End || rs == common::fio::AfterEnd) read_error(io, src, name, rs);
        if (rs != common::fio::Ok || common::fio::require_finite(r.DENS(i), r.DMIN(i), r.DMAX(i)) != common::fio::Ok) {
            const Lines lines = {freeLine(" "), freeLine(" *** Problem reading unit properties ***"),
                                 freeLine(" *** STOP called from MAIN ***")};
            stop_and_wait(io, lines, lines);
        }
        for (int k = 1; k <= 3; ++k) r.JMAG(k, i) = 0.0;
        // The damped transform with DEMAG = 0.5 turns 2 into 2/(1 + 1) = 1. With DEMAG = 0 it
        // leaves the value as it is.
        r.DENS(i) = damped(r.DENS(i), s.DEMAG);
        r.DMIN(i) = damped(r.DMIN(i), s.DEMAG);
        r.DMAX(i) = damped(r.DMAX(i), s.DEMAG);
    }
    int32_t ehsfix = 0;
    check(common::fio::listRead(src, s.ZSURF, s.BDEN, ehsfix));
    finite(s.ZSURF, s.BDEN);
    s.EHSFIX = ehsfix;
    s.BDEN = damped(s.BDEN, s.DEMAG);
    io.log.line(freeLine(" EHSFIX = ", int32_t(s.EHSFIX)));
    check(common::fio::listRead(src, common::fio::Skip{}, common::fio::Skip{}, common::fio::Skip{},
                                common::fio::Skip{}));
    // The rewind is needed because READ_MOD_PAR then reads this same file from its first record.
    src.rewind();
}

// Step 9: the control file's heterogeneous units merged with the model's.
void mergeHeterogeneousUnits(RUN_STATE& st, common::IoContext& io) {
    auto& s = st.s;
    auto& t = st.tables;
    const int ITMAX0 = st.d.ITMAX0;
    const int c = t.NCF_HET;
    int NHET = s.NHETU;
    // Integer division truncates toward zero, so ITMAX0 from -10 to -19 counts with -1 here, while
    // -5 gives 0 and does not.
    if ((ITMAX0 == -1 || ITMAX0 / 10 == -1) && NHET > 0) {
        std::vector<bool> leftOut(std::size_t(c) + 1, false);
        for (int i = 1; i <= c; ++i) {
            for (int j = 1; j <= NHET; ++j) {
                if (std::abs(t.LHET(j)) != std::abs(t.CF_LHET(i))) continue;
                io.console.line(freeLine(" WARNING: HetUnit#", int32_t(t.CF_LHET(i)), "already exists"));
                io.console.line(freeLine(" Cannot overwrite existing heterogn section!"));
                // A control-file unit is left out if its number matches an existing unit in
                // absolute value. It is warned about once for each match.
                leftOut[std::size_t(i)] = true;
            }
        }
        for (int i = 1; i <= c; ++i) {
            if (leftOut[std::size_t(i)] || std::abs(t.CF_LHET(i)) < 1) continue;
            // The limit is tested before NHET is incremented, so at most MAX_UNITS units survive
            // the merge.
            if (NHET + 1 > MAX_UNITS)
                limit_error(io, "More than 99 heterogeneous units", std::string(common::text::trim_right(st.d.CTLFILE)));
            ++NHET;
            t.LHET(NHET) = t.CF_LHET(i);
            // DZSC is indexed by the unit's absolute number, not by its position in LHET.
            st.het.DZSC(std::abs(t.CF_LHET(i))) = t.CF_DZSC(std::abs(t.CF_LHET(i)));
        }
    }
    // With no units from the model, every control-file unit is taken as it stands, with no
    // duplicate, zero or limit test.
    if (ITMAX0 < 0 && NHET == 0) {
        for (int i = 1; i <= c; ++i) t.LHET(i) = t.CF_LHET(i);
        NHET = c;
    }
    // ITMAX0 / 10 <= -2 covers ITMAX0 <= -20. Since every mode in this test is negative, the block
    // above has already run, so the stop fires only when the control file gives no units either.
    if ((ITMAX0 == -4 || ITMAX0 == -3 || ITMAX0 == -2 || ITMAX0 / 10 <= -2) && NHET == 0) {
        const Lines lines = {freeLine(" "), freeLine("**** Cannot define weights if no het units exist ****"),
                             freeLine("**** STOP called from MAIN ****")};
        common::fatalStop(io, lines, lines);
    }
    s.NHETU = NHET;
}

}  // namespace

void read_model_headers(RUN_STATE& st, common::IoContext& io) {
    auto& s = st.s;
    auto& d = st.d;

    // Steps 1 to 4: the model header, from the regional model alone or the local model.
    d.MODELF = s.ISTYLE == -3 ? 2 : 3;
    // MODELF records which header is in use: 2 for the regional model and 3 for the local model.
    // Step 6 sets it to 1 when the control file supplies the header.
    if (s.ISTYLE == -3) {
        regionalHeader(st, io);
    } else {
        auto opened = common::fio::RecordSource::openOld(file_path(d.FILE3));
        if (!opened || d.FILE3.empty()) {
            const std::string err = freeLine("**** Error opening local model file: STOP called ****");
            common::fatalStop(io, {freeLine(" "), err, freeLine("file = \"" + d.FILE3 + "\"")}, {freeLine(" "), err});
        }
        st.f.local = std::move(*opened);
        io.console.line(freeLine(" Local model file = ", d.FILE3));
    }
    io.console.line(freeLine(" Kalvor output file = ", d.FILE5));
    // NHETU is cleared here so that the header read alone sets it before the merge.
    s.NHETU = 0;
    auto& model = s.ISTYLE == -3 ? st.f.regional : st.f.local;
    model_file::READ_MOD_PAR(model, model_file::HeaderRole::LocalModel, s.ISTYLE == -3 ? d.RFILE : d.FILE3, CM,
                             d.IFIRST, s, st.units, st.tables.LHET, st.het.DZSC, d.header, io);

    // Step 5: the catchment radius in cell diagonals.
    if (s.KDIST < 2)
        s.DISTMAX = s.ILD == 1 ? 50.0 : 28.0;
    else
        s.DISTMAX = s.RDIST / s.DL;

    // Step 6: a model header in control record 9 replaces the one just read.
    std::string rec;
    // A record that is not a model tag stays consumed. A tag record is backspaced over so that
    // READ_MOD_PAR reads it again as the header's first record.
    if (st.f.control.read(rec) == common::fio::Ok) {
        const std::string tag = rec.substr(0, std::min<std::size_t>(rec.size(), 8));
        if (tag == "#MOD_3D#" || tag == "#TOVO3D#" || tag == "#KALVOR#") {
            st.f.control.backspace();
            say(io, freeLine(" Active model parameters read from control file"));
            io.log.line(freeLine("*** Before READ_MOD_PAR: IBACKG=", int32_t(s.IBACKG), "  IREGNL=",
                                 int32_t(s.IREGNL), "  MODELF=", int32_t(d.MODELF)));
            d.MODELF = 1;
            model_file::READ_MOD_PAR(st.f.control, model_file::HeaderRole::ControlFile,
                                     std::string(common::text::trim_right(d.CTLFILE)), CM, d.IFIRST, s, st.units,
                                     st.tables.LHET, st.het.DZSC, d.header, io);
            io.log.line(freeLine("*** After READ_MOD_PAR: IBACKG=", int32_t(s.IBACKG), "  IREGNL=",
                                 int32_t(s.IREGNL)));
        }
    }

    // Step 7: the conductivity threshold of the domains (the header read last gives it).
    s.SMIN = 1e10;
    // When IGRAV_INI = 4, a QMAX of 1 or less leaves SMIN at 999.9. For example, QMAX = 50 gives
    // SMIN 50.
    if (d.IGRAV_INI == 4) {
        s.SMIN = 999.9;
        if (d.header.QMAX > 1) s.SMIN = d.header.QMAX;
        io.log.line(freeLine(" "));
        io.log.line(freeLine("Conductivity threshold for domaining (smin) = ", s.SMIN, " (mS/m)"));
        io.log.line(freeLine(" "));
    }

    // Step 8: the model area.
    io.console.line(freeLine(" "));
    io.console.line(common::fio::formatLine("(1X,A,I4,A,I4,A,I6)", " Active model area:  ", int32_t(s.NLX),
                                            " prisms E-W  ", int32_t(s.NLY), " prisms N-S"));
    io.log.line(common::fio::formatLine("(A,I4,A,I4,A,I7)", " NLX=", int32_t(s.NLX), "  NLY=", int32_t(s.NLY),
                                        "  NLP=", int32_t(s.NLP)));

    // Steps 9 and 10.
    mergeHeterogeneousUnits(st, io);
    // A MINROI below 0.01 defaults to a tenth of the cell size, truncated. For example, DL = 25
    // gives 2.
    if (d.MINROI < 0.01) d.MINROI = int(std::trunc(s.DL / 10));

    // Step 11: the parameter file and the settings of a transmitter per station.
    if (d.PARFLAG == 1) {
        parameter_file::READ_PAR_FILE(st.f.par, d.FILE4, "", s, st.tables, st.obs, d.par, st.f.data, io);
        // The data file it names is an input too: never one of the run's outputs.
        Lines outputs = published_file_names(st);
        // The log, start log, temporary and lock files, and the CBN and PTS files join the
        // published outputs. None of them may be the data file that the parameter file names.
        for (const std::string& out : {file_path(d.LOGFNAME), std::string(START_LOG), std::string("TIME_CONST.TMP"),
                                       std::string("FIXED_CELL.LK"), file_path(d.CBNFILE), file_path(d.PTSFILE)})
            outputs.push_back(out);
        for (const std::string& out : outputs)
            refuse_input_overwrite(io, out, {d.par.dataPath}, is_working_name(st, out));
        if (s.IDH > 0 && d.par.ITX >= 2) {
            s.IDH = 0;
            io.log.line(freeLine(" "));
            io.log.line(freeLine("**** Downhole data inconsistent with airborne TEM: IDH re-set to zero ****"));
        }
        // A transmitter per station (ITX >= 2) forces ILINEAR = 1 in mode IGRAV = 4. That flips
        // the sign of GERR in step 12.
        if (s.IGRAV == 4 && d.par.ITX >= 2) s.ILINEAR = 1;
        s.NCOMP = s.NCH;
    }

    // Step 12: the forward-calculation period and the sign of the target misfit.
    d.PERIODIC = 0.0;
    // The sign of GERR only selects the mode. With ILINEAR = 1, GERR = -2 becomes +2 and turns the
    // periodic forward calculation on, while +2 becomes -2 and leaves it off. Either way, GERR
    // ends as 2.
    if (s.ILINEAR == 1) s.GERR = -s.GERR;
    if (d.IDATA_PC == 0 && d.ITMAX0 > 0 && s.GERR > 0) {
        d.ITRUN = d.ITRUN_PER;
        d.PERIODIC = 1.0;
        io.log.line(freeLine(" "));
        io.log.line(freeLine("Detected +ve GERR, so implementing forward calc every ", int32_t(d.ITRUN),
                             " iterations;"));
        io.log.line(freeLine(" set -ve GERR to return to classical operation mode."));
        io.log.line(freeLine("  "));
    }
    io.log.line(freeLine("ITRUN: ", int32_t(d.ITRUN)));
    s.GERR = std::fabs(s.GERR);
}

}  // namespace kalvor::driver
