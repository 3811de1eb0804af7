#pragma once
// The perimeter routines of the domain step: neighbour flags of a perimeter segment, the
// in-plane free faces of a slice cell, the directed boundary edges and lengths of one
// cell, and the resizing of the domain array; with the small routines of the same family
// that nothing in the hybrid step calls.
//
// Corner nodes of a cell whose first corner is NODE, nodes numbered NROW per node row
// from the top of the plane: c1 = NODE, c2 = NODE + 1 (top side), c3 = NODE + NROW,
// c4 = NODE + NROW + 1 (bottom side). Edges run with the cell on their left:
// c1 -> c3 -> c4 -> c2 -> c1. In-plane letters L1 .. L4 (top, bottom, left, right) and
// side lengths g (of L1, L2) and h (of L3, L4):
//   "YZ": A, B, S, N with g = DY, h = DZ;  "XZ": A, B, W, E with g = DX, h = DZ;
//   "XY": N, S, W, E with g = DX, h = DY.
#include <array>
#include <string>
#include <string_view>

#include "common/arrays.hpp"
#include "common/io_context.hpp"
#include "kalvor/hybrid/slice_records.hpp"
#include "kalvor/state/control_settings.hpp"

namespace kalvor::hybrid {

struct DOMAIN_REC {
    double AREAOWN = 0.0;   // in-plane area of the domain's cells that pass the field test (m^2)
    double AREAFILL = 0.0;  // AREAOWN plus the areas of the domains it encloses
    double TCFACTOR = 0.0;  // time-constant factor, the domain's weight in ACCUM_DH
};

// Sets character K of NEIGHB(I, J) to "1" for each of K1 .. K4 that is greater than 0;
// every other character keeps its value. NEIGHB holds strings of N characters, (N, M).
void REC_NEIGHB(int I, int J, int K1, int K2, int K3, int K4, common::Array2<std::string>& NEIGHB, int N, int M);

// The in-plane letters of a face string, in their order ("YZ": S, N, A, B; "XZ": W, E,
// A, B; "XY": W, E, S, N; any other character, such as the pruning marker "X", is
// skipped), at most four, left-justified in CELLFACEID; NFACE their number. A blank face
// string gives NFACE = -1 and leaves CELLFACEID as it was.
void GET_NRFACES(const FACE_TEXT& FACE, std::string_view PLANE, CELL_FACES& CELLFACEID, int& NFACE);

// The in-plane letters of FACE as GET_NRFACES selects them; blank for a blank FACE.
CELL_FACES GET_CELLFACEID(const FACE_TEXT& FACE, std::string_view PLANE);

// Edges and exposed length of a cell from the letters among the first NF characters of
// FACEID, the plane's letters and side lengths given: one face gives its edge (g or h),
// two opposite faces two edges (length of one face), three faces one edge across the
// missing face, four faces no edge (nodes 0) and 2g + 2h. Two adjacent faces give one
// edge through their common corner ICORNER with CELLLEN = -1 (the corner is not cut).
// EDGS[0..1], EDGE[0..1] are the start and end nodes of edges 1 and 2.
void PERIMETER(int NF, const CELL_FACES& FACEID, char TOP, char BOT, char LEFT, char RIGHT, double g, double h,
               int NODE, int NROW, int& NEDG, std::array<int, 2>& EDGS, std::array<int, 2>& EDGE, int& ICORNER,
               double& CELLLEN);

// PERIMETER with the plane's letters and lengths (DX, DY from the settings, DZ the cell's
// height on vertical planes); two adjacent faces give CELLLEN = g + h, the corner saving
// CELLDEL = g + h - sqrt(g^2 + h^2), and one more in NCORNER. NF is the length of FACEID.
void DOMAINLENGTH(std::string_view PLANE, int NODE, int NROW, const CELL_FACES& FACEID, double DZ,
                  const CONTROL_SETTINGS& cs, int& NEDG, std::array<int, 2>& EDGS, std::array<int, 2>& EDGE,
                  int& ICORNER, double& CELLLEN, double& CELLDEL, int& NCORNER);

// Gives DOMAINS exactly NEWSIZE elements, keeping the first min(old, NEWSIZE) and
// zero-filling the rest; a growth is announced on the console. A negative size, the
// largest 32-bit size (a likely overflow) or a failed allocation writes its error block
// on the console and stops the run.
void RESIZEDOMAINS(common::Array1<DOMAIN_REC>& DOMAINS, int NEWSIZE, common::IoContext& io);

// Number of cell records of a slice, over the lists of all its elements.
int GET_NRCELLS(const common::Array1<SLICE_REC>& SLICES);

namespace domains {

// The neighbour of cell k of slice element i across one face letter: "A" cell k-1,
// "B" cell k+1, "S"/"W" element i-1, "N"/"E" element i+1 ("XY": "S"/"N" move by NLX
// elements). Both results are -1 when the neighbour lies outside the slice (no such
// element, or no such record in its list).
void GET_SLICEINDEX(const common::Array1<SLICE_REC>& SLICES, std::string_view PLANE, int i, int k, char letter,
                    int NLX, int& entry, int& cell);

}  // namespace domains

// A console line of the subsystem's message blocks: a text that begins with a blank is
// written as it stands, one without gets one blank in front, and a number follows in
// the free form.
std::string console_text(std::string_view text);
std::string console_text(std::string_view text, long long number);

}  // namespace kalvor::hybrid
