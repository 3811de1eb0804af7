// The transmitter waveform: half-sine sampling, the trapezoid of the ramped systems and
// its trimming, the optional waveform record and the turn-off-ramp check.
#include <cmath>
#include <random>

#include "../support/sorvane_support.hpp"
#include "common/fortran_io/record_source.hpp"
#include "sorvane/parameters/waveform.hpp"

using namespace sorvane_test;
using namespace sorvane::parameters;

// A 4 ms pulse over 10 intervals gives 400 microsecond steps; the count is expected to rise to
// 401, so DELTA = 4e-3 / 401 ≈ 9.975 microseconds, just under the 10 microsecond narrowest
// channel.
TEST(Waveform, HalfSineSampling) {
    Console con;
    AEM_PARAMETERS P;
    P.ISTEP = 0;
    P.PULSE = 4000.0f * 1.0e-6f;
    P.DTMIN = 10e-6f;
    P.IINT = 10;  // 400 microseconds: coarser than the narrowest channel
    SAMPLEHALFSINE(con.ctx, P, "job.par");
    EXPECT_EQ(P.IINT, 401);
    EXPECT_EQ(P.DELTA, P.PULSE / 401.0f);
    EXPECT_NEAR(P.DELTA, 9.975063e-6f, 1e-12f);
    const Lines log = con.logLines();
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[2], "401 time sampling intervals span the half-sine pulse");
    EXPECT_EQ(log[3], "  ");
    EXPECT_EQ(log[4].substr(0, 8), "  DELTA ");

    // Channels narrower than 1 microsecond: the limit is 1 microsecond.
    P.IINT = 10;
    // At 0.2 microseconds the 1 microsecond floor governs: 4e-3 / 1e-6 = 4000 steps, expected as
    // 4001.
    P.DTMIN = 0.2e-6f;
    SAMPLEHALFSINE(con.ctx, P, "job.par");
    EXPECT_EQ(P.IINT, 4001);

    // Other systems: computed, neither adjusted nor logged; IINT 0 leaves DELTA at 0.
    Console other;
    AEM_PARAMETERS Q;
    // ISTEP -1 is not one of the systems whose sampling is adjusted, so IINT 0 passes through
    // unchanged.
    Q.ISTEP = -1;
    Q.PULSE = 4e-3f;
    Q.DTMIN = 10e-6f;
    Q.IINT = 0;
    SAMPLEHALFSINE(other.ctx, Q, "job.par");
    EXPECT_EQ(Q.IINT, 0);
    EXPECT_EQ(Q.DELTA, 0.0f);
    EXPECT_TRUE(other.logLines().empty());
}

// Over random pulses, sampling counts and channel widths: pi / PULSE times PULSE is pi to
// single precision, and the half-sine sampling never exceeds the narrowest channel (or 1
// microsecond) beyond rounding.
TEST(Waveform, HalfSineProperties) {
    // A fixed seed keeps the 500 random cases the same on every run.
    std::mt19937 rng(7);
    // Log-uniform draws spread pulses from 50 to 2e4 and channel widths from 0.1 to 1000
    // microseconds evenly across their decades.
    std::uniform_real_distribution<double> logPulse(std::log(50.0), std::log(2e4)), logWidth(std::log(0.1), std::log(1e3));
    // The range includes zero and negative counts, which must still end with a positive IINT.
    std::uniform_int_distribution<int> iint(-3, 2000);
    for (int k = 0; k < 500; ++k) {
        Console con;
        AEM_PARAMETERS P;
        P.ISTEP = 0;
        P.NCHNL = 1;
        P.PULSE = float(std::exp(logPulse(rng)));  // microseconds
        SETPULSETIMING(con.ctx, P, "job.par");
        // The tolerance is about four single-precision epsilons of pi.
        EXPECT_NEAR(double(P.WPULSE) * double(P.PULSE), M_PI, 4 * M_PI * 1.2e-7);
        P.DTMIN = float(std::exp(logWidth(rng)) * 1e-6);
        P.IINT = iint(rng);
        SAMPLEHALFSINE(con.ctx, P, "job.par");
        // The bound is the larger of the narrowest channel and 1 microsecond, taken in single
        // precision as the code under test uses it.
        const double limit = std::max(double(P.DTMIN), double(1e-6f));
        EXPECT_GT(P.IINT, 0);
        EXPECT_LE(double(P.DELTA), limit * (1 + 1e-6)) << P.PULSE << " " << P.DTMIN;
        EXPECT_NEAR(double(P.DELTA) * P.IINT, double(P.PULSE), 1e-6 * P.PULSE);
    }
}

