/*
 * Marks the faces of each slice cell that border another class of cell or nothing, then numbers
 * the domains that those marks enclose. SET_CELLFACEID must run first, because INIT_DOMAINID reads
 * FACEID and crosses only unmarked faces. INIT_DOMAINID treats any cell whose ID is already 1 or
 * more as numbered and never enters it again. Both walk the same layout: NLX elements per row for
 * "XY", and NZSI - 1 cells per element for vertical planes.
 */
#include "kalvor/hybrid/face_marks.hpp"

#include <vector>

namespace kalvor::hybrid {

namespace {

// An element counts as present only when it holds cells, so both functions skip such elements and
// never reach into them.
bool has_cells(const common::Array1<SLICE_REC>& SLICES, int j) { return !SLICES(j).CELLS.empty(); }

// Similarity of a cell (class value w, or void) and its neighbour's property q: 1 for
// the same class, at most 1/(1 + SMIN) < 0.5 for different classes.
double similarity(bool selfVoid, double w, double q, double SMIN) {
    // Void is tested first because a void cell's PROP carries no class. Two voids match, and a
    // void facing a non-void scores -1, which is always marked.
    const bool otherVoid = is_void(q);
    if (selfVoid && otherVoid) return 1.0;
    if (selfVoid || otherVoid) return -1.0;
    // The neighbour's property is reduced to a class value in the same way as the cell's w: SMIN
    // when above SMIN, otherwise 0. Equal classes therefore give r = 1.
    const double qc = q > SMIN ? SMIN : 0.0;
    double r = (qc + 1.0) / (w + 1.0);
    // Folding r to min(r, 1/r) makes the score symmetric. With SMIN = 3, w = 3 and q = 0.2, qc = 0
    // and r = 1/4; 1/r = 4 is larger, so r stays 0.25 and the face is marked. Swapping the two
    // cells gives r = 4, which folds to the same 0.25.
    if (1.0 / r <= r) r = 1.0 / r;
    return r;
}

// The marks of one cell from its neighbours (nullptr = none) in face order.
void mark_cell(CELL_REC& cell, const CELL_REC* const across[4], const char letters[4], int INDX, double SMIN) {
    const bool selfVoid = is_void(cell.PROP);
    double w = 0.0;
    // A void cell has its field component normal to the plane (PFLD slot INDX - 1) cleared. A
    // non-void cell instead gets its class value w for the comparisons.
    if (selfVoid)
        cell.PFLD[std::size_t(INDX - 1)] = 0.0;
    else
        w = cell.PROP > SMIN ? SMIN : 0.0;
    FACE_TEXT marks;
    for (int f = 0; f < 4; ++f) {
        // A missing neighbour scores -1, so every face on the slice's edge is marked. Letters go
        // into FACEID in face order, at most four per cell.
        const double r = across[f] ? similarity(selfVoid, w, across[f]->PROP, SMIN) : -1.0;
        if (r <= 0.5) marks.append(letters[f]);
    }
    cell.FACEID = marks;
}

}  // namespace

void SET_CELLFACEID(int /*ITX*/, common::Array1<SLICE_REC>& SLICES, std::string_view PLANE, int NZSI,
                    const CONTROL_SETTINGS& cs) {
    const Plane plane = plane_of(PLANE);
    const int INDX = normal_component(plane);
    const double SMIN = cs.SMIN;

    if (plane == Plane::XY) {
        const char letters[4] = {'W', 'E', 'S', 'N'};
        auto cell_of = [&](int LIX) -> const CELL_REC* {
            // An "XY" element is handled as the single cell CELLS(1).
            return has_cells(SLICES, LIX) ? &SLICES(LIX).CELLS(1) : nullptr;
        };
        // Neighbours are found by stepping LIX by 1 within a row and by NLX between rows. The
        // first and last element of a row, and the first and last row, get no neighbour on their
        // open side, whatever LIX holds.
        for (int row = 1; row <= cs.NLY; ++row) {
            const int first = (row - 1) * cs.NLX + 1, last = row * cs.NLX;
            for (int e = first; e <= last; ++e) {
                if (!has_cells(SLICES, e)) continue;
                const int LIX = SLICES(e).LIX;
                const CELL_REC* across[4] = {
                    e == first ? nullptr : cell_of(LIX - 1),
                    e == last ? nullptr : cell_of(LIX + 1),
                    row == 1 ? nullptr : cell_of(LIX - cs.NLX),
                    row == cs.NLY ? nullptr : cell_of(LIX + cs.NLX),
                };
                mark_cell(SLICES(e).CELLS(1), across, letters, INDX, SMIN);
            }
        }
        return;
    }

    // Vertical planes: "A", "B", then the side faces towards the previous and the next
    // element of the slice.
    const char letters[4] = {'A', 'B', plane == Plane::YZ ? 'S' : 'W', plane == Plane::YZ ? 'N' : 'E'};
    const int NEND = int(SLICES.size());
    const int KMAX = NZSI - 1;
    for (int j = 1; j <= NEND; ++j) {
        if (!has_cells(SLICES, j)) continue;
        for (int k = 1; k <= KMAX; ++k) {
            const CELL_REC* across[4] = {
                k == 1 ? nullptr : &SLICES(j).CELLS(k - 1),
                k == KMAX ? nullptr : &SLICES(j).CELLS(k + 1),
                j == 1 || !has_cells(SLICES, j - 1) ? nullptr : &SLICES(j - 1).CELLS(k),
                j == NEND || !has_cells(SLICES, j + 1) ? nullptr : &SLICES(j + 1).CELLS(k),
            };
            mark_cell(SLICES(j).CELLS(k), across, letters, INDX, SMIN);
        }
    }
}

void INIT_DOMAINID(int /*ITX*/, int NZSI, common::Array1<SLICE_REC>& SLICES, std::string_view PLANE, int& NDOM,
                   const CONTROL_SETTINGS& cs) {
    const Plane plane = plane_of(PLANE);
    const bool XY = plane == Plane::XY;
    const int NLX = cs.NLX;
    const int JJMIN = 1, JJMAX = cs.NLY;
    const int KMAX = XY ? 1 : NZSI - 1;
    // c is the last number given out. It only grows, so NDOM ends equal to it.
    NDOM = 0;
    int c = 0;

    // One frame of the flood: the cell, its row bounds and the next move to try.
    struct Frame {
        int j, k, IMIN, IMAX, move;
    };
    std::vector<Frame> stack;
    stack.reserve(1024);

    auto cell = [&](int j, int k) -> CELL_REC& { return SLICES(j).CELLS(k); };
    auto exists = [&](int j, int k) {
        // exists also bounds j by SLICES.size() and k by KMAX, so a move off the slice fails here
        // even when its face test passed.
        return j >= 1 && j <= SLICES.size() && k >= 1 && k <= KMAX && has_cells(SLICES, j);
    };
    auto row_of = [&](int j) { return (j - 1) / NLX + 1; };

    // SET_DOMAINID: labels a seed that has no number, then floods depth first over the
    // moves in their fixed order; a neighbour is numbered before its own moves are tried.
    auto flood = [&](int j0, int k0, int IMIN0, int IMAX0) {
        // A seed numbered by an earlier flood keeps its number, and c does not advance. Every cell
        // that the earlier flood numbered had all its moves tried, so repeating the flood numbers
        // nothing new.
        if (cell(j0, k0).ID < 1) cell(j0, k0).ID = ++c;
        stack.push_back({j0, k0, IMIN0, IMAX0, 0});
        while (!stack.empty()) {
            Frame& f = stack.back();
            if (f.move >= 6) {
                stack.pop_back();
                continue;
            }
            // The move counter advances before any push, so once the neighbour's frame is popped,
            // this frame resumes at its next move.
            const int move = f.move++;
            const FACE_TEXT& faces = cell(f.j, f.k).FACEID;
            int nj = 0, nk = f.k, nIMIN = f.IMIN, nIMAX = f.IMAX;
            bool ok = false;
            switch (move) {
                case 0:  // E
                    // E and W stay inside [IMIN, IMAX], which is the current row's elements for
                    // "XY" and the whole slice for "XZ". "YZ" has no E or W moves.
                    ok = plane != Plane::YZ && !faces.holds('E', 6) && f.j < f.IMAX;
                    nj = f.j + 1;
                    break;
                case 1:  // W
                    ok = plane != Plane::YZ && !faces.holds('W', 6) && f.j > f.IMIN;
                    nj = f.j - 1;
                    break;
                case 2:  // S
                    // For "YZ", S and N step to the adjacent element. For "XY" they move a whole
                    // row and shift the bounds with it: with NLX = 4, j = 6 (bounds 5..8) goes N
                    // to 10 with bounds 9..12. For "XZ" neither branch runs, and ok stays false.
                    if (plane == Plane::YZ) {
                        ok = !faces.holds('S', 6) && f.j > JJMIN;
                        nj = f.j - 1;
                    } else if (XY) {
                        ok = !faces.holds('S', 6) && row_of(f.j) > JJMIN;
                        nj = f.j - NLX;
                        nIMIN = f.IMIN - NLX;
                        nIMAX = f.IMAX - NLX;
                    }
                    break;
                case 3:  // N
                    if (plane == Plane::YZ) {
                        ok = !faces.holds('N', 6) && f.j < JJMAX;
                        nj = f.j + 1;
                    } else if (XY) {
                        ok = !faces.holds('N', 6) && row_of(f.j) < JJMAX;
                        nj = f.j + NLX;
                        nIMIN = f.IMIN + NLX;
                        nIMAX = f.IMAX + NLX;
                    }
                    break;
                case 4:  // A
                    ok = !XY && !faces.holds('A', 6) && f.k > 1;
                    nj = f.j;
                    nk = f.k - 1;
                    break;
                default:  // B
                    ok = !XY && !faces.holds('B', 6) && f.k < KMAX;
                    nj = f.j;
                    nk = f.k + 1;
                    break;
            }
            // A neighbour is numbered when first reached, before its frame is pushed, so no cell
            // is pushed twice.
            if (!ok || !exists(nj, nk) || cell(nj, nk).ID >= 1) continue;
            cell(nj, nk).ID = c;
            stack.push_back({nj, nk, nIMIN, nIMAX, 0});  // f is not used after this
        }
    };

    if (XY) {
        // For "XY", each present element is a seed in scan order, given its own row's bounds.
        for (int row = JJMIN; row <= JJMAX; ++row) {
            const int IMIN = (row - 1) * NLX + 1, IMAX = row * NLX;
            for (int j = IMIN; j <= IMAX; ++j) {
                if (!exists(j, 1)) continue;
                flood(j, 1, IMIN, IMAX);
                NDOM = std::max(NDOM, c);
            }
        }
        return;
    }
    // For vertical planes, IMIN..IMAX spans the whole slice, and every cell of every present
    // element is a seed, starting from k = 1.
    const int IMIN = 1, IMAX = plane == Plane::YZ ? cs.NLY : cs.NLX;
    for (int j = IMIN; j <= IMAX; ++j) {
        if (!exists(j, 1)) continue;
        for (int k = 1; k <= KMAX; ++k) {
            flood(j, k, IMIN, IMAX);
            NDOM = std::max(NDOM, c);
        }
    }
}

}  // namespace kalvor::hybrid
