// Field of one column: closed forms (cube at its centre, dipole at distance), reciprocity,
// the split of PMAG0_NL, the station-layer rules, carried charges and the empty column.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/io_context.hpp"
#include "kalvor/forward/column_field.hpp"

namespace kalvor::forward {
namespace {

constexpr double kPi = 3.141592653589793;

struct Layer {
    double top;     // elevation of the layer's top (m)
    double prop;    // property
    double J[3];    // inducing field
};

// Column arrays as the forward calculation builds them: face charges are the jumps of the
// normal polarisation, top down, then minus the last layer's at the base.
COLUMN_ARRAYS make_column(const std::vector<Layer>& layers) {
    COLUMN_ARRAYS c{};
    const int N = int(layers.size());
    for (int k = 1; k <= N; ++k) {
        const Layer& L = layers[k - 1];
        c.ZLAYER(k) = L.top;
        c.SUSC(k) = L.prop;
        for (int m = 1; m <= 3; ++m) c.JNOW(m, k) = L.J[m - 1];
    }
    c.DSUSC(1) = c.SUSC(1) * c.JNOW(3, 1);
    for (int k = 2; k <= N; ++k) c.DSUSC(k) = c.SUSC(k) * c.JNOW(3, k) - c.SUSC(k - 1) * c.JNOW(3, k - 1);
    c.DSUSC(N + 1) = -c.SUSC(N) * c.JNOW(3, N);
    return c;
}

// A square 10 by 10 cell centred at (100, 200); DL is its diagonal, about 14.14, and TOLZ =
// max(0.00141, 0.01) = 0.01.
struct Grid {
    double DL = std::sqrt(2.0) * 10.0;
    double DX = 10.0, DY = 10.0, xc = 100.0, yc = 200.0;
    double TOLZ = std::fmax(1e-4 * std::sqrt(2.0) * 10.0, 0.01);
};

// The column is taken by value, so each call starts from the arrays it was given; all six outputs
// are returned.
std::vector<double> pmag0(const Grid& s, COLUMN_ARRAYS col, int N, double base, double xs, double ys, double zs,
                          int farFlag = 0, int stationLayer = 0, int normalOnly = 0) {
    common::NullSink log;
    double out[6];
    PMAG0(s.DL, xs, ys, zs, s.xc, s.yc, s.DX, s.DY, N, col, base, out, farFlag, stationLayer, 0.001, normalOnly,
          s.TOLZ, log);
    return {out[0], out[1], out[2], out[3], out[4], out[5]};
}

// The three axes and one off-axis unit vector: 0.36 + 0.2304 + 0.4096 = 1.
const std::vector<std::vector<double>> kPolarisations = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0},
                                                         {0.6, -0.48, 0.64}};

TEST(ColumnField, CubeAtItsOwnCentreGivesMinusFourPiOverThree) {
    Grid s;
    for (const auto& J : kPolarisations) {
        const double prop = 2.5;
        auto col = make_column({{50.0, prop, {J[0], J[1], J[2]}}});
        // The single layer runs from 50 down to 40, a 10 m cube matching DX and DY, and the
        // station sits at its centre (xc, yc, 45).
        const auto out = pmag0(s, col, 1, 40.0, s.xc, s.yc, 45.0);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(out[c], -(4.0 * kPi / 3.0) * prop * J[c], 1e-12);
        // Outputs 4 to 6 are zero for this station.
        for (int c = 3; c < 6; ++c) EXPECT_EQ(out[c], 0.0);
    }
}

