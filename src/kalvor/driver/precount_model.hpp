#pragma once
// The data counts and the preliminary pass over the body of the active model file: the
// grid and loop report, the column records (NP, NLYRMAX, interfaces, free and fixed
// contacts, the catchment counts of contact-geometry inversion, the airborne column
// tops), the heterogeneous-unit headers (NHETC, CELLSPERHU), and the check that the
// column records fill the grid.
#include <cstdint>
#include <vector>

#include "common/io_context.hpp"
#include "kalvor/driver/run_state.hpp"

namespace kalvor::driver {

// The pass over st.f.local (st.f.regional when ISTYLE = -3), which stands just after
// the model header. Keeps nothing of the model but the counts (and, for airborne data,
// the column tops in COLUMN_GRID::ZL(LIX, 1)).
void precount_model(RUN_STATE& st, common::IoContext& io);

// The catchment count of one column record for contact-geometry inversion: for every
// station IS = 1..NSTN whose squared distance in cell diagonals
// ((XG(IS) - XC)/DL)^2 + ((YG(IS) - YC)/DL)^2 is at most DISTMAX2, IA(IS + 1) grows by
// freeCount * NCOMP; returns the number of such stations. The stations are found through
// a grid of buckets (catchment_buckets) and tested with that very expression.
struct CatchmentBuckets {
    double x0 = 0, y0 = 0, side = 1;
    int nx = 1, ny = 1;
    std::vector<int> start;    // (nx * ny + 1) first entry of each bucket in `members`
    std::vector<int> members;  // stations, bucket by bucket, in station order
};
CatchmentBuckets catchment_buckets(const DATA_POINTS& pts, int NSTN, double radius);
int64_t catchment_count(const CatchmentBuckets& b, const DATA_POINTS& pts, const CONTROL_SETTINGS& s, double XC,
                        double YC, int freeCount, common::Array1<int64_t>& IA);

}  // namespace kalvor::driver
