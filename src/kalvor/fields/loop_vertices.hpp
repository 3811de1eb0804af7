#pragma once
// Read-only view of the vertex slots of one transmitter loop. The loop arrays are
// (loop, vertex slot) and column-major, so consecutive slots of one loop lie `stride`
// elements apart; a test may point the view at three plain vectors (stride 1).
#include <array>
#include <cstddef>

namespace kalvor::fields {

struct LoopVertices {
    const double* x = nullptr;  // slot 1 of the loop in TXX
    const double* y = nullptr;  // ... in TXY
    const double* z = nullptr;  // ... in TXZ
    std::ptrdiff_t stride = 1;  // distance between consecutive slots
    int slots = 0;              // vertex slots per loop (the extent of the arrays)
    int N = 0;                  // vertex count of the polygon routines (4 when FTYPE = 1, else JVERT)
    int NG = 1;                 // loop index, for diagnostics

    double X(int j) const { return x[(j - 1) * stride]; }
    double Y(int j) const { return y[(j - 1) * stride]; }
    double Z(int j) const { return z[(j - 1) * stride]; }
    std::array<double, 3> vertex(int j) const { return {X(j), Y(j), Z(j)}; }
};

}  // namespace kalvor::fields
