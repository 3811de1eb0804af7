#pragma once
// The inversion set-up: the free-interface check, the cell numbering of a run that does not
// reuse the input model's factors, the number of inversion parameters and the work arrays
// that every iteration reuses.
#include "common/io_context.hpp"
#include "kalvor/driver/run_state.hpp"

namespace kalvor::driver {

// The largest min(ND, NPAR) for which U and EIG get their full size.
inline constexpr int NEIGMAX = 2;

// Once per run, after the background response. Checks NFREE against NINTF - NFIXED (for
// ITMAX0 >= 0), announces the inversion cycle, numbers the cells when that has not been done
// (LOAD_IC, opening the output factor file unless it is open already), and for an inversion
// (ITMAX > 0) sets NPAR by ILD (2: NFREE, 1: NDACTIVE), creates SOLN (max(NLP, NPAR)), A1
// (NA1 = ND for 1 or 2 parameters, else 1; by 3), the row blocks of unit inversion
// (SET_DMAT), WEIGHT = 1 of geometry inversion (NTA = NCDERIV), U and EIG (NSTAT x 3 and 3
// for a single unit, whose starting property 0 becomes 1.0 with IBACKG at most 1, and
// DELD = 1e6; else min(ND, NPAR) square up to NEIGMAX, 1 x 1 beyond). Its five fatal exits
// end the run with status 1.
void set_up_inversion(RUN_STATE& st, common::IoContext& io);

}  // namespace kalvor::driver
