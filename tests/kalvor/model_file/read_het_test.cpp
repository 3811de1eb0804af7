// Heterogeneous sections: numbering and marking of the cells, the end of a section,
// records outside the grid, flags and the bound clamp, the unit list, the creation check,
// the property conversion, the limits, the reference frame and the weighting modes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kalvor/model_file/read_het.hpp"
#include "model_body_fixture.hpp"

namespace kalvor::model_file {
namespace {

using testing::BodyRun;
using testing::ModelText;

// Seven units; column 1 holds cells of units 5 5 5 6 6 4 (10 m each from 400 down), the
// other columns one cell of unit 1.
ModelText seven_units(const std::string& column1 = "400 7.0 390 0.05 380 0.05 370 0.05 360 0.06 350 0.06 340 0.04") {
    ModelText t;
    t.count = "7";
    t.units.clear();
    for (int u = 1; u <= 7; ++u) t.units.push_back("10 1 100 0 0 0 U" + std::to_string(u));
    t.body = {"1025 2025 " + column1};
    for (int iy = 1; iy <= 2; ++iy)
        for (int ix = 1; ix <= 3; ++ix)
            if (ix + iy > 2)
                t.body.push_back(std::to_string(1025 + 50 * (ix - 1)) + " " + std::to_string(2025 + 50 * (iy - 1)) +
                                 " 400 2.0 300 0.01");
    t.body.push_back("Basement");
    return t;
}

struct HetRun : BodyRun {
    int NHC = 10;
    HetRun() {
        NHETC = 30;
        s.PROP_MIN = 1e10;
        s.PROP_MAX = -1e10;
    }
    common::fio::RecordSource section;
    // Reads the section records (without their keyword) with READ_HET.
    void het(const std::vector<std::string>& records, int frame = 1) {
        section = common::fio::RecordSource::fromLines(records, "model.mod");
        READ_HET(section, body.role, "model.mod", frame, NHC, u.DMIN, u.DMAX, body.IAEM, body.DREF,
                 body.TCMIN, s, grid, het_, tables, data, ctx);
    }
    HET_UNITS& het_ = BodyRun::het;
};

const std::string RECORD = "1025 2025 2 5 400 370 3 6 370 350 2 11 0 12 0 13 1 21 0 22 0";

TEST(ReadHet, CellsAreNumberedAndMarkedTopDown) {
    HetRun run;
    run.read(seven_units());
    run.het({RECORD, "Heterogn     1     5     7"});
    for (int K = 1; K <= 5; ++K) EXPECT_EQ(run.grid.INDD(1, K), -(10 + K));
    EXPECT_EQ(run.grid.INDD(1, 6), 4);
    EXPECT_EQ(run.NHC, 15);
    const double phet[] = {11, 12, 13, 21, 22};
    const double pflag[] = {5.0, 5.0, 5.1, 6.0, 6.0};
    for (int j = 11; j <= 15; ++j) {
        EXPECT_EQ(run.het_.PHET(j), phet[j - 11]);
        EXPECT_EQ(run.het_.PFLAG(j), pflag[j - 11]);
    }
    EXPECT_EQ(run.s.PROP_MIN, 11);
    EXPECT_EQ(run.s.PROP_MAX, 22);
    // The section ends at the next keyword, which the file is left at.
    std::string rec;
    run.section.read(rec);
    EXPECT_EQ(rec, "Heterogn     1     5     7");
    EXPECT_EQ(run.log.lines().back(), common::fio::freeLine("Total # heterogeneous cells =", int32_t(15)));
}

TEST(ReadHet, InconsistentRecordStopsNamingTheFile) {
    struct Case {
        HeaderRole role;
        const char* word;
    };
    for (const auto& c : {Case{HeaderRole::LocalModel, "*local* "}, Case{HeaderRole::RegionalModel, "regional"},
                          Case{HeaderRole::OutputModel, "output  "}}) {
        HetRun run;
        run.read(seven_units(), c.role);
        // Three cells of unit 6 declared where the column holds two.
        EXPECT_THROW(run.het({"1025 2025 2 5 400 370 3 6 370 340 3 11 0 12 0 13 0 21 0 22 0 23 0"}),
                     common::FatalStop);
        const std::vector<std::string> lines = {
            "", std::string("**** Inconsistency with heterogeneous layer definitions in ") + c.word + " model file",
            common::fio::freeLine("EAST=", 1025.0, "  NORTH=", 2025.0, "  NUM=", int32_t(16), "  but ISF=",
                                  int32_t(15)),
            "**** STOP 564 called from subr. READ_HET"};
        EXPECT_EQ(run.console.lines(), lines);
        EXPECT_EQ(run.tailOf(run.log, 4), lines);
    }
}

TEST(ReadHet, RecordOutsideTheGridUsesNoCellNumbers) {
    HetRun run;
    run.read(seven_units());
    run.het({"1175 2025 1 5 400 370 3 1 0 2 0 3 0", RECORD});
    EXPECT_EQ(run.grid.INDD(1, 1), -11);
    EXPECT_EQ(run.NHC, 15);
}

TEST(ReadHet, FixedCellsEscapeTheClamp) {
    for (int ITMAX : {0, 1}) {
        HetRun run;
        run.read(seven_units());
        run.s.ITMAX = ITMAX;
        run.s.ILD = -1;
        run.het({"1025 2025 2 5 400 370 3 6 370 350 2 500 0 500 1 0.5 0 21 0 22 0"});
        EXPECT_EQ(run.het_.PHET(11), ITMAX == 1 ? 100 : 500);  // unit 5 bounds 1..100
        EXPECT_EQ(run.het_.PHET(12), 500);                     // fixed
        EXPECT_EQ(run.het_.PHET(13), ITMAX == 1 ? 1 : 0.5);
        EXPECT_EQ(run.s.PROP_MAX, 500);
    }
}

TEST(ReadHet, UnitListFromTheSectionsWhenTheHeaderHasNone) {
    HetRun run;
    run.read(seven_units("400 7.0 390 0.05 380 0.06 370 0.05 360 0.07 350 0.06 340 0.04"));
    // Two runs of unit 5 around a run of unit 6: unit 5 is listed once.
    run.het({"1025 2025 4 5 400 390 1 6 390 380 1 5 380 370 1 7 370 360 1 1 0 2 0 3 0 4 0"});
    EXPECT_EQ(run.s.NHETU, 3);
    EXPECT_EQ(run.tables.LHET(1), 5);
    EXPECT_EQ(run.tables.LHET(2), 6);
    EXPECT_EQ(run.tables.LHET(3), 7);

    HetRun listed;
    ModelText t = seven_units();
    t.count = "-7 1 6 25.0";
    listed.read(t);
    listed.het({RECORD});
    EXPECT_EQ(listed.s.NHETU, 1);
    EXPECT_EQ(listed.tables.LHET(1), 6);
}

TEST(ReadHet, CreationOfAUnitThatIsAlreadyHeterogeneousStops) {
    HetRun run;
    run.read(seven_units());
    run.s.ITMAX = -1;
    run.tables.NCF_HET = 1;
    run.tables.CF_LHET(1) = 6;
    EXPECT_THROW(run.het({RECORD}), common::FatalStop);
    EXPECT_EQ(run.console.lines(),
              (std::vector<std::string>{
                  "***** STOP called from subroutine READ_HET",
                  common::fio::freeLine(" An attempt was made to sub-cell an existing heterogeneous unit (unit",
                                        int32_t(6), ")"),
                  " Heterogeneous unit information in model file header is inaccurate"}));
    for (const auto& l : run.log.lines()) EXPECT_EQ(l.find("STOP"), std::string::npos);
}

TEST(ReadHet, PropertiesConvertedBackWithDemag) {
    HetRun run;
    run.read(seven_units());
    run.s.DEMAG = 0.0003333;
    run.het({RECORD});
    EXPECT_EQ(run.het_.PHET(11), 11 / (1 + 11 * 0.0003333));
    EXPECT_EQ(run.s.PROP_MAX, 22 / (1 + 22 * 0.0003333));
}

TEST(ReadHet, LimitsAndBadValuesStop) {
    std::string runs400 = "1025 2025 400";
    for (int k = 0; k < 400; ++k) runs400 += " 5 400 390 0";
    struct Case {
        std::string record;
        const char* first;
    };
    const Case cases[] = {
        {"1025 2025 1 0 400 370 3 11 0 12 0 13 0", "**** Heterogeneous section out of limits in model.mod"},
        {"1025 2025 1 120 400 370 3 11 0 12 0 13 0", "**** Heterogeneous section out of limits in model.mod"},
        {runs400, "**** Heterogeneous section out of limits in model.mod"},
        {"1025 2025 1 5 400 370 -3", "**** Heterogeneous section out of limits in model.mod"},
        {"1025 2025 1 5 400 370 21 11 0", "**** Heterogeneous section out of limits in model.mod"},  // NHETC 30
        {"1025 2025 1 5 400 370 3 11 0 nan 0 13 0", "**** Bad value in heterogeneous section in model.mod"},
        {"1025 2025 1 5 400 370 3 11 0 12 0", "**** Error reading heterogeneous section in model.mod"},
    };
    for (const auto& c : cases) {
        HetRun run;
        run.read(seven_units());
        EXPECT_THROW(run.het({c.record}), common::FatalStop) << c.record.substr(0, 40);
        const auto lines = run.console.lines();
        ASSERT_EQ(lines.size(), 3u) << c.record.substr(0, 40);
        EXPECT_EQ(lines[0], c.first) << c.record.substr(0, 40);
        EXPECT_EQ(lines[2], "**** STOP 564 called from subr. READ_HET");
        EXPECT_EQ(run.grid.INDD(1, 1), 5) << c.record.substr(0, 40);  // nothing marked
    }
}

TEST(ReadHet, ReferenceFrameLocatesColumnsInTheFrame) {
    // A frame that starts one column west of the active grid: easting 1025 is frame
    // column 2, which, in rows NLX long, is active column 2 (one cell of unit 1).
    HetRun run;
    run.read(seven_units());
    run.s.XRMIN = -50;
    run.s.YRMIN = 0;
    run.s.DXR = run.s.DYR = 50;
    run.s.IXR1 = run.s.IYR1 = 1;
    run.s.IXR2 = 5;
    run.s.IYR2 = 3;
    run.het({"1025 2025 1 1 400 300 1 7.5 0"}, 2);
    EXPECT_EQ(run.grid.INDD(2, 1), -11);
    EXPECT_EQ(run.grid.INDD(1, 1), 5);
}

TEST(ReadHet, DepthWeightsFollowTheirLaw) {
    // One column as tall as the model, of 10 m cells of unit 5, DINT 10 and FRAC 0.5.
    HetRun run;
    run.read(seven_units("400 7.0 390 0.05 380 0.05 370 0.05 360 0.05 350 0.05 340 0.05"));
    run.s.ITMAX = -2;
    run.s.HEXT = 60;
    run.tables.NCF_HET = 1;
    run.tables.CF_LHET(1) = 5;
    run.tables.CF_DZSC(5) = 10.5;
    run.het({"1025 2025 1 5 400 340 6 1 0 2 0 3 0 4 1 5 0 6 0"});
    const double T = std::sqrt(1 - 0.5), Z0 = 60 * T / (1 - T);
    for (int K = 1; K <= 6; ++K) {
        const double depth = 10 * K - 5;
        const double expected = K == 4 ? 1.0 : 1 - std::pow((depth + Z0) / (60 + Z0), 2);
        EXPECT_NEAR((run.het_.PFLAG(10 + K) - 5) * 10, expected, 1e-12) << K;
    }
}

// A run without cells in a column without layers (a one-interface record marked -1):
// nothing is weighted, and nothing below the column's first interface is looked at.
TEST(ReadHet, WeightingPassesOverARunWithoutCells) {
    HetRun run;
    run.read(seven_units("400 -1.5"));
    ASSERT_EQ(run.grid.NC(1), -1);
    run.s.ITMAX = -2;
    run.s.HEXT = 60;
    run.tables.NCF_HET = 1;
    run.tables.CF_LHET(1) = 5;
    run.tables.CF_DZSC(5) = 10.5;
    run.het({"1025 2025 1 5 400 400 0"});
    EXPECT_EQ(run.NHC, 10);
}

TEST(ReadHet, ConductivityShiftRaisesEveryCellOfAListedRun) {
    HetRun run;
    run.read(seven_units());
    run.s.ITMAX = -5;
    run.tables.NCF_HET = 1;
    run.tables.CF_LHET(1) = 5;
    run.tables.CF_DZSC(5) = 7.25;
    run.het({RECORD});
    EXPECT_EQ(run.het_.PHET(11), 18);
    EXPECT_EQ(run.het_.PHET(13), 20);  // fixed cells too
    EXPECT_EQ(run.het_.PFLAG(13), 5.1);
    EXPECT_EQ(run.het_.PHET(14), 21);  // unit 6 is not listed
}

}  // namespace
}  // namespace kalvor::model_file
