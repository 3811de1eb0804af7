#pragma once
// Field of one model column: a vertical prism of plan size DX x DY centred on (xc, yc), cut
// by its interfaces into layers. Each layer carries a uniform polarisation (its property times
// its inducing-field vector), represented by charge sheets on the faces: one horizontal sheet
// per interface with the jump of the normal polarisation, and the four vertical faces of every
// layer. The output carries the units of the face charges (property x inducing field).
#include <array>
#include <cassert>

namespace common {
class LineSink;
}

namespace kalvor::forward {

// Per-column scratch of the column routines (private to one thread; about 17 KB, kept on the
// stack). All extents are 351 slots indexed from 1: at most 350 layers, the base taking slot
// N + 1. The column builder calls SUSC the layer property DNOW and DSUSC the face charge DDENS.
struct COLUMN_ARRAYS {
    static constexpr int SLOTS = 351;
    static constexpr int MAX_LAYERS = 350;

    // Interface elevations, top down: ZLAYER(k) is the top of layer k, ZLAYER(N+1) the base.
    double& ZLAYER(int k) { assert(k >= 1 && k <= SLOTS); return zlayer_[k - 1]; }
    double ZLAYER(int k) const { assert(k >= 1 && k <= SLOTS); return zlayer_[k - 1]; }
    // Property of layer k.
    double& SUSC(int k) { assert(k >= 1 && k <= SLOTS); return susc_[k - 1]; }
    double SUSC(int k) const { assert(k >= 1 && k <= SLOTS); return susc_[k - 1]; }
    // Charge density of horizontal face k: the jump of the normal polarisation at the top of
    // layer k (k = N + 1: the base).
    double& DSUSC(int k) { assert(k >= 1 && k <= SLOTS); return dsusc_[k - 1]; }
    double DSUSC(int k) const { assert(k >= 1 && k <= SLOTS); return dsusc_[k - 1]; }
    // Inducing-field vector of layer k: JNOW(1..3, k) = x, y, z components.
    double& JNOW(int m, int k) {
        assert(m >= 1 && m <= 3 && k >= 1 && k <= SLOTS);
        return jnow_[(m - 1) + 3 * (k - 1)];
    }
    double JNOW(int m, int k) const {
        assert(m >= 1 && m <= 3 && k >= 1 && k <= SLOTS);
        return jnow_[(m - 1) + 3 * (k - 1)];
    }

    std::array<double, SLOTS> zlayer_;
    std::array<double, SLOTS> susc_;
    std::array<double, SLOTS> dsusc_;
    std::array<double, 3 * SLOTS> jnow_;
};

// Geometry of a column seen from a station, in DL units, source minus observer: centre
// (X0, Y0), west/east edges X1/X2, south/north edges Y1/Y2, face area a*b.
struct ColumnFrame {
    double X0, Y0, a, b, X1, X2, Y1, Y2;
};

inline ColumnFrame column_frame(double DL, double xs, double ys, double xc, double yc, double DX, double DY) {
    ColumnFrame g;
    g.X0 = (xc - xs) / DL;
    g.Y0 = (yc - ys) / DL;
    g.a = DX / DL;
    g.b = DY / DL;
    g.X2 = g.X0 + g.a / 2.0;
    g.X1 = g.X2 - g.a;
    g.Y1 = g.Y0 - g.b / 2.0;
    g.Y2 = g.Y1 + g.b;
    return g;
}

// Field of one column at the station (xs, ys, zs), accumulated in out[0..2] (x, y, z);
// out[3..5] are zeroed and stay 0. N layers (1..350) in col; ZLAYER(N+1) is set to
// baseElevation and SUSC(N+1) to 0. farFlag 0 takes the exact kernels, any other value the
// far-field kernels. stationLayer = -M says the station lies in layer M of this column: the
// side faces of M are left out and its horizontal faces carry the outside charges only.
// Face charges of at most `threshold` are carried down to the next evaluated face.
// normalOnly (0 or 1) is handed to MTOP: with 1 a near column's faces give only their normal
// component. TOLZ (metres): a column whose top and base agree within it is empty. The data-type
// selector is always 0 (moment data: all three face sets) and the unread basement property of
// the original argument list is left out.
void PMAG0(double DL, double xs, double ys, double zs, double xc, double yc, double DX, double DY, int N,
           COLUMN_ARRAYS& col, double baseElevation, double out[6], int farFlag, int stationLayer,
           double threshold, int normalOnly, double TOLZ, common::LineSink& log);

// PMAG0 with the contributions of the face orientations kept apart: horizontal faces in
// out[0..2], north and south faces in out[3..5], east and west faces in out[6..8] (each x, y, z).
// The face-charge threshold is 0.001.
void PMAG0_NL(double DL, double xs, double ys, double zs, double xc, double yc, double DX, double DY, int N,
              COLUMN_ARRAYS& col, double baseElevation, double out[9], int farFlag, int stationLayer,
              int normalOnly, double TOLZ, common::LineSink& log);

}  // namespace kalvor::forward
