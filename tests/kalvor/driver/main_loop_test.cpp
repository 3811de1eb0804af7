// The main loop as a state machine: each scenario scripts the responses of the forward
// calculations and updates and checks the states entered, the outcome lines, the model
// writes, the reloads and the counters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "loop_rig.hpp"

namespace kalvor_driver_test {
namespace {

// Each constant is a console line, matched exactly, that the rig's messages() keeps: star lines
// without "ITER =", the announcements and the final misfit line.
const std::string SUCCESS = "  *********** Successful inversion: model is acceptable! ***********";
const std::string ACCEPTABLE = "  *********** Model is acceptable! ***********";
const std::string COMPLETE = "   ****** Forward model calculation complete ******";
const std::string INSUFFICIENT = "   ****** Insufficient iterations: Target misfit not yet achieved ******";
const std::string NOT_YET = "   ****** Target misfit not yet achieved ************";
const std::string STALLED = "  *********** Stalled inversion ***********";
const std::string FINAL_FWD = "  Final forward calculation ...";
const std::string BEGIN_FINAL = "  Begin final forward calculation ...";
const std::string BEGIN_FWD = "  Begin forward calculation ...";
const std::string AFTER = "     ...(after stall, trigger, or when due in subset inversion) ...";

// Builds the final misfit line from fields already padded as printed. For example, r = 1.2 gives
// RMS "     1.20" and L2 1.2² = 1.44, so the field is " 0.144000E+01".
std::string best(const std::string& rms, const std::string& chi2) {
    return " Final RMS misfit =" + rms + " pTms/A   Final L2 misfit =" + chi2;
}

// One case: setup scripts the rig, and states, messages and writes are compared with the rig's
// trace, its filtered console lines and the ITER_COUNT at each model write.
struct Scenario {
    std::string name;
    std::function<void(LoopRig&)> setup;
    std::string states;
    Strings messages;
    std::vector<int> writes;
    // Optional extra checks, run only when set.
    std::function<void(const LoopRig&)> check = nullptr;
};

// One pass of an iteration without sensitivities: update, misfit, report, outcome, gate.
const std::string ITERATION = "U B R1 R2 O G";

TEST(MainLoop, Scenarios) {
    const std::vector<Scenario> scenarios = {
        {"forward, target reached",
         [](LoopRig& r) {
             // With ITMAX 0 there is no update. The one forward value 0.5 makes the response 0.5,
             // so CHI2 is 0.25, which is expected to meet the target at once.
             r.iterations(0);
             r.forward = {0.5};
         },
         "A B R1 R2 O END",
         {SUCCESS},
         {0},
         [](const LoopRig& r) {
             // One forward calculation, one hybrid set-up and one boundary load are made for the
             // single pass.
             EXPECT_EQ(r.fwdTem, 1);
             EXPECT_EQ(r.hybrid, 1);
             EXPECT_EQ(r.loadZs, 1);
             EXPECT_EQ(r.primary, 1);  // no heterogeneous cells: PROP_MIN stays 1e10
         }},
        {"forward, target reached, IBACKG 1",
         [](LoopRig& r) {
             r.iterations(0);
             // Only IBACKG changes from the case above, and it swaps the success line for the
             // plain acceptable line.
             r.st.s.IBACKG = 1;
             r.forward = {0.5};
         },
         "A B R1 R2 O END",
         {ACCEPTABLE},
         {0}},
        {"forward from the stored response (IBACKG 2)",
         [](LoopRig& r) {
             r.iterations(0);
             r.st.s.IBACKG = 2;
             // No forward value is scripted. The preset BT of 0.5 is the response judged, and the
             // checks confirm that FWD_TEM is never called and IFWD stays 0.
             r.st.resp.BT(1) = 0.5;
         },
         "A B R1 R2 O END",
         {ACCEPTABLE},
         {0},
         [](const LoopRig& r) {
             EXPECT_EQ(r.fwdTem, 0);
             EXPECT_EQ(r.st.loop.IFWD, 0);
         }},
        {"forward, not fitted",
         [](LoopRig& r) {
             r.iterations(0);
             // A response of 3 gives CHI2 9, which misses the target. With no iterations allowed,
             // the loop goes straight to the gate, reload and final steps.
             r.forward = {3.0};
         },
         "A B R1 R2 O D G P F END",
         {COMPLETE},
         {0},
         [](const LoopRig& r) {
             EXPECT_EQ(r.stepD, 0);  // skipped: the iterations are used up
             const Strings con = r.console.lines();
             // The outcome is framed by blank lines as the last three console lines.
             EXPECT_EQ(Strings(con.end() - 3, con.end()), (Strings{"  ", COMPLETE, "  "}));
             EXPECT_EQ(r.log.lines().back(), "  ");  // the report's blank line: nothing of the status
         }},
        {"target reached right after an update",
         [](LoopRig& r) {
             r.iterations(5);
             // The first forward value of 3 forces an update. The update's 0.5 reaches the target,
             // so a final forward calculation (0.5) follows, and iteration 1 is written twice.
             r.forward = {3.0, 0.5};
             r.updates = {0.5};
         },
         "A B R1 R2 O W D G U B R1 R2 O A B R1 R2 O END",
         {BEGIN_FINAL, SUCCESS},
         {0, 1, 1},
         [](const LoopRig& r) {
             EXPECT_EQ(r.inverts, std::vector<int>{1});
             EXPECT_EQ(r.afterForward, (std::vector<int>{0, 1}));  // raised to 2, counted once
             EXPECT_EQ(r.stepW, 1);
             EXPECT_EQ(r.stepD, 1);
         }},
        {"all iterations used, no stall",
         [](LoopRig& r) {
             r.iterations(2);
             // Two updates (2.0 and 1.5) use up ITMAX 2. After the reload, the final forward value
             // 1.2 is what the final line reports: RMS 1.20 and L2 1.44.
             r.forward = {3.0, 1.2};
             r.updates = {2.0, 1.5};
         },
         "A B R1 R2 O W D G U B R1 R2 O G U B R1 R2 O G P A B R1 R2 O G P F END",
         {FINAL_FWD, INSUFFICIENT, best("     1.20", " 0.144000E+01")},
         {0, 1, 2, 2},
         [](const LoopRig& r) {
             EXPECT_EQ(r.reloadHeaders, 1);
             EXPECT_EQ(r.reloadBodies, 1);
             // Misfits follow a forward calculation only at iteration 0 and at the final one,
             // numbered 2.
             EXPECT_EQ(r.afterForward, (std::vector<int>{0, 2}));
         }},
        {"stall",
         [](LoopRig& r) {
             // The single update is judged stalled. The final model write is numbered 5, the full
             // ITMAX, although only iteration 1 ran.
             r.iterations(5);
             r.forward = {3.0, 2.5};
             r.updates = {2.99};  // L2 misfit 8.9401 after 9: 0.67 % change
         },
         "A B R1 R2 O W D G U B R1 R2 O G P A B R1 R2 O G P F END",
         {STALLED, best("     2.99", " 0.894010E+01"), FINAL_FWD, INSUFFICIENT, best("     2.50", " 0.625000E+01")},
         {0, 1, 5},
         [](const LoopRig& r) {
             EXPECT_EQ(r.reloadHeaders, 1);
             // ITSAVE is -1 on entering the reload step after the stall.
             EXPECT_EQ(r.itsaveAtP.front(), -1);
             // The stalled block: blank, message, blank and the best misfit on the console;
             // blank and message alone in the log.
             const Strings con = r.console.lines();
             // Locates the stall message so the lines around it can be compared.
             const auto at = std::find(con.begin(), con.end(), STALLED);
             ASSERT_NE(at, con.end());
             EXPECT_EQ(Strings(at - 1, at + 3), (Strings{"  ", STALLED, "  ", best("     2.99", " 0.894010E+01")}));
             const Strings log = r.log.lines();
             const auto la = std::find(log.begin(), log.end(), STALLED);
             ASSERT_NE(la, log.end());
             EXPECT_EQ(*(la - 1), "  ");
             // The best-misfit line after a stall is written to the console only.
             EXPECT_EQ(std::count(log.begin(), log.end(), best("     2.99", " 0.894010E+01")), 0);
         }},
        {"stall with IBACKG 1: the block, then the final status (no forward calculation)",
         [](LoopRig& r) {
             r.iterations(5);
             r.st.s.IBACKG = 1;
             // With IBACKG 1 there is no final forward calculation. The final status therefore
             // repeats the stalled update's misfit, 2.99 and 8.9401.
             r.forward = {3.0};
             r.updates = {2.99};
         },
         "A B R1 R2 O W D G U B R1 R2 O G P F END",
         {STALLED, best("     2.99", " 0.894010E+01"), INSUFFICIENT, best("     2.99", " 0.894010E+01")},
         {0, 1},
         [](const LoopRig& r) { EXPECT_EQ(r.reloadHeaders, 0); }},
        {"contact geometry with IBACKG 1 that stalls: the forward calculation belongs to its update",
         [](LoopRig& r) {
             r.iterations(5);
             // ILD 2 makes each update run a forward calculation (A) instead of a linearised
             // response, so the second forward value, 2.99, is the update's result and stalls
             // against 3.
             r.st.s.ILD = 2;
             r.st.s.IBACKG = 1;
             r.forward = {3.0, 2.99};
         },
         "A B R1 R2 O W D G U A B R1 R2 O G P F END",
         {STALLED, best("     2.99", " 0.894010E+01"), INSUFFICIENT, best("     2.99", " 0.894010E+01")},
         {0, 1},
         [](const LoopRig& r) {
             EXPECT_EQ(r.afterForward, (std::vector<int>{0, 1}));  // the update is counted
             EXPECT_EQ(r.reloadHeaders, 0);
             const Strings con = r.console.lines();
             EXPECT_EQ(Strings(con.end() - 5, con.end()),
                       (Strings{"  ", INSUFFICIENT, "  ", best("     2.99", " 0.894010E+01"), "  "}));
         }},
        {"stall in the first pass after a forward calculation",
         [](LoopRig& r) {
             r.iterations(2);
             r.forward = {3.0, 1.5};
             // The final forward value of 1.5 equals the last update's 1.5. The trace ends after
             // that outcome with no further gate, and no status line follows FINAL_FWD.
             r.updates = {2.0, 1.5};
         },
         "A B R1 R2 O W D G U B R1 R2 O G U B R1 R2 O G P A B R1 R2 O END",
         {FINAL_FWD},
         {0, 1, 2, 2}},
        {"stall at iteration 100 is the trigger",
         [](LoopRig& r) {
             r.iterations(200);
             r.forward = {1000.0, 5.0};
             // Each update scales the response by 0.98, so CHI2 falls by 3.96 % every time. The
             // hundredth update repeats the ninety-ninth, giving no change, and at iteration 100
             // that is reported as the trigger.
             for (int k = 1; k <= 99; ++k) r.updates.push_back(1000.0 * std::pow(0.98, k));
             r.updates.push_back(r.updates.back());
         },
         "A B R1 R2 O W D G " + repeat(ITERATION, 100) + " P A B R1 R2 O G P F END",
         {"  *********** Trigger ***********", FINAL_FWD, INSUFFICIENT, best("     5.00", " 0.250000E+02")},
         [] {
             std::vector<int> w;
             for (int k = 0; k <= 99; ++k) w.push_back(k);  // not at 100: no improvement
             // The final write is numbered ITMAX, 200.
             w.push_back(200);
             return w;
         }(),
         [](const LoopRig& r) {
             EXPECT_EQ(r.reloadHeaders, 0);
             ASSERT_EQ(r.itsaveAtP.size(), 2u);
             EXPECT_EQ(r.itsaveAtP[0], -1);
             EXPECT_EQ(r.reloadAtP[0], 0);
             // CHI2MIN is still 1e10 on the first entry to the reload step.
             EXPECT_EQ(r.chi2minAtP[0], 1e10);
         }},
        {"periodic forward calculations every 3 iterations",
         [](LoopRig& r) {
             r.iterations(20);
             // ITRUN 3 with PERIODIC set triggers a forward calculation after iterations 3 and 6.
             // Those iterations are written twice: after the update and after the forward
             // calculation.
             r.st.d.ITRUN = 3;
             r.st.d.PERIODIC = 1.0;
             r.forward = {100.0, 72.0, 50.0, 0.5};
             r.updates = {90.0, 81.0, 72.9, 65.0, 58.0, 52.0, 0.5};
         },
         "A B R1 R2 O W D G U B R1 R2 O G " + repeat(ITERATION, 2) +
             " P A B R1 R2 O D G U B R1 R2 O G " + repeat(ITERATION, 2) +
             " P A B R1 R2 O D G U B R1 R2 O A B R1 R2 O END",
         {"  *********** Triggered forward model calculation ***********", BEGIN_FWD, AFTER,
          "  *********** Triggered forward model calculation ***********", BEGIN_FWD, AFTER, BEGIN_FINAL, SUCCESS},
         {0, 1, 2, 3, 3, 4, 5, 6, 6, 7, 7},
         [](const LoopRig& r) {
             EXPECT_EQ(r.inverts, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
             EXPECT_EQ(r.afterForward, (std::vector<int>{0, 3, 6, 7}));
             // The saved iteration at each reload is the one just completed by periodic forward
             // calculation.
             EXPECT_EQ(r.itsaveAtP, (std::vector<int>{3, 6}));
             EXPECT_EQ(r.reloadHeaders, 0);
             EXPECT_EQ(r.stepD, 3);
             const Strings log = r.log.lines();
             EXPECT_EQ(std::count(log.begin(), log.end(), AFTER), 2);
         }},
        {"subset inversion",
         [](LoopRig& r) {
             // Forward calculations fall after iterations 3 and 6 and at the end (8). The last
             // value, 40, gives RMS 40.00 and L2 1600.
             subset_inversion(r);
             r.forward = {100.0, 70.0, 50.0, 40.0};
         },
         "A B R1 R2 O W D G U B R1 R2 O G U B R1 R2 O G P A B R1 R2 O W D G U B R1 R2 O G U B R1 R2 O G P "
         "A B R1 R2 O W D G U B R1 R2 O G P A B R1 R2 O G P F END",
         {"  *********** Select new data subset ***********", BEGIN_FWD, AFTER,
          "  *********** Select new data subset ***********", BEGIN_FWD, AFTER, FINAL_FWD, NOT_YET,
          best("    40.00", " 0.160000E+04")},
         {0, 3, 6, 8},
         [](const LoopRig& r) {
             EXPECT_EQ(r.afterForward, (std::vector<int>{0, 3, 6, 8}));  // no decrement
             EXPECT_EQ(r.reloadHeaders, 1);
             EXPECT_EQ(r.stepW, 3);
             // The expected values match the all-data records. The first record gives the position
             // 10, 20, 30 and the 7 and 3 checked in IA(2) and LIX_STAT(1); the second gives the
             // four loop vertices.
             EXPECT_EQ(r.st.pts.XG(1), 10.0);
             EXPECT_EQ(r.st.pts.ZG(1), 30.0);
             EXPECT_EQ(r.st.sens.IA(1), 1);
             EXPECT_EQ(r.st.sens.IA(2), 7);
             EXPECT_EQ(r.st.pts.LIX_STAT(1), 3);
             EXPECT_EQ(r.st.tx.TXX(1, 2), 100.0);
             EXPECT_EQ(r.st.tx.TXY(1, 3), 100.0);
             EXPECT_EQ(r.st.tx.TXZ(1, 4), 5.0);
         }},
        // The final forward calculation (60) is worse than the model kept at the one before
        // (50): nothing is written, and the final line gives the kept model's RMS and L2.
        {"subset inversion whose final forward calculation is worse",
         [](LoopRig& r) {
             subset_inversion(r);
             // Only the final forward value changes, from 40 to 60.
             r.forward = {100.0, 70.0, 50.0, 60.0};
         },
         "A B R1 R2 O W D G U B R1 R2 O G U B R1 R2 O G P A B R1 R2 O W D G U B R1 R2 O G U B R1 R2 O G P "
         "A B R1 R2 O W D G U B R1 R2 O G P A B R1 R2 O G P F END",
         {"  *********** Select new data subset ***********", BEGIN_FWD, AFTER,
          "  *********** Select new data subset ***********", BEGIN_FWD, AFTER, FINAL_FWD, NOT_YET,
          best("    50.00", " 0.250000E+04")},
         {0, 3, 6},
         [](const LoopRig& r) {
             EXPECT_EQ(r.afterForward, (std::vector<int>{0, 3, 6, 8}));
             EXPECT_EQ(r.log.lines().back(), best("    50.00", " 0.250000E+04"));
         }},
        {"heterogeneous units created (-13)",
         [](LoopRig& r) { r.iterations(-13); },
         "A B R2 O A B R2 O END",
         {"  *********** Heterogeneous unit(s) created! ***********"},
         {0, 1},
         [](const LoopRig& r) {
             EXPECT_EQ(r.fwdTem, 0);
             EXPECT_EQ(r.st.s.ITER_COUNT, 1);
         }},
        {"ITMAX0 -50: no message", [](LoopRig& r) { r.iterations(-50); }, "A B R2 O A B R2 O END", {}, {0, 1}},
        {"conductivity weights (-4)",
         [](LoopRig& r) { r.iterations(-4); },
         "A B R2 O A B R2 O END",
         {"  ****** Conductivity weights applied to heterogeneous unit(s)! ******"},
         {0, 1},
         [](const LoopRig& r) {
             // The log's version of the message carries more stars than the console's.
             EXPECT_EQ(r.log.lines().back(),
                       "  *********** Conductivity weights applied to heterogeneous unit(s)! ***********");
         }},
        {"contact geometry with IBACKG 1: a forward calculation after every update",
         [](LoopRig& r) {
             // No updates are scripted. Each of the two updates is a forward calculation (2.5,
             // then 2.0), so the boundaries are reloaded three times in all.
             r.iterations(2);
             r.st.s.ILD = 2;
             r.st.s.IBACKG = 1;
             r.forward = {3.0, 2.5, 2.0};
         },
         "A B R1 R2 O W D G U A B R1 R2 O D G U A B R1 R2 O D G P F END",
         {INSUFFICIENT, best("     2.00", " 0.400000E+01")},
         {0, 1, 2},
         [](const LoopRig& r) {
             EXPECT_EQ(r.nu, 0u);  // no linearised update
             EXPECT_EQ(r.afterForward, (std::vector<int>{0, 1, 2}));  // every update counted
             EXPECT_EQ(r.stepD, 2);
             EXPECT_EQ(r.loadZs, 3);  // the boundaries move with every update
             const Strings con = r.console.lines();
             EXPECT_EQ(std::count(con.begin(), con.end(), "  Begin forward calculation for active model ..."), 4);
         }},
        {"linear mode without subset: no reload, no final forward calculation",
         [](LoopRig& r) {
             r.iterations(2);
             // ILINEAR 1 keeps the one starting forward calculation and then judges only
             // linearised updates. The last one, 1.5, is reported as 1.50 and 2.25.
             r.st.s.ILINEAR = 1;
             r.forward = {3.0};
             r.updates = {2.0, 1.5};
         },
         "A B R1 R2 O W D G U B R1 R2 O G U B R1 R2 O G P F END",
         {NOT_YET, best("     1.50", " 0.225000E+01")},
         {0, 1, 2},
         [](const LoopRig& r) {
             EXPECT_EQ(r.reloadHeaders, 0);
             EXPECT_EQ(r.hybrid, 0);
             EXPECT_EQ(r.loadZs, 0);
             EXPECT_EQ(r.fwdTem, 1);
         }},
    };

    // A fresh rig per scenario restarts the scripted-value indices and counters at zero.
    // SCOPED_TRACE names the failing case.
    for (const auto& sc : scenarios) {
        SCOPED_TRACE(sc.name);
        LoopRig r;
        sc.setup(r);
        r.run();
        EXPECT_EQ(r.states(), sc.states);
        EXPECT_EQ(r.messages(), sc.messages);
        EXPECT_EQ(r.writes, sc.writes);
        if (sc.check) sc.check(r);
    }
}

}  // namespace
}  // namespace kalvor_driver_test
