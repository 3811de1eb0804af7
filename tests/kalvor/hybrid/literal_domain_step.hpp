/*
 * Derives per-domain parameters from one slice. Each domain ID gets its own pass over all cells.
 * The pass counts cells and sums PROP, and cuts away faces shared with cells of the same domain.
 * The remaining faces are chained into perimeter segments, which open, extend, merge or close.
 * After the pass, the longest segment, net of 1.2 times its DELTA, chooses JMAX. Its corner points
 * are written to PTS, closed segments add neighbour fill areas, and TCFACTOR is derived. If any
 * domain found a JMAX, each layer's TCFACTOR times FRAC is added into hw.ACCUM_DH, and then
 * RESIZEDOMAINS is called.
 */
#pragma once
// The domain step in its literal layout, as a reference for the indexed one: a pass over
// every cell of the slice per domain, NEIGHB as (NDOM, 200) strings of NDOM characters
// recorded by REC_NEIGHB, POINTS as a 200 x 2000 table cleared for every domain, fixed
// segment slots, and the point-file depth Z0S - t * DZ of evenly spaced levels. Valid
// only for slices within those limits whose elements all have cells.
#include <cmath>
#include <optional>
#include <string>

#include "common/fortran_io/free_form.hpp"
#include "kalvor/hybrid/perimeter_routines.hpp"
#include "kalvor/state/column_grid.hpp"
#include "kalvor/state/hybrid_work.hpp"
#include "kalvor/state/tx_loops.hpp"

