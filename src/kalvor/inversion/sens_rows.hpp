#pragma once
// The row blocks of the sparse sensitivity matrix as the inversion reads them. A station s
// with JANOW(s) < 1 has no row. Otherwise its entries start at A(IA(s)) (1-based, 64-bit
// index); datum d = (s - 1) NCOMP + c is component c of station s.
//
// Catchment layout (cell kinds, ILD 0 and -1): with L_s = LIX_STAT(s) at position ix_s and
// row iy_s, the entries run over the stencil k = 1 .. NCATCH (column ix_s + LXDEL(k), row
// iy_s + LYDEL(k); stencil columns outside the grid are skipped and hold no entries), then
// over the parameters p = ICELL_LIX(L) .. ICELL_LIX(L + 1) - 1 of that column L, then over the
// components c = 1 .. NCOMP. JA is not read. The sensitivity writer must lay the entries out
// in exactly this order.
// Geometry layout (ILD 2): JANOW(s)/NCOMP blocks of NCOMP entries; entry c of a block belongs
// to datum (s - 1) NCOMP + c and to parameter JA of the entry.
// Unit layout (ILD 1): NPAR blocks of NCOMP entries, parameter JA of each entry (below 1: no
// parameter).
#include <cstdint>

#include "common/arrays.hpp"
#include "kalvor/state/control_settings.hpp"
#include "kalvor/state/data_points.hpp"
#include "kalvor/state/sens_matrix.hpp"

namespace kalvor::inversion {

// Calls fn(e0, p1, p2) for every stencil column of station s that lies in the grid, in
// storage order: its parameters p1 .. p2 - 1 (possibly none) hold the entries
// e0 + (p - p1) NCOMP + c - 1, c = 1 .. NCOMP. Returns the number of entries walked.
template <class Fn>
int64_t for_each_catchment_block(int s, int NCOMP, const common::Array1<int>& ICELL_LIX, const SENS_MATRIX& sm,
                                 const DATA_POINTS& stations, const CONTROL_SETTINGS& cs, Fn&& fn) {
    const int Ls = stations.LIX_STAT(s);
    const int ixs = (Ls - 1) % cs.NLX + 1, iys = (Ls - 1) / cs.NLX + 1;
    int64_t e = sm.IA(s);
    const int64_t first = e;
    for (int k = 1; k <= cs.NCATCH; ++k) {
        const int ix = ixs + sm.LXDEL(k), iy = iys + sm.LYDEL(k);
        if (ix < 1 || ix > cs.NLX || iy < 1 || iy > cs.NLY) continue;
        const int L = ix + cs.NLX * (iy - 1);
        const int p1 = ICELL_LIX(L), p2 = ICELL_LIX(L + 1);
        if (p2 <= p1) continue;
        fn(e, p1, p2);
        e += int64_t(p2 - p1) * NCOMP;
    }
    return e - first;
}

// Calls fn(e, p, c) for every entry e of station s's row block in the catchment layout, in
// storage order. Returns the number of entries walked.
template <class Fn>
int64_t for_each_catchment_entry(int s, int NCOMP, const common::Array1<int>& ICELL_LIX, const SENS_MATRIX& sm,
                                 const DATA_POINTS& stations, const CONTROL_SETTINGS& cs, Fn&& fn) {
    const int Ls = stations.LIX_STAT(s);
    const int ixs = (Ls - 1) % cs.NLX + 1, iys = (Ls - 1) / cs.NLX + 1;
    int64_t e = sm.IA(s);
    const int64_t first = e;
    for (int k = 1; k <= cs.NCATCH; ++k) {
        const int ix = ixs + sm.LXDEL(k), iy = iys + sm.LYDEL(k);
        if (ix < 1 || ix > cs.NLX || iy < 1 || iy > cs.NLY) continue;
        const int L = ix + cs.NLX * (iy - 1);
        const int p2 = ICELL_LIX(L + 1);
        for (int p = ICELL_LIX(L); p < p2; ++p)
            for (int c = 1; c <= NCOMP; ++c) fn(e++, p, c);
    }
    return e - first;
}

}  // namespace kalvor::inversion