// With ramp-on 800, pulse 4000 and ramp-off 40 microseconds, the corners fall at 0, 0.8, 0.8 + 4 =
// 4.8 and 4.8 + 0.04 = 4.84 ms.
TEST(Waveform, TrapezoidOfTheRampedSystems) {
    Console con;
    AEM_PARAMETERS P;
    P.ISTEP = -4;
    P.RON = 800.0f;
    P.PULSE = 4000.0f * 1.0e-6f;
    P.ROFF = 40.0f;
    WAVEFORM_TRIM trim;
    auto par = common::fio::RecordSource::fromLines({"#ROTATE# 30 0 0 0"});
    SETUPWAVEFORM(con.ctx, par, P, trim);
    ASSERT_EQ(P.NWFM, 4);
    const double t[4] = {0.0, 8e-4, 4.8e-3, 4.84e-3}, c[4] = {0, 1, 1, 0};
    for (int j = 1; j <= 4; ++j) {
        EXPECT_NEAR(P.TTXI(j), t[j - 1], 1e-9);
        EXPECT_EQ(P.TXI(j), c[j - 1]);
    }
    const Lines log = con.logLines();
    EXPECT_EQ(std::count(log.begin(), log.end(), "Waveform as input"), 1);
    EXPECT_EQ(log.size(), 6u);  // the listing only: nothing trimmed
    EXPECT_TRUE(con.lines().empty());
    EXPECT_EQ(par.cursor(), 1);  // no identifier: no waveform record is looked for

    // With an identifier a following "#WAVEFORM#" record replaces the trapezoid.
    Console w;
    P.ISTEP = -5;
    P.IDFLAG = true;
    // ROFFSEC starts nonzero so that its reset to 0 by the waveform record can be seen.
    P.ROFFSEC = 4e-5;
    auto par2 = common::fio::RecordSource::fromLines({"#WAVEFORM#  'my wave file.txt'", "#ROTATE# -999"});
    SETUPWAVEFORM(w.ctx, par2, P, trim);
    EXPECT_EQ(P.NWFM, 0);
    EXPECT_EQ(P.TXWFM, "#WAVEFORM#");
    EXPECT_EQ(P.TXWFMFILE, "my wave file.txt");
    EXPECT_EQ(P.ROFFSEC, 0.0);
    EXPECT_EQ(P.ROFF, 0.0f);
    EXPECT_EQ(par2.cursor(), 2);
    // With ROFFSEC reset to 0, a first channel at time 0 lies on the ramp end and is not reported.
    P.TIMES(1) = 0.0;
    CHECKRAMPCLEARANCE(w.ctx, P);
    EXPECT_TRUE(w.lines().empty());

    // With an identifier and another record, that record stays for the rotation reader.
    Console r;
    // P still has IDFLAG set from the case above, so the non-waveform record is left unread and
    // the trapezoid is rebuilt.
    P.ISTEP = -4;
    auto par3 = common::fio::RecordSource::fromLines({"#ROTATE# -999"});
    SETUPWAVEFORM(r.ctx, par3, P, trim);
    EXPECT_EQ(P.NWFM, 4);
    EXPECT_EQ(par3.cursor(), 1);
}

