/*
 * Sets up the active model in a fixed order. The order is: clear the background, fix the airborne
 * heights and offsets, run the regional background calculation, size the arrays from the counts,
 * then read the model body. After that it numbers the cells when input factors are reused, applies
 * the DC level option and sets the iteration limit. Every step reads and writes the one RUN_STATE.
 * The order matters: READ_MOD takes DZMEAN and DZMIN as DREF and TCMIN, and it needs the arrays
 * created first. dc_level_option works on the C00 that READ_MOD returns.
 */
#include "kalvor/driver/model_setup.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "common/fortran_io/fio.hpp"
#include "common/text/text_basics.hpp"
#include "kalvor/driver/factor_pairing.hpp"
#include "kalvor/driver/factor_reuse.hpp"
#include "kalvor/driver/output.hpp"
#include "kalvor/driver/run_frame.hpp"
#include "kalvor/halfspace/background.hpp"
#include "kalvor/inversion/cell_pointers.hpp"
#include "kalvor/model_file/read_mod.hpp"

namespace kalvor::driver {

namespace {

using common::fio::freeLine;

// Layers of a column in the heterogeneous-unit creation modes.
constexpr int64_t CREATION_LAYERS = 350;

// The regional file is the active model only when ISTYLE is -3; otherwise it is FILE3. The
// messages, the numbering and the body reader all take their file name from here.
const std::string& active_model_name(const RUN_STATE& st) { return st.s.ISTYLE == -3 ? st.d.RFILE : st.d.FILE3; }

// A count formed in 64 bits that the 32-bit counts of the model cannot hold.
int count32(common::IoContext& io, int64_t n, const char* what, const std::string& file) {
    // With 350 layers, an NP of 6,135,668 already gives 2,147,483,800, which is over the limit.
    // limit_error does not return, so the narrowing below only ever sees values that fit.
    if (n > std::numeric_limits<int32_t>::max()) limit_error(io, std::string("More than 2147483647 ") + what, file);
    return int(n);
}

}  // namespace

void airborne_heights(RUN_STATE& st, common::IoContext& io) {
    auto& s = st.s;
    auto& d = st.d;
    auto& pts = st.pts;
    auto& tx = st.tx;
    // A single station whose receiver and transmitter heights have opposite signs switches the
    // whole survey to conversion mode.
    if (d.IAEM == 1) {
        for (int L = 1; L <= s.NSTAT; ++L) {
            if (pts.ZG(L) * tx.TXZ(L, 1) < 0) {
                d.IAEM = -1;
                break;
            }
        }
    }
    // DZMIN starts at 1e10 and stays there when no station contributes.
    d.DZMEAN = 0.0;
    d.DZMIN = 1e10;
    io.log.line(freeLine("NSTAT=", int32_t(s.NSTAT), "  INEW=", int32_t(d.INEW)));

    if (d.IAEM == 1 && d.INEW == 1) {
        int count = 0;
        for (int L = 1; L <= s.NSTAT; ++L) {
            const int LIX = pts.LIX_STAT(L);
            const auto ref = common::fio::nint_checked(pts.ZREF(LIX));
            if (ref && *ref == -999) continue;  // no reference level over this column
            // The offset is the reference level over the column minus the column's top elevation.
            const double D = pts.ZREF(LIX) - st.grid.ZL(LIX, 1);
            d.DZMIN = std::min(d.DZMIN, D);
            d.DZMEAN += D;
            ++count;
        }
        // No column with a reference level: no mean offset (rather than 0/0).
        d.DZMEAN = count > 0 ? d.DZMEAN / count : 0.0;
    } else if (d.IAEM == -1) {
        // Heights of opposite signs (the receiver's given negative) become elevations over
        // the column tops; the offset is half the separation of receiver and transmitter.
        for (int L = 1; L <= s.NSTAT; ++L) {
            // H is taken before ZG and TXZ are overwritten. For example, TXZ 30, ZG -40 and top
            // 100 give H = 35, ZG = 140 and TXZ = 130.
            const double H = (tx.TXZ(L, 1) - pts.ZG(L)) * 0.5;
            d.DZMIN = std::min(d.DZMIN, H);
            d.DZMEAN += H;
            const double top = st.grid.ZL(pts.LIX_STAT(L), 1);
            pts.ZG(L) = top - pts.ZG(L);
            tx.TXZ(L, 1) = top + tx.TXZ(L, 1);
        }
        d.DZMEAN = s.NSTAT > 0 ? d.DZMEAN / s.NSTAT : 0.0;
        // IAEM is back at 1, so the body reader sees ordinary airborne data.
        d.IAEM = 1;
    }
}

void create_model_arrays(RUN_STATE& st, common::IoContext& io) {
    auto& s = st.s;
    auto& d = st.d;
    auto& g = st.grid;
    const std::string& file = active_model_name(st);
    const int NLP = s.NLP;

    // Integer division truncates toward zero, so ITMAX0 from -10 to -19 also counts as mode -1.
    if (d.ITMAX0 == -1 || d.ITMAX0 / 10 == -1) {  // heterogeneous-unit creation
        s.NLYRMAX = int(CREATION_LAYERS);
        s.NINTF = count32(io, int64_t(s.NP) * CREATION_LAYERS, "interfaces", file);
    }
    // Every negative ITMAX0 sizes NHETC as NLP times 350. For example, NLP 1000 gives 350,000
    // cells.
    if (d.ITMAX0 < 0) s.NHETC = count32(io, int64_t(NLP) * CREATION_LAYERS, "heterogeneous cells", file);

    // Keeps IFL and IS at one element or more when the model has no interfaces.
    const int nIFL = std::max(s.NINTF, 1);
    create_array(io, "XP", [&] { g.XP.resize(int64_t(NLP) + 1); });
    create_array(io, "YP", [&] { g.YP.resize(int64_t(NLP) + 1); });
    // Full DENB storage is needed only for a run on the regional model alone.
    create_array(io, "DENB", [&] { g.DENB.resize(s.ISTYLE == -3 ? int64_t(NLP) + 1 : 1); });
    create_array(io, "IDSCAN", [&] { g.IDSCAN.resize(NLP, 0); });
    create_array(io, "ZL", [&] { g.ZL.resize(int64_t(NLP) + 1, s.NLYRMAX); });  // replaces the airborne column tops
    // With a single unit, each column needs only two INDD entries.
    create_array(io, "INDD", [&] { g.INDD.resize(NLP, s.NUNITS > 1 ? s.NLYRMAX : 2); });
    create_array(io, "NC", [&] { g.NC.resize(NLP); });
    create_array(io, "IFL", [&] { g.IFL.resize(nIFL); });
    create_array(io, "IS", [&] { g.IS.resize(nIFL, 0); });
    create_array(io, "INTF_LIX", [&] { st.tables.INTF_LIX.resize(s.ILD == 2 && s.ITMAX > 0 ? NLP : 1); });
    create_array(io, "ICELL_LIX", [&] { st.tables.ICELL_LIX.resize(s.ILD <= 0 && s.ITMAX >= 0 ? int64_t(NLP) + 1 : 1, 0); });
    create_array(io, "B", [&] { d.B.resize(s.ND); });
    if (d.ITMAX0 < 0) {
        create_array(io, "PHET", [&] { st.het.PHET.resize(s.NHETC); });
        create_array(io, "PFLAG", [&] { st.het.PFLAG.resize(s.NHETC); });
    }
    // One base elevation per column of the active grid when the model gives them.
    create_array(io, "ELM", [&] { g.ELM.resize(s.MINEL == 3 ? NLP : 1, s.ZMIN); });
    // This value is temporary; set_up_model clamps it to zero or more after READ_MOD.
    s.ITMAX = d.ITMAX0;
    if (d.ITMAX0 >= 0) {
        d.IPFL_RD = 1;
        // With ITMAX0 of zero or more, PHET and PFLAG are recreated with NHETC entries, or with
        // one when NHETC is 1 or less.
        const int n = s.NHETC > 1 ? s.NHETC : 1;
        create_array(io, "PHET", [&] { st.het.PHET.resize(n); });
        create_array(io, "PFLAG", [&] { st.het.PFLAG.resize(n); });
        if (s.NHETC > 1 && s.ILD != 2) create_array(io, "WEIGHT", [&] { st.sens.WEIGHT.resize(s.NHETC, 1.0); });
    }
    // These inverted sentinels let the first property read set both limits.
    s.PROP_MIN = 1e10;
    s.PROP_MAX = -1e10;
}

void dc_level_option(RUN_STATE& st, common::IoContext& io) {
    auto& s = st.s;
    auto& d = st.d;
    if (s.NCH > 1) {
        d.C00 = 0.0;
        const int old = s.IDCFIX;
        const int held = s.ISTYLE == -3 ? 101 : 102;
        // The old sign is kept. For example, IDCFIX -100 with ISTYLE -3 becomes -101, and C6
        // -100.25 becomes -101.25.
        s.IDCFIX = old < 0 ? -held : held;
        d.C6 = d.C6 - old + s.IDCFIX;  // the fraction of item 6 stays
        d.C0000 = 0.0;
    } else {
        d.C0000 = d.C00;
        const int a = std::abs(s.IDCFIX);
        // C00 = 1e10 marks "no given level"; the test below keeps C0FINAL unchanged in that case.
        if (a == 100 || (s.ISTYLE == -3 && a == 102) || (s.ISTYLE == -2 && a == 101)) d.C00 = 1e10;
    }
    io.log.line(freeLine("C00=", d.C00, " data units"));
    if (d.C00 < 9e9) d.C0FINAL = d.C00;
}

void number_cells(RUN_STATE& st, common::IoContext& io, int IOPEN) {
    auto& s = st.s;
    // The overwrite check and the opening of the factor file happen only for IOPEN 1 outside
    // linear mode; IOPEN 0 numbers the cells alone.
    if (IOPEN == 1 && s.ILINEAR == 0) refuse_output_overwrite(st, io);
    inversion::LOAD_IC(IOPEN, s, st.grid, st.cells, active_model_name(st), io);
    // The factor file, which the forward calculations write, emptied at once even if this
    // run writes no factor record (no hybrid cell).
    if (IOPEN == 1 && s.ILINEAR == 0) open_output_factor_file(st, io);
    st.d.cellsNumbered = true;
}

void set_up_model(RUN_STATE& st, common::IoContext& io) {
    auto& s = st.s;
    auto& d = st.d;

    // Step 1.
    for (int L = 1; L <= std::min<std::ptrdiff_t>(s.NSTAT, st.resp.BACKG.size1()); ++L)
        for (int M = 1; M <= 3; ++M) st.resp.BACKG(L, M) = 0.0;

    // Steps 2 to 4.
    airborne_heights(st, io);
    int ILOOP = 0;
    std::array<double, 3> HSMOM{};
    halfspace::FWD_MODEL_PASSIVE_REGIONAL(s, st.grid, st.tx, st.pts, st.resp, io, ILOOP, d.ITMAX0, 3, HSMOM,
                                          d.par.ITX, d.txMoment);
    // The active column count is the NLP left after the regional calculation.
    s.NPACT = s.NLP;
    io.log.line(freeLine("After Fwd_Model_Passive_Regional: NP =", int32_t(s.NP)));

    // Steps 5 and 6.
    create_model_arrays(st, io);
    io.console.line("");
    io.console.line(freeLine(" Loading the active model ..."));
    model_file::ModelBody body;
    body.role = s.ISTYLE == -3 ? model_file::HeaderRole::RegionalModel : model_file::HeaderRole::LocalModel;
    body.fileName = active_model_name(st);
    body.NP = s.NP;
    body.IPFL_RD = d.IPFL_RD;
    body.IAEM = d.IAEM;
    body.PARFLAG = d.PARFLAG;
    body.RUNCODE = d.RUNCODE;
    body.DREF = d.DZMEAN;
    body.TCMIN = d.DZMIN;
    auto& model = s.ISTYLE == -3 ? st.f.regional : st.f.local;
    model_file::READ_MOD(model, body, s, st.units, st.grid, st.het, st.tables, st.pts, st.obs, st.resp, st.sens,
                         st.f.fixedCell ? &*st.f.fixedCell : nullptr, io);
    // NP, C00 and NFIXC come back from the body reader and override the values set earlier.
    s.NP = body.NP;
    d.C00 = body.C00;
    d.NFIXC = body.NFIXC;
    io.log.line(freeLine("After loading active model: NHETU is", int32_t(s.NHETU)));
    if (s.NHETU > 0) {
        io.log.line("");
        io.log.line(freeLine("PROP_MIN=", s.PROP_MIN, "  PROP_MAX=", s.PROP_MAX));
        io.log.line("");
        for (int I = 1; I <= s.NHETU; ++I)
            io.log.line(freeLine("LHET(", int32_t(I), ") =", int32_t(st.tables.LHET(I))));
    }

    // Step 7: the cells of a run that reuses the input factors are numbered here; the output
    // factor file is already open.
    if (d.LDMF * s.IBACKG == 2 && d.FIRSTREC == common::text::trim_right(s.INPUTFILE)) number_cells(st, io, 0);

    // Steps 8 to 10.
    dc_level_option(st, io);
    if (s.ILD == 2)
        io.console.line(common::fio::formatLine("(1X,A,I6)", " Number of moveable contacts = ", int32_t(s.NFREE)));
    s.ITMAX = std::max(d.ITMAX0, 0);
    io.log.line(freeLine("IBACKG=", int32_t(s.IBACKG), "  ISTYLE=", int32_t(s.ISTYLE), "  ITMAX0=", int32_t(d.ITMAX0)));
    io.log.line(freeLine("IPFL_RD=", int32_t(d.IPFL_RD), "  IBACKG=", int32_t(s.IBACKG), "  ISTYLE=",
                         int32_t(s.ISTYLE), "  ITMAX0=", int32_t(d.ITMAX0)));
}

}  // namespace kalvor::driver
