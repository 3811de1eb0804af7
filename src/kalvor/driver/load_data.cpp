#include "kalvor/driver/load_data.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <span>

#include "common/fortran_io/fio.hpp"
#include "common/text/text_basics.hpp"
#include "kalvor/driver/data_records.hpp"
#include "kalvor/driver/output.hpp"
#include "kalvor/driver/run_frame.hpp"
#include "kalvor/parameter_file/data_lookups.hpp"
#include "kalvor/parameter_file/select_aem_data.hpp"
#include "kalvor/state/encodings.hpp"

namespace kalvor::driver {

namespace {

using common::fio::freeLine;
using common::fio::Status;

constexpr int FIRST_PASS_LOOPS = MAX_LOOPS + 1;  // loop rows of the first-pass arrays
constexpr double NO_TRANSMITTER = 9999999.0;     // elevation no station transmitter can have

// An identifier held in 4 characters matches a three-letter word when its fourth is blank.
bool is(const std::string& id, const char* word) { return common::text::blank_equal(id, word); }

// A run whose files define no transmitter has no primary field and so nothing to model:
// the stop names the file that should have defined one.
[[noreturn]] void no_transmitter(common::IoContext& io, const Lines& what) {
    stop_run(io, what, "**** STOP called from MAIN");
}

// The state of the two passes.
struct Loader {
    RUN_STATE& st;
    common::IoContext& io;
    CONTROL_SETTINGS& s;
    DRIVER_VALUES& d;
    TX_LOOPS& tx;
    DATA_POINTS& pts;
    DRIVER_TABLES& t;
    common::fio::RecordSource& src;

    bool par = false;       // a parameter file names the data file
    bool airborne = false;  // a transmitter per station (ITX 2 or 3)
    bool loopData = false;  // ground loops defined in the data file (ITX < 2, FTYPE 2)
    std::string fileName;   // the data file, for messages
    int ISTN = 1;
    int LINEFOUND = 0;
    int NGNOW = 0;
    std::string tag = padded("NO_ID");
    bool windowDone = false;    // "Integrat" acted
    bool dataTypeDone = false;  // "DataType" acted
    int HSIGN = 1;
    int NS1 = 1;

    Loader(RUN_STATE& r, common::IoContext& i)
        : st(r), io(i), s(r.s), d(r.d), tx(r.tx), pts(r.pts), t(r.tables), src(r.f.data) {}

    static std::string padded(const std::string& text) {
        std::string out = text;
        out.resize(LINE_ID_LEN, ' ');
        return out;
    }
    int ITX() const { return d.par.ITX; }

    [[noreturn]] void dataFileError(const std::string& what) {
        const Lines lines = {freeLine(" "), freeLine("**** " + what + " in data file: ", fileName),
                             freeLine("     record", int32_t(src.lastRecordNumber())), freeLine("**** STOP called ****")};
        common::fatalStop(io, lines, lines);
    }

    // --- Header keywords (first pass) ---
    void header(const DataRecord& r) {
        const bool window = !(s.IDH < 0 && s.IDH != -4);
        std::string rec = r.NEXTREC;
        double v1 = 0, v2 = 0;
        if (window && header_keyword(r, "Integrat")) {
            if (windowDone) return;
            parameter_file::READ_2PAR(rec, 2, s.T1, s.T2);
            windowDone = true;
            io.log.line(freeLine(" "));
            io.log.line(freeLine("Time integration limits (ms):  T1=", s.T1, "  T2=", s.T2));
        } else if (window && header_keyword(r, "DataType")) {
            if (dataTypeDone) return;
            parameter_file::READ_2PAR(rec, 1, v1, v2);
            const auto kind = common::fio::nint_checked(v1);
            const char* note = nullptr;
            if (kind == 0) {
                s.IDBDT = 0;
                note = "Data type = B-field";
            } else if (kind == 1) {
                s.IDBDT = 1;
                note = "Data type = dB/dt";
            } else if (kind == 2) {
                s.IDBDT = 0;
                note = "Data type = SAM";
            }
            if (!note) return;  // any other value: a later record may still act
            dataTypeDone = true;
            io.log.line(freeLine(" "));
            io.log.line(freeLine(note));
        } else if (header_keyword(r, "TXradius")) {
            parameter_file::READ_2PAR(rec, 2, v1, v2);
            d.txRadius = v1;
            d.txMoment = v2;
            io.log.line(freeLine("Tx radius =", v1, " (m)   Tx moment =", v2, " (Am2)"));
        } else if (header_keyword(r, "Tx-Rx ho")) {
            parameter_file::READ_2PAR(rec, 2, v1, v2);
            s.INLINE_SIGN = v1 >= 0 ? -1 : 1;
            io.log.line(freeLine("Tx-Rx horizontal offset =", v1, " (m)   Tx-Rx vertical offset =", v2, " (m)"));
        }
    }