TEST(ColumnField, CubeAtDistanceIsADipoleWithExactKernels) {
    Grid s;
    common::NullSink log;
    // Observer about 20 cell sizes away, off every axis.
    const double xs = s.xc - 150.0, ys = s.yc + 110.0, zs = 45.0 + 80.0;
    for (const auto& J : kPolarisations) {
        const double prop = 1.7;
        auto col = make_column({{50.0, prop, {J[0], J[1], J[2]}}});
        const auto exact = pmag0(s, col, 1, 40.0, xs, ys, zs, 0);
        const auto farf = pmag0(s, col, 1, 40.0, xs, ys, zs, 1);
        // Dipole m = P V at the cube centre, r from source to observer, all in DL units.
        const double vol = (s.DX / s.DL) * (s.DY / s.DL) * (10.0 / s.DL);
        const double r[3] = {(xs - s.xc) / s.DL, (ys - s.yc) / s.DL, (zs - 45.0) / s.DL};
        const double rr = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
        double mdotr = 0.0, m[3];
        for (int c = 0; c < 3; ++c) {
            m[c] = prop * J[c] * vol;
            mdotr += m[c] * r[c] / rr;
        }
        double dip[3], mag = 0.0;
        for (int c = 0; c < 3; ++c) {
            // Dipole field (3 (m·r̂) r̂ - m) / r³ with r̂ the unit vector from the cube centre to
            // the observer.
            dip[c] = (3.0 * mdotr * r[c] / rr - m[c]) / (rr * rr * rr);
            mag += dip[c] * dip[c];
        }
        mag = std::sqrt(mag);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(exact[c], dip[c], 1e-5 * mag) << "component " << c + 1;
            // The far kernels are held to a looser 3e-3 of the field magnitude, against 1e-5 for
            // the exact ones.
            EXPECT_NEAR(farf[c], dip[c], 3e-3 * mag) << "far kernels, component " << c + 1;
        }
    }
}

TEST(ColumnField, ReciprocityOfTheHorizontalComponents) {
    Grid s;
    // DL and TOLZ keep the values of a 10 by 10 cell; only DY changes.
    s.DY = 14.0;
    // A three-layer column of unequal thicknesses, observers near it, inside it and off its axes
    // (exact kernels; the far forms are not reciprocal to rounding).
    const int farFlag = 0;
    for (const double dx : {7.0, 2.0, 31.0}) {
        // For dx = 7, 2 and 31 the stations are (107, 197, 54), (102, 197, 59) and (131, 197, 30);
        // the second lies inside the top layer.
        const double xs = s.xc + dx, ys = s.yc - 3.0, zs = 61.0 - dx;
        auto colX = make_column({{60.0, 1.3, {1, 0, 0}}, {52.0, 1.3, {1, 0, 0}}, {41.0, 1.3, {1, 0, 0}}});
        auto colY = make_column({{60.0, 1.3, {0, 1, 0}}, {52.0, 1.3, {0, 1, 0}}, {41.0, 1.3, {0, 1, 0}}});
        const auto fx = pmag0(s, colX, 3, 30.0, xs, ys, zs, farFlag);
        const auto fy = pmag0(s, colY, 3, 30.0, xs, ys, zs, farFlag);
        // The y component of the x-polarised column must equal the x component of the y-polarised
        // one.
        EXPECT_NEAR(fy[0], fx[1], 1e-12 * std::fabs(fx[1]) + 1e-15) << "dx " << dx;
        // Rules out the comparison passing as 0 = 0.
        EXPECT_NE(fx[1], 0.0);
    }
}

TEST(ColumnField, SplitFieldAddsUpAndNormalOnlyKeepsNormals) {
    Grid s;
    common::NullSink log;
    const std::vector<Layer> layers = {{60.0, 0.8, {0.3, -0.5, 0.9}}, {52.0, 2.1, {-0.4, 0.2, 0.7}},
                                       {41.0, 0.05, {0.6, 0.6, -0.3}}};
    struct Case {
        double xs, ys, zs;
        int farFlag;
    };
    for (const Case& c : {Case{103.0, 198.0, 70.0, 0}, Case{96.0, 207.0, 48.0, 0}, Case{160.0, 150.0, 80.0, 1}}) {
        for (int normalOnly : {0, 1}) {
            auto col = make_column(layers);
            // Three 3-vectors whose sum is the whole field.
            double nl[9];
            PMAG0_NL(s.DL, c.xs, c.ys, c.zs, s.xc, s.yc, s.DX, s.DY, 3, col, 30.0, nl, c.farFlag, 0, normalOnly,
                     s.TOLZ, log);
            const auto whole = pmag0(s, make_column(layers), 3, 30.0, c.xs, c.ys, c.zs, c.farFlag, 0, normalOnly);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(nl[k] + nl[3 + k] + nl[6 + k], whole[k], 1e-13 * (1.0 + std::fabs(whole[k])));
            // With exact kernels and normal-only set, the first triple keeps only its third entry,
            // the second only its second entry and the third only its first entry.
            if (normalOnly == 1 && c.farFlag == 0) {
                EXPECT_EQ(nl[0], 0.0);
                EXPECT_EQ(nl[1], 0.0);
                EXPECT_NE(nl[2], 0.0);
                EXPECT_EQ(nl[3], 0.0);
                EXPECT_NE(nl[4], 0.0);
                EXPECT_EQ(nl[5], 0.0);
                EXPECT_NE(nl[6], 0.0);
                EXPECT_EQ(nl[7], 0.0);
                EXPECT_EQ(nl[8], 0.0);
            }
        }
    }
}

