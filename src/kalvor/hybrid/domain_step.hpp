#pragma once
// The domain step of one slice: for every domain of the slice, its cells in scan order
// (logged, counted, their free faces pruned), the perimeter traced into segments on the
// plane's vertex grid, the domain's areas and time-constant factor; the vertices of
// every conductive domain's outer perimeter go to the point file, and each conductive
// slice cell adds its domain's factor, weighted by the overlap fractions of its list
// entries, to ACCUM_DH of the model cells it overlaps.
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "common/arrays.hpp"
#include "common/io_context.hpp"
#include "kalvor/hybrid/perimeter_routines.hpp"
#include "kalvor/hybrid/slice_records.hpp"
#include "kalvor/state/column_grid.hpp"
#include "kalvor/state/control_settings.hpp"
#include "kalvor/state/hybrid_work.hpp"
#include "kalvor/state/tx_loops.hpp"

namespace kalvor::hybrid {

// The perimeter segments of one domain while its cells are traced. Segment J is slot
// J - 1 of every vector; a slot keeps its sums and vertices when a merge empties it or
// when it closes (both ends then 0). NSEG counts slots used, not live segments.
struct DOMAIN_TRACE {
    int NSEG = 0;
    std::vector<int> SEGS, SEGE;           // first and last vertex; 0 once emptied or closed
    std::vector<double> LENGTH, DELTA;     // traced length along cell sides; corner savings
    std::vector<int> ICLOSED;              // 1 when the segment closed on itself
    std::vector<std::vector<int>> POINTS;  // collected vertices (NPOINTS = size)
    std::vector<std::vector<int>> NEIGHB;  // neighbouring domain numbers, increasing
    std::vector<char> has_zero;            // a collected vertex is 0 (never for valid vertices)
    int NUMCELLS = 0;                      // cells of the domain
    double SIGHAT = 0.0;                   // sum of their PROP

    int slots() const { return int(SEGS.size()); }
    // The neighbour flags of segment J as a string of NDOM characters "0"/"1".
    std::string neighb_string(int J, int NDOM) const;
};

// Called after the cells of domain ID were traced, before the domain's parameters.
using DomainTraceHook = std::function<void(int ID, const DOMAIN_TRACE&)>;

// The domain step of the slice that INIT_SLICES built into SLICES, with its NDOM domains
// and (vertical planes) its level count NZSI and levels hw.ZSI. horizontal is given for
// "XY" slices only (the slice index; only its presence counts). DOMAINS is released and
// created with NDOM elements. Log records go to io.log, perimeter vertices of conductive
// domains to PTS. A slice with more domains than cells stops the run with a console
// message; NDOM <= 0 returns at once with DOMAINS empty. The cells' log records are made
// ahead on `threads` threads (0: the runtime's count; one for a few cells), the same lines.
void GET_DOMAINPARAM(int ITX, int ILOOP, common::Array1<SLICE_REC>& SLICES, common::Array1<DOMAIN_REC>& DOMAINS,
                     std::string_view PLANE, int NDOM, int NZSI, std::optional<int> horizontal,
                     const COLUMN_GRID& grid, const TX_LOOPS& tx, const CONTROL_SETTINGS& cs, HYBRID_WORK& hw,
                     common::IoContext& io, common::LineSink& PTS, const DomainTraceHook* hook = nullptr,
                     int threads = 1);

}  // namespace kalvor::hybrid