namespace kalvor::hybrid::testing {

inline void literal_GET_DOMAINPARAM(int ILOOP, common::Array1<SLICE_REC>& SLICES,
                                    common::Array1<DOMAIN_REC>& DOMAINS, std::string_view PLANE, int NDOM,
                                    bool marker, const COLUMN_GRID& grid, const TX_LOOPS& tx,
                                    const CONTROL_SETTINGS& cs, HYBRID_WORK& hw, common::IoContext& io,
                                    common::LineSink& PTS) {
    using common::fio::freeLine;
    // MS bounds the segment slots per domain and MP bounds the points held per segment slot.
    constexpr int MS = 200, MP = 2000;
    // DOMAINS is emptied before the NDOM check, so a call with NDOM <= 0 returns with no domains
    // and never reaches RESIZEDOMAINS.
    DOMAINS.release();
    const Plane plane = plane_of(PLANE);
    const bool XY = plane == Plane::XY;
    // NBI is derived from the cell count of the first slice alone, so cross-section slices are
    // taken to share that layout.
    const int NBI = XY ? 0 : int(SLICES(1).CELLS.size()) / 5;
    const int NRCELLS = XY ? cs.NLX * cs.NLY : (NBI - 1) * (plane == Plane::YZ ? cs.NLY : cs.NLX);
    if (NDOM <= 0) return;
    // Asking for more domains than there are cells is fatal.
    if (NRCELLS < NDOM) throw common::FatalStop();
    DOMAINS.resize(NDOM);
    int CMPT = 3;
    double DIM = 0, AREA = 0;
    // CMPT picks the PFLD component checked at the face step (1 for YZ, 2 for XZ, 3 for XY). In
    // cross sections AREA is recomputed per cell as DIM times that cell's SLAB, while in XY it
    // stays DX*DY.
    if (plane == Plane::YZ) CMPT = 1, DIM = cs.DY;
    else if (plane == Plane::XZ) CMPT = 2, DIM = cs.DX;
    else AREA = cs.DX * cs.DY;
    common::Array1<int> NUMCELLS(NDOM), NSEG(NDOM);
    common::Array1<double> SIGHAT(NDOM);
    common::Array2<int> SEGS(NDOM, MS), SEGE(NDOM, MS), ICLOSED(NDOM, MS);
    common::Array2<double> LENGTH(NDOM, MS), DELTA(NDOM, MS);
    const std::string ZEROS(std::size_t(NDOM), '0');
    // NEIGHB(ID, seg) flags, one character per domain, which other domains border segment seg;
    // every slot starts as all '0'.
    common::Array2<std::string> NEIGHB(NDOM, MS, ZEROS);
    // XY walks NLY rows of NLX elements, and cross sections walk a single row of NLY or NLX
    // elements.
    const int JEND = XY ? cs.NLY : 1;
    double X0S, Y0S;
    const double Z0S = SLICES(1).ZLEV;
    // X0S, Y0S, Z0S are the position of point 1. Cross sections start half a cell before the first
    // element.
    if (plane == Plane::YZ) X0S = SLICES(1).XP, Y0S = SLICES(1).YP - cs.DY / 2;
    else if (plane == Plane::XZ) X0S = SLICES(1).XP - cs.DX / 2, Y0S = SLICES(1).YP;
    else {
        // W is the first element of the last row, so point row 0 lies on that row's north edge and
        // later rows step south.
        const int W = (cs.NLY - 1) * cs.NLX + 1;
        X0S = SLICES(W).XP - cs.DX / 2;
        Y0S = SLICES(W).YP + cs.DY / 2;
    }
    // POINTS and NPOINTS are cleared at the start of each domain pass, so they only ever hold the
    // current domain's segments.
    common::Array2<int> POINTS(MS, MP);
    common::Array1<int> NPOINTS(MS);
    // IFIN is the slot that survived the latest merge; it receives the merged NEIGHB flags and is
    // logged.
    int IFIN = 0, NCORNER = 0, JMAXALL = 0;
    CELL_FACES CELLFACEID;
    // DZ keeps the SLAB of the last cross-section cell that passed the PFLD test, even across
    // domains, and that value spaces every output level. In XY it stays 0.
    double DZ = 0;
    // NH is the row stride of the point numbering. It is set only when a cell has faces left and
    // is reused when points are decoded.
    int NH = 0;

    for (int ID = 1; ID <= NDOM; ++ID) {
        POINTS.fill(0);
        NPOINTS.fill(0);
        for (int J = 1; J <= JEND; ++J) {
            const int first = XY ? (J - 1) * cs.NLX + 1 : 1;
            const int NEND = XY ? J * cs.NLX : (plane == Plane::YZ ? cs.NLY : cs.NLX);
            for (int N = first; N <= NEND; ++N) {
                // With marker set, only the first cell of each element is scanned.
                const int MEND = marker ? 1 : int(SLICES(N).CELLS.size());
                for (int M = 1; M <= MEND; ++M) {
                    CELL_REC& cell = SLICES(N).CELLS(M);
                    if (cell.ID != ID) continue;
                    io.log.line(freeLine("ID=", ID, "  n=", N, "  m =", M, "  X=", SLICES(N).XP, "  Y=", SLICES(N).YP,
                                         "  PROP=", cell.PROP));
                    NUMCELLS(ID) += 1;
                    SIGHAT(ID) += cell.PROP;
                    // A cell whose selected PFLD component is at most 0.1 in magnitude still
                    // counts toward NUMCELLS and SIGHAT, but it adds no faces and no area.
                    if (std::fabs(cell.PFLD[std::size_t(CMPT - 1)]) <= 0.1) continue;
                    if (!XY) DZ = cell.SLAB, AREA = DIM * DZ;
                    int NRFACES;
                    // CELLFACEID and NRFACES are read from the cell's FACEID text; F keeps the
                    // count before pruning.
                    GET_NRFACES(cell.FACEID, PLANE, CELLFACEID, NRFACES);
                    const int F = NRFACES;
                    int NBDOM[4] = {0, 0, 0, 0};
                    // A face that borders a cell of the same domain is inner: every matching
                    // letter is marked 'X' and one face is dropped. A face that borders another
                    // domain records that domain's ID in NBDOM slot `slot`. A missing neighbour or
                    // an absent letter leaves the face as it is.
                    auto prune = [&](char letter, const CELL_REC* across, int slot) {
                        if (F <= 0 || !CELLFACEID.holds(letter, F) || !across) return;
                        if (across->ID == ID) {
                            for (int i = 1; i <= F; ++i)
                                if (CELLFACEID(i) == letter) CELLFACEID(i) = 'X';
                            NRFACES -= 1;
                        } else {
                            NBDOM[slot - 1] = across->ID;
                        }
                    };
                    if (!XY) {
                        // In cross sections A and B are the cells above and below in the same
                        // element, and the side faces look at the same cell index M in the next or
                        // previous element.
                        prune('A', M > 1 ? &SLICES(N).CELLS(M - 1) : nullptr, 1);
                        prune('B', M < MEND ? &SLICES(N).CELLS(M + 1) : nullptr, 2);
                        prune(plane == Plane::YZ ? 'N' : 'E', N < NEND ? &SLICES(N + 1).CELLS(M) : nullptr, 4);
                        prune(plane == Plane::YZ ? 'S' : 'W', N > first ? &SLICES(N - 1).CELLS(M) : nullptr, 3);
                    } else {
                        // In XY, north and south are the elements one row of NLX away, and each
                        // element uses only its first cell.
                        prune('N', J < JEND ? &SLICES(N + cs.NLX).CELLS(1) : nullptr, 1);
                        prune('S', J > 1 ? &SLICES(N - cs.NLX).CELLS(1) : nullptr, 2);
                        prune('E', N < NEND ? &SLICES(N + 1).CELLS(1) : nullptr, 4);
                        prune('W', N > first ? &SLICES(N - 1).CELLS(1) : nullptr, 3);
                    }
                    // The pruned face list is written back into the cell. Later passes and the
                    // inner-face test of neighbouring cells therefore see the reduced set.
                    if (NRFACES < F) {
                        cell.FACEID = FACE_TEXT(CELLFACEID.view());
                        GET_NRFACES(cell.FACEID, PLANE, CELLFACEID, NRFACES);
                    }
                    if (NRFACES > 0) {
                        int NIX;
                        if (!XY) {
                            // Points form a grid NH wide. In cross sections the cell's first
                            // corner is column N of row M-1; for example, with 10 slices, N = 3
                            // and M = 2 give NH = 11 and NIX = 14.
                            NH = int(SLICES.size()) + 1;
                            NIX = N + NH * (M - 1);
                        } else {
                            NH = cs.NLX + 1;
                            // In XY the row is reversed so that row 0 is the last grid row. For
                            // example, NLX = 4, NLY = 3 and LIX = 6 give q = 1, r = 1 and NIX = 2
                            // + 5 * 1 = 7.
                            const int q = (SLICES(N).LIX - 1) / cs.NLX, r = (SLICES(N).LIX - 1) % cs.NLX;
                            NIX = (r + 1) + NH * (cs.NLY - 1 - q);
                        }
                        // Perimeter step.
                        int JNEW, ICORNER;
                        std::array<int, 2> EDGS, EDGE;
                        double DLEN, DDEL;
                        // DOMAINLENGTH returns JNEW new edges (at most two), their start and end
                        // points, a corner point, and the length values DLEN and DDEL for this
                        // cell.
                        DOMAINLENGTH(PLANE, NIX, NH, CELLFACEID, DZ, cs, JNEW, EDGS, EDGE, ICORNER, DLEN, DDEL, NCORNER);
                        const int n = NIX;
                        auto rec = [&](int seg) { REC_NEIGHB(ID, seg, NBDOM[0], NBDOM[1], NBDOM[2], NBDOM[3], NEIGHB, NDOM, MS); };
                        // A cell with all four faces left is a closed square. The domain is set to
                        // one segment of the four corners n, n+NH, n+NH+1, n+1.
                        if (NRFACES == 4) {
                            NSEG(ID) = 1;
                            LENGTH(ID, 1) = DLEN;
                            rec(1);
                            POINTS(1, 1) = n, POINTS(1, 2) = n + NH, POINTS(1, 3) = n + NH + 1, POINTS(1, 4) = n + 1;
                            NPOINTS(1) = 4;
                        } else {
                            // NP holds the point chain of each new edge, with m points per chain.
                            int NP[2][4] = {};
                            // For example, two separate faces as two edges give m = 2 (start and
                            // end), two faces as one edge give m = 3 (start, corner, end), and
                            // three faces give m = 4.
                            const int m = NRFACES - JNEW + 2;
                            if (NRFACES == JNEW) {
                                for (int j = 0; j < JNEW; ++j) NP[j][0] = EDGS[j], NP[j][1] = EDGE[j];
                            } else if (NRFACES == 2 && JNEW == 1) {
                                NP[0][0] = EDGS[0], NP[0][1] = ICORNER, NP[0][2] = EDGE[0];
                            } else if (NRFACES == 3) {
                                NP[0][0] = EDGS[0];
                                NP[0][3] = EDGE[0];
                                // The two inner points of a three-face edge follow the corner
                                // cycle n, n+NH, n+NH+1, n+1 onward from the start point.
                                if (EDGS[0] == n) NP[0][1] = n + NH, NP[0][2] = n + NH + 1;
                                else if (EDGS[0] == n + NH) NP[0][1] = n + NH + 1, NP[0][2] = n + 1;
                                else if (EDGS[0] == n + NH + 1) NP[0][1] = n + 1, NP[0][2] = n;
                                else NP[0][1] = n, NP[0][2] = n + NH;
                            }
                            // The domain's first edged cell opens one segment per edge.
                            if (NSEG(ID) == 0) {
                                for (int j = 1; j <= JNEW; ++j) {
                                    NSEG(ID) = j;
                                    SEGS(ID, j) = EDGS[j - 1];
                                    SEGE(ID, j) = EDGE[j - 1];
                                    for (int k = 1; k <= m; ++k) POINTS(j, k) = NP[j - 1][k - 1];
                                    NPOINTS(j) = m;
                                    LENGTH(ID, j) = DLEN;
                                    io.log.line(freeLine("New Domain: " + std::string(96, '-')));
                                    io.log.line(freeLine("id=", ID, "  j=", j, "  nseg=", NSEG(ID), "  segs=", SEGS(ID, j),
                                                         "  sege=", SEGE(ID, j), "  length=", DLEN, "  ifin=", IFIN));
                                    io.log.line(freeLine(" "));
                                    DELTA(ID, j) = DDEL;
                                    rec(j);
                                }
                            } else {
                                for (int j = 1; j <= JNEW; ++j) {
                                    int NJOIN = 0, IJOIN[2] = {0, 0};
                                    // S is re-read for every edge, so an edge opened as a new
                                    // segment for j = 1 can be joined by j = 2.
                                    const int S = NSEG(ID);
                                    // Adds chain points from..to at the end of the segment's point
                                    // list.
                                    auto append = [&](int seg, int from, int to) {
                                        for (int k = from; k <= to; ++k) POINTS(seg, ++NPOINTS(seg)) = NP[j - 1][k - 1];
                                    };
                                    // The edge links two segments. The longer one survives, and
                                    // the first join wins a tie. The survivor takes the other's
                                    // far endpoint, its length and delta, its points except the
                                    // junction point, and its neighbour flags. The other slot is
                                    // left with zero endpoints and all-'0' flags.
                                    auto do_merge = [&](char rule, int ISEG) {
                                        const int a = IJOIN[0];
                                        const bool aS = LENGTH(ID, a) >= LENGTH(ID, ISEG);
                                        const int surv = aS ? a : ISEG, other = aS ? ISEG : a;
                                        const int junction = rule == 'A' ? EDGS[j - 1] : EDGE[j - 1];
                                        if (rule == 'A') { if (aS) SEGS(ID, a) = SEGS(ID, ISEG); else SEGE(ID, ISEG) = SEGE(ID, a); }
                                        else { if (aS) SEGE(ID, a) = SEGE(ID, ISEG); else SEGS(ID, ISEG) = SEGS(ID, a); }
                                        LENGTH(ID, surv) += LENGTH(ID, other);
                                        int cnt = NPOINTS(surv);
                                        for (int k = 1; k <= NPOINTS(other); ++k)
                                            if (POINTS(other, k) != junction) POINTS(surv, ++cnt) = POINTS(other, k);
                                        NPOINTS(surv) = cnt;
                                        IFIN = surv;
                                        if (rule == 'A' && aS)
                                            io.log.line(freeLine("id=", ID, "  j=", j, "  nseg=", NSEG(ID), "  ijoin(1)=", a, "  segs=",
                                                                 SEGS(ID, a), "  length=", LENGTH(ID, a), "  ifin=", IFIN));
                                        else if (rule == 'A')
                                            io.log.line(freeLine("id=", ID, "  j=", j, "  nseg=", NSEG(ID), "  i=", ISEG, "  sege=",
                                                                 SEGE(ID, ISEG), "  length=", LENGTH(ID, ISEG), "  ifin=", IFIN));
                                        else if (aS)
                                            io.log.line(freeLine("id=", ID, "  j=", j, "  nseg=", NSEG(ID), "  ijoin(1)=", a, "  sege=",
                                                                 SEGE(ID, a), "  length=", LENGTH(ID, a), "  ifin=", IFIN));
                                        else
                                            io.log.line(freeLine("id=", ID, "  j=", j, "  nseg=", NSEG(ID), "  i=", ISEG, "  segs=",
                                                                 SEGS(ID, ISEG), "  length=", LENGTH(ID, ISEG), "  ifin=", IFIN));
                                        DELTA(ID, surv) += DELTA(ID, other);
                                        SEGE(ID, other) = 0;
                                        SEGS(ID, other) = 0;
                                        const std::string STRING0 = NEIGHB(ID, other);
                                        NEIGHB(ID, other) = ZEROS;
                                        std::string STRING = NEIGHB(ID, IFIN);
                                        for (int k = 1; k <= NDOM; ++k)
                                            if (STRING0[std::size_t(k - 1)] == '1') STRING[std::size_t(k - 1)] = '1';
                                        NEIGHB(ID, IFIN) = STRING;
                                    };
                                    bool done = false;
                                    for (int ISEG = 1; ISEG <= S && !done; ++ISEG) {
                                        // The segment ends where this edge starts: it is extended
                                        // to the edge end, skipping the shared first chain point.
                                        if (SEGE(ID, ISEG) == EDGS[j - 1]) {
                                            IJOIN[NJOIN++] = ISEG;
                                            if (NJOIN == 2) { do_merge('A', ISEG); done = true; break; }
                                            SEGE(ID, ISEG) = EDGE[j - 1];
                                            append(ISEG, 2, m);
                                            LENGTH(ID, ISEG) += DLEN;
                                            DELTA(ID, ISEG) += DDEL;
                                            rec(ISEG);
                                        }
                                        // The segment starts where this edge ends; the chain minus
                                        // its last, shared point is appended.
                                        if (SEGS(ID, ISEG) == EDGE[j - 1]) {
                                            IJOIN[NJOIN++] = ISEG;
                                            if (NJOIN == 2) {
                                                // If both matches hit the same segment, the edge
                                                // closes it into a ring: it is marked closed and its
                                                // endpoints are zeroed so nothing joins it again.
                                                if (IJOIN[0] == ISEG) ICLOSED(ID, ISEG) = 1, SEGE(ID, ISEG) = 0, SEGS(ID, ISEG) = 0;
                                                else do_merge('B', ISEG);
                                                done = true;
                                                break;
                                            }
                                            SEGS(ID, ISEG) = EDGS[j - 1];
                                            append(ISEG, 1, m - 1);
                                            LENGTH(ID, ISEG) += DLEN;
                                            DELTA(ID, ISEG) += DDEL;
                                            rec(ISEG);
                                        }
                                    }
                                    // An edge that touches no existing segment opens the next
                                    // slot.
                                    if (NJOIN == 0) {
                                        const int ISEG = NSEG(ID) + 1;
                                        SEGS(ID, ISEG) = EDGS[j - 1];
                                        SEGE(ID, ISEG) = EDGE[j - 1];
                                        for (int k = 1; k <= m; ++k) POINTS(ISEG, k) = NP[j - 1][k - 1];
                                        NPOINTS(ISEG) = m;
                                        LENGTH(ID, ISEG) = DLEN;
                                        DELTA(ID, ISEG) = DDEL;
                                        rec(ISEG);
                                        NSEG(ID) = ISEG;
                                    }
                                }
                            }
                        }
                    }
                    // Both areas grow only for cells that passed the PFLD test; AREAFILL can later
                    // grow further from enclosed neighbours.
                    DOMAINS(ID).AREAFILL += AREA;
                    DOMAINS(ID).AREAOWN += AREA;
                }
            }
        }
        // Domain parameters.
        int JMAX = 0;
        // A domain without segments skips everything below: SIGHAT is left as a sum and TCFACTOR
        // is not updated.
        if (NSEG(ID) == 0) continue;
        double PMAX = 0;
        for (int J = 1; J <= NSEG(ID); ++J) {
            // double(1.2f) uses the single-precision value of 1.2. JMAX stays 0 when no net length
            // is positive.
            LENGTH(ID, J) = LENGTH(ID, J) - double(1.2f) * DELTA(ID, J);
            if (LENGTH(ID, J) > PMAX) JMAX = J, PMAX = LENGTH(ID, J);
        }
        // NUMCELLS is at least 1 here, because segments only come from cells of this domain.
        SIGHAT(ID) = SIGHAT(ID) / NUMCELLS(ID);
        io.log.line(freeLine("id=", ID, "  sighat=", SIGHAT(ID)));
        // The longest segment's points are written only for domains whose mean PROP exceeds SMIN.
        if (SIGHAT(ID) > cs.SMIN) {
            io.log.line(freeLine("nseg=", NSEG(ID), "  jmax=", JMAX, "  npoints=", NPOINTS(JMAX), "  pmax=", PMAX));
            for (int k = 1; k <= NPOINTS(JMAX); ++k) {
                const int P = POINTS(JMAX, k);
                io.log.line(freeLine("k=", k, "  points=", P));
                // P = t * NH + c with c in 1..NH. For example, NH = 11 and P = 14 give t = 1 and c
                // = 3, while P = 11 gives t = 0 and c = 11.
                const int t = (P - 1) / NH, c = P - t * NH;
                double XNOW = X0S, YNOW = Y0S, ZNOW = Z0S;
                if (plane == Plane::YZ) YNOW = Y0S + (c - 1) * cs.DY, ZNOW = Z0S - t * DZ;
                else if (plane == Plane::XZ) XNOW = X0S + (c - 1) * cs.DX, ZNOW = Z0S - t * DZ;
                else XNOW = X0S + (c - 1) * cs.DX, YNOW = Y0S - t * cs.DY;
                PTS.line(freeLine(PLANE, ID, XNOW, YNOW, ZNOW));
            }
        }
        // Each closed segment other than the longest adds the AREAFILL of the domains flagged
        // against it. A flagged domain with a higher ID has not yet had its own pass and adds only
        // what it holds so far.
        for (int L = 1; L <= NSEG(ID); ++L) {
            if (ICLOSED(ID, L) != 1 || L == JMAX) continue;
            for (int KD = 1; KD <= NDOM; ++KD)
                if (NEIGHB(ID, L)[std::size_t(KD - 1)] == '1') DOMAINS(ID).AREAFILL += DOMAINS(KD).AREAFILL;
        }
        DOMAIN_REC& d = DOMAINS(ID);
        if (JMAX > 0) {
            const double L = LENGTH(ID, JMAX);
            // When the length is within 0.1 of zero, the earlier TCFACTOR carries into the steps
            // below. For example, AREAFILL = 100 and L = 40 give 2.5, then 16 * 2.5 / 40 = 1.
            if (std::fabs(L) > 0.1) d.TCFACTOR = d.AREAFILL / L;
            d.TCFACTOR = 16 * d.TCFACTOR / L;
            if (d.TCFACTOR > 1) d.TCFACTOR = 1;
            // Continuing the example with AREAOWN = 100 and TXAREA = 4: 1.5 * min(2.5, 2) * 1 = 3.
            d.TCFACTOR = 1.5 * std::min(d.AREAOWN / L, std::sqrt(tx.TXAREA(ILOOP))) * d.TCFACTOR;
        }
        // This scaling runs even when JMAX is 0. The example becomes sqrt(100 / pi) * 3 / 5.51,
        // about 3.07.
        d.TCFACTOR = std::sqrt(d.AREAFILL / 3.141592653589793) * d.TCFACTOR / double(5.51f);
        JMAXALL = std::max(JMAXALL, JMAX);
    }
    // The vertical accumulation runs only if at least one domain found a longest segment.
    if (JMAXALL > 0) {
        for (int N = 1; N <= SLICES.size(); ++N) {
            const SLICE_REC& el = SLICES(N);
            if (el.CELLS.empty()) continue;
            // IC is the element's offset into ACCUM_DH, and each layer adds its K.
            const int IC = grid.IC(el.LIX);
            if (XY) {
                const CELL_REC& c1 = el.CELLS(1);
                // In XY the first cell's domain and PROP govern the whole column, and the rounded
                // SLAB of that cell gives the number of entries read.
                if (!(c1.PROP > cs.SMIN && c1.ID > 0)) continue;
                for (int n = 1; n <= int(std::lround(c1.SLAB)); ++n)
                    if (el.CELLS(n).K > 0) hw.ACCUM_DH(IC + el.CELLS(n).K) += DOMAINS(c1.ID).TCFACTOR * el.CELLS(n).FRAC;
            } else {
                // In cross sections CELLS(1).LINK gives the entry count, and for each entry n the
                // cell named by CELLS(n+1).LINK supplies the domain test.
                for (int n = 1; n <= el.CELLS(1).LINK; ++n) {
                    if (el.CELLS(n).K <= 0) continue;
                    const CELL_REC& ck = el.CELLS(el.CELLS(n + 1).LINK);
                    if (ck.PROP > cs.SMIN && ck.ID > 0)
                        hw.ACCUM_DH(IC + el.CELLS(n).K) += DOMAINS(ck.ID).TCFACTOR * el.CELLS(n).FRAC;
                }
            }
        }
    }
    // Called only after the domain loop, so trimming sees every domain's final values.
    RESIZEDOMAINS(DOMAINS, NDOM, io);
}

}  // namespace kalvor::hybrid::testing
