// Model body, column section: location and counting, the centre check, long records,
// flags and unit codes, the floor at the model base, the section's ends, the limits,
// crossing interfaces, the lowering of column tops under stations and the numbering of
// interfaces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model_body_fixture.hpp"

namespace kalvor::model_file {
namespace {

using testing::BodyRun;
using testing::ModelText;

// Column record at the centre of grid column (ix, iy) of the 50 m fixture: top, then
// "elevation flag" pairs.
std::string column(int ix, int iy, const std::string& rest, double dx = 0) {
    return std::to_string(1025 + 50 * (ix - 1) + dx) + " " + std::to_string(2025 + 50 * (iy - 1)) + " " + rest;
}

// Six columns of 400 / 350 (unit 1) / 300 (unit 2), the basement keyword and records.
ModelText layered(std::vector<std::string> columns = {}) {
    ModelText t;
    if (columns.empty())
        for (int iy = 1; iy <= 2; ++iy)
            for (int ix = 1; ix <= 3; ++ix) columns.push_back(column(ix, iy, "400 3.0 350 0.01 300 0.02"));
    t.body = columns;
    t.body.push_back(testing::basement_keyword());
    for (int iy = 1; iy <= 2; ++iy)
        for (int ix = 1; ix <= 3; ++ix) t.body.push_back(column(ix, iy, "300 5.0"));
    return t;
}

TEST(ReadModColumns, RecordsOutsideTheGridAreSkippedAndNotCounted) {
    BodyRun run;
    auto t = layered();
    t.body.insert(t.body.begin() + 2, "1175 2025 400 2.0 300 0.01");  // IX = 4
    t.body.insert(t.body.begin(), "1025 1975 400 2.0 300 0.01");      // IY = 0
    run.read(t);
    for (int n = 1; n <= 6; ++n) EXPECT_EQ(run.grid.IDSCAN(n), n);
    EXPECT_EQ(run.s.NPFILE, 6);
    EXPECT_EQ(run.grid.XP(3), 125);
    EXPECT_EQ(run.grid.YP(4), 75);
    for (int L = 1; L <= 6; ++L) {
        EXPECT_EQ(run.grid.NC(L), 3);
        EXPECT_EQ(run.grid.ZL(L, 2), 350);
        EXPECT_EQ(run.grid.INDD(L, 1), 1);
        EXPECT_EQ(run.grid.INDD(L, 2), 2);
        EXPECT_EQ(run.grid.INDD(L, 3), 2);  // the basement cell
    }
    EXPECT_EQ(run.s.HEXT, 100);
    EXPECT_EQ(run.body.basementFound, 1);
    EXPECT_TRUE(run.console.lines().empty());
    EXPECT_TRUE(run.logHas("           Scan-line indexing complete"));
}

TEST(ReadModColumns, CentreCheckAtSeventyTimesTolz) {
    {
        BodyRun run;
        auto t = layered();
        t.body[0] = column(1, 1, "400 3.0 350 0.01 300 0.02", 0.69);
        run.read(t);
        EXPECT_EQ(run.grid.IDSCAN(1), 1);
    }
    for (bool terminal : {false, true}) {
        BodyRun run;
        run.terminal = terminal;
        auto t = layered();
        t.body[0] = column(1, 1, "400 3.0 350 0.01 300 0.02", 0.71);
        run.stop(t);
        const std::vector<std::string> console = {
            "", " **** Inconsistency between expected and actual prism centre locations",
            "      Check prism dimensions in active model file header",
            "      Also check NLAYER value in active model file header",
            " **** STOP called from subroutine READ_MOD ****"};
        EXPECT_EQ(run.console.lines(), console);
        const auto log = run.tailOf(run.log, 6);
        EXPECT_EQ(log[1], console[1]);
        EXPECT_EQ(log[2], common::fio::freeLine("XPN=", 1025.71, "  XP(LIX)=", 1025.0, "  YPN=", 2025.0,
                                                "  YP(LIX)=", 2025.0));
        EXPECT_EQ(std::vector<std::string>(log.begin() + 3, log.end()),
                  std::vector<std::string>(console.begin() + 2, console.end()));
        EXPECT_EQ(run.waits, terminal ? 1 : 0);
    }
}

TEST(ReadModColumns, LongRecordsCountsAndMarkedColumns) {
    BodyRun run;
    // 35 interfaces: 30 pairs on the first line, 4 on the second.
    std::string first = column(1, 1, "400 35.0"), second;
    for (int k = 2; k <= 35; ++k) (k <= 31 ? first : second) += " " + std::to_string(400 - k) + " 0.01";
    auto t = layered({first, second, column(2, 1, "400 -3.0 350 1.01 300 2.02"),
                      column(3, 1, "400 3.0 350 0.01 300 -1.5"), column(1, 2, "400 1.0"),
                      column(2, 2, "400 3.0 350 -3.07 300 0.12"), column(3, 2, "400 2.0 300 0.01")});
    t.count = "12";
    t.units.clear();
    for (int u = 1; u <= 12; ++u) t.units.push_back("10 1 100 0 0 0 U" + std::to_string(u));
    run.read(t);
    EXPECT_EQ(run.grid.NC(1), 35);
    EXPECT_EQ(run.grid.ZL(1, 35), 365);
    EXPECT_EQ(run.grid.INDD(1, 34), 1);
    EXPECT_EQ(run.grid.NC(2), 3);  // a count of -3.0 announces three interfaces too
    EXPECT_EQ(run.grid.NC(3), -3);  // last flag -1.5: flag -1, the column is marked
    EXPECT_EQ(run.grid.INDD(3, 2), 50);
    EXPECT_EQ(run.grid.NC(4), 1);
    EXPECT_EQ(run.grid.INDD(5, 1), 7);
    EXPECT_EQ(run.grid.INDD(5, 2), 12);
    // IFL runs over interfaces 2..n in scan order; IS lists the non-zero flags.
    std::vector<int> ifl, is;
    for (int g = 1; g <= 34 + 2 + 2 + 2 + 1; ++g) ifl.push_back(run.grid.IFL(g));
    std::vector<int> expected(34, 0);
    for (int f : {1, 2, 0, -1, -3, 0, 0}) expected.push_back(f);
    EXPECT_EQ(ifl, expected);
    for (int k = 1; k <= 4; ++k) is.push_back(run.grid.IS(k));
    EXPECT_EQ(is, (std::vector<int>{35, 36, 38, 39}));
}

TEST(ReadModColumns, InterfacesBelowTheModelBaseAreRaisedToIt) {
    BodyRun run;
    auto t = layered();
    t.base = "0 -1 0 0 320";
    run.read(t);
    EXPECT_EQ(run.s.ZMIN, 320);
    EXPECT_EQ(run.grid.ZL(1, 3), 320);
    EXPECT_EQ(run.s.HEXT, 80);
}

TEST(ReadModColumns, SectionEnds) {
    {  // at the basement keyword, with fewer records than the driver counted
        BodyRun run;
        run.NP = 9;
        run.read(layered());
        EXPECT_EQ(run.grid.IDSCAN(6), 6);
        EXPECT_EQ(run.s.NPFILE, 9);
    }
    {  // after the NP-th accepted record; the basement search passes over the rest
        BodyRun run;
        run.NP = 2;
        run.read(layered());
        EXPECT_EQ(run.grid.IDSCAN(2), 2);
        EXPECT_EQ(run.grid.IDSCAN(3), 3);  // appended as a column without a record
        EXPECT_TRUE(run.logHas(" >>>>> Actual NP for active model (core) =      2"));
        EXPECT_EQ(run.grid.NC(3), 1);
        EXPECT_EQ(run.grid.ZL(3, 1), 300);  // from its basement record
        EXPECT_EQ(run.body.basementFound, 1);
    }
    {  // at the end of the file: no basement section
        BodyRun run;
        auto t = layered();
        t.body.resize(6);
        run.stop(t);
        const std::vector<std::string> console = {"", "  **** Unable to find basement section of model file",
                                                  "  **** STOP called from MAIN: statement 460"};
        EXPECT_EQ(run.console.lines(), console);
        EXPECT_EQ(run.tailOf(run.log, 4),
                  (std::vector<std::string>{"", console[1], "  **** BASEMENT =1125.000", console[2]}));
        EXPECT_EQ(run.waits, 0);
    }
}

TEST(ReadModColumns, DuplicatesLimitsAndBadValuesStop) {
    struct Case {
        std::string record;  // replaces the second column record
        std::string first;   // first console line
    };
    const Case cases[] = {
        {column(1, 1, "400 3.0 350 0.01 300 0.02"), " **** Column named twice in model file: model.mod"},
        {column(2, 1, "400 351.0"), " **** Column record out of limits in model file: model.mod"},
        {column(2, 1, "400 41.0"), " **** Column record out of limits in model file: model.mod"},  // NLYRMAX 40
        {column(2, 1, "400 1e12"), " **** Column record out of limits in model file: model.mod"},
        {column(2, 1, "400 3.0 350 1.0 300 0.02"), " **** Column record out of limits in model file: model.mod"},
        {column(2, 1, "400 3.0 350 0.995 300 0.02"), " **** Column record out of limits in model file: model.mod"},
        {column(2, 1, "400 3.0 350 1e10 300 0.02"), " **** Column record out of limits in model file: model.mod"},
        {column(2, 1, "400 3.0 nan 0.01 300 0.02"), " **** Bad value in model file: model.mod"},
        {column(2, 1, "400 inf"), " **** Bad value in model file: model.mod"},
    };
    for (const auto& c : cases) {
        BodyRun run;
        auto t = layered();
        t.body[1] = c.record;
        run.stop(t);
        const auto lines = run.console.lines();
        ASSERT_EQ(lines.size(), 3u) << c.record;
        EXPECT_EQ(lines[0], c.first) << c.record;
        EXPECT_EQ(lines[2], " **** STOP called from subroutine READ_MOD ****");
        EXPECT_EQ(run.tailOf(run.log, 3), lines);
        EXPECT_EQ(run.grid.IDSCAN(2), 0) << c.record;  // nothing of the record stored
    }
    {  // the interfaces of the records would not fit the driver's count
        BodyRun run;
        run.NINTF = 11;
        run.stop(layered());
        EXPECT_EQ(run.console.lines()[0], " **** Column record out of limits in model file: model.mod");
    }
}

TEST(ReadModColumns, CrossingInterfaces) {
    // 100 m columns: TOLZ = 0.01414.
    ModelText t;
    t.extents = "1000 1300 2000 2200";
    t.size = "100 100";
    t.body = {"1050 2050 400 3.0 350 0.01 350.02 0.02", "1150 2050 400 3.0 350 0.01 350.005 0.02",
              "1250 2050 400 5.0 350 0.01 360 0.01 370 0.01 380 0.02"};
    t.body.push_back(testing::basement_keyword());
    BodyRun run;
    run.NP = 3;
    run.read(t);
    EXPECT_EQ(run.grid.ZL(1, 3), 350);
    EXPECT_EQ(run.grid.ZL(2, 3), 350.005);
    for (int k = 3; k <= 5; ++k) EXPECT_EQ(run.grid.ZL(3, k), 350);
    const auto console = run.console.lines();
    ASSERT_EQ(console.size(), 16u);  // four reports of four records each
    EXPECT_EQ(std::vector<std::string>(console.begin(), console.begin() + 4),
              (std::vector<std::string>{
                  "", " **** Layer boundaries cross: prism #     1",
                  "      X =   1050.00  Y =   2050.00  Interface #  3  LIX =     1",
                  "      Lower lyr =    350.02  Upper lyr =    350.00   Lower set to upper"}));
    EXPECT_EQ(console[14], "      X =   1250.00  Y =   2050.00  Interface #  5  LIX =     3");
    EXPECT_TRUE(run.logHas(" **** Layer boundaries cross: prism #     3"));
}

TEST(ReadModColumns, TopsLoweredUnderStations) {
    BodyRun run;
    run.stations({{1025, 2025, 400.005},  // 0.005 above the top of column 1
                  {1075, 2025, 395},      // 5 m below the top of column 2
                  {1125, 2025, 400.01},   // 0.01 above column 3: nothing
                  {1100, 2075, 398}});    // on the edge of columns 5 and 6
    auto t = layered();
    t.body[1] = column(2, 1, "400 3.0 396 0.01 300 0.02");
    run.read(t);
    EXPECT_EQ(run.grid.ZL(1, 1), 400.005 - 0.01);
    EXPECT_EQ(run.grid.ZL(2, 1), 395 - 0.01);
    EXPECT_EQ(run.grid.ZL(2, 2), 395 - 0.01);  // the interface above the new top follows it
    EXPECT_EQ(run.grid.ZL(3, 1), 400);
    EXPECT_EQ(run.grid.ZL(5, 1), 398 - 0.01);
    EXPECT_EQ(run.grid.ZL(6, 1), 398 - 0.01);
    EXPECT_EQ(run.grid.ZL(4, 1), 400);
    const auto log = run.log.lines();
    int reports = 0;
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (log[i] != " Active model top lowered to accommodate data:") continue;
        ++reports;
        if (reports == 1) {
            EXPECT_EQ(log[i + 1], common::fio::freeLine("X=", 1075.0, "  Y=", 2025.0));
            EXPECT_EQ(log[i + 2], common::fio::freeLine("ZL=", 400.0, "  L=", int32_t(2), "  ZG=", 395.0));
        }
    }
    EXPECT_EQ(reports, 3);  // column 2, and the edge station under columns 5 and 6
}

TEST(ReadModColumns, NoTopLoweringForDownholeDataOrWhenSwitchedOff) {
    for (int mode = 0; mode < 2; ++mode) {
        BodyRun run;
        run.stations({{1075, 2025, 395}});
        if (mode == 0) run.s.IDH = 1;
        if (mode == 1) run.body.IAEM = -1;
        run.read(layered());
        EXPECT_EQ(run.grid.ZL(2, 1), 400) << mode;
    }
}

TEST(ReadModColumns, ContactInversionNumbersAndFixesFarContacts) {
    BodyRun run;
    run.s.ILD = 2;
    run.s.ITMAX = 1;
    auto t = layered();
    t.base = "0 0 1 100";  // KDIST 1, RDIST 100 m
    run.s.NFREE = 12;
    run.stations({{1025, 2025, 500}});  // column 3 lies exactly 100 m away: near
    run.read(t);
    for (int L = 1; L <= 6; ++L) EXPECT_EQ(run.tables.INTF_LIX(L), 2 * L - 1);
    // Columns 1 to 5 (column 5 at 70.7 m) keep their moveable contacts; column 6, at
    // 111.8 m, has them fixed.
    std::vector<int> ifl;
    for (int g = 1; g <= 12; ++g) ifl.push_back(run.grid.IFL(g));
    EXPECT_EQ(ifl, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2}));
    EXPECT_EQ(run.s.NFIXED, 2);
    EXPECT_EQ(run.s.NFREE, 10);
    EXPECT_EQ(run.grid.IS(1), 11);
    EXPECT_EQ(run.grid.IS(2), 12);
}

}  // namespace
}  // namespace kalvor::model_file