    // --- Loop definition block (first pass) ---
    void createFirstPassLoops() {
        tx.TXX.resize(FIRST_PASS_LOOPS, MAX_VERTICES);
        tx.TXY.resize(FIRST_PASS_LOOPS, MAX_VERTICES);
        tx.TXZ.resize(FIRST_PASS_LOOPS, MAX_VERTICES);
        tx.JVERT.resize(FIRST_PASS_LOOPS);
        tx.TXAREA.resize(FIRST_PASS_LOOPS);
        tx.TXPERIMETER.resize(FIRST_PASS_LOOPS);
        tx.LNGS.resize(FIRST_PASS_LOOPS, 0);
        tx.LNGS(1) = 1;
    }

    void loopDefinition(const DataRecord& r) {
        // Loops come before the lines and stations (the second pass starts at the first
        // of these and would read a later block as data).
        if (d.pass2Start != 0) dataFileError("Loop definition after the first line or data record");
        if (tx.TXX.size1() < FIRST_PASS_LOOPS) createFirstPassLoops();
        if (d.NLOOP + 1 > MAX_LOOPS) limit_error(io, "More than 1500 transmitter loops", fileName);
        std::string id = std::string(LOOP_ID_LEN, ' ');
        int32_t NV = 0;
        const std::string text = loop_text(r);
        if (common::fio::listRead(std::string_view(text), common::fio::chars(id, LOOP_ID_LEN), NV) !=
            common::fio::Ok)
            dataFileError("Loop definition without its name and vertex count");
        if (NV > MAX_VERTICES) limit_error(io, "More than 500 vertices in a transmitter loop", fileName);
        if (NV < 3) dataFileError("Transmitter loop with fewer than 3 vertices");
        const int n = ++d.NLOOP;
        t.LOOP_ID(n) = id;
        s.NVERT = NV;
        d.NVSUM += NV;
        for (int k = 1; k <= NV; ++k) {
            double x = 0, y = 0, z = 0;
            const Status rs = common::fio::listRead(src, x, y, z);
            if (rs != common::fio::Ok || common::fio::require_finite(x, y, z) != common::fio::Ok)
                dataFileError("Loop vertex that cannot be read");
            tx.TXX(n, k) = x - s.X0;
            tx.TXY(n, k) = y - s.Y0;
            tx.TXZ(n, k) = z;
        }
        loop_geometry(tx, n, NV);
    }

    // --- Data records ---
    // Reads a data record from the source's cursor: easting, northing, elevation and the
    // values of columns 4 .. ncols into VCH (parameter file), or the datum (plain file).
    Status readData(double& E, double& N, double& Z, double& V, int ncols) {
        if (!par) return common::fio::listRead(src, E, N, Z, V);
        const int n = std::max(0, ncols - 3);
        return common::fio::listRead(src, E, N, Z, std::span<double>(t.VCH.data() + 3, std::size_t(n)));
    }

