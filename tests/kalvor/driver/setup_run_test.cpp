// The set-up steps in a whole run from a control file: the state the main loop starts from
// after forward modelling, after reuse of an earlier run's response and factors, and for
// contact-geometry inversion.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "common/fortran_io/free_form.hpp"
#include "driver_support.hpp"
#include "kalvor/halfspace/initehsmom.hpp"

namespace kalvor_driver_test {
namespace {

int count_prefix(const Lines& lines, const std::string& prefix) {
    int n = 0;
    for (const auto& l : lines) n += l.rfind(prefix, 0) == 0;
    return n;
}

TEST(SetupRun, ForwardModellingLeavesTheRunReadyForItsFirstPass) {
    WorkFolder dir;
    Fixture fx;
    fx.write();
    KalvorRun run;
    run.go();
    ASSERT_FALSE(run.stopped) << run.lines().back();
    const auto& st = run.st;

    // The model and its cells: two columns of two cells.
    EXPECT_EQ(st.grid.IDSCAN.vec(), (std::vector<int>{1, 2}));
    EXPECT_EQ(st.grid.IC.vec(), (std::vector<int>{0, 2, 4}));
    EXPECT_EQ(st.s.LDH_SIZE, 4);
    // The cells (10 mS/m and the 5 mS/m base, below SMIN) carry their linear currents.
    ASSERT_EQ(st.cells.DHZ.size(), 4);
    for (int c = 1; c <= 4; ++c) EXPECT_NE(st.cells.DHZ(c), 0.0) << c;
    EXPECT_EQ(st.grid.ZL(1, 2), 250.0);
    EXPECT_TRUE(st.d.cellsNumbered);
    EXPECT_TRUE(st.f.factorOut);
    EXPECT_TRUE(std::filesystem::exists("out.mod.DMF"));
    EXPECT_EQ(st.s.ITMAX, 0);
    EXPECT_EQ(st.d.C00, 1e10);

    // The background: the half-space of 2.5 mS/m under the loop, station by station.
    for (int J = 1; J <= 2; ++J) {
        std::array<double, 3> M{};
        common::StringSink c, l;
        common::IoContext io{c, l};
        kalvor::halfspace::INITEHSMOM(M, 0.0025, 1, J, st.tx, st.pts, st.s, io);
        for (int K = 1; K <= 3; ++K) EXPECT_EQ(st.resp.BACKG(J, K), M[std::size_t(K - 1)]);
    }

    const Lines con = run.lines();
    EXPECT_TRUE(contains(con, "  Loading the active model ..."));
    EXPECT_TRUE(contains(con, "  Begin conductive half-space calculation ..."));
    EXPECT_TRUE(contains(con, "  Begin the inversion cycle ..."));
    const Lines log = read_file("out.mod.LOG");
    EXPECT_EQ(count_prefix(log, " IC_SIZE ="), 1);
    EXPECT_TRUE(contains(log, " After loading active model: NHETU is           0"));
    EXPECT_TRUE(contains(log, "  NFREE =           2   NFREE check =           2"));
}

TEST(SetupRun, ReuseOfAnEarlierRunNumbersTheCellsOnce) {
    WorkFolder dir;
    Fixture fx;
    fx.control[4] = "5 0.5";
    fx.model[8] = "2 0 0 0";  // IBACKG 2
    for (const char* r : {"   EAST NORTH ELEV RLZobs RLZcal RLZbck", "Line 1", "1050 5050 300 1.5 1.4 0.1",
                          "1150 5050 300 2.5 2.4 0.2"})
        fx.model.push_back(r);
    fx.write();
    write_file("model.mod.DMF", {" model.mod", " NG LCOUNT DHX DHY DHZ", " 0"});
    KalvorRun run;
    run.stopBeforeLoop = true;  // the state the set-up leaves
    run.go();
    ASSERT_FALSE(run.stopped) << run.lines().back();
    const auto& st = run.st;
    EXPECT_EQ(st.s.IBACKG, 2);
    EXPECT_EQ(st.s.IBACKG0, 2);
    EXPECT_EQ(st.d.LDMF, 1);
    EXPECT_EQ(st.d.LFWD, 0);
    EXPECT_TRUE(st.f.factorIn);
    EXPECT_TRUE(st.f.factorOut);
    // The response of the earlier run, from the data block.
    EXPECT_EQ(st.resp.BT(1), 1.4);
    EXPECT_EQ(st.resp.BZ(2), 2.4);
    EXPECT_EQ(st.resp.BACKG(2, 3), 0.2);

    const Lines log = read_file("out.mod.LOG");
    EXPECT_EQ(count_prefix(log, " IC_SIZE ="), 1);
    EXPECT_EQ(count_prefix(log, common::fio::freeLine("Allocating DHX,DHY,DHZ in subr. LOAD_IC(", 0, ")")), 1);
    EXPECT_EQ(st.s.LDH_SIZE, 4);

    // A single free unit (Cover): its work arrays.
    EXPECT_TRUE(contains(run.lines(), common::fio::freeLine(" Number of inversion parameters =", 1)));
    EXPECT_EQ(st.s.NPAR, 1);
    EXPECT_EQ(st.d.LACTIVE, 1);
    EXPECT_EQ(st.d.U.size1(), 2);
    EXPECT_EQ(st.d.U.size2(), 3);
    EXPECT_EQ(st.s.DELD, 1.0e6);
    EXPECT_EQ(st.sens.IA.vec(), (std::vector<int64_t>{1, 1, 1}));
}

TEST(SetupRun, ContactGeometryInversion) {
    WorkFolder dir;
    Fixture fx;
    fx.control[1] = "0 1 2";
    fx.control[4] = "5 0.5";
    fx.write();
    KalvorRun run;
    run.stopBeforeLoop = true;  // the state the set-up leaves
    run.go();
    ASSERT_FALSE(run.stopped) << run.lines().back();
    const auto& st = run.st;
    EXPECT_TRUE(contains(run.lines(), "  Number of moveable contacts =      2"));
    EXPECT_EQ(st.s.NPAR, 2);
    EXPECT_EQ(st.sens.WEIGHT.vec(), (std::vector<double>{1.0, 1.0}));
    EXPECT_EQ(st.s.NTA, st.d.NCDERIV);
    EXPECT_GT(st.s.NTA, 0);
    EXPECT_EQ(st.d.NA1, 2);
    EXPECT_EQ(st.tables.INTF_LIX.size(), 2);
    EXPECT_EQ(st.tables.SOLN.size(), 2);
}

}  // namespace
}  // namespace kalvor_driver_test
