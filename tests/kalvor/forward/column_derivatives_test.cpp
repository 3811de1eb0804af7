// Column derivatives against the column field itself: a property derivative is the field of
// the layer at unit property, an interface derivative is the central difference of the field
// as the interface moves.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "common/io_context.hpp"
#include "kalvor/forward/column_derivatives.hpp"
#include "kalvor/forward/column_field.hpp"

namespace kalvor::forward {
namespace {

constexpr double kFourPi = 12.566370614359172;

struct Layer {
    double top, prop, J[3];
};

// Fills the 1-based column arrays from the layers, top layer first, and derives the N+1 face
// charges DSUSC as the jumps of property times vertical inducing field going down. For two layers
// (1.2, Jz 0.9) over (0.7, Jz 0.7) this gives 1.08, 0.49 - 1.08 = -0.59 and -0.49, which sum to
// zero.
COLUMN_ARRAYS make_column(const std::vector<Layer>& layers) {
    COLUMN_ARRAYS c{};
    const int N = int(layers.size());
    for (int k = 1; k <= N; ++k) {
        c.ZLAYER(k) = layers[k - 1].top;
        c.SUSC(k) = layers[k - 1].prop;
        for (int m = 1; m <= 3; ++m) c.JNOW(m, k) = layers[k - 1].J[m - 1];
    }
    c.DSUSC(1) = c.SUSC(1) * c.JNOW(3, 1);
    for (int k = 2; k <= N; ++k) c.DSUSC(k) = c.SUSC(k) * c.JNOW(3, k) - c.SUSC(k - 1) * c.JNOW(3, k - 1);
    // The base face takes minus the last layer's value, so the charges of a column always sum to
    // zero.
    c.DSUSC(N + 1) = -c.SUSC(N) * c.JNOW(3, N);
    return c;
}

// DL is the cell diagonal, sqrt(100 + 144) ≈ 15.62, so TOLZ = max(0.00156, 0.01) = 0.01; BASE is
// the elevation of the column's bottom face.
const double DL = std::sqrt(10.0 * 10.0 + 12.0 * 12.0), DX = 10.0, DY = 12.0, XC = 50.0, YC = -20.0;
const double TOLZ = std::fmax(1e-4 * DL, 0.01), BASE = 10.0;
// Four layers with tops 60, 52, 41 and 30 above BASE; their face charges come out as 1.08, -0.59,
// -1.09, 1.35 and -0.75, none of them zero.
const std::vector<Layer> kLayers = {{60.0, 1.2, {0.3, -0.5, 0.9}},
                                    {52.0, 0.7, {-0.4, 0.25, 0.7}},
                                    {41.0, 2.0, {0.6, 0.6, -0.3}},
                                    {30.0, 1.5, {0.2, -0.7, 0.5}}};

// Builds a fresh column for each call and keeps only the first three of PMAG0's six outputs, which
// are the ones the derivative rows are compared with.
std::vector<double> field(const std::vector<Layer>& layers, double xs, double ys, double zs, int farFlag,
                          int stationLayer = 0) {
    common::NullSink log;
    auto col = make_column(layers);
    double out[6];
    PMAG0(DL, xs, ys, zs, XC, YC, DX, DY, int(layers.size()), col, BASE, out, farFlag, stationLayer, 0.001, 0, TOLZ,
          log);
    return {out[0], out[1], out[2]};
}

common::Array2<double> pmag1(int ILD, const std::vector<Layer>& layers, std::vector<int> flags, double xs, double ys,
                             double zs, int farFlag, int stationLayer, const common::Array1<double>& DH) {
    common::NullSink log;
    auto col = make_column(layers);
    // DBDS is prefilled with 99.0 so any entry PMAG1 leaves unwritten stays recognisable.
    common::Array2<double> DBDS(351, 10, 99.0);
    common::Array1<int> IDT(350, 0);
    // Selection flags are copied 0-based into the 1-based IDT; entries past the given flags stay
    // 0.
    for (std::size_t k = 0; k < flags.size(); ++k) IDT(std::ptrdiff_t(k) + 1) = flags[k];
    PMAG1(ILD, DL, xs, ys, zs, XC, YC, DX, DY, int(layers.size()), col, BASE, DBDS, IDT, farFlag, 4, stationLayer, 2,
          DH, DH, DH, TOLZ, log);
    return DBDS;
}

TEST(ColumnDerivatives, PropertyRowIsTheFieldOfThatLayerAtUnitProperty) {
    common::Array1<double> DH(5, 0.0);
    struct Case {
        double xs, ys, zs;
        int farFlag;
    };
    for (const Case& c : {Case{57.0, -14.0, 65.0, 0}, Case{44.0, -27.0, 36.0, 0}, Case{170.0, 40.0, 70.0, 1}}) {
        const auto rows = pmag1(1, kLayers, {1, 1, 1, 1}, c.xs, c.ys, c.zs, c.farFlag, 0, DH);
        for (int k = 1; k <= 4; ++k) {
            std::vector<Layer> one = kLayers;
            // Tops and inducing fields are kept and every other layer's property is zeroed, so
            // only layer k's charges remain, at unit strength.
            for (int j = 0; j < 4; ++j) one[j].prop = (j == k - 1) ? 1.0 : 0.0;
            const auto f = field(one, c.xs, c.ys, c.zs, c.farFlag);
            for (int m = 1; m <= 3; ++m)
                EXPECT_NEAR(rows(k, m), f[m - 1], 1e-12 * (1.0 + std::fabs(f[m - 1])))
                    << "layer " << k << " component " << m << " far " << c.farFlag;
        }
    }
}

TEST(ColumnDerivatives, SelectionKindsAndTheStationCell) {
    common::Array1<double> DH(5, 0.0);
    // Only the second entry of DH is non-zero, so only a station counted in layer 2 can pick it
    // up.
    DH(2) = 0.37;
    // Kind 1 selecting layer 3 only: row 3 as with every layer selected, rows 1 and 2 zero.
    const auto all = pmag1(1, kLayers, {1, 1, 1, 1}, 57.0, -14.0, 65.0, 0, 0, DH);
    const auto only3 = pmag1(1, kLayers, {0, 0, 1, 0}, 57.0, -14.0, 65.0, 0, 0, DH);
    for (int m = 1; m <= 3; ++m) {
        EXPECT_EQ(only3(3, m), all(3, m));
        EXPECT_EQ(only3(1, m), 0.0);
        EXPECT_EQ(only3(2, m), 0.0);
    }
    // Kind 0: only the last layer's row is a derivative.
    const auto last = pmag1(0, kLayers, {}, 57.0, -14.0, 65.0, 0, 0, DH);
    for (int m = 1; m <= 3; ++m) {
        EXPECT_EQ(last(4, m), all(4, m));
        for (int k = 1; k <= 3; ++k) EXPECT_EQ(last(k, m), 0.0);
        // Columns 4 to 10 of row 1 are cleared too.
        for (int c = 4; c <= 10; ++c) EXPECT_EQ(last(1, c), 0.0);
    }
    // A station inside layer 2 adds 4 pi times its cell's inducing field to row 2 only.
    const auto inside0 = pmag1(1, kLayers, {1, 1, 1, 1}, 52.0, -18.0, 47.0, 0, 0, DH);
    const auto inside = pmag1(1, kLayers, {1, 1, 1, 1}, 52.0, -18.0, 47.0, 0, -2, DH);
    for (int m = 1; m <= 3; ++m) {
        // For each component the jump is 4π · 0.37 ≈ 4.6496.
        EXPECT_NEAR(inside(2, m) - inside0(2, m), kFourPi * 0.37, 1e-12);
        for (int k : {1, 3, 4}) EXPECT_EQ(inside(k, m), inside0(k, m));
    }
    // A column thinner than TOLZ has no derivative: its rows (the layer's and the base's) are
    // cleared, the rows below them are not the kernel's.
    std::vector<Layer> thin = {{BASE + 0.5 * TOLZ, 1.0, {0.5, 0.5, 0.5}}};
    const auto none = pmag1(1, thin, {1}, 52.0, -18.0, 47.0, 0, 0, DH);
    for (int k = 1; k <= 351; ++k)
        for (int c = 1; c <= 10; ++c) ASSERT_EQ(none(k, c), k <= 2 ? 0.0 : 99.0) << k << " " << c;
    // Kinds and selectors without a definition are refused.
    EXPECT_THROW(pmag1(2, kLayers, {1}, 0, 0, 0, 0, 0, DH), std::invalid_argument);
}

TEST(ColumnDerivatives, InterfaceRowIsTheCentralDifferenceOfTheField) {
    const double dz = 1e-4;
    for (int K : {2, 3}) {
        for (const auto& st : std::vector<std::vector<double>>{{58.0, -3.0, 66.0}, {41.0, -25.0, 44.0}, {63.0, -31.0, 20.0}}) {
            COLUMN_ARRAYS col = make_column(kLayers);
            // The 7.0 fill shows which rows PMAG2 leaves alone; it writes only row K, the
            // interface at the top of layer K.
            common::Array2<double> DBDE(351, 10, 7.0);
            PMAG2(DL, st[0], st[1], st[2], XC, YC, DX, DY, K, col, DBDE, 0);
            auto up = kLayers, down = kLayers;
            up[K - 1].top += dz;
            down[K - 1].top -= dz;
            const auto fu = field(up, st[0], st[1], st[2], 0);
            const auto fd = field(down, st[0], st[1], st[2], 0);
            for (int m = 1; m <= 3; ++m) {
                // The field is evaluated with layer K's top moved by ±dz metres; the quotient is
                // multiplied by DL to compare with the row.
                const double cd = DL * (fu[m - 1] - fd[m - 1]) / (2.0 * dz);
                EXPECT_NEAR(DBDE(K, m), cd, 1e-6 * (1.0 + std::fabs(cd))) << "K " << K << " component " << m;
            }
            // Columns 4 to 10 of the interface row are written as zeros.
            for (int c = 4; c <= 10; ++c) EXPECT_EQ(DBDE(K, c), 0.0);
            // Row 1 still holds the fill, so nothing outside row K was touched.
            EXPECT_EQ(DBDE(1, 1), 7.0);
        }
    }
    // Equal polarisation on both sides: the interface carries nothing.
    auto same = kLayers;
    // Layer 2 gets layer 1's property and inducing field, so the jump of the normal polarisation
    // at their interface, and with it DSUSC(2), is zero.
    same[1] = {52.0, kLayers[0].prop, {kLayers[0].J[0], kLayers[0].J[1], kLayers[0].J[2]}};
    COLUMN_ARRAYS col = make_column(same);
    common::Array2<double> DBDE(351, 10, 7.0);
    PMAG2(DL, 58.0, -3.0, 66.0, XC, YC, DX, DY, 2, col, DBDE, 0);
    for (int c = 1; c <= 10; ++c) EXPECT_EQ(DBDE(2, c), 0.0);
}

}  // namespace
}  // namespace kalvor::forward