    // The values the run uses must be numbers: the position, the datum or the columns of
    // the channels, standard deviations and transmitter.
    bool usedValuesFinite(double E, double N, double Z, double V) const {
        if (common::fio::require_finite(E, N, Z) != common::fio::Ok) return false;
        if (!par) return std::isfinite(V);
        for (int i = 1; i <= d.par.NUMID; ++i) {
            const std::string& id = t.NAME_CH(i);
            const bool sd = id[0] == 'R' && id[3] == 'E';
            if (sd && (airborne || d.par.ISDCOL == 0)) continue;  // not read from this file
            const int column = sd ? t.ECH(i) : t.JCH(i);
            if (column >= 4 && column <= MAX_VALUES && !std::isfinite(t.VCH(column))) return false;
        }
        return true;
    }

    // The transmitter position of an airborne record (relative to the origin).
    std::array<double, 3> airborneTransmitter() const {
        std::array<double, 3> p{0, 0, 0};
        for (int i = 1; i <= d.par.NUMID; ++i) {
            const std::string& id = t.NAME_CH(i);
            if (is(id, "CLX") || is(id, "VDX")) p[0] = t.VCH(t.JCH(i)) - s.X0;
            if (is(id, "CLY") || is(id, "VDY")) p[1] = t.VCH(t.JCH(i)) - s.Y0;
            if (is(id, "CLZ") || is(id, "VDZ")) p[2] = t.VCH(t.JCH(i));
        }
        return p;
    }

    // The model column of a station (the transmitter-receiver midpoint for airborne data);
    // no value outside the active model area.
    std::optional<GridColumn> column(double XR, double YR) const {
        if (airborne) {
            const auto p = airborneTransmitter();
            XR = (XR + p[0]) / 2;
            YR = (YR + p[1]) / 2;
        }
        const auto ix = axis_index(XR, s.DX, s.XPMIN);
        const auto iy = axis_index(YR, s.DY, s.YPMIN);
        if (!ix || !iy || *ix < 1 || *ix > s.NLX || *iy < 1 || *iy > s.NLY) return std::nullopt;
        return GridColumn{*ix, *iy, *ix + (*iy - 1) * s.NLX};
    }

    // --- First pass ---
    // Returns false when a read error in the heterogeneous-unit creation mode ended the
    // loading (the run goes on without data).
    bool pass1() {
        src.rewind();
        std::string raw;
        for (;;) {
            if (src.read(raw) != common::fio::Ok) break;
            DataRecord r = classify_record(raw, par);
            int recNo = src.lastRecordNumber();
            if (r.kind == RecordKind::Blank) continue;
            if (r.kind == RecordKind::Header) {
                header(r);
                if (ISTN == 1) ++d.NHDR;
                continue;
            }
            if (r.kind == RecordKind::LoopDefinition) {
                loopDefinition(r);
                continue;
            }
            if (par) {
                if (loopData && LINEFOUND == 0) {
                    if (r.kind != RecordKind::Line) {
                        // Before the first line record of loop data: the record is dropped
                        // and the next one read in its place, as a line record or data.
                        ++d.NHDR;
                        if (src.read(raw) != common::fio::Ok) break;
                        r = classify_record(raw, par);
                        recNo = src.lastRecordNumber();
                        if (r.kind == RecordKind::Blank) continue;
                    }
                    s.NTXG = d.NLOOP;
                }
                if (r.kind != RecordKind::Line) src.backspace();
                if (r.kind == RecordKind::Line) {
                    LINEFOUND = 1;
                    tag = line_tag(r);
                }
            } else {
                src.backspace();
            }
            // The second pass starts at the first line or data record of this one.
            if (d.pass2Start == 0) d.pass2Start = recNo;
            double E = 0, N = 0, Z = 0, V = 0;
            const Status rs = readData(E, N, Z, V, s.NVAR);
            if (rs == common::fio::End || rs == common::fio::AfterEnd) break;
            if (rs != common::fio::Ok || !usedValuesFinite(E, N, Z, V)) {
                if (d.ITMAX0 == -1) return false;
                const Lines lines = {freeLine(" "), freeLine("****** Error reading data file: STOP called ******")};
                common::fatalStop(io, lines, lines);
            }
            if (!column(E - s.X0, N - s.Y0)) continue;
            lines();
            ++ISTN;
        }
        return true;
    }

