#pragma once
// Compact-model option of the steepest-descent update: each iteration changes only the cell
// whose change alone promises the largest drop of the misfit and the cells that promise
// nearly as much, up to a count that depends on the cell size and on how close the best cell
// lies to the model boundary.
#include <string>

#include "common/arrays.hpp"
#include "common/io_context.hpp"
#include "kalvor/state/control_settings.hpp"

namespace kalvor::inversion {

// Cells kept per iteration before the boundary class: max(125, nint(1e6/(DX DY min(DX, DY)))).
int compact_nkeep(double DX, double DY);

// Boundary class of parameter NOPT (the caller sets IEDGE to 0 first): 1 for a cell on the
// outer surface of the model block (any parameter of a column of the outer ring of the
// NLX x NLY grid, or the first or last parameter of any other column), 2 for a cell one
// cell inside it (a parameter of the second ring other than its column's first and last,
// or the second or second-to-last parameter of an interior column), else unchanged. The
// parameters of column L are ICELL_LIX(L) .. ICELL_LIX(L + 1) - 1, top cell first.
void CHECK_EDGE(int NOPT, const common::Array1<int>& ICELL_LIX, int& IEDGE, const CONTROL_SETTINGS& cs);

// The selection, on SOLN = FGD_FACT (1/ND) sum B A per parameter and BSUM_ = 1e6 sum A^2
// (scaled by FGD_FACT^2 every call). f = ND SOLN(p)/BSUM_(p) for |BSUM_(p)| > 1e-8; a cell
// is a candidate when f > 0, with the misfit change v = -SOLN(p) (1e6 f); the best (most
// negative v, lowest p on ties) is NOPT. Candidates with v <= DCHI2_OPT DCHI2_FRAC are kept
// as -2 SOLN(p) (the gradient of a plain run), all others set to 0; IEDGE from CHECK_EDGE
// lowers NKEEP to 1 or 27, and only the NKEEP largest reductions stay (ISORT, ties in
// parameter order). Log records as the run writes them. NKEEP holds the set-up value on
// entry; NOPT is 0 when there is no candidate.
void compact_select(common::Array1<double>& SOLN, const common::Array1<double>& BSUM_, int NPAR, int ND,
                    double DCHI2_FRAC, const common::Array1<int>& ICELL_LIX, const CONTROL_SETTINGS& cs,
                    int& NKEEP, int& IEDGE, int& NOPT, common::IoContext& ctx);

// The record of one compact iteration in <output stem>.CBN: the column L holding the best
// cell, its centre in survey coordinates, NKEEP and IEDGE, as "(I12,2F13.2,I8,I3)"
// (asterisks for a value too wide for its field).
std::string cbn_record(int L, double x, double y, int NKEEP, int IEDGE);

}  // namespace kalvor::inversion