TEST(Waveform, TinyTails) {
    auto run = [](const std::vector<double>& currents, Console& con, int& n, common::Array1<double>& T,
                  common::Array1<double>& I) {
        // Both arrays are sized well beyond any count used, so trimming works in place.
        T.resize(200);
        I.resize(200);
        n = int(currents.size());
        for (int j = 1; j <= n; ++j) {
            T(j) = 1e-3 * j;
            I(j) = currents[std::size_t(j - 1)];
        }
        WAVEFORM_TRIM trim;
        CHECKWAVEFORMTINYTAILS(con.ctx, n, T, I, trim);
    };
    Console con;
    int n = 0;
    common::Array1<double> T, I;
    // The expected result keeps points 2 to 5: times 2 to 5 ms shifted to start at 0, and the end
    // currents 0.005 and 0.002 written as 0.
    run({0, 0.005, 1, 1, 0.002, 0}, con, n, T, I);
    ASSERT_EQ(n, 4);
    const double t[4] = {0, 1e-3, 2e-3, 3e-3}, c[4] = {0, 1, 1, 0};
    for (int j = 1; j <= 4; ++j) {
        EXPECT_NEAR(T(j), t[j - 1], 1e-15);
        EXPECT_EQ(I(j), c[j - 1]);
    }
    const Lines report{" Tx waveform trimmed due to leading/trailing current < 0.010",
                       " points initially defined    :           6",
                       " points trimmed leading      :           1",
                       " points trimmed trailing     :           1",
                       " points remaining after trim :           4"};
    Lines expectedConsole;
    // The console copy indents every report line by four spaces except the heading, which has 'T'
    // at position 1.
    for (const auto& l : report) expectedConsole.push_back(l[1] == 'T' ? l : "    " + l);
    expectedConsole.push_back("     (see .OUT file for trimmed waveform values)");
    EXPECT_EQ(con.lines(), expectedConsole);
    const Lines log = con.logLines();
    for (std::size_t k = 0; k < report.size(); ++k) EXPECT_EQ(log[8 + k], expectedConsole[k]);
    EXPECT_EQ(log[13], "Waveform after trimming");
    // 13 log lines up to the end of the report, two heading lines, then one line per remaining
    // point.
    EXPECT_EQ(log.size(), 13u + 2 + 4);

    Console bad;
    // The run stops with only one point left, fewer than the three a waveform needs; n already
    // holds the trimmed count when the stop is thrown.
    EXPECT_THROW(run({0, 0.005, 0.001}, bad, n, T, I), common::FatalStop);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(bad.lines(), withStop({" Tx waveform trimmed due to leading/trailing current < 0.010",
                                     "     points initially defined    :           3",
                                     "     points trimmed leading      :           0",
                                     "     points trimmed trailing     :           2",
                                     "     points remaining after trim :           1",
                                     "     (see .OUT file for trimmed waveform values)",
                                     "  >>>>>ERROR: less that 3 points remain on waveform"}));
}

TEST(Waveform, RampClearance) {
    // Right-aligns an integer in 11 columns, as the ISTEP field of the message is printed.
    auto width11 = [](int v) {
        std::string s = std::to_string(v);
        return std::string(11 - s.size(), ' ') + s;
    };
    struct Case {
        int istep;
        bool idflag;
        bool reported;
    } cases[] = {{-4, false, true}, {-1, false, true}, {150, false, true}, {50, false, false}, {0, false, false},
                 {-4, true, false}};
    for (const auto& c : cases) {
        Console con;
        AEM_PARAMETERS P;
        P.ISTEP = c.istep;
        P.IDFLAG = c.idflag;
        // The single-precision product is widened so that it matches the value the code derives
        // from a 40 microsecond ramp.
        P.ROFFSEC = double(40.0f * 1.0e-6f);
        // A first channel at 30 microseconds ends before the 40 microsecond ramp-off; only ISTEP
        // -4, -1 and 150 without IDFLAG are expected to report it.
        P.TIMES(1) = 30e-6;
        CHECKRAMPCLEARANCE(con.ctx, P);
        if (!c.reported) {
            EXPECT_TRUE(con.lines().empty()) << c.istep;
            continue;
        }
        const Lines two{"  ", "  **** Error detected: IERR =         402"};
        EXPECT_EQ(con.logLines(), two);
        EXPECT_EQ(con.lines(),
                  (Lines{two[0], two[1], "  First channel time specified in PAR file ...",
                         "  ... must be later than turn-off ramp for this system (ISTEP= " + width11(c.istep) +
                             " ) ...",
                         "  ... unless #V3# identifier included on first line of PAR file"}));
    }
    // A first channel after the ramp is not reported.
    Console con;
    AEM_PARAMETERS P;
    P.ISTEP = -4;
    P.ROFFSEC = 4e-5;
    // 50 microseconds lies after the 40 microsecond ramp, so nothing is reported.
    P.TIMES(1) = 50e-6;
    CHECKRAMPCLEARANCE(con.ctx, P);
    EXPECT_TRUE(con.lines().empty());
}
