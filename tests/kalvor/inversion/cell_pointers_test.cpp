/*
 * Checks LOAD_IC, which numbers the cells of the listed columns into pointers IC, sizes and zeroes
 * the DHX, DHY and DHZ arrays and logs two lines, or stops the run when it cannot number them;
 * also the factor file name and the row pointers SET_DMAT writes. The Cells fixture carries
 * settings, grid, cell fields and sinks into LOAD_IC and turns its FatalStop into false.
 */
#include "kalvor/inversion/cell_pointers.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/fortran_io/free_form.hpp"
#include "kalvor/state/encodings.hpp"
#include "../forward/scoped_folder.hpp"

namespace kalvor::inversion {
namespace {

struct Cells {
    CONTROL_SETTINGS s;
    COLUMN_GRID grid;
    CELL_FIELDS cells;
    common::StringSink console, log;
    common::IoContext io{console, log};

    Cells(const std::vector<int>& IDSCAN, const std::vector<int>& NC) {
        // NPACT and NLP both take the number of column records, so IC runs from 1 to that number
        // plus one.
        s.NPACT = s.NLP = int(IDSCAN.size());
        s.OUTPFILE = "out.mod";
        grid.IDSCAN.vec() = IDSCAN;
        grid.NC.vec() = NC;
    }
    bool load(int IOPEN) {
        try {
            LOAD_IC(IOPEN, s, grid, cells, "model.mod", io);
            return true;
        } catch (const common::FatalStop&) {
            return false;
        }
    }
};

TEST(LoadIc, PointersFollowTheColumnRecords) {
    struct Case {
        const char* what;
        std::vector<int> IDSCAN, NC;
        std::vector<int> IC;  // IC(1 .. NPACT + 1)
    };
    // IC(L) counts the cells placed before column L when columns are taken in record order, -1 for
    // a column with no record, and IC(NPACT + 1) is the total; in the first case column 3 (2
    // cells) starts at 0, column 1 (NC 2) at 2, column 4 (1) at 4 and column 2 (3) at 5, giving 8.
    const std::vector<Case> cases = {
        // Records out of grid order; column 3 has NC -3 (its last interface flagged): 2 cells.
        {"out of order", {3, 1, 4, 2}, {2, 3, -3, 1}, {2, 5, 0, 4, 8}},
        {"zero entries", {2, 0, 1, 0}, {4, 5, 1, 1}, {5, 0, -1, -1, 9}},
        {"first only", {3, 0, 0, 0}, {1, 1, 7, 1}, {-1, -1, 0, -1, 7}},
        {"empty columns", {1, 2, 3}, {0, 4, -1}, {0, 0, 4, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Cells m(c.IDSCAN, c.NC);
        ASSERT_TRUE(m.load(0));
        EXPECT_EQ(m.grid.IC.vec(), c.IC);
        // The total, summed independently over the listed columns.
        int64_t total = 0;
        for (int L : c.IDSCAN)
            if (L > 0) total += cell_count(c.NC[std::size_t(L - 1)]);
        EXPECT_EQ(m.s.LDH_SIZE, total);
        EXPECT_EQ(m.grid.IC(m.s.NPACT + 1), total);
        // Each array holds one zero per numbered cell.
        for (const auto* a : {&m.cells.DHX, &m.cells.DHY, &m.cells.DHZ}) {
            EXPECT_EQ(a->size(), total);
            for (double v : *a) EXPECT_EQ(v, 0.0);
        }
        const std::vector<std::string> log = m.log.lines();
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[0], common::fio::freeLine("IC_SIZE =", int32_t(c.IDSCAN.size() + 1), "  IALLOC =", 0));
        EXPECT_EQ(log[1], common::fio::freeLine("Allocating DHX,DHY,DHZ in subr. LOAD_IC(", 0, "):  LDH_SIZE =",
                                                int32_t(total), "  IALLOC =", 0));
        EXPECT_TRUE(m.console.lines().empty());
    }
}

TEST(LoadIc, FactorFileName) {
    kalvor::forward::testing::ScopedFolder dir;
    const std::string long_name = std::string(116, 'm') + ".mod";
    struct Case {
        std::string OUTPFILE, DMF;
    };
    for (const auto& c : std::vector<Case>{{"out.mod", "out.mod.DMF"},
                                           {"out.mod \t \t", "out.mod.DMF"},
                                           {"runs/a b/out.mod", "runs/a b/out.mod.DMF"},
                                           {long_name, long_name + ".DMF"}}) {
        // Trailing blanks and tabs go, spaces and directories inside the name stay, and a
        // 120-character name is not cut before .DMF is appended.
        EXPECT_EQ(factor_file_name(c.OUTPFILE), c.DMF);
    }

    // The name is set; the driver opens the file (under its working name).
    for (const int IOPEN : {0, 1}) {
        Cells m({1}, {2});
        m.s.OUTPFILE = long_name;
        ASSERT_TRUE(m.load(IOPEN));
        EXPECT_EQ(m.s.DMF_FILE, long_name + ".DMF");
        // With either IOPEN the name is only recorded; no file appears in the working folder.
        EXPECT_FALSE(std::filesystem::exists(long_name + ".DMF"));
    }
}

TEST(LoadIc, ModelsItCannotNumberStopTheRun) {
    const std::string stop = common::fio::freeLine("**** STOP called from subr. LOAD_IC ****");
    // More cells than 32-bit cell numbers hold: refused before anything is created.
    Cells big({1, 2}, {2000000000, 2000000000});
    // Two columns of 2e9 cells exceed what 32-bit cell numbers hold, so the run stops with the
    // stop line on both sinks and DHX left empty.
    EXPECT_FALSE(big.load(1));
    EXPECT_EQ(big.console.lines(),
              (std::vector<std::string>{common::fio::freeLine(" "),
                                        common::fio::freeLine("**** More than 2147483647 model cells in file: ",
                                                              "model.mod"),
                                        stop}));
    EXPECT_EQ(big.log.lines().back(), stop);
    EXPECT_TRUE(big.cells.DHX.empty());

    // No column record lies in the active area: nothing to number.
    Cells none({0, 0}, {1, 1});
    // All IDSCAN entries zero leave no column to number, which is also fatal.
    EXPECT_FALSE(none.load(0));
    EXPECT_EQ(none.console.lines().at(1),
              common::fio::freeLine("**** No column record in the active model area of file: ", "model.mod"));
}

TEST(SetDmat, RowBlocksHoldEveryParameterOfEveryChannel) {
    CONTROL_SETTINGS s;
    SENS_MATRIX sens;
    s.NCH = 2;
    s.NUNITS = 7;
    s.NLYR = 3;
    sens.IA.resize(5, 99);
    SET_DMAT(3, 5, s, sens);
    // IA(1) is 1 and every later entry is the first argument times NCH, 3 × 2 = 6, while NLYR is
    // overwritten with NUNITS.
    EXPECT_EQ(sens.IA.vec(), (std::vector<int64_t>{1, 6, 6, 6, 6}));
    EXPECT_EQ(s.NLYR, 7);

    // One station, and no station at all.
    sens.IA.resize(2, 0);
    SET_DMAT(40, 2, s, sens);
    EXPECT_EQ(sens.IA.vec(), (std::vector<int64_t>{1, 80}));
    sens.IA.resize(1, 0);
    SET_DMAT(40, 1, s, sens);
    // A one-entry IA keeps only its leading 1.
    EXPECT_EQ(sens.IA.vec(), (std::vector<int64_t>{1}));
}

}  // namespace
}  // namespace kalvor::inversion
