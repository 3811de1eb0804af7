// The misfit step: the measures against a hand computation, data without a standard
// deviation, and the choice among the six background fits with the background taken off
// and put back around them (stand-in fits).
#include <gtest/gtest.h>

#include <cmath>

#include "loop_rig.hpp"

namespace kalvor_driver_test {
namespace {

using kalvor::driver::compute_misfit;
using kalvor::driver::report_iteration;
using kalvor::driver::test_outcome;

// Two stations of one channel each, response BT and observed GOBS, standard deviations SD.
void two_data(LoopRig& r, std::vector<double> BT, std::vector<double> GOBS, std::vector<double> SD) {
    auto& s = r.st.s;
    s.NSTAT = s.ND = s.NDBT = 2;
    for (auto* a : {&r.st.resp.BX, &r.st.resp.BY, &r.st.resp.BZ}) a->resize(2, 0.0);
    r.st.resp.BT.resize(2);
    r.st.resp.BACKG.resize(2, 3, 0.0);
    r.st.obs.GOBS.resize(3, 0.0);
    r.st.obs.SD.resize(3, 0.0);
    for (int i = 1; i <= 2; ++i) {
        r.st.resp.BT(i) = BT[i - 1];
        r.st.obs.GOBS(i) = GOBS[i - 1];
        r.st.obs.SD(i) = SD[i - 1];
    }
}

// GOBS = (3, -4), BT = 0, SD 5: normalised residuals 0.6 and -0.8, so CHI2 = (0.36 + 0.64)/2,
// L1 = sqrt(pi/2) (0.6 + 0.8)/2 and RMS = sqrt(2/1 * (9 + 16)/2).
TEST(Misfit, MeasuresAndReport) {
    LoopRig r;
    r.iterations(0);
    two_data(r, {0, 0}, {3, -4}, {5, 5});
    compute_misfit(r.st, r.io);
    const auto& L = r.st.loop;
    EXPECT_DOUBLE_EQ(L.CHI2, 0.5);
    EXPECT_DOUBLE_EQ(L.l1_misfit, std::sqrt(std::acos(-1.0) / 2) * 0.7);
    EXPECT_DOUBLE_EQ(L.rms_misfit, 5.0);
    EXPECT_DOUBLE_EQ(r.st.d.B(1), 0.6);
    EXPECT_DOUBLE_EQ(r.st.d.B(2), -0.8);
    r.log.clear();
    report_iteration(r.st, r.io);
    const Strings lines = {" After    0 iterations:  DC shift =    0.00   RMS misfit =     5.00  pTms/A",
                           " L1 misfit = 0.877320E+00   L2 (chi-squared) misfit = 0.500000E+00",
                           " Expected value = 1 for both L1 & L2"};
    EXPECT_EQ(r.console.lines(), (Strings{"  ", " ********* ITER =   0", lines[0], lines[1], lines[2]}));
    const Strings log = r.log.lines();
    ASSERT_EQ(log.size(), 5u);  // the ITER header is not logged
    EXPECT_EQ(Strings(log.begin(), log.begin() + 3), lines);
    EXPECT_EQ(log[4], " " + std::string(73, '-'));
}

TEST(Misfit, SingleDatumRmsIsTheResidual) {
    LoopRig r;
    r.st.resp.BT(1) = 7.5;
    r.st.obs.GOBS(1) = 4.0;
    r.st.obs.SD(1) = 2.0;
    compute_misfit(r.st, r.io);
    EXPECT_DOUBLE_EQ(r.st.loop.rms_misfit, 3.5);
    EXPECT_DOUBLE_EQ(r.st.loop.CHI2, 1.75 * 1.75);
}

// A datum with SD 0 adds 0 to CHI2 and the L1 sum, whose divisor stays ND; the RMS misfit
// counts it. With no SD at all the misfits are 0 and the data are not fitted.
TEST(Misfit, ZeroStandardDeviation) {
    {
        LoopRig r;
        two_data(r, {0, 0}, {3, 4}, {0, 2});
        compute_misfit(r.st, r.io);
        EXPECT_DOUBLE_EQ(r.st.loop.CHI2, 2.0);
        EXPECT_DOUBLE_EQ(r.st.loop.l1_misfit, 1.2533141373155001);
        EXPECT_DOUBLE_EQ(r.st.loop.rms_misfit, 5.0);
        EXPECT_EQ(r.st.d.B(1), 0.0);
        EXPECT_EQ(r.st.loop.no_weighted_data, 0);
    }
    LoopRig r;
    r.iterations(0);
    r.st.obs.SD(1) = 0.0;
    r.forward = {3.0};
    r.run();
    EXPECT_EQ(r.st.loop.CHI2, 0.0);
    EXPECT_EQ(r.st.loop.l1_misfit, 0.0);
    EXPECT_EQ(r.states(), "A B R1 R2 O D G P F END");
    EXPECT_EQ(r.messages(), Strings{"   ****** Forward model calculation complete ******"});
    const Strings log = r.log.lines();
    EXPECT_EQ(std::count(log.begin(), log.end(),
                         " **** WARNING:           1 data have standard deviation 0: they add 0 to the L1 and L2 misfits"),
              1);
    EXPECT_EQ(std::count(log.begin(), log.end(),
                         " L1 misfit = 0.000000E+00   L2 (chi-squared) misfit = 0.000000E+00"),
              1);
}

// The target: an L1 misfit or an L2 misfit of exactly 1.0 is reached.
TEST(Misfit, TargetAtExactlyOne) {
    struct Case {
        double L1, CHI2;
        bool reached;
    };
    for (const auto& c : {Case{1.0, 5.0, true}, Case{5.0, 1.0, true}, Case{1.0000000000000002, 1.0000000000000002, false}}) {
        LoopRig r;
        r.iterations(0);
        r.st.loop.IFWD = 1;
        r.st.loop.l1_misfit = c.L1;
        r.st.loop.CHI2 = c.CHI2;
        const auto next = test_outcome(r.st, r.io);
        EXPECT_EQ(next == LOOP_STATE::END, c.reached);
    }
}

// The background fits. Station 1 has the background (1, 2, 3) at scale C = 2 and the
// response BX, BY, BZ = (10, 20, 30); each stand-in records what it saw and returns
// C = 3 (EHS_NONLIN: C = 1 with BACKG doubled).
struct FitCase {
    std::string name;
    int ISTYLE, IDH, ILINEAR, NCH;
    double FG_FACT, T1, T2, BDEN;
    std::string called;       // the fit that runs ("" none)
    double seenBX;            // BX when it ran
    double endBX;             // BX after the step
    bool ehsLogged;
    int ifit = -1;            // IFIT of OPT_FG
};

TEST(Misfit, BackgroundFits) {
    const std::vector<FitCase> cases = {
        {"field factor with the background", -2, 0, 1, 1, 2.0, 1, -1, 10, "OPT_FG", 8, 8, false, 1},
        {"projected, window: EHSDENS2", -2, -4, 0, 1, -1, 0.1, 1.0, 10, "EHSDENS2", 10, 10, true},
        {"projected, no window: EHSDENS", -3, -4, 0, 1, -1, 1, -1, 10, "EHSDENS", 10, 10, true},
        {"projected (IDH -5): EHSDENS", -2, -5, 0, 1, -1, 0.1, 1.0, 10, "EHSDENS", 10, 10, true},
        {"per-station conductivity", -2, 0, 0, 2, -1, -1, -2, 10, "FIND_SIG", 8, 8, true},
        {"window: EHS_NONLIN", -2, 0, 0, 1, -1, 0.1, 1.0, 10, "EHS_NONLIN", 8, 10, true},
        {"no window: EHSSUSC", -2, 0, 0, 1, -1, 1, -1, 10, "EHSSUSC", 8, 11, true},
        {"background fixed, field factor", 0, 0, 1, 1, 2.0, 1, -1, 10, "OPT_FG", 8, 10, false, 0},
        {"background fixed, none", 0, 0, 0, 1, 2.0, 1, -1, 10, "", 0, 10, false},
        {"no half-space", -2, 0, 0, 1, -1, 1, -1, 0.0005, "", 0, 10, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopRig r;
        auto& s = r.st.s;
        s.ISTYLE = c.ISTYLE;
        s.IDH = c.IDH;
        s.ILINEAR = c.ILINEAR;
        s.NCH = s.NCOMP = c.NCH;
        s.ND = s.NDBT = c.NCH;
        s.FG_FACT = c.FG_FACT;
        s.T1 = c.T1;
        s.T2 = c.T2;
        s.BDEN = c.BDEN;
        s.EHSFIX = 0;
        r.st.obs.GOBS.resize(3, 0.0);
        r.st.obs.SD.resize(3, 1.0);
        r.st.obs.GOBS(1) = 3.0;
        r.st.obs.GOBS(2) = 4.0;
        r.st.obs.SD(1) = 1.0;
        r.st.obs.SD(2) = 2.0;
        r.st.resp.BT.resize(2, 0.0);
        auto& b = r.st.resp;
        b.BX(1) = 10;
        b.BY(1) = 20;
        b.BZ(1) = 30;
        b.BACKG(1, 1) = 1;
        b.BACKG(1, 2) = 2;
        b.BACKG(1, 3) = 3;
        r.st.loop.C = 2.0;
        std::string called;
        double seenBX = 0, sig2 = 0;
        int ifit = -1;
        std::vector<double> sig;
        auto& h = r.st.hooks;
        h.OPT_FG = [&](int, int, double& C, int IFIT) {
            called += "OPT_FG";
            seenBX = b.BX(1);
            ifit = IFIT;
            if (IFIT != 0) C = 3.0;  // the factor alone leaves the background scale
        };
        h.EHSDENS2 = [&](double& C, double, double&, double&, double&, double SIG2) {
            called += "EHSDENS2";
            seenBX = b.BX(1);
            sig2 = SIG2;
            C = 3.0;
        };
        h.EHSDENS = [&](double& C, double&, double&, double&, double&) {
            called += "EHSDENS";
            seenBX = b.BX(1);
            C = 3.0;
        };
        h.FIND_SIG = [&](double AMP, double AMPSD, int NCH, int ILOOP, int IPOINT, double& RES, double& SIG) {
            called += "FIND_SIG";
            seenBX = b.BX(1);
            EXPECT_DOUBLE_EQ(AMP, 5.0);
            EXPECT_DOUBLE_EQ(AMPSD, std::sqrt(5.0));
            EXPECT_EQ(NCH, 2);
            EXPECT_EQ(ILOOP, 1);
            EXPECT_EQ(IPOINT, 1);
            EXPECT_EQ(s.T1, 1.0);  // positive for the search
            EXPECT_EQ(s.T2, 2.0);
            sig.push_back(SIG);
            RES = 4.5;
            SIG = 0.02;
        };
        h.EHS_NONLIN = [&](double& C, double&, double&, double&) {
            called += "EHS_NONLIN";
            seenBX = b.BX(1);
            C = 1.0;
            b.BACKG(1, 1) = 2.0;  // the background at the fitted conductivity
        };
        h.EHSSUSC = [&](double& C, double&, double&, double&, double&) {
            called += "EHSSUSC";
            seenBX = b.BX(1);
            C = 3.0;
        };
        compute_misfit(r.st, r.io);
        EXPECT_EQ(called, c.called);
        if (!c.called.empty()) {
            EXPECT_EQ(seenBX, c.seenBX);
        }
        EXPECT_EQ(b.BX(1), c.endBX);
        const Strings log = r.log.lines();
        const bool logged = std::any_of(log.begin(), log.end(), [](const std::string& l) {
            return l.rfind(" EHS property =", 0) == 0;
        });
        EXPECT_EQ(logged, c.ehsLogged);
        if (c.ifit >= 0) {
            EXPECT_EQ(ifit, c.ifit);
        }
        if (c.called == "EHSDENS2") {
            EXPECT_DOUBLE_EQ(sig2, 0.001 * 2.0 * 10);
        }
        if (c.called == "FIND_SIG") {
            EXPECT_EQ(sig, std::vector<double>{0.01});  // BDEN/1000
            EXPECT_EQ(s.T1, -1.0);
            EXPECT_EQ(s.T2, -2.0);
            // Only the station's two channels: amplitude and model amplitude.
            EXPECT_EQ(b.BT(1), 5.0);
            EXPECT_EQ(b.BT(2), 4.5);
            EXPECT_EQ(r.st.loop.CHI2, 0.0);
            EXPECT_EQ(r.st.d.B(1), -2.0);  // (3 - 5)/1
        }
    }
}

// The projected fits take one datum per station; with more channels the run stops.
TEST(Misfit, ProjectedFitNeedsOneChannel) {
    LoopRig r;
    auto& s = r.st.s;
    s.ISTYLE = -2;
    s.BDEN = 10;
    s.IDH = -4;
    s.NCH = s.NCOMP = 2;
    s.ND = s.NDBT = 2;
    r.st.obs.GOBS.resize(3, 0.0);
    r.st.obs.SD.resize(3, 1.0);
    r.st.resp.BT.resize(2, 0.0);
    r.st.hooks.EHSDENS = [](double&, double&, double&, double&, double&) { FAIL() << "fit ran"; };
    try {
        compute_misfit(r.st, r.io);
        FAIL() << "no stop";
    } catch (const common::FatalStop& e) {
        EXPECT_EQ(e.status(), 1);
    }
    const Strings want = {"  ", " **** Background fit with IDH =          -4 needs one channel per station: NCH =           2",
                          " **** STOP called ****"};
    EXPECT_EQ(r.console.lines(), want);
    const Strings log = r.log.lines();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(Strings(log.end() - 3, log.end()), want);
}

}  // namespace
}  // namespace kalvor_driver_test