    // Lines of the first pass: a new tag starts a line; loop data find the loop of each
    // line and must list the loops in order.
    void lines() {
        auto findLoop = [&] {
            int IERR = 0;
            parameter_file::LOAD_LNGS(tag, t.LOOP_ID, d.NLOOP, s.NTXG, ISTN, IERR, tx, io);
            if (s.NTXG > 1 && IERR > 0) common::fatalStop(io, {});
        };
        if (s.NLINES == 0) {
            pts.LINE_ID(1) = tag;
            s.NLINES = 1;
            if (loopData) {
                findLoop();
                NGNOW = d.NLOOP;
            }
        } else if (tag != pts.LINE_ID(s.NLINES)) {
            if (s.NLINES + 1 > MAX_LINES) limit_error(io, "More than 500 survey lines", fileName);
            pts.LINE_ID(++s.NLINES) = tag;
            if (loopData) {
                findLoop();
                if (NGNOW > d.NLOOP) {
                    const Lines l = {freeLine(" "), freeLine("**** Problem with data file:"),
                                     common::fio::formatLine(
                                         "('      some data for Loop #',I3,' listed before data for Loop #',I3)",
                                         int32_t(NGNOW), int32_t(d.NLOOP)),
                                     freeLine("**** STOP called from Ormshell")};
                    common::fatalStop(io, l, l);
                }
                NGNOW = d.NLOOP;
            }
        }
    }

    // The end of the first pass: counts, and for airborne data the field scale and the
    // catchment of a transmitter per station.
    void endOfPass1() {
        s.NSTAT = s.ND = ISTN - 1;
        NS1 = ISTN;
        io.log.line(freeLine("After initial data file read:  IAEM=", int32_t(d.IAEM), "  ITX=", int32_t(ITX()),
                             "  ND=", int32_t(s.ND)));
        if (!dataTypeDone) io.log.line(freeLine("Data type = B-field by default"));
        if (airborne) {
            if (std::fabs(d.txMoment) < 0.01) {
                const Lines l = {freeLine("**** Tx moment must be non-zero"), freeLine("     Check control file"),
                                 freeLine("**** STOP called from MAIN")};
                common::fatalStop(io, l, l);
            }
            s.DISTMAX = s.KDIST >= 2 ? s.RDIST / s.DL : std::max(3.0, 400.0 / s.DL);
            d.EXT = (s.DISTMAX + 0.5) * s.DL;
            d.XEXT = s.NLX * s.DX;
            d.YEXT = s.NLY * s.DY;
            if (ITX() == 3) {
                tx.TXMOMENT = d.txMoment;
                s.FG = d.txMoment / (12.566370614359172 * s.DL) / (27 * s.DL * s.DL);
            } else {
                // A radius of zero or less has no loop area (the field scale would divide by it).
                if (!(d.txRadius > 0)) {
                    const Lines l = {freeLine("**** Tx radius must be positive"),
                                     freeLine("     Check control file or TXradius header"),
                                     freeLine("**** STOP called from MAIN")};
                    common::fatalStop(io, l, l);
                }
                tx.TXRADIUS = d.txRadius;
                s.FG = d.txMoment / (std::numbers::pi * d.txRadius * d.txRadius);
            }
            s.FG = s.FG / 1000;
            s.FG0 = s.FG;
        }
        s.DISTMAX2 = s.DISTMAX * s.DISTMAX;
        io.log.line(freeLine("DISTMAX=", s.DISTMAX, "  DISTMAX2 =", s.DISTMAX2, "  DL=", s.DL,
                             "  CATCHMENT RADIUS=", s.DISTMAX * s.DL));
    }

