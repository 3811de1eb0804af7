// Station moments: the channel tests, the errors, the counts and acceptance; the moment
// factors by system rule and by the primary field of a vertical dipole (closed forms);
// the notional-current report.
#include <cmath>
#include <tuple>

#include "../support/sorvane_support.hpp"
#include "sorvane/moments/station_moments.hpp"

using namespace sorvane_test;
using namespace sorvane::moments;
using sorvane::parameters::AEM_PARAMETERS;

namespace {

// Four channels of 1 ms width at 1, 2, 3, 4 ms, one component, B-field data (weight dt).
AEM_PARAMETERS four_channels() {
    AEM_PARAMETERS P;
    P.NCHNL = 4;
    P.NCMPT = 1;
    P.NTGMIN = 1;
    P.MODE = 2;
    P.IDAT = 2;
    for (int j = 1; j <= 4; ++j) {
        P.TIMES(j) = 1e-3 * j;
        P.CHW(j) = 1e-3;
        P.CONDY(j) = 0.0;
        P.Z(j) = 0.0;
    }
    return P;
}

CHANNEL_VALUES values(std::initializer_list<std::initializer_list<double>> components) {
    CHANNEL_VALUES DB(150, 3);
    int K = 1;
    for (const auto& c : components) {
        int J = 1;
        for (double v : c) DB(J++, K) = v;
        ++K;
    }
    return DB;
}

}  // namespace

TEST(StationMoments, ChannelTests) {
    struct Case {
        const char* name;
        float SDMIN;
        std::vector<double> data;
        double moment;  // in channel-value milliseconds
        int NTG1;
    } cases[] = {
        {"all channels (SDMIN 0)", 0.0f, {100, 50, 60, 10}, 220, 4},
        {"decay ends at a rise", 1.0f, {100, 50, 60, 10}, 150, 3},
        {"exactly 1.1 times is a rise", 1.0f, {100, 10, 11, 1}, 110, 3},
        {"noise floor skips wherever", -20.0f, {100, 10, 60, 20}, 180, 3},
        {"negative data: tests on magnitudes", 1.0f, {-100, 50, -40, -60}, -90, 3},
    };
    for (const auto& c : cases) {
        AEM_PARAMETERS P = four_channels();
        P.SDMIN = c.SDMIN;
        P.SDMINABS = std::fabs(c.SDMIN);
        MOMENT_STATE M;
        const CHANNEL_VALUES DB = values({{c.data[0], c.data[1], c.data[2], c.data[3]}});
        STATIONMOMENTS(P, DB, M, 0, 0, 3, 4);
        EXPECT_NEAR(M.SUMA[0], c.moment * 1e-3, 1e-12) << c.name;
        EXPECT_EQ(M.RLZ, float(M.SUMA[0])) << c.name;
        EXPECT_EQ(M.NTG1[0], c.NTG1) << c.name;
        EXPECT_TRUE(STATIONACCEPTED(P, M)) << c.name;
        EXPECT_EQ(M.DIST, 5.0f);
    }
    // A magnitude equal to the floor passes it.
    AEM_PARAMETERS P = four_channels();
    P.SDMIN = -10.0f;
    P.SDMINABS = 10.0;
    MOMENT_STATE M;
    STATIONMOMENTS(P, values({{10, 10, 9.99, 10}}), M, 0, 0, 0, 0);
    EXPECT_EQ(M.NTG1[0], 3);
}

