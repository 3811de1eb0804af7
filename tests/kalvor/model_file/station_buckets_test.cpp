// Station buckets against the plain scans over every station, on random grids whose y
// extent is not a whole number of rows, with stations on edges, corners and outside.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "kalvor/model_file/assign_xpyp.hpp"
#include "kalvor/model_file/station_buckets.hpp"

namespace kalvor::model_file {
namespace {

TEST(StationBuckets, SameStationsAsThePlainScan) {
    std::mt19937 rng(20240611);
    for (int trial = 0; trial < 20; ++trial) {
        std::uniform_int_distribution<int> cols(1, 9);
        const int NLX = cols(rng), NLY = cols(rng);
        const double DX = std::uniform_real_distribution<double>(7, 60)(rng);
        const double DY = std::uniform_real_distribution<double>(7, 60)(rng);
        const double YPMIN = -13.7, YPMAX = YPMIN + NLY * DY + 0.4 * DY;  // rows centred
        common::Array1<double> XP(NLX * NLY + 1), YP(NLX * NLY + 1);
        ASSIGN_XPYP((YPMIN + YPMAX) / 2, 3.3 + DX / 2, NLX, NLY, DX, DY, XP, YP);

        const int NSTN = 300;
        common::Array1<double> XG(NSTN + 1), YG(NSTN + 1);
        std::uniform_real_distribution<double> ux(3.3 - 2 * DX, 3.3 + (NLX + 2) * DX);
        std::uniform_real_distribution<double> uy(YPMIN - 2 * DY, YPMAX + 2 * DY);
        std::uniform_int_distribution<int> pick(1, NLX * NLY), kind(0, 3);
        for (int j = 1; j <= NSTN; ++j) {
            XG(j) = ux(rng);
            YG(j) = uy(rng);
            const int L = pick(rng);
            switch (kind(rng)) {  // on a corner, on an x edge, on a y edge, or anywhere
                case 0: XG(j) = XP(L) + DX / 2, YG(j) = YP(L) - DY / 2; break;
                case 1: XG(j) = XP(L) - DX / 2; break;
                case 2: YG(j) = YP(L) + DY / 2; break;
                default: break;
            }
        }
        const StationBuckets b(XP, YP, NLX, NLY, DX, DY, XG, YG, NSTN);
        std::vector<int> fast, plain;
        for (int L = 1; L <= NLX * NLY; ++L) {
            b.in_column(L, fast);
            stations_in_column_plain(XP, YP, DX, DY, XG, YG, NSTN, L, plain);
            EXPECT_EQ(fast, plain) << "trial " << trial << " column " << L;
            for (double R : {0.0, 0.3 * DX, DX, 2.5 * DY, 40 * DX}) {
                EXPECT_EQ(b.any_within(L, R), any_station_within_plain(XP, YP, XG, YG, NSTN, L, R))
                    << "trial " << trial << " column " << L << " R " << R;
            }
        }
    }
}

}  // namespace
}  // namespace kalvor::model_file