    // Airborne data: the resampled file takes the data file's place.
    void resample() {
        const Lines inputs = {file_path(d.CTLFILE), file_path(s.ISTYLE == -3 ? d.RFILE : d.FILE3), file_path(d.FILE4),
                              d.par.dataPath};
        parameter_file::SELECT_AEM_DATA(d.NHDR, d.par.NUMID, t.NAME_CH, t.JCH, s.NVAR, d.par.FILE4, d.INEW, d.ITMAX0,
                                        s, pts, src, "", inputs, io);
        fileName = parameter_file::RESAMPLED_FILE;
        std::string rec;
        Status rs = d.NHDR > 1 ? src.skip(d.NHDR - 1) : common::fio::Ok;
        if (rs == common::fio::Ok) rs = src.read(rec);
        int32_t count = 0;
        if (rs == common::fio::Ok) rs = common::fio::listRead(std::string_view(rec), count);
        if (rs == common::fio::Ok && count < 0) rs = common::fio::BadValue;
        if (rs != common::fio::Ok) read_error(io, src, fileName, rs);
        s.NSTAT = count;
        s.ND = count;
        NS1 = count + 1;
        d.NCOLS = s.NCH + 6;
        s.NTXG = 1;
        d.pass2Start = d.NHDR + 1;
    }

    // The arrays by the counts of the first pass.
    void createArrays() {
        const int NSTAT = s.NSTAT;
        if (par) s.ND = s.NCH * s.ND;
        if (!airborne) d.NCOLS = s.NVAR;
        const int gobsLen = par ? s.ND + 1 : NS1;
        if (airborne || !par) {
            tx.TXX.resize(NS1, 1);
            tx.TXY.resize(NS1, 1);
            tx.TXZ.resize(NS1, 1);
            tx.LNGS.resize(std::max(NSTAT + 1, 2), 1);
        } else if (s.FTYPE == 1) {
            if (ITX() < 2 && s.NVERT <= 2) {
                // Loop-vertex columns are the only transmitter of such data.
                no_transmitter(io, {freeLine(
                                       "**** Parameter file gives no transmitter loop (a loop needs 3 vertices): ",
                                       d.FILE4)});
            }
            tx.TXX.resize(NS1, s.NVERT + 1);
            tx.TXY.resize(NS1, s.NVERT + 1);
            tx.TXZ.resize(NS1, s.NVERT + 1);
            tx.TXAREA.resize(NS1);
            tx.TXPERIMETER.resize(NS1);
            tx.JVERT.resize(NS1, s.NVERT);
            // One transmitter per change of transmitter, at most one per station.
            tx.LNGS.resize(std::max(FIRST_PASS_LOOPS, NS1 + 1), 0);
            tx.LNGS(1) = 1;
        }
        s.NDBT = s.ND;

        auto& sens = st.sens;
        sens.IA.resize(NS1, 0);
        sens.IA(1) = 1;
        st.resp.BT.resize(s.NDBT);
        pts.XG.resize(NS1);
        pts.YG.resize(NS1);
        pts.ZG.resize(NS1);
        st.obs.GOBS.resize(gobsLen);
        st.obs.SD.resize(gobsLen);
        if (d.par.ISDCOL == 0 || airborne) st.obs.SD.fill(std::fabs(s.GERR));
        if (airborne && d.par.ISDCOL == 1) {
            // The column numbers of the standard deviations belong to the airborne data
            // file, not to RESAMPLED_AEM.DAT.
            io.log.line(freeLine("**** WARNING: SD columns of the parameter file are not carried into RESAMPLED_AEM.DAT:"));
            io.log.line(freeLine("     every standard deviation is abs(GERR) =", std::fabs(s.GERR)));
        }
        if (s.ILD < 1 || airborne) pts.LIX_STAT.resize(NS1);
        st.resp.BACKG.resize(NSTAT, 3, 0.0);
        st.resp.BX.resize(NSTAT, 0.0);
        st.resp.BY.resize(NSTAT, 0.0);
        st.resp.BZ.resize(NSTAT, 0.0);
    }

