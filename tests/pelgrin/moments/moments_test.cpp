// Moment of one decay, and the downhole rotation of U, V, A into X, Y, Z.
#include "pelgrin/moments/moments.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>

#include "../support/console_fixture.hpp"
#include "pelgrin/moments/dh_rotation.hpp"

namespace {

using namespace pelgrin::moments;
using common::Array2;
using pelgrin_test::Console;
using pelgrin_test::expectStop;
using pelgrin_test::withStop;

// Stands for an unreadable reading in a channel.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The same 1-based copy used in the other tests, here for any element type.
template <class T>
Array1<T> arr(std::vector<T> v) {
    Array1<T> a(std::ptrdiff_t(v.size()));
    for (std::size_t i = 0; i < v.size(); ++i) a(std::ptrdiff_t(i + 1)) = v[i];
    return a;
}

// Four channels with centre times t and widths w. MOMENTS sums t^p · (d · w) over the channels
// whose flag is positive, starting from 0.0: flags 0 and −1 leave a channel out, while 2 or 7 take
// it in. A power of 1.9 weights by t¹ like 1.0, −1 divides by t, and taking no channel gives 0. A
// NaN in a skipped channel does nothing; a NaN in a taken channel makes the result NaN.
TEST(Moments, ChannelSelectionAndPower) {
    const auto t = arr<double>({1e-4, 2e-4, 4e-4, 8e-4}), w = arr<double>({1e-4, 1e-4, 2e-4, 4e-4});
    struct Case {
        std::vector<int> valid;
        std::vector<double> dat;
        double power;
        double want;
    };
    const double d[4] = {3.0, 2.0, 1.5, 0.5};
    const std::vector<Case> cases{
        {{0, -1, 0, 0}, {3, 2, 1.5, 0.5}, 1.0, 0.0},
        {{0, 0, 1, 0}, {3, 2, 1.5, 0.5}, 1.0, 4e-4 * (1.5 * 2e-4)},
        {{1, 2, 0, 7}, {3, 2, 1.5, 0.5}, 0.0, ((0.0 + d[0] * 1e-4) + d[1] * 1e-4) + d[3] * 4e-4},
        {{1, 2, 0, 7}, {3, 2, 1.5, 0.5}, 1.9, ((0.0 + 1e-4 * (d[0] * 1e-4)) + 2e-4 * (d[1] * 1e-4)) + 8e-4 * (d[3] * 4e-4)},
        {{1, 0, 0, 1}, {3, 2, 1.5, 0.5}, -1.0, (0.0 + (1.0 / 1e-4) * (d[0] * 1e-4)) + (1.0 / 8e-4) * (d[3] * 4e-4)},
        {{1, -1, 1, 1}, {3, kNaN, 1.5, 0.5}, 1.0, ((0.0 + 1e-4 * (3 * 1e-4)) + 4e-4 * (1.5 * 2e-4)) + 8e-4 * (0.5 * 4e-4)},
        {{1, 1, 1, 1}, {3, kNaN, 1.5, 0.5}, 1.0, kNaN},
    };
    for (const auto& c : cases) {
        Console con;
        const double m = MOMENTS(con.ctx, arr(c.valid), arr(c.dat), 1, t, w, c.power);
        if (std::isnan(c.want)) EXPECT_TRUE(std::isnan(m));
        else EXPECT_EQ(m, c.want) << c.power;
        EXPECT_TRUE(con.lines().empty());
    }
    // Five data channels against four delay times stop the run.
    EXPECT_EQ(expectStop([&](common::IoContext& ctx) {
                  MOMENTS(ctx, arr<int>({1, 1, 1, 1, 1}), arr<double>({1, 1, 1, 1, 1}), 1, t, w, 1.0);
              }),
              withStop({" >>>>> ERROR : (Pelgrin)",
                        "       Moment integration requires equal number of delay times and channels",
                        "       Nr of delay times  :           4", "       Nr of data channels:           5"}));
}

// Contiguous channels tiling [T1, T2] with a constant reading: the midpoint sum is the
// exact integral of d (p = 0) and of d t (p = 1).
TEST(Moments, ClosedFormsOverTiledWindow) {
    // Twenty channels tile [T1, T2], with each edge 1.3 times the one before. With p = 0 the sum
    // is d times the total width, T2 − T1. With p = 1 each term is d(e_k + e_{k−1})/2 · (e_k −
    // e_{k−1}) = d(e_k² − e_{k−1}²)/2, which telescopes to d(T2² − T1²)/2.
    const double T1 = 0.1e-3, d = 2.5;
    std::vector<double> edges{T1};
    for (int k = 0; k < 20; ++k) edges.push_back(edges.back() * 1.3);
    const double T2 = edges.back();
    Array1<double> t(20), w(20), dat(20, d);
    Array1<int> valid(20, 1);
    for (int k = 1; k <= 20; ++k) {
        t(k) = 0.5 * (edges[std::size_t(k - 1)] + edges[std::size_t(k)]);
        w(k) = edges[std::size_t(k)] - edges[std::size_t(k - 1)];
    }
    Console con;
    EXPECT_NEAR(MOMENTS(con.ctx, valid, dat, 1, t, w, 0.0), d * (T2 - T1), 1e-12 * d * (T2 - T1));
    const double first = d * (T2 * T2 - T1 * T1) / 2;
    EXPECT_NEAR(MOMENTS(con.ctx, valid, dat, 1, t, w, 1.0), first, 1e-12 * first);
}

// Blocks of n rows and nch channels, the mask pairing row k of every block.
struct Blocks {
    // X, Y and Z hold the U, V and A blocks before rotation and the rotated X, Y, Z after it. DA
    // holds nine angle values per row.
    Array2<double> X, Y, Z, DA;
    Array2<int> MASK;
    // DA starts at −999 in all nine values of every row, the value that marks a missing drill
    // angle. MASK(c, k) = k makes row k of all three blocks one station. Entries vary linearly
    // with row and channel.
    Blocks(int n, int nch) : X(n, nch), Y(n, nch), Z(n, nch), DA(9, n, -999.0), MASK(3, n) {
        for (int k = 1; k <= n; ++k)
            for (int c = 1; c <= 3; ++c) MASK(c, k) = k;
        for (int k = 1; k <= n; ++k)
            for (int j = 1; j <= nch; ++j) {
                X(k, j) = 1.0 + k + 0.1 * j;
                Y(k, j) = -2.0 + 0.5 * k - 0.2 * j;
                Z(k, j) = 3.0 - 0.25 * k + 0.3 * j;
            }
    }
    // Only values 1 and 2 of the row are set; the other seven stay at −999.
    void dipAz(int row, double dip, double az) {
        DA(1, row) = dip;
        DA(2, row) = az;
    }
};

// Each case gives (X, Y, Z) as signed picks from the original (U, V, A). Dip 90 with azimuth 0
// gives (−V, U, A), dip 90 with azimuth 90 leaves the data unchanged, and dip 0 with azimuth 0
// gives (−V, −A, U).
TEST(DownholeRotation, DipAzimuthReferenceCases) {
    struct Case {
        double dip, az;
        int sx, sy, sz;  // result components as signed indices of (U, V, A)
    };
    for (const Case c : {Case{90, 0, -2, 1, 3}, Case{90, 90, 1, 2, 3}, Case{0, 0, -2, -3, 1}}) {
        Blocks b(2, 3);
        const Blocks orig = b;
        for (int r = 1; r <= 2; ++r) b.dipAz(r, c.dip, c.az);
        b.DA(1, 2) = c.dip;
        Console con;
        ROTATEDATADH_KIND(con.ctx, "DIPAZM", b.DA, b.MASK, b.X, b.Y, b.Z);
        // Returns the original block chosen by |s| (1 for U, 2 for V, 3 for A), negated when s is
        // negative.
        auto pick = [&](int s, int k, int j) {
            const Array2<double>* src[3] = {&orig.X, &orig.Y, &orig.Z};
            return (s < 0 ? -1.0 : 1.0) * (*src[std::abs(s) - 1])(k, j);
        };
        for (int k = 1; k <= 2; ++k)
            for (int j = 1; j <= 3; ++j) {
                EXPECT_NEAR(b.X(k, j), pick(c.sx, k, j), 1e-12);
                EXPECT_NEAR(b.Y(k, j), pick(c.sy, k, j), 1e-12);
                EXPECT_NEAR(b.Z(k, j), pick(c.sz, k, j), 1e-12);
            }
        EXPECT_EQ(con.lines(), std::vector<std::string>{" Data rotation via dip and azimuths"});
    }
    // Identity cosines: exact.
    Blocks b(2, 2);
    const Blocks orig = b;
    // Values 1, 5 and 9 are the diagonal of the three rows of cosines. The matrix is the identity,
    // so the blocks come back bit-equal.
    for (int r = 1; r <= 2; ++r)
        for (int v = 1; v <= 9; ++v) b.DA(v, r) = (v == 1 || v == 5 || v == 9) ? 1.0 : 0.0;
    Console con;
    ROTATEDATADH_KIND(con.ctx, "COSDIR", b.DA, b.MASK, b.X, b.Y, b.Z);
    for (int k = 1; k <= 2; ++k)
        for (int j = 1; j <= 2; ++j) {
            EXPECT_EQ(b.X(k, j), orig.X(k, j));
            EXPECT_EQ(b.Y(k, j), orig.Y(k, j));
            EXPECT_EQ(b.Z(k, j), orig.Z(k, j));
        }
    EXPECT_EQ(con.lines(), std::vector<std::string>{" Data rotation via direction cosines"});
}

// Direction cosines set to the axes that dip and azimuth define give the same rotation;
// both keep the length of every (U, V, A) vector.
TEST(DownholeRotation, CosinesAgreeWithDipAzimuthAndKeepLengths) {
    // Dips lie in ±90 and azimuths in −180 to 360, seeded with 11. For each row, u, v and w are
    // the unit axes given by dip d and azimuth z, stored as values 1–3, 4–6 and 7–9. Both
    // rotations must agree and keep every vector's length to 1e-12.
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> Dip(-90, 90), Az(-180, 360);
    const int n = 6, nch = 4;
    Blocks a(n, nch);
    std::vector<std::array<double, 2>> angles;
    for (int r = 1; r <= n; ++r) {
        const double D = Dip(rng);
        const double A = Az(rng);
        angles.push_back({D, A});
        // 0.017453292519943295 is π/180, which turns degrees into radians.
        const double d = D * 0.017453292519943295, z = A * 0.017453292519943295;
        a.dipAz(r, D, A);
        const double u[3] = {std::sin(d) * std::sin(z), std::sin(d) * std::cos(z), std::cos(d)};
        const double v[3] = {-std::cos(z), std::sin(z), 0.0};
        const double w[3] = {-std::cos(d) * std::sin(z), -std::cos(d) * std::cos(z), std::sin(d)};
        for (int k = 0; k < 3; ++k) {
            a.DA(1 + k, r) = u[k];
            a.DA(4 + k, r) = v[k];
            a.DA(7 + k, r) = w[k];
        }
    }
    Blocks b = a;  // the same station with its dip and azimuth
    for (int r = 1; r <= n; ++r) b.dipAz(r, angles[std::size_t(r - 1)][0], angles[std::size_t(r - 1)][1]);
    const Blocks orig = a;
    Console con;
    ROTATEDATADH_DIRCOS(con.ctx, a.DA, a.MASK, a.X, a.Y, a.Z);
    ROTATEDATADH_DIPAZIM(con.ctx, b.DA, b.MASK, b.X, b.Y, b.Z);
    for (int k = 1; k <= n; ++k)
        for (int j = 1; j <= nch; ++j) {
            EXPECT_NEAR(a.X(k, j), b.X(k, j), 1e-12);
            EXPECT_NEAR(a.Y(k, j), b.Y(k, j), 1e-12);
            EXPECT_NEAR(a.Z(k, j), b.Z(k, j), 1e-12);
            const double len0 = std::hypot(orig.X(k, j), orig.Y(k, j), orig.Z(k, j));
            EXPECT_NEAR(std::hypot(a.X(k, j), a.Y(k, j), a.Z(k, j)), len0, 1e-12 * len0);
            EXPECT_NEAR(std::hypot(b.X(k, j), b.Y(k, j), b.Z(k, j)), len0, 1e-12 * len0);
        }
}

// The kind comes from the columns of the file last read: direction cosines win over dip
// and azimuth when a file has both.
TEST(DownholeRotation, KindFromTheReaderState) {
    // The columns name both DIP/AZIMUTH and DIRCOSE/N/Z, so the cosines are used, here set to the
    // identity.
    pelgrin::tem_file::ReaderState st;
    st.header.text.COLNDEFS = arr<std::string>({"STN", "DIP", "AZIMUTH", "DIRCOSE", "DIRCOSN", "DIRCOSZ", "CH1"});
    // Gives the reader state an angle table for two rows, reached through DRILLANGLE.
    st.allocateDrillAngle(2);
    Blocks b(2, 2);
    for (int r = 1; r <= 2; ++r)
        for (int v = 1; v <= 9; ++v) (*st.DRILLANGLE)(v, r) = (v == 1 || v == 5 || v == 9) ? 1.0 : 0.0;
    Console con;
    pelgrin::moments::ROTATEDATADH(con.ctx, st, b.MASK, b.X, b.Y, b.Z);
    EXPECT_EQ(con.lines(), std::vector<std::string>{" Data rotation via direction cosines"});

    // With only DIP and AZIMUTH named, dip 90 and azimuth 90 are used; in the reference cases
    // these leave the data unchanged.
    st.header.text.COLNDEFS = arr<std::string>({"STN", "DIP", "AZIMUTH", "CH1"});
    for (int r = 1; r <= 2; ++r) { (*st.DRILLANGLE)(1, r) = 90; (*st.DRILLANGLE)(2, r) = 90; }
    Console con2;
    pelgrin::moments::ROTATEDATADH(con2.ctx, st, b.MASK, b.X, b.Y, b.Z);
    EXPECT_EQ(con2.lines(), std::vector<std::string>{" Data rotation via dip and azimuths"});
}

TEST(DownholeRotation, Behaviours) {
    {
        // Only the U record's angles count; a row no mask column names becomes NaN.
        Blocks b(3, 2);
        // Row 1 holds dip 90 and azimuth 90, which leave the data unchanged. Row 2's 0 and 0 would
        // swap the components, so the unchanged V and A values show that row 2's angles are not
        // used.
        b.dipAz(1, 90, 90);
        b.dipAz(2, 0, 0);   // V/A rows of station 1 sit in row 2 of their blocks
        // One station: U in row 1, and V and A in row 2.
        b.MASK.resize(3, 1);
        b.MASK(1, 1) = 1; b.MASK(2, 1) = 2; b.MASK(3, 1) = 2;
        const Blocks orig = b;
        Console con;
        ROTATEDATADH_KIND(con.ctx, "DIPAZM", b.DA, b.MASK, b.X, b.Y, b.Z);
        EXPECT_NEAR(b.X(1, 1), orig.X(1, 1), 1e-12);
        EXPECT_NEAR(b.Y(2, 1), orig.Y(2, 1), 1e-12);
        EXPECT_NEAR(b.Z(2, 2), orig.Z(2, 2), 1e-12);
        EXPECT_TRUE(std::isnan(b.X(2, 1)) && std::isnan(b.X(3, 2)) && std::isnan(b.Y(1, 1)));
        EXPECT_EQ(con.lines(), std::vector<std::string>{" Data rotation via dip and azimuths"});
    }
    {
        // An empty mask: nothing rotated, every value NaN, the success line all the same.
        Blocks b(2, 2);
        // A 3 × 0 mask names no station.
        b.MASK.resize(3, 0);
        Console con;
        ROTATEDATADH_KIND(con.ctx, "DIPAZM", b.DA, b.MASK, b.X, b.Y, b.Z);
        EXPECT_TRUE(std::isnan(b.X(1, 1)) && std::isnan(b.Z(2, 2)));
        EXPECT_EQ(con.lines(), std::vector<std::string>{" Data rotation via dip and azimuths"});
    }
    {
        // A mask for two components only: warning, blocks unchanged.
        Blocks b(2, 2);
        // Only two mask rows. The warning names the cosine routine, and the blocks keep their
        // values.
        b.MASK.resize(2, 2);
        for (int k = 1; k <= 2; ++k) b.MASK(1, k) = b.MASK(2, k) = k;
        const Blocks orig = b;
        Console con;
        ROTATEDATADH_KIND(con.ctx, "COSDIR", b.DA, b.MASK, b.X, b.Y, b.Z);
        EXPECT_EQ(b.X(2, 2), orig.X(2, 2));
        EXPECT_EQ(con.lines(), (std::vector<std::string>{"", " >>>>> WARNING (RotateData_DirCos@m_TemFile):",
                                                         "       Mask array must be defined for all three components",
                                                         "       No coordinate rotation will be carried out ...", ""}));
    }
}

TEST(DownholeRotation, AbsentComponentGivesTheUnequalLengthWarning) {
    // The station mask holds 0 for a component the file lacks (and a 0 where a station is
    // missing): the row counts differ, so the blocks stay as they are and the run goes on.
    for (int absent : {2, 3}) {
        Blocks b(2, 2);
        // With absent 3 the whole A mask row becomes 0; with absent 2 only station 2's V entry
        // does.
        for (int k = 1; k <= 2; ++k) b.MASK(absent, k) = 0;
        if (absent == 2) b.MASK(2, 1) = 1;  // a single zero in an otherwise full row
        const Blocks orig = b;
        Console con;
        ROTATEDATADH_KIND(con.ctx, "COSDIR", b.DA, b.MASK, b.X, b.Y, b.Z);
        EXPECT_EQ(b.X(2, 2), orig.X(2, 2));
        EXPECT_EQ(con.lines(), (std::vector<std::string>{"", " >>>>> WARNING (RotateData_DirCos@m_TemFile):",
                                                         "       Components do not have equal length",
                                                         "       No coordinate rotation will be carried out ...", ""}));
    }
}

// Each stop prints its header, its detail lines and the closing lines; the NaN stop puts nanTail
// in place of the closing lines.
TEST(DownholeRotation, FatalBlocks) {
    const std::vector<std::string> nanTail{
        "       One cause can be an asterisk (dummy value) in this channel.",
        "       There are two workarounds if this is the problem;",
        "       1. Re-run with fewer channels by setting the command line parameter CHB",
        "          to the number of the channel immediately before the asterisk.",
        "       2. Comment out the data record, or whole station,",
        "          by inserting a \"/\" character at the start of those record(s).", "", " Leaving now...\n\n", ""};
    {
        // The NaN in block V, row 2, channel 3 is reported as channel 3. The check runs before any
        // block is written, so X(1,1) keeps its value.
        Blocks b(2, 4);
        for (int r = 1; r <= 2; ++r) b.dipAz(r, 45, 10);
        b.Y(2, 3) = kNaN;
        const Blocks orig = b;
        std::vector<std::string> want{"", " >>>>> ERROR (RotateData_DipAzim@m_TemFile):",
                                      "       NaN encountered during data rotation",
                                      "       The error possibly occurs in CHANNEL :           3"};
        want.insert(want.end(), nanTail.begin(), nanTail.end());
        EXPECT_EQ(expectStop([&](common::IoContext& ctx) { ROTATEDATADH_KIND(ctx, "DIPAZM", b.DA, b.MASK, b.X, b.Y, b.Z); }),
                  withStop(want));
        EXPECT_EQ(b.X(1, 1), orig.X(1, 1));  // blocks untouched
    }
    {
        // A blank kind names neither dip and azimuth nor cosines. The run stops under the general
        // routine's header and lists the column names it looks for.
        Blocks b(1, 2);
        std::vector<std::string> want{
            "", " >>>>> ERROR (RotateData@m_EmaxFile):", "       No columns for drill angles found.",
            "       No coordinate rotation will be carried out ...", "",
            "       Either Dip/Azimuth data or Directional Cosines are required,",
            "       however these data columns cannot be found.", "",
            "       If DIRCOS data is in fact present in the TEM file then",
            "       it may not be the required type, or it may be mislabelled.",
            "       Pelgrin looks for DIRCOSE, DIRCOSN, DIRCOSZ.", ""};
        EXPECT_EQ(expectStop([&](common::IoContext& ctx) { ROTATEDATADH_KIND(ctx, "      ", b.DA, b.MASK, b.X, b.Y, b.Z); }),
                  withStop(want));
    }
    {
        // Mask entries past a block's rows are refused like negative ones.
        for (int bad : {3, -1}) {
            // A mask entry of 3 is past the two rows of each block, and −1 is below the first row.
            Blocks b(2, 2);
            b.MASK(2, 2) = bad;
            EXPECT_EQ(expectStop([&](common::IoContext& ctx) { ROTATEDATADH_DIRCOS(ctx, b.DA, b.MASK, b.X, b.Y, b.Z); }),
                      withStop({"", " >>>>> ERROR (RotateData_DirCos@m_TemFile):",
                                "       Invalid indices detected in mask array", "", " Leaving now...\n\n", ""}));
        }
    }
    {
        // A drill angle never supplied does not enter the matrix.
        Blocks b(3, 2);
        // Row 2 keeps its −999 angles, and the mask makes row 2 station 2's U row. The stop names
        // row 2 before any block is written.
        b.dipAz(1, 45, 10);
        b.dipAz(3, 45, 10);
        const Blocks orig = b;
        EXPECT_EQ(expectStop([&](common::IoContext& ctx) { ROTATEDATADH_DIPAZIM(ctx, b.DA, b.MASK, b.X, b.Y, b.Z); }),
                  withStop({"", " >>>>> ERROR (RotateData_DipAzim@m_TemFile):",
                            "       Missing drill angle (-999.0) for data-block row           2", "",
                            " Leaving now...\n\n", ""}));
        EXPECT_EQ(b.X(1, 1), orig.X(1, 1));
    }
}

}  // namespace
