/*
 * Reads a model file body by checking the driver's arrays, building a BodyReader over the shared
 * state and running its phases in a fixed order. The phases are set-up, column records, basement
 * section, core and outside columns, heterogeneous sections, data block, trailers, an optional
 * catchment build, and hand-over. The reader's counters and scratch (LSCAN, basementSeen, buckets,
 * NSTN) carry results from one phase to the next, so the order cannot change. The fatal stops the
 * phases share are also here.
 */
#include "kalvor/model_file/read_mod.hpp"

#include <algorithm>
#include <stdexcept>

#include "common/fortran_io/fio.hpp"
#include "common/text/text_basics.hpp"
#include "kalvor/model_file/assign_xpyp.hpp"
#include "kalvor/model_file/catchment.hpp"
#include "kalvor/model_file/read_mod_body.hpp"

namespace kalvor::model_file {

namespace detail {

// NHETC, with a negative value taken as 0, capped by both table sizes. For example, NHETC 500 with
// PHET of 300 gives 300.
int BodyReader::het_capacity() const {
    return int(std::min<std::ptrdiff_t>({std::ptrdiff_t(std::max(s.NHETC, 0)), het.PHET.size(),
                                          het.PFLAG.size()}));
}

void BodyReader::column_twice(double x, double y) {
    // A column named twice would have its cells numbered and its field added twice.
    const std::vector<std::string> lines = {
        common::fio::freeLine("**** Column named twice in model file: " + fileName),
        common::fio::freeLine("     X=", x, "  Y=", y), common::fio::freeLine(STOP_READ_MOD)};
    common::fatalStop(ctx, lines, lines);
}

void BodyReader::column_out_of_limits(double x, double y) {
    const std::vector<std::string> lines = {
        common::fio::freeLine("**** Column record out of limits in model file: " + fileName),
        common::fio::freeLine("     X=", x, "  Y=", y), common::fio::freeLine(STOP_READ_MOD)};
    common::fatalStop(ctx, lines, lines);
}

void BodyReader::bad_value(const std::string& item) {
    const std::vector<std::string> lines = {
        common::fio::freeLine("**** Bad value in model file: " + fileName),
        common::fio::freeLine("     " + item + " is not a finite number"), common::fio::freeLine(STOP_READ_MOD)};
    common::fatalStop(ctx, lines, lines);
}

// The two line sets differ only in the station index L added to the error line of the second.
void BodyReader::data_block_error(int code, int L) {
    using common::fio::freeLine;
    const std::string first = "***** Problem reading data block at end of model file: IERR=";
    const std::string advice =
        freeLine("      Perhaps number of data in data block differs from number of data in data file?");
    const std::string stop = freeLine("***** STOP 567 called from subr. READ_MOD *****");
    common::fatalStop(ctx, {"", freeLine(first, int32_t(code)), advice, stop},
                      {"", freeLine(first, int32_t(code), "      L=", int32_t(L)), advice, stop});
}

void BodyReader::bad_value(const std::string& item, double x, double y) {
    const std::vector<std::string> lines = {
        common::fio::freeLine("**** Bad value in model file: " + fileName),
        common::fio::freeLine("     " + item + " is not a finite number at X=", x, "  Y=", y),
        common::fio::freeLine(STOP_READ_MOD)};
    common::fatalStop(ctx, lines, lines);
}

// Phase 1: every cell in the basement unit, the tops at the surface, the column
// centres, and the file positioned after the header.
void BodyReader::set_up() {
    // Every cell starts in the basement unit NUNITS until a column record assigns it.
    grid.INDD.fill(s.NUNITS);
    LSCAN.resize(s.NLP, 0);
    basementSeen.assign(std::size_t(s.NLP) + 1, 0);
    // Stations are ND/NCOMP, then capped by the station array sizes. For example, ND 120 and NCOMP
    // 3 give 40, or 30 when XG holds 30. NCOMP 0 gives 0 instead of a division.
    NSTN = s.NCOMP > 0 ? s.ND / s.NCOMP : 0;
    NSTN = int(std::min<std::ptrdiff_t>({std::ptrdiff_t(std::max(NSTN, 0)), data.XG.size(),
                                         data.YG.size(), data.ZG.size()}));

    // Skips the header that READ_MOD_PAR read, NUNITS + NHREC + 5 records. A failed read ends the
    // skip early.
    src.rewind();
    for (int k = 0; k < s.NUNITS + s.NHREC + 5; ++k) {
        std::string rec;
        if (src.read(rec) != common::fio::Ok) break;
    }

    ASSIGN_XPYP((s.YPMIN + s.YPMAX) / 2, s.XPMIN + s.DX / 2, s.NLX, s.NLY, s.DX, s.DY, grid.XP,
                grid.YP);
    // Built after ASSIGN_XPYP because the buckets sort stations by the column centres just set.
    buckets = StationBuckets(grid.XP, grid.YP, s.NLX, s.NLY, s.DX, s.DY, data.XG, data.YG, NSTN);

    // Each column gets its own basement property only with |ISTYLE| = 3 and a DENB sized per
    // column. It starts at the basement unit's property.
    const bool perColumnBasement = std::abs(s.ISTYLE) == 3 && grid.DENB.size() >= 2;
    for (int LIX = 1; LIX <= s.NLP; ++LIX) {
        grid.ZL(LIX, 1) = s.ZSURF;
        grid.NC(LIX) = 1;
        if (perColumnBasement) grid.DENB(LIX) = units.DENS(s.NUNITS);
    }
    // These start at ±1e10, so the first column read replaces both.
    s.ZLBASE_MAX = -1e10;  // highest column top and lowest last interface
    s.ZLBASE_MIN = 1e10;
    ctx.log.line(common::fio::freeLine("          Scan-line indexing complete"));
}

}  // namespace detail

namespace {

// The model arrays are the driver's; a call with arrays smaller than the counts say is
// a programming error, never a write past an array.
void check_arrays(const CONTROL_SETTINGS& s, const COLUMN_GRID& g, const HET_UNITS& h,
                  const DRIVER_TABLES& t) {
    const auto need = [](bool ok, const char* what) {
        if (!ok) throw std::invalid_argument(std::string("READ_MOD: ") + what);
    };
    const std::ptrdiff_t NLP = s.NLP;
    need(NLP >= 1 && s.NUNITS >= 1 && s.NUNITS <= MAX_UNITS, "grid or unit count not set");
    need(g.XP.size() >= NLP && g.YP.size() >= NLP, "XP, YP smaller than NLP");
    need(g.NC.size() >= NLP && g.IDSCAN.size() >= NLP, "NC, IDSCAN smaller than NLP");
    need(g.ZL.size1() >= NLP && g.ZL.size2() >= 1, "ZL smaller than (NLP, 1)");
    // A one-unit model needs only as many INDD columns as NLYRMAX allows, at most 2.
    need(g.INDD.size1() >= NLP && g.INDD.size2() >= std::min(2, s.NLYRMAX),
         "INDD smaller than (NLP, 2)");
    need(g.IFL.size() >= 1 && g.IS.size() >= 1, "IFL, IS not created");
    need(g.DENB.size() >= 1 && g.ELM.size() >= 1, "DENB, ELM not created");
    // DENB is either one shared value or one per column; any size in between is refused.
    need(g.DENB.size() == 1 || g.DENB.size() >= NLP, "DENB neither one value nor one per column");
    need(h.PHET.size() >= 1 && h.PFLAG.size() >= 1, "PHET, PFLAG not created");
    // INTF_LIX is only required when ILD = 2 and the run inverts (ITMAX ≥ 1).
    need(!(s.ILD == 2 && s.ITMAX >= 1) || t.INTF_LIX.size() >= NLP, "INTF_LIX smaller than NLP");
}

}  // namespace

void READ_MOD(common::fio::RecordSource& src, ModelBody& body, CONTROL_SETTINGS& s,
              UNIT_TABLE& units, COLUMN_GRID& grid, HET_UNITS& het, DRIVER_TABLES& tables,
              DATA_POINTS& data, OBS_DATA& obs, MODEL_RESPONSE& resp, SENS_MATRIX& sens,
              common::fio::UnformattedFile* fixedCells, common::IoContext& ctx) {
    // Checked before any array is written, so a size error leaves the model untouched.
    check_arrays(s, grid, het, tables);
    detail::BodyReader r(src, body, s, units, grid, het, tables, data, obs, resp, sens, fixedCells, ctx);
    r.fileName = std::string(common::text::trim_right(body.fileName));
    r.set_up();
    r.column_section();
    r.basement_section();
    r.core_and_outside();
    r.het_sections();
    r.data_block();
    r.trailers();
    // Built only when no stencil exists yet, the run inverts and ILD ≤ 0. It runs before
    // hand_over, which can use the stencil.
    if (s.NCATCH == 0 && s.ITMAX >= 1 && s.ILD <= 0) build_derivative_catchment(s, sens, ctx);
    r.hand_over();
}

}  // namespace kalvor::model_file