TEST(StationMoments, MissingValuesAndAcceptance) {
    AEM_PARAMETERS P = four_channels();
    P.NCMPT = 3;
    P.MODE = 3;
    MOMENT_STATE M;
    // A missing value in component 2 of 3 drops the station though component 1 is complete.
    STATIONMOMENTS(P, values({{4, 3, 2, 1}, {4, -9999999, 2, 1}, {4, 3, 2, 1}}), M, 0, 0, 0, 0);
    EXPECT_EQ(M.IMISS, 1);
    EXPECT_FALSE(STATIONACCEPTED(P, M));
    // After the decay cut-off a missing value is never looked at.
    P.SDMIN = 1.0f;
    STATIONMOMENTS(P, values({{4, 5, -9999999, 1}, {4, 3, 2, 1}, {4, 3, 2, 1}}), M, 0, 0, 0, 0);
    EXPECT_EQ(M.IMISS, 0);
    EXPECT_EQ(M.NTG1[0], 3);
    EXPECT_TRUE(STATIONACCEPTED(P, M));
    EXPECT_EQ(M.RLX, float(4e-3));
    EXPECT_EQ(M.RLY, float(10e-3));
    EXPECT_EQ(M.RLZ, float(10e-3));
    // Too few channels: NTGMIN 2 with the noise floor removing three channels.
    P.SDMIN = -3.5f;
    P.SDMINABS = 3.5;
    P.NTGMIN = 2;
    STATIONMOMENTS(P, values({{4, 3, 2, 1}, {4, 4, 4, 4}, {4, 4, 4, 4}}), M, 0, 0, 0, 0);
    EXPECT_EQ(M.NTG1[0], 1);
    EXPECT_FALSE(STATIONACCEPTED(P, M));
}

// Errors: PCERR on channels without their own error, CONDY and Z otherwise; the two-value
// channel records with PCERR 0 give w(-A - CF), squared.
TEST(StationMoments, Errors) {
    AEM_PARAMETERS P = four_channels();
    P.PCERR = 0.05f;
    P.SDMINABS = 0.0;
    for (int j = 1; j <= 4; ++j) P.CONDY(j) = j <= 2 ? -1.0 : 0.1;
    P.Z(3) = 2.0;
    P.Z(4) = 2.0;
    MOMENT_STATE M;
    STATIONMOMENTS(P, values({{-40, 20, 10, 5}}), M, 0, 0, 0, 0);
    const double w = 1e-3;
    auto sq = [](double e) { return double(float(e) * float(e)); };
    const double expected = sq(w * double(0.05f) * 40) + sq(w * double(0.05f) * 20) + sq(w * (0.1 * 10 + 2)) +
                            sq(w * (0.1 * 5 + 2));
    EXPECT_EQ(M.SD[0], std::sqrt(expected));

    P.PCERR = 0.0f;
    P.CONVERSIONFACTOR = 2.0;
    for (int j = 1; j <= 4; ++j) {
        P.CONDY(j) = -1.0;
        P.Z(j) = -2.0;
    }
    STATIONMOMENTS(P, values({{40, 20, 10, 5}}), M, 0, 0, 0, 0);
    EXPECT_NEAR(M.SD[0], w * std::sqrt(42.0 * 42 + 22 * 22 + 12 * 12 + 7 * 7), 1e-9);
}

// Time-weighted moments for dB/dt data: the sum of t dt d (w in single precision).
TEST(StationMoments, TimeWeights) {
    AEM_PARAMETERS P = four_channels();
    P.IDAT = -1;
    MOMENT_STATE M;
    STATIONMOMENTS(P, values({{1, 1, 1, 1}}), M, 0, 0, 0, 0);
    double sum = 0;
    for (int j = 1; j <= 4; ++j) sum += double(float(1e-3 * j * 1e-3));
    EXPECT_EQ(M.SUMA[0], sum);
    P.NCHNL = 2;
    P.NTGMIN = P.NCHNL / 3;
    EXPECT_EQ(P.NTGMIN, 0);
}