    // --- Second pass ---
    void pass2() {
        d.GOBSAV = 0.0;
        ISTN = 1;
        s.NLINES = 0;
        int lastStart = 0;
        HSIGN = 1;
        double DEPS = 0.0;
        int JVMAX = 0;
        if (par && s.FTYPE == 1) {
            DEPS = s.DL * 1e-4;
            d.NLOOP = 0;
            JVMAX = s.NVERT;
            if (airborne) {
                JVMAX = 1;
                for (int i = 1; i <= d.par.NUMID; ++i) t.JCH(i) = i + 3;  // columns of RESAMPLED_AEM.DAT
            }
            for (int k = 1; k <= JVMAX; ++k) {
                tx.TXX(1, k) = 0.0;
                tx.TXY(1, k) = 0.0;
                tx.TXZ(1, k) = NO_TRANSMITTER;
            }
        }
        if (d.pass2Start == 0) return;  // no data record at all
        src.rewind();
        if (d.pass2Start > 1) src.skip(d.pass2Start - 1);

        std::string raw;
        std::array<double, 4> vx{}, vy{}, vz{};  // the station's loop vertices (ground, FTYPE 1)
        for (;;) {
            if (src.read(raw) != common::fio::Ok) break;
            const DataRecord r = classify_record(raw, par);
            if (r.kind == RecordKind::Blank || r.kind == RecordKind::Header) continue;
            if (r.kind == RecordKind::Line) {
                if (airborne) HSIGN = direction_sign(r, s.INLINE_SIGN);
                if (lastStart < ISTN) {
                    if (s.NLINES + 1 > MAX_LINES) limit_error(io, "More than 500 survey lines", fileName);
                    pts.FIRST_STAT(++s.NLINES) = ISTN;
                    lastStart = ISTN;
                }
            } else {
                src.backspace();
            }
            double E = 0, N = 0, Z = 0, V = 0;
            const Status rs = readData(E, N, Z, V, d.NCOLS);
            if (rs == common::fio::End || rs == common::fio::AfterEnd) break;
            if (rs != common::fio::Ok || !usedValuesFinite(E, N, Z, V)) {
                const Lines lines = {freeLine(" "), freeLine("****** Error reading data file: STOP called ******")};
                common::fatalStop(io, lines, lines);
            }
            pts.XG(ISTN) = E - s.X0;
            pts.YG(ISTN) = N - s.Y0;
            pts.ZG(ISTN) = Z;
            const auto col = column(pts.XG(ISTN), pts.YG(ISTN));
            if (!col) continue;
            if (ISTN > s.NSTAT) dataFileError("More stations in the second pass than in the first");
            if (s.ILD == 0 || s.ILD == -1 || airborne) pts.LIX_STAT(ISTN) = col->LIX;
            if (!par) st.obs.GOBS(ISTN) = V;
            if (par) decode(vx, vy, vz);
            if (par && s.FTYPE == 1) stationTransmitter(vx, vy, vz, JVMAX, DEPS);
            d.GOBSAV += st.obs.GOBS(ISTN) / s.ND;
            ++ISTN;
        }
    }

