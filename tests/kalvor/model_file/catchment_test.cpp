// Derivative catchment: the table of radii and cell shapes, checked against the scan of
// every offset of the box that the definition describes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/fortran_io/fio.hpp"
#include "kalvor/model_file/catchment.hpp"

namespace kalvor::model_file {
namespace {

// One expected table per cell size and radius. MAXI[j] is the largest column offset inside at row
// offset j, MAXJ[i] is the largest row offset inside at column offset i, and NCATCH is the number
// of stencil entries. Worked first case: 50 x 50 cells give 0.5(i^2 + j^2) squared diagonals, so
// the test is i^2 + j^2 <= 18, which yields MAXI {4, 4, 3, 3, 1} and 61 entries.
struct Case {
    double DX, DY, DISTMAX, DISTMAX2;
    int NLX, NLY;
    std::vector<int> MAXI, MAXJ;
    int NCATCH;
};

// The definition: every (i, j) of the box, both loops ascending, keeping the last offset
// inside; then the stencil in row order.
void scan_box(const CONTROL_SETTINGS& s, int IMAX, int JMAX, std::vector<int>& MAXI, std::vector<int>& MAXJ,
              std::vector<std::pair<int, int>>& entries) {
    // A row of the box with no offset inside keeps -999. Row 3 of the fourth case does, since i^2
    // + j^2 <= 6.25 stops at row 2.
    MAXI.assign(std::size_t(JMAX + 1), -999);
    MAXJ.assign(std::size_t(IMAX + 1), -999);
    // Offsets are measured in cell diagonals, the same unit as DISTMAX and DISTMAX2.
    const double fx = s.DX / s.DL, fy = s.DY / s.DL;
    for (int j = 0; j <= JMAX; ++j)
        for (int i = 0; i <= IMAX; ++i) {
            const double a = i * fx, b = j * fy;
            // Both loops ascend, so each later hit overwrites the earlier one, leaving the largest
            // i per row and the largest j per column.
            if (a * a + b * b <= s.DISTMAX2) {
                MAXI[std::size_t(j)] = i;
                MAXJ[std::size_t(i)] = j;
            }
        }
    entries.clear();
    for (int jj = -JMAX; jj <= JMAX; ++jj)
        for (int ii = -IMAX; ii <= IMAX; ++ii) {
            // Absolute offsets make the kept set symmetric in both signs, so entry n and entry
            // NCATCH + 1 - n are mirror images.
            const double a = std::abs(ii) * fx, b = std::abs(jj) * fy;
            if (a * a + b * b <= s.DISTMAX2) entries.push_back({ii, jj});
        }
}

TEST(Catchment, TableAndTheScanOfTheBox) {
    const double DL100 = std::sqrt(20000.0);
    // The last case shows the grid clipping the box: with NLX = 4 and NLY = 3, no offset exceeds 3
    // in x or 2 in y, giving 7 x 5 = 35 entries.
    const Case cases[] = {
        {50, 50, 3, 9, 10, 10, {4, 4, 3, 3, 1}, {4, 4, 3, 3, 1}, 61},
        {100, 50, 2, 4, 10, 10, {2, 2, 2, 1, 1}, {4, 4, 2}, 37},
        {100, 100, 0.3, 0.09, 10, 10, {0}, {0}, 1},
        {100, 100, 250 / DL100, (250 / DL100) * (250 / DL100), 10, 10, {2, 2, 1, -999}, {2, 2, 1, -999}, 21},
        {100, 100, 1e12, 1e24, 4, 3, {3, 3, 3}, {2, 2, 2, 2}, 35},  // every offset of the grid
    };
    for (const auto& c : cases) {
        CONTROL_SETTINGS s;
        SENS_MATRIX sens;
        common::NullSink console;
        common::StringSink log;
        // Only the log is checked; console output is discarded.
        common::IoContext ctx{console, log};
        s.DX = c.DX;
        s.DY = c.DY;
        s.DL = std::sqrt(c.DX * c.DX + c.DY * c.DY);
        s.DISTMAX = c.DISTMAX;
        s.DISTMAX2 = c.DISTMAX2;
        s.NLX = c.NLX;
        s.NLY = c.NLY;
        build_derivative_catchment(s, sens, ctx);
        EXPECT_EQ(sens.MAXI.vec(), c.MAXI) << c.DX << "x" << c.DY << " " << c.DISTMAX;
        EXPECT_EQ(sens.MAXJ.vec(), c.MAXJ) << c.DX << "x" << c.DY << " " << c.DISTMAX;
        EXPECT_EQ(s.NCATCH, c.NCATCH);
        // The routine logs the catchment size between two blank lines.
        EXPECT_EQ(log.lines(), (std::vector<std::string>{"", common::fio::freeLine(
                                                                 "READ_MOD: # prisms inside derivative catchment =",
                                                                 int32_t(c.NCATCH)),
                                                         ""}));

        std::vector<int> MAXI, MAXJ;
        std::vector<std::pair<int, int>> entries;
        // The box half-widths come from the expected table lengths, so rows holding -999 are
        // scanned as well.
        scan_box(s, int(c.MAXJ.size()) - 1, int(c.MAXI.size()) - 1, MAXI, MAXJ, entries);
        EXPECT_EQ(sens.MAXI.vec(), MAXI);
        EXPECT_EQ(sens.MAXJ.vec(), MAXJ);
        // Asserted so that the indexing of entries below stays in range.
        ASSERT_EQ(entries.size(), std::size_t(s.NCATCH));
        bool centre = false;
        for (int n = 1; n <= s.NCATCH; ++n) {
            EXPECT_EQ(sens.LXDEL(n), entries[std::size_t(n - 1)].first);
            EXPECT_EQ(sens.LYDEL(n), entries[std::size_t(n - 1)].second);
            // symmetric under i -> -i and j -> -j
            EXPECT_EQ(sens.LXDEL(n), -sens.LXDEL(s.NCATCH + 1 - n));
            EXPECT_EQ(sens.LYDEL(n), -sens.LYDEL(s.NCATCH + 1 - n));
            // The centre offset must be present, even when a radius of 0.3 keeps nothing else.
            centre = centre || (sens.LXDEL(n) == 0 && sens.LYDEL(n) == 0);
        }
        EXPECT_TRUE(centre);
    }
}

TEST(Catchment, FirstAndLastEntries) {
    CONTROL_SETTINGS s;
    SENS_MATRIX sens;
    common::NullSink sink;
    common::IoContext ctx{sink, sink};
    s.DX = s.DY = 50;
    s.DL = std::sqrt(5000.0);
    s.DISTMAX = 3;
    s.DISTMAX2 = 9;
    build_derivative_catchment(s, sens, ctx);
    // The first row is jj = -4, where only |ii| <= 1 meets ii^2 + 16 <= 18, so the stencil opens
    // with three entries in that row and ends with (1, 4).
    EXPECT_EQ(std::make_pair(sens.LXDEL(1), sens.LYDEL(1)), std::make_pair(-1, -4));
    EXPECT_EQ(std::make_pair(sens.LXDEL(2), sens.LYDEL(2)), std::make_pair(0, -4));
    EXPECT_EQ(std::make_pair(sens.LXDEL(3), sens.LYDEL(3)), std::make_pair(1, -4));
    EXPECT_EQ(std::make_pair(sens.LXDEL(61), sens.LYDEL(61)), std::make_pair(1, 4));
}

}  // namespace
}  // namespace kalvor::model_file