TEST(MomentFactors, SystemRules) {
    struct Case {
        const char* name;
        int ISTEPIN, ISTEP, IDAT;
        float RXAREA, TXMOMI;
        double factor;  // -999: none
    } cases[] = {
        {"ISTEP -3, IDAT 2", -3, -1, 2, 1.0f, 1e5f, 1.0e6},
        {"ISTEP -3, IDAT 1: 1e9 / RXAREA", -3, -1, 1, 1.0f, 1e5f, 1.0e9},
        {"ISTEP -6", -6, -6, 2, 50.0f, 1e5f, double(1e9f / 50.0f)},
        {"ISTEP 1, IDAT -2, small moment", 1, 1, -2, 1.0f, 500.0f, 1000.0},
        {"ISTEP 1, IDAT -2", 1, 1, -2, 1.0f, 5e5f, 5e5},
        {"ISTEP -4", -4, -4, -1, 40.0f, 1e5f, double(1e9f / 40.0f)},
        {"ISTEP -1", -1, -1, 1, 25.0f, 1e5f, double(1e9f / 25.0f)},
        {"ISTEP -5, IDAT 1", -5, -5, 1, 1.0f, 300.0f, 300000.0},
        {"ISTEP -5, IDAT 2", -5, -5, 2, 1.0f, 300.0f, 300.0},
        {"ISTEP 0, IDAT -1", 0, 0, -1, 1.0f, 1e5f, 1.0e6},
        {"ISTEP 50", 50, 50, 2, 1.0f, 1e5f, -999.0},
    };
    for (const auto& c : cases) {
        AEM_PARAMETERS P;
        P.ISTEPIN = c.ISTEPIN;
        P.ISTEP = c.ISTEP;
        P.IDAT = c.IDAT;
        P.RXAREA = c.RXAREA;
        P.TXMOMI = c.TXMOMI;
        P.MODE = 3;
        P.NCMPT = 2;
        Console con;
        MOMENT_STATE M;
        SETMOMENTFACTORS(con.ctx, P, M, "job.par");
        EXPECT_EQ(M.SYSFACTOR, c.factor) << c.name;
        const double fj = c.factor > 0 ? c.factor : 1.0;
        EXPECT_EQ(M.FJ[0], fj) << c.name;
        EXPECT_EQ(M.FJ[1], fj) << c.name;
    }
    // A normalisation by a zero receiver area.
    AEM_PARAMETERS P;
    P.ISTEPIN = P.ISTEP = -1;
    P.IDAT = 1;
    P.RXAREA = 0.0f;
    Console con;
    MOMENT_STATE M;
    EXPECT_THROW(SETMOMENTFACTORS(con.ctx, P, M, "job.par"), common::FatalStop);
    EXPECT_EQ(con.lines()[1], " >>>>> ERROR: RXAREA = 0 in parameter file job.par: the moments of this system are "
                              "normalised by the receiver area.");
    // A factor that overflows single precision: 1e9 / 1e-35, 3e38 * 1000.
    for (auto [istep, area, moment] : {std::tuple{-1, 1e-35f, 1e5f}, std::tuple{-5, 1.0f, 3e38f}}) {
        AEM_PARAMETERS Q;
        Q.ISTEPIN = Q.ISTEP = istep;
        Q.IDAT = 1;
        Q.RXAREA = area;
        Q.TXMOMI = moment;
        Console big;
        MOMENT_STATE B;
        EXPECT_THROW(SETMOMENTFACTORS(big.ctx, Q, B, "job.par"), common::FatalStop) << istep;
        EXPECT_EQ(big.lines()[1], " >>>>> ERROR: the moment factor of ISTEP " + std::to_string(istep) +
                                      " is not finite: TXMOMI or RXAREA in parameter file job.par is out of range.");
    }
}