    // The identifiers applied to the data record in hand: data, standard deviations and
    // the station's transmitter.
    void decode(std::array<double, 4>& vx, std::array<double, 4>& vy, std::array<double, 4>& vz) {
        int k = 0, ke = 0;
        const int base = (ISTN - 1) * s.NCOMP;
        for (int i = 1; i <= d.par.NUMID; ++i) {
            const std::string& id = t.NAME_CH(i);
            if (id[0] == 'R' && id[3] != 'E') {
                ++k;
                double v = t.VCH(t.JCH(i));
                if (id[2] != 'Z' && id[2] != 'T') v *= airborne ? HSIGN : 1;
                st.obs.GOBS(base + k) = v;
            } else if (id[0] == 'R') {
                ++ke;
                if (d.par.ISDCOL == 1 && !airborne) {
                    const double e = std::fabs(t.VCH(t.ECH(i)));
                    st.obs.SD(base + ke) = e > 1e-10 ? e : std::fabs(s.GERR);
                }
            } else if (s.FTYPE == 1 && ITX() < 2 && id[0] == 'L' && id[3] == ' ' && id[2] >= '1' && id[2] <= '4') {
                const std::size_t v = std::size_t(id[2] - '1');
                const double value = t.VCH(t.JCH(i));
                if (id[1] == 'X') vx[v] = value - s.X0;
                if (id[1] == 'Y') vy[v] = value - s.Y0;
                if (id[1] == 'Z') vz[v] = value;
            } else if (airborne) {
                if (is(id, "CLX") || is(id, "VDX")) vx[0] = t.VCH(t.JCH(i)) - s.X0;
                if (is(id, "CLY") || is(id, "VDY")) vy[0] = t.VCH(t.JCH(i)) - s.Y0;
                if (is(id, "CLZ") || is(id, "VDZ")) vz[0] = t.VCH(t.JCH(i));
            }
        }
    }

    // A new transmitter when the station's differs from the previous one by more than
    // DEPS in any coordinate; airborne data have one per station.
    void stationTransmitter(const std::array<double, 4>& vx, const std::array<double, 4>& vy,
                            const std::array<double, 4>& vz, int JVMAX, double DEPS) {
        bool differs = airborne;
        for (int k = 1; k <= JVMAX && !differs; ++k) {
            const std::size_t v = std::size_t(k - 1);
            differs = std::fabs(vx[v] - tx.TXX(d.NLOOP + 1, k)) > DEPS || std::fabs(vy[v] - tx.TXY(d.NLOOP + 1, k)) > DEPS ||
                      std::fabs(vz[v] - tx.TXZ(d.NLOOP + 1, k)) > DEPS;
        }
        if (!differs) return;
        const int n = ++d.NLOOP;
        tx.LNGS(n) = ISTN;
        for (int row : {n, n + 1}) {
            for (int k = 1; k <= JVMAX; ++k) {
                const std::size_t v = std::size_t(k - 1);
                tx.TXX(row, k) = vx[v];
                tx.TXY(row, k) = vy[v];
                tx.TXZ(row, k) = vz[v];
            }
        }
        if (ITX() >= 2) return;
        const auto h = [&](int a, int b) {
            const double dx = vx[std::size_t(b)] - vx[std::size_t(a)], dy = vy[std::size_t(b)] - vy[std::size_t(a)];
            return std::sqrt(dx * dx + dy * dy);
        };
        const auto len3 = [&](int a, int b) {
            const double dx = vx[std::size_t(b)] - vx[std::size_t(a)], dy = vy[std::size_t(b)] - vy[std::size_t(a)],
                         dz = vz[std::size_t(b)] - vz[std::size_t(a)];
            return std::sqrt(dx * dx + dy * dy + dz * dz);
        };
        tx.TXAREA(n) = h(0, 1) * h(1, 2);
        double perimeter = len3(JVMAX - 1, 0);
        for (int k = 2; k <= JVMAX; ++k) perimeter += len3(k - 2, k - 1);
        tx.TXPERIMETER(n) = perimeter;
    }