TEST(ColumnField, StationLayerSeesOnlyTheOutsideCharges) {
    Grid s;
    // Station inside layer 2: the field is that of the column with layer 2 taken out.
    const std::vector<Layer> layers = {{60.0, 0.8, {0.3, -0.5, 0.9}}, {52.0, 2.1, {-0.4, 0.2, 0.7}},
                                       {41.0, 1.4, {0.6, 0.6, -0.3}}};
    std::vector<Layer> hollow = layers;
    hollow[1].prop = 0.0;
    for (int farFlag : {0, 1}) {
        // (101, 198, 47) is inside the cell and between 52 and 41, that is inside layer 2;
        // stationLayer -2 names that layer.
        const auto inside = pmag0(s, make_column(layers), 3, 30.0, 101.0, 198.0, 47.0, farFlag, -2);
        const auto ref = pmag0(s, make_column(hollow), 3, 30.0, 101.0, 198.0, 47.0, farFlag, 0);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(inside[c], ref[c], 1e-13);
        const auto plain = pmag0(s, make_column(layers), 3, 30.0, 101.0, 198.0, 47.0, farFlag, 0);
        // The station-layer flag must actually change the vertical component, here by more than
        // 0.1.
        EXPECT_GT(std::fabs(plain[2] - inside[2]), 0.1);
    }
}

TEST(ColumnField, SmallFaceChargeIsCarriedToTheNextEvaluatedFace) {
    Grid s;
    // All four layers have Jz = 1 and the first three share property 1, so DSUSC(2) and DSUSC(3)
    // start at zero before being set to small values.
    auto col = make_column({{60.0, 1.0, {0, 0, 1.0}}, {52.0, 1.0, {0, 0, 1.0}}, {41.0, 1.0, {0, 0, 1.0}},
                            {35.0, 2.0, {0, 0, 1.0}}});
    col.DSUSC(2) = 0.0006;
    col.DSUSC(3) = -0.0002;
    auto moved = col;
    moved.DSUSC(2) = 0.0;
    moved.DSUSC(3) = 0.0;
    // The two small charges, 0.0006 - 0.0002 = 0.0004, are added to face 4's 2 - 1 = 1, giving
    // 1.0004.
    moved.DSUSC(4) = col.DSUSC(4) + (0.0006 - 0.0002);
    const auto carried = pmag0(s, col, 4, 30.0, 104.0, 197.0, 66.0);
    const auto placed = pmag0(s, moved, 4, 30.0, 104.0, 197.0, 66.0);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(carried[c], placed[c], 1e-15);
    // Dropping the small charges instead would change the field.
    auto dropped = col;
    dropped.DSUSC(2) = dropped.DSUSC(3) = 0.0;
    const auto without = pmag0(s, dropped, 4, 30.0, 104.0, 197.0, 66.0);
    // The small charges change the vertical field by more than 1e-6, so carrying them is not the
    // same as discarding them.
    EXPECT_GT(std::fabs(without[2] - carried[2]), 1e-6);
}

TEST(ColumnField, EmptyColumnGivesZeros) {
    Grid s;
    // Top 40.005 over base 40 gives a thickness of 0.005, below TOLZ = 0.01, and all six outputs
    // must be exactly zero.
    auto col = make_column({{40.005, 3.0, {0.5, 0.5, 0.5}}});
    const auto out = pmag0(s, col, 1, 40.0, 101.0, 198.0, 47.0);
    for (double v : out) EXPECT_EQ(v, 0.0);
}

}  // namespace
}  // namespace kalvor::forward