// The primary field of a vertical dipole against its closed forms 300 |DEL0 X0 M| / R^5 and
// 100 |M (2 DEL0^2 - X0^2)| / R^5, times pi/PULSE for dB/dt data.
TEST(MomentFactors, PrimaryField) {
    const double X0 = 100, DEL0 = 40, Mo = 1e5, R = std::sqrt(X0 * X0 + DEL0 * DEL0);
    const double FX = 300 * DEL0 * X0 * Mo / std::pow(R, 5), FZ = 100 * std::fabs(Mo * (2 * DEL0 * DEL0 - X0 * X0)) / std::pow(R, 5);
    EXPECT_NEAR(FX, 8.28011, 1e-5);
    EXPECT_NEAR(FZ, 4.69206, 1e-5);
    struct Case {
        int MODE, NCMPT, IDAT;
        double fj1, fj2;
    } cases[] = {{3, 2, 2, FX, FZ}, {2, 1, 2, FX, FX}, {22, 1, 2, FZ, FZ}, {12, 1, 2, FZ, FZ}, {32, 3, 2, FZ, FZ},
                 {1, 1, 2, FX, FX}, {20, 1, 2, 1.0, 1.0}, {3, 2, 1, FX * 785.3981, FZ * 785.3981}};
    for (const auto& c : cases) {
        AEM_PARAMETERS P;
        P.ISTEP = P.ISTEPIN = 0;
        P.IDAT = c.IDAT;
        P.MODE = c.MODE;
        P.NCMPT = c.NCMPT;
        P.X0 = float(X0);
        P.DEL0 = float(DEL0);
        P.TXMOMI = float(Mo);
        P.WPULSE = 3.1415927f / (4000.0f * 1.0e-6f);
        Console con;
        MOMENT_STATE M;
        SETMOMENTFACTORS(con.ctx, P, M, "job.par");
        EXPECT_NEAR(M.FJ[0], c.fj1, 2e-6 * c.fj1) << c.MODE;
        EXPECT_NEAR(M.FJ[std::size_t(c.NCMPT - 1)], c.fj2, 2e-6 * c.fj2) << c.MODE;
    }
    // dB/dt with a 4000 microsecond half-sine pulse: 3685.14 and 6503.19.
    AEM_PARAMETERS P;
    P.ISTEP = P.ISTEPIN = 0;
    P.IDAT = 1;
    P.MODE = 3;
    P.NCMPT = 2;
    P.X0 = 100;
    P.DEL0 = 40;
    P.TXMOMI = 1e5f;
    P.WPULSE = 3.1415927f / (4000.0f * 1.0e-6f);
    Console con;
    MOMENT_STATE M;
    SETMOMENTFACTORS(con.ctx, P, M, "job.par");
    EXPECT_NEAR(M.FACTORZ, 3685.14, 0.01);
    EXPECT_NEAR(M.FACTORX, 6503.19, 0.01);
    const Lines log = con.logLines();
    ASSERT_EQ(log.size(), 10u);
    EXPECT_EQ(log[1].substr(0, 25), " Primary vertical field =");
    EXPECT_EQ(log[1].substr(log[1].size() - 5), " pT/s");
    EXPECT_EQ(log[3].substr(0, 10), " FACTORZ =");
    // MODE 3 of a system without a factor keeps FJ at 1.
    P.ISTEP = P.ISTEPIN = 50;
    MOMENT_STATE none;
    SETMOMENTFACTORS(con.ctx, P, none, "job.par");
    EXPECT_EQ(none.FJ[0], 1.0);
    EXPECT_EQ(none.FJ[1], 1.0);
    // No offset: no primary field.
    P.ISTEP = P.ISTEPIN = 1;
    P.X0 = P.DEL0 = 0;
    EXPECT_THROW(SETMOMENTFACTORS(con.ctx, P, none, "job.par"), common::FatalStop);
    // Offsets or a moment that overflow single precision: refused before the log gets a line.
    for (auto [x0, moment] : {std::pair{1e30f, 1e5f}, std::pair{100.0f, 3e38f}}) {
        P.X0 = x0;
        P.DEL0 = 40;
        P.TXMOMI = moment;
        Console huge;
        EXPECT_THROW(SETMOMENTFACTORS(huge.ctx, P, none, "job.par"), common::FatalStop) << x0;
        EXPECT_EQ(huge.lines()[1], " >>>>> ERROR: the primary field of the Tx-Rx geometry (X0, DEL0, TXMOMI) in "
                                   "parameter file job.par is not finite.");
        EXPECT_TRUE(huge.logLines().empty());
    }
}

TEST(NotionalCurrent, Report) {
    AEM_PARAMETERS P;
    P.TXMOMI = -1e5f;
    Console con;
    NOTIONALCURRENTREPORT(con.ctx, false, P, 12.5f);
    const Lines log = con.logLines();
    ASSERT_EQ(log.size(), 4u);
    auto number = [](const std::string& l) {
        const auto eq = l.find('=');
        return std::stod(l.substr(eq + 1));
    };
    EXPECT_NEAR(number(log[1]), 203.718321488647, 1e-9);
    EXPECT_EQ(number(log[2]), 1e5);
    EXPECT_NEAR(number(log[3]), 12.5, 1e-12);
    EXPECT_TRUE(con.lines().empty());

    Console none;
    P.TXMOMI = 1e5f;
    NOTIONALCURRENTREPORT(none.ctx, true, P, 12.5f);
    EXPECT_TRUE(none.logLines().empty());
    EXPECT_EQ(none.lines(), (Lines{"", "  ERROR >>>>> No data in file. <<<<<"}));

    Console zero;
    P.TXMOMI = -1e5f;
    NOTIONALCURRENTREPORT(zero.ctx, false, P, 0.0f);
    EXPECT_EQ(zero.logLines().size(), 2u);
}
