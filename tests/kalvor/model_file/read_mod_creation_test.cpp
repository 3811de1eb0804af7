// Model body in the heterogeneous-unit creation mode: the cells of the units the control
// file lists are divided into sub-cells, each a heterogeneous cell; sub-cells of an
// earlier creation run are taken back first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model_body_fixture.hpp"

namespace kalvor::model_file {
namespace {

using testing::BodyRun;
using testing::ModelText;

ModelText columns_of(const std::string& rest) {
    ModelText t;
    for (int iy = 1; iy <= 2; ++iy)
        for (int ix = 1; ix <= 3; ++ix)
            t.body.push_back(std::to_string(1025 + 50 * (ix - 1)) + " " + std::to_string(2025 + 50 * (iy - 1)) +
                             " " + rest);
    t.body.push_back("Basement");
    return t;
}

// Creation of unit 1 with the given sub-cell setting.
void creation(BodyRun& run, double cfdzsc) {
    run.s.ITMAX = -1;
    run.tables.NCF_HET = 1;
    run.tables.CF_LHET(1) = 1;
    run.tables.CF_DZSC(1) = cfdzsc;
    run.NLYRMAX = 350;
    run.NINTF = 6 * 350;
    run.NHETC = 6 * 350;
}

TEST(ReadModCreation, ListedUnitIsDividedAndNumbered) {
    for (const char* rest : {"400 3.0 300 0.01 250 0.02",
                             // sub-cells of an earlier creation run, taken back first
                             "400 6.0 375 -3.01 350 -3.01 325 -3.01 300 0.01 250 0.02"}) {
        BodyRun run;
        creation(run, 25.0);
        run.read(columns_of(rest));
        for (int L = 1; L <= 6; ++L) {
            ASSERT_EQ(run.grid.NC(L), 6) << rest;
            const double z[] = {400, 375, 350, 325, 300, 250};
            for (int k = 1; k <= 6; ++k) EXPECT_EQ(run.grid.ZL(L, k), z[k - 1]);
            for (int k = 1; k <= 4; ++k) EXPECT_EQ(run.grid.INDD(L, k), -(4 * (L - 1) + k));
            EXPECT_EQ(run.grid.INDD(L, 5), 2);
            EXPECT_EQ(run.grid.INDD(L, 6), 2);
        }
        std::vector<int> ifl;
        for (int g = 1; g <= 5; ++g) ifl.push_back(run.grid.IFL(g));
        EXPECT_EQ(ifl, (std::vector<int>{-3, -3, -3, 0, 0})) << rest;
        for (int h = 1; h <= 24; ++h) {
            EXPECT_EQ(run.het.PHET(h), 10);
            EXPECT_EQ(run.het.PFLAG(h), 1);
        }
    }
}

TEST(ReadModCreation, UndividedCellsAndMarkedColumns) {
    BodyRun run;
    creation(run, 200.0);  // thicker than the cell: left whole, still a heterogeneous cell
    auto t = columns_of("400 3.0 300 0.01 250 0.02");
    t.body[1] = "1075 2025 400 3.0 300 0.01 250 -1.02";
    run.read(t);
    EXPECT_EQ(run.grid.NC(1), 3);
    EXPECT_EQ(run.grid.INDD(1, 1), -1);
    EXPECT_EQ(run.grid.INDD(1, 2), 2);
    EXPECT_EQ(run.grid.NC(2), -3);  // the mark of the last interface is kept
    EXPECT_EQ(run.grid.INDD(2, 1), -2);
    EXPECT_EQ(run.het.PHET(2), 10);
    EXPECT_EQ(run.het.PFLAG(2), 1);

    BodyRun divided;
    creation(divided, 50.0);
    divided.read(t);
    EXPECT_EQ(divided.grid.NC(2), -4);
    EXPECT_EQ(divided.grid.ZL(2, 2), 350);
    EXPECT_EQ(divided.grid.IFL(6), -1);  // column 2's last interface
}

TEST(ReadModCreation, Stops) {
    struct Case {
        double cfdzsc;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {2.0,  // 1000 m in 2 m sub-cells: 500 interfaces
         {" ***** Sub-celling has exceeded array dimensions: increase sub-cell vertical dimension "
          "(or increase NLINT?)",
          " ***** STOP called from subroutine READ_MOD"}},
        {0.5,
         {" ***** Sub-cell thickness of unit           1 must be at least 1 m",
          " ***** STOP called from subroutine READ_MOD"}},
    };
    for (const auto& c : cases) {
        BodyRun run;
        creation(run, c.cfdzsc);
        run.stop(columns_of("1400 3.0 400 0.01 250 0.02"));
        EXPECT_EQ(run.console.lines(), c.lines);
        EXPECT_EQ(run.tailOf(run.log, 2), c.lines);
        EXPECT_EQ(run.grid.NC(1), 1);  // nothing of the column stored
    }
}

}  // namespace
}  // namespace kalvor::model_file
