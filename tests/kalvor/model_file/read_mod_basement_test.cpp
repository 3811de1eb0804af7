// Model body, basement section: the keyword forms, the basement top against the
// column's last interface, one-unit models, per-column bases, per-column properties
// with their clip and conversion, and the stops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model_body_fixture.hpp"

namespace kalvor::model_file {
namespace {

using testing::BodyRun;
using testing::ModelText;

std::string at(int ix, int iy, const std::string& rest) {
    return std::to_string(1025 + 50 * (ix - 1)) + " " + std::to_string(2025 + 50 * (iy - 1)) + " " + rest;
}

ModelText two_units(const std::string& keyword, const std::vector<std::string>& basement) {
    ModelText t;
    for (int iy = 1; iy <= 2; ++iy)
        for (int ix = 1; ix <= 3; ++ix) t.body.push_back(at(ix, iy, "400 3.0 350 0.01 300 0.02"));
    t.body.push_back(keyword);
    t.body.insert(t.body.end(), basement.begin(), basement.end());
    return t;
}

TEST(ReadModBasement, KeywordForms) {
    for (const char* k : {"BASEMENT", " Basement properties", "basement", " BASEMEN", " basemen"}) {
        BodyRun run;
        run.read(two_units(k, {at(2, 1, "300 5.0")}));
        EXPECT_EQ(run.body.basementFound, 1) << k;
    }
    for (const char* k : {"  Basement properties", "BASEMEN", "Basemen "}) {
        BodyRun run;
        run.stop(two_units(k, {at(2, 1, "300 5.0")}));
        EXPECT_EQ(run.console.lines()[1], "  **** Unable to find basement section of model file") << k;
        EXPECT_EQ(run.tailOf(run.log, 2)[0], "  **** BASEMENT =1075 202") << k;
    }
}

TEST(ReadModBasement, TopAgainstTheLastInterface) {
    BodyRun run;
    run.read(two_units("Basement", {at(1, 1, "299.995 5.0"), at(2, 1, "299.5 5.0"), "Heterogn 1 0 5"}));
    EXPECT_EQ(run.grid.ZL(1, 3), 300);
    EXPECT_EQ(run.grid.ZL(2, 3), 300);  // the column record wins
    const std::vector<std::string> warning = {
        "", "  **** WARNING: Inconsistent basement elevation assignment ****",
        common::fio::freeLine(" XPND=", 1075.0, "  YPND=", 2025.0, "  ZLBASE=", 299.5, "  c.f. ", 300.0,
                              " layer base elevation."),
        "  Layer base elevation accepted."};
    EXPECT_EQ(run.console.lines(), warning);
    EXPECT_TRUE(BodyRun::holds(run.log, warning));
    EXPECT_EQ(run.body.basementFound, 1);
}

TEST(ReadModBasement, OneUnitModelTakesTopsAndOrderFromTheBasement) {
    BodyRun run;
    ModelText t;
    t.count = "1";
    t.units = {"5 5 5 0 0 0 Basement"};
    t.body = {"Basement property", at(3, 2, "310 5.0"), at(1, 1, "320 5.0"), at(3, 1, "330 5.0"),
              "   EAST    NORTH"};
    run.read(t);
    EXPECT_EQ(run.grid.IDSCAN(1), 6);
    EXPECT_EQ(run.grid.IDSCAN(2), 1);
    EXPECT_EQ(run.grid.IDSCAN(3), 3);
    EXPECT_EQ(run.grid.IDSCAN(4), 2);  // then the columns without a record
    EXPECT_EQ(run.grid.ZL(6, 1), 310);
    EXPECT_EQ(run.grid.ZL(3, 1), 330);
    EXPECT_EQ(run.grid.ZL(2, 1), 400);  // no record: the surface
    EXPECT_EQ(run.grid.NC(6), 1);
    EXPECT_EQ(run.grid.INDD(6, 1), 1);
}

// A regional model alone: the driver has set the frame; the basement is per column.
void regional(BodyRun& run) {
    run.s.ISTYLE = -3;
    run.s.IREGNL = 3;
    run.s.ILOCAL = 0;
    run.s.X0 = 1000;
    run.s.Y0 = 2000;
    run.s.XRMAX = 150;
    run.s.YRMAX = 100;
    run.s.DXR = run.s.DYR = 50;
}

TEST(ReadModBasement, PerColumnBaseWhenMinelIs3) {
    BodyRun run;
    regional(run);
    ModelText t;
    t.count = "1";
    t.units = {"5 5 5 0 0 0 Basement"};
    t.base = "0 3 0 0";
    t.body = {"Basement", at(1, 1, "300 7.5 250"), at(2, 1, "200 8.5 260"), "DC_SHIFT 0"};
    run.read(t);
    EXPECT_EQ(run.s.NPFILE, 6);
    EXPECT_EQ(run.grid.ELM(1), 250);
    EXPECT_EQ(run.grid.ELM(2), 260);
    EXPECT_EQ(run.grid.ELM(3), 400);  // no record: the surface
    EXPECT_EQ(run.grid.ZL(2, 1), 260);  // the top is floored at the column's own base
    EXPECT_EQ(run.s.ZMIN, 260);
    EXPECT_EQ(run.grid.DENB(1), 7.5);
    EXPECT_EQ(run.grid.DENB(2), 8.5);
    EXPECT_EQ(run.grid.DENB(3), 5);  // the basement unit's property
}

TEST(ReadModBasement, PropertyClippedForInversionAndConverted) {
    struct Case {
        int ITMAX, ILD;
        double DEMAG;
        double expect1, expect2;
    };
    const Case cases[] = {{1, 0, 0.0, 100, 1}, {0, 0, 0.0, 500, 0.5}, {1, 1, 0.0, 500, 0.5},
                          {0, 0, 0.0003333, 500 / (500 * 0.0003333 + 1), 0.5 / (0.5 * 0.0003333 + 1)}};
    for (const auto& c : cases) {
        BodyRun run;
        regional(run);
        run.s.ITMAX = c.ITMAX;
        run.s.ILD = c.ILD;
        run.s.DEMAG = c.DEMAG;
        auto t = two_units("Basement", {at(1, 1, "300 500"), at(2, 1, "300 0.5")});
        t.units = {"10 1 100 0 0 0 Cover", "5 1 100 0 0 0 Basement"};
        run.read(t);
        EXPECT_DOUBLE_EQ(run.grid.DENB(1), c.expect1) << c.ITMAX << " " << c.ILD << " " << c.DEMAG;
        EXPECT_DOUBLE_EQ(run.grid.DENB(2), c.expect2) << c.ITMAX << " " << c.ILD << " " << c.DEMAG;
    }
}

// Basement-property inversion (kind 0 with iterations, a regional model): one parameter per
// column that has its own basement record, numbered in column order whatever the order of the
// records, and each station's entry count: NCH per parameter column of its catchment. A
// forward run, another inversion kind and the reload of a later iteration number nothing.
TEST(ReadModBasement, BasementInversionNumbersTheColumnsWithTheirOwnProperty) {
    struct Case {
        int ITMAX, ILD, ITER_COUNT;
        bool numbered;
    };
    for (const Case c : {Case{2, 0, 0, true}, Case{0, 0, 0, false}, Case{2, 1, 0, false}, Case{2, 0, 1, false}}) {
        BodyRun run;
        regional(run);
        run.s.ITMAX = c.ITMAX;
        run.s.ILD = c.ILD;
        run.s.ITER_COUNT = c.ITER_COUNT;
        run.s.NCH = run.s.NCOMP = 2;
        run.s.DISTMAX = run.s.DISTMAX2 = 1.0;  // the eight columns around a station's own
        run.stations({{1030, 2030, 410}, {1120, 2080, 410}});  // over columns 1 and 6
        auto t = two_units("Basement", {at(3, 2, "300 7"), at(2, 1, "300 8"), at(1, 2, "300 9")});
        t.units = {"10 1 100 0 0 0 Cover", "5 1 100 0 0 0 Basement"};
        run.read(t);
        const std::string what = std::to_string(c.ITMAX) + " " + std::to_string(c.ILD) + " " + std::to_string(c.ITER_COUNT);
        if (!c.numbered) {
            EXPECT_EQ(run.s.NPAR, 0) << what;
            for (int L = 1; L <= run.tables.ICELL_LIX.size(); ++L) EXPECT_EQ(run.tables.ICELL_LIX(L), 0) << what;
            continue;
        }
        EXPECT_EQ(run.s.NPAR, 3);
        const std::vector<int> first = {1, 1, 2, 2, 3, 3, 4};  // columns 2, 4 and 6 hold parameters 1, 2, 3
        for (int L = 1; L <= 7; ++L) EXPECT_EQ(run.tables.ICELL_LIX(L), first[std::size_t(L) - 1]) << L;
        EXPECT_EQ(run.sens.IA(1), 0);
        EXPECT_EQ(run.sens.IA(2), 2 * 2);  // station 1 reaches columns 2 and 4
        EXPECT_EQ(run.sens.IA(3), 2 * 2);  // station 2 reaches columns 2 and 6
    }
}

TEST(ReadModBasement, DuplicatesAndBadValuesStop) {
    const std::vector<std::vector<std::string>> cases = {
        {at(1, 1, "300 5"), at(1, 1, "300 5")}, {at(1, 1, "300 nan")}, {at(1, 1, "-inf 5")}};
    const char* first[] = {" **** Column named twice in model file: model.mod",
                           " **** Bad value in model file: model.mod", " **** Bad value in model file: model.mod"};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        BodyRun run;
        run.stop(two_units("Basement", cases[i]));
        ASSERT_EQ(run.console.lines().size(), 3u);
        EXPECT_EQ(run.console.lines()[0], first[i]);
    }
}

}  // namespace
}  // namespace kalvor::model_file
