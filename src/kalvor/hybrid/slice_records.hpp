#pragma once
// The slice records of the hybrid time-constant step. One slice (a vertical plane of
// constant x "YZ", of constant y "XZ", or a horizontal layer "XY") is held in SLICES,
// one SLICE_REC per model column that the slice crosses, each with a list CELLS of
// CELL_REC.
//
// Vertical slice with NZSI levels: CELLS(k), k = 1 .. NZSI-1 from the top, are the
// slice cells between level k and level k+1. The same records also carry the list
// entries n = 1 .. NE (one per overlap of a slice cell with a model cell, top down):
// K and FRAC of entry n in record n, its slice cell in LINK of record n+1, and NE in
// CELLS(1).LINK. A list starts with 5*NZSI records and grows when an entry needs more.
//
// Horizontal slice: CELLS(1) is the one slice cell of the column, SLAB holds the entry
// count NE; entries n = 1 .. NE are K, FRAC and LINK (the unit number) of record n. A
// list starts with 20 records and grows when an entry needs more.
//
// An element whose column has no cells, and one the slice does not use, has an empty
// list. Elevations in metres; every elevation comparison uses SLICE_TOL.
#include <algorithm>
#include <array>
#include <string_view>

#include "common/arrays.hpp"

namespace kalvor::hybrid {

inline constexpr double SLICE_TOL = 0.01;

// A blank-padded character variable of N characters.
template <int N>
struct fixed_text {
    std::array<char, N> c;

    fixed_text() { c.fill(' '); }
    fixed_text(std::string_view s) {  // cut or blank-padded, as a character assignment
        c.fill(' ');
        std::copy_n(s.begin(), std::min<std::size_t>(s.size(), N), c.begin());
    }
    char& operator()(int i) { return c[std::size_t(i - 1)]; }  // 1-based
    char operator()(int i) const { return c[std::size_t(i - 1)]; }
    std::string_view view() const { return std::string_view(c.data(), N); }
    // Length without trailing blanks.
    int len_trim() const {
        int n = N;
        while (n > 0 && c[std::size_t(n - 1)] == ' ') --n;
        return n;
    }
    bool blank() const { return len_trim() == 0; }
    // True when the first n characters hold the letter.
    bool holds(char letter, int n) const {
        for (int i = 0; i < n && i < N; ++i)
            if (c[std::size_t(i)] == letter) return true;
        return false;
    }
    // Appends the letter after the last non-blank character (nothing when full).
    void append(char letter) {
        const int n = len_trim();
        if (n < N) c[std::size_t(n)] = letter;
    }
    // Equal when the text, blank-padded to N, matches.
    friend bool operator==(const fixed_text& a, std::string_view s) { return a == fixed_text(s) && s.size() <= N; }
    friend bool operator==(const fixed_text& a, const fixed_text& b) { return a.c == b.c; }
};

using FACE_TEXT = fixed_text<6>;  // FACEID of a cell
using CELL_FACES = fixed_text<4>; // CELLFACEID: the in-plane letters of a cell

struct CELL_REC {
    FACE_TEXT FACEID;                   // face letters on class borders and slice edges
    int LINK = 0;                       // list integer (see the layouts above)
    int K = 0;                          // model cell of list entry n; 0 = none
    int ID = 0;                         // domain number; below 1 = not labelled
    double PROP = 0.0;                  // property of the slice cell (unit of DENS)
    double FRAC = 0.0;                  // shared thickness / model cell thickness of entry n
    std::array<double, 3> PFLD{};       // primary field x, y, z at the slice-cell centre
                                        // (PFLD[INDX - 1]; only the plane's normal is set)
    double SLAB = 0.0;                  // vertical: height inside the column; "XY": entry count
};

struct SLICE_REC {
    int LIX = -1;                       // model column; -1 = element not used by the slice
    double XP = 0.0, YP = 0.0;          // column centre
    double ZLEV = 0.0;                  // element 1 only: top level, or the layer's mid-level
    common::Array1<CELL_REC> CELLS;     // empty = no list

    // Back to the reset values; the list storage is kept for the next slice.
    void reset() {
        LIX = -1;
        XP = YP = ZLEV = 0.0;
        CELLS.vec().clear();
    }
};

// Cell classes by property: void <= -0.5 < resistive <= SMIN < conductive.
inline bool is_void(double PROP) { return PROP <= -0.5; }
inline bool is_conductive(double PROP, double SMIN) { return PROP > SMIN; }

// Slice plane orientations.
enum class Plane { YZ, XZ, XY, Other };
inline Plane plane_of(std::string_view PLANE) {
    if (PLANE == "YZ") return Plane::YZ;
    if (PLANE == "XZ") return Plane::XZ;
    if (PLANE == "XY") return Plane::XY;
    return Plane::Other;
}

// The component normal to the plane (1 x, 2 y, 3 z): INDX of the face marks, CMPT of
// the domain step.
inline int normal_component(Plane p) { return p == Plane::YZ ? 1 : p == Plane::XZ ? 2 : 3; }

}  // namespace kalvor::hybrid