    // After the second pass: the last loop ends at NSTAT; a loop that no station in the
    // area named takes the start of the loop after it, so its range is empty.
    void closeLoops() {
        const int n = std::min<int>(d.NLOOP, int(tx.LNGS.size()) - 1);
        if (n < 1) {  // no loops (a plain data file): one range over every station
            tx.LNGS(1) = 1;
            tx.LNGS(2) = s.NSTAT + 1;
            return;
        }
        tx.LNGS(n + 1) = s.NSTAT + 1;
        for (int k = n; k >= 2; --k)
            if (tx.LNGS(k) == 0) tx.LNGS(k) = tx.LNGS(k + 1);
    }
};

}  // namespace

void load_data(RUN_STATE& st, common::IoContext& io) {
    Loader L(st, io);
    auto& s = st.s;
    auto& d = st.d;
    L.par = d.PARFLAG == 1;
    L.fileName = L.par ? d.par.FILE4 : d.FILE4;
    d.txRadius = d.INCL;
    d.txMoment = d.FIELD;

    // Prologue.
    d.NHDR = 0;
    s.NLINES = 0;
    st.pts.LINE_ID.fill(Loader::padded("NO_ID"));
    d.IAEM = 0;
    d.AEM_FACTOR = 1.0;
    if (L.par && d.par.ITX >= 2) {
        d.IAEM = 1;
        d.AEM_FACTOR = 0.5;
        // Every station's transmitter position comes from three columns.
        const auto has = [&](const char* a, const char* b) {
            for (int i = 1; i <= d.par.NUMID; ++i)
                if (is(st.tables.NAME_CH(i), a) || is(st.tables.NAME_CH(i), b)) return true;
            return false;
        };
        if (!has("VDX", "CLX") || !has("VDY", "CLY") || !has("VDZ", "CLZ")) {
            const Lines l = {freeLine("**** Transmitter position columns missing in parameter file (VDX/CLX, VDY/CLY, VDZ/CLZ)"),
                             freeLine("**** STOP called from MAIN")};
            common::fatalStop(io, l, l);
        }
    }
    L.airborne = d.IAEM == 1;
    L.loopData = L.par && d.par.ITX < 2 && s.FTYPE == 2;
    d.NLOOP = 0;
    d.NVSUM = 0;
    d.pass2Start = 0;
    if (L.par && s.FTYPE == 2) L.createFirstPassLoops();
    if (L.par && s.NVAR > MAX_VALUES) limit_error(io, "More than 100 columns in a data record", L.fileName);

    if (!L.pass1()) {
        // A read error while heterogeneous units are created: the run goes on without data.
        s.NSTAT = s.ND = s.NDBT = 0;
        st.obs.GOBS.resize(100, 0.0);
        st.obs.SD.resize(100, std::fabs(s.GERR));
        d.GOBSAV = d.EXT = d.XEXT = d.YEXT = 0.0;
        st.sens.IA.resize(1, 1);
        st.pts.XG.resize(1);
        st.pts.YG.resize(1);
        st.pts.ZG.resize(1);
        st.pts.LIX_STAT.resize(1);
        if (st.tx.LNGS.size() < 2) st.tx.LNGS.resize(2, 1);
        d.NDOLD = 0;
        return;
    }
    L.endOfPass1();
    if (L.airborne) L.resample();
    L.createArrays();
    L.pass2();
    L.closeLoops();

    io.console.line(freeLine(" "));
    const std::string total = freeLine(" Total data points in active model area =", int32_t(s.ND));
    io.console.line(total);
    io.log.line(total);
    if (d.ITMAX0 >= 0 && s.ND == 0) {
        const Lines l = {freeLine(" "), freeLine("**** No data within active model area: STOP called")};
        common::fatalStop(io, l, l);
    }
    d.NDOLD = s.ND;
}

void require_transmitter(const RUN_STATE& st, common::IoContext& io) {
    const auto& d = st.d;
    if (d.ITMAX0 < 0 || st.s.NTXG >= 1) return;
    if (d.PARFLAG == 1)
        no_transmitter(io, {freeLine("**** No transmitter defined in parameter file: ", d.FILE4),
                            freeLine("     data file: ", d.par.FILE4)});
    no_transmitter(io, {freeLine("**** No transmitter defined in data file: ", d.FILE4)});
}

}  // namespace kalvor::driver
