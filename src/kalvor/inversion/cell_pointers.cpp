/*
 * Builds the global cell numbering of the listed model columns, sizes the per-cell inducing-field
 * arrays from the total, and names the factor file; SET_DMAT separately fills the row-block sizes
 * of the sensitivity matrix. LOAD_IC walks IDSCAN in record order and writes each listed column's
 * start offset into IC before adding that column's cell count. IC therefore ends up holding
 * running totals, with the grand total LDH_SIZE in IC(NPACT + 1). DHX, DHY and DHZ are created
 * only once that total is known. Every failure to count or to create the arrays goes through one
 * fatal stop.
 */
#include "kalvor/inversion/cell_pointers.hpp"

#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

#include "common/fortran_io/free_form.hpp"
#include "kalvor/state/encodings.hpp"

namespace kalvor::inversion {

namespace {

using common::fio::freeLine;

const std::string STOP_LOAD_IC = freeLine("**** STOP called from subr. LOAD_IC ****");

// The same lines go to both outputs, so console and log get identical text; the call does not
// return.
[[noreturn]] void stop(common::IoContext& ctx, const std::vector<std::string>& lines) {
    common::fatalStop(ctx, lines, lines);
}

// The arrays cannot go on without their storage: a failed creation stops the run.
template <class F>
void create(common::IoContext& ctx, const std::string& arrays, F&& make) {
    // Only bad_alloc and length_error from make become the stop; any other exception from make
    // still reaches the caller.
    bool failed = false;
    try {
        make();
    } catch (const std::bad_alloc&) {
        failed = true;
    } catch (const std::length_error&) {
        failed = true;
    }
    if (failed)
        stop(ctx, {freeLine(" "), freeLine("**** Problem allocating the " + arrays + " array in LOAD_IC ****"),
                   STOP_LOAD_IC});
}

}  // namespace

std::string factor_file_name(const std::string& modelFileName) {
    std::string name = modelFileName;
    // An all-blank name trims to empty, so the result is just ".DMF".
    const std::size_t last = name.find_last_not_of(" \t");
    name.erase(last == std::string::npos ? 0 : last + 1);
    return name + ".DMF";
}

void LOAD_IC(int IOPEN, CONTROL_SETTINGS& s, COLUMN_GRID& grid, CELL_FIELDS& cells, const std::string& modelFileName,
             common::IoContext& ctx) {
    const int NPACT = s.NPACT;
    if (NPACT > grid.IDSCAN.size()) throw std::invalid_argument("LOAD_IC: IDSCAN smaller than NPACT");

    // First-cell pointers, in the order of the column records.
    const std::ptrdiff_t nIC = std::max<std::ptrdiff_t>(std::ptrdiff_t(NPACT) + 1, 0);
    // One slot per column plus the closing total; every slot starts at -1, which unlisted columns
    // keep.
    create(ctx, "IC", [&] { grid.IC.resize(nIC, -1); });
    ctx.log.line(freeLine("IC_SIZE =", int32_t(grid.IC.size()), "  IALLOC =", int32_t(0)));

    // The counts are summed in 64 bits: a total beyond the 32-bit cell numbers is refused.
    int64_t sum = 0;
    bool listed = false;
    for (int L = 1; L <= NPACT; ++L) {
        const int LIX = grid.IDSCAN(L);
        // Non-positive entries are placeholders: they number no cells and do not count as a listed
        // column.
        if (LIX <= 0) continue;
        if (LIX > NPACT) throw std::invalid_argument("LOAD_IC: IDSCAN entry outside the columns");
        listed = true;
        // The offset is taken before this column's cells are added: columns of 3 and 5 cells
        // listed in that order get IC 0 and 3, and the total 8 goes to IC(NPACT + 1).
        grid.IC(LIX) = int(sum);
        sum += cell_count(grid.NC(LIX));
        // Checked after every addition, so the next int(sum) above never sees a value past the
        // 32-bit range.
        if (sum > std::numeric_limits<int32_t>::max()) {
            stop(ctx, {freeLine(" "), freeLine("**** More than 2147483647 model cells in file: ", modelFileName),
                       STOP_LOAD_IC});
        }
    }
    if (!listed) {
        stop(ctx, {freeLine(" "), freeLine("**** No column record in the active model area of file: ", modelFileName),
                   STOP_LOAD_IC});
    }
    s.LDH_SIZE = int(sum);
    grid.IC(NPACT + 1) = s.LDH_SIZE;

    // The per-cell inducing field, zero until the first forward calculation.
    const std::ptrdiff_t nDH = std::max(s.LDH_SIZE, 0);
    create(ctx, "DHX,DHY,DHZ", [&] {
        cells.DHX.resize(nDH, 0.0);
        cells.DHY.resize(nDH, 0.0);
        cells.DHZ.resize(nDH, 0.0);
    });
    ctx.log.line(freeLine("Allocating DHX,DHY,DHZ in subr. LOAD_IC(", int32_t(IOPEN), "):  LDH_SIZE =",
                          int32_t(cells.DHX.size()), "  IALLOC =", int32_t(0)));

    // The name comes from OUTPFILE, while the stop messages above name modelFileName.
    s.DMF_FILE = factor_file_name(s.OUTPFILE);
}

void SET_DMAT(int NPAR, int NIA, CONTROL_SETTINGS& s, SENS_MATRIX& sens) {
    // NIA below 1 or an IA shorter than NIA is refused before anything is written.
    if (NIA < 1 || sens.IA.size() < NIA) throw std::invalid_argument("SET_DMAT: IA smaller than NIA");
    const int rows = NIA - 1;
    const int64_t block = int64_t(s.NCH) * NPAR;  // one value per channel for every parameter
    // Cleared first, so every IA entry past NIA holds 0.
    sens.IA.fill(0);
    s.NLYR = s.NUNITS;
    sens.IA(1) = 1;
    // Every row block has the same size: NIA = 4, NCH = 10, NPAR = 50 gives IA = 1, 500, 500, 500;
    // with NIA = 1 only IA(1) is set.
    for (int J = 1; J <= rows; ++J) sens.IA(J + 1) = block;
}

}  // namespace kalvor::inversion
