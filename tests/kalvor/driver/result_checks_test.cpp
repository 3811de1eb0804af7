// Results that come out not finite from finite values stop the run where they are formed,
// naming the station (or the value), before a report or a model write holds them: the
// forward response, the response after an update, the response and background a fit leaves,
// the misfit sums, and the parameter weights.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "driver_support.hpp"
#include "loop_rig.hpp"

namespace kalvor_driver_test {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// Two stations of one datum each, at (1000, 5000) and (1100, 5200) with the origin (500, 1000).
void two_stations(LoopRig& r) {
    auto& s = r.st.s;
    s.NSTAT = s.ND = s.NDBT = 2;
    s.X0 = 500.0;
    s.Y0 = 1000.0;
    for (auto* a : {&r.st.resp.BX, &r.st.resp.BY, &r.st.resp.BZ, &r.st.resp.BT}) a->resize(2, 0.0);
    r.st.resp.BACKG.resize(2, 3, 0.0);
    r.st.obs.GOBS.resize(3, 1.0);
    r.st.obs.SD.resize(3, 1.0);
    r.st.pts.XG.resize(2);
    r.st.pts.YG.resize(2);
    r.st.pts.XG(1) = 500.0;
    r.st.pts.YG(1) = 4000.0;
    r.st.pts.XG(2) = 600.0;
    r.st.pts.YG(2) = 4200.0;
}

const Strings STATION_1 = {"      Station at X=   1000.00000000000        Y=   5000.00000000000     "};
const Strings STATION_2 = {"      Station at X=   1100.00000000000        Y=   5200.00000000000     "};

TEST(ResultChecks, FirstNonFiniteResultStopsTheRun) {
    struct Case {
        const char* what;
        std::function<void(LoopRig&)> set;   // the values and stand-ins of the case
        std::function<void(LoopRig&)> step;  // the step that forms the result
        std::string message;
        Strings where;
        std::size_t reports = 0;  // passes reported (and models written) before the result was formed
    };
    const auto misfit = [](LoopRig& r) { kalvor::driver::compute_misfit(r.st, r.io); };
    // The background fit of a half-space model (EHSSUSC), its stand-in given by the case.
    const auto halfSpaceFit = [](LoopRig& r, std::function<void(double& C, double& DC)> fit) {
        r.st.s.ISTYLE = -2;
        r.st.s.BDEN = 10.0;
        r.st.hooks.EHSSUSC = [fit](double& C, double& DC, double&, double&, double&) { fit(C, DC); };
    };
    const Case cases[] = {
        {"forward calculation",
         [](LoopRig& r) {
             r.iterations(0);
             r.st.hooks.FWD_TEM = [&r](int) { r.st.resp.BZ(2) = Inf; };
         },
         [](LoopRig& r) { kalvor::driver::full_forward_calculation(r.st, r.io, r.opt); },
         " **** ERROR: the computed response at station           2  is not finite.", STATION_2},
        {"background of the forward calculation",
         [](LoopRig& r) {
             r.iterations(0);
             r.forward = {0.0};
             r.st.resp.BACKG(1, 2) = Inf;  // a reload scaled it
         },
         [](LoopRig& r) { kalvor::driver::full_forward_calculation(r.st, r.io, r.opt); },
         " **** ERROR: the background response at station           1  is not finite.", STATION_1},
        {"linearised update",
         [](LoopRig& r) {
             r.iterations(3);
             r.forward = {5.0};
             r.updates = {NaN};
         },
         [](LoopRig& r) { r.run(); },
         " **** ERROR: the computed response at station           1  is not finite.", STATION_1, 1},
        {"response summary",
         [](LoopRig& r) {
             r.st.resp.BT(1) = r.st.obs.GOBS(1) = 1.5e308;
             r.st.resp.BT(2) = r.st.obs.GOBS(2) = 1.5e308;
         },
         misfit, " **** ERROR: the response sum at station           2  is not finite.", STATION_2},
        {"misfit sum", [](LoopRig& r) { r.st.obs.GOBS(2) = 1e200; }, misfit,
         " **** ERROR: the misfit sum at station           2  is not finite.", STATION_2},
        {"normalised residual", [](LoopRig& r) { r.st.obs.SD(1) = 1e-310; }, misfit,
         " **** ERROR: the misfit sum at station           1  is not finite.", STATION_1},
        {"background left by a fit",
         [halfSpaceFit](LoopRig& r) { halfSpaceFit(r, [&r](double&, double&) { r.st.resp.BACKG(2, 3) = Inf; }); },
         misfit, " **** ERROR: the background response at station           2  is not finite.", STATION_2},
        {"half-space property of a fit",
         [halfSpaceFit](LoopRig& r) { halfSpaceFit(r, [](double& C, double&) { C = 1e308; }); }, misfit,
         " **** ERROR: the fitted half-space property is not finite.", {}},
        {"DC shift of a fit", [halfSpaceFit](LoopRig& r) { halfSpaceFit(r, [](double&, double& DC) { DC = NaN; }); },
         misfit, " **** ERROR: the fitted DC shift is not finite.", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoopRig r;
        two_stations(r);
        c.set(r);
        try {
            c.step(r);
            ADD_FAILURE() << "no stop";
            continue;
        } catch (const common::FatalStop& stop) {
            EXPECT_EQ(stop.status(), 1);
        }
        Strings want = {"  ", c.message};
        want.insert(want.end(), c.where.begin(), c.where.end());
        want.push_back(" **** STOP called ****");
        EXPECT_EQ(tail(r.console.lines(), want.size()), want);
        EXPECT_EQ(tail(r.log.lines(), want.size()), want);
        // Nothing reached a report or the output model.
        std::size_t reports = 0;
        for (const auto& l : r.log.lines()) reports += l.rfind(" After ", 0) == 0 ? 1 : 0;
        EXPECT_EQ(reports, c.reports);
        EXPECT_EQ(r.writes.size(), c.reports);
    }
}

// Finite results pass every check unchanged, the largest finite values included.
TEST(ResultChecks, FiniteResultsPass) {
    LoopRig r;
    two_stations(r);
    r.st.resp.BT(1) = r.st.obs.GOBS(1) = 1.5e308;
    r.st.resp.BT(2) = r.st.obs.GOBS(2) = -1.5e308;
    r.st.resp.BACKG(2, 3) = std::numeric_limits<double>::max();
    kalvor::driver::compute_misfit(r.st, r.io);
    EXPECT_EQ(r.st.loop.CHI2, 0.0);
    EXPECT_TRUE(r.console.lines().empty());
}

}  // namespace
}  // namespace kalvor_driver_test
