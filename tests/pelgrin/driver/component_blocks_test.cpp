/*
 * These tests cover how a temp3.tem work file is turned into per-component blocks. Each one writes
 * the file with the support helpers and reads its header with GETSIZEANDHEADER, which gives
 * per-component record counts, the column count and the component text. CREATE_COMPONENT_BLOCKS
 * then sizes the blocks from those counts, and READ_COMPONENT_BLOCKS fills them along with the
 * east, north, level and station arrays. This order is required because each step takes the
 * previous step's outputs. Checks cover which blocks exist, the record counts, station masks, the
 * lowest receiver height, skipped lines and records, and the stop blocks for bad counts.
 */
#include "pelgrin/driver/component_blocks.hpp"

#include <cmath>

#include "pelgrin/tem_file/tem_file_pass.hpp"
#include "processing_support.hpp"

using namespace pelgrin_driver_test;
using pelgrin::driver::COMPONENT_BLOCK;

namespace {

// Two channel times and widths shared by every file, matching the two channel values that row()
// gives each record.
const char* kTimes = "/TIMES(ms)=0.1,0.2";
const char* kWidths = "/TIMESWIDTH(ms)=0.1,0.1";

// Holds everything load fills, so a test can inspect the reader state, the blocks and the
// coordinate arrays afterwards.
struct Loaded {
    Console con;
    pelgrin::tem_file::ReaderState st;
    COMPONENT_BLOCK b;
    common::Array1<double> EAST, NRTH, LEVL, STNS;
    bool stopped = false;
};

// Reads the header of temp3.tem as the processing phase does, then the blocks.
void load(Loaded& r, const std::vector<int>& keep, bool suppress = false) {
    // Set before the header read so that every step of the run sees it.
    r.st.SUPPRESSINFO = suppress;
    bool multi = false, utem = false;
    int ncol = 0, nhead = 0, cha = 0, chb = 0;
    common::Array1<int> NROWS(3, 0);
    std::string CMP;
    double area = 0.0;
    // LINEKEEP is 1-based: entry i is the flag for survey line i, where 1 keeps the line and 0
    // rejects it.
    common::Array1<int> LINEKEEP(std::ptrdiff_t(keep.size()));
    for (std::size_t i = 0; i < keep.size(); ++i) LINEKEEP(std::ptrdiff_t(i + 1)) = keep[i];
    r.stopped = stops([&] {
        pelgrin::tem_file::GETSIZEANDHEADER(r.con.ctx, r.st, "temp3.tem", multi, ncol, NROWS, CMP, utem, cha, chb,
                                            nhead, r.st.DATATYPE, area);
        // The header read's output is cleared, so lines() holds only what the block steps print.
        r.con.out.clear();
        pelgrin::driver::CREATE_COMPONENT_BLOCKS(r.con.ctx, r.st, NROWS, ncol, multi, r.b);
        pelgrin::driver::READ_COMPONENT_BLOCKS(r.con.ctx, r.st, "temp3.tem", CMP, NROWS, nhead, multi, LINEKEEP, r.b,
                                               r.EAST, r.NRTH, r.LEVL, r.STNS);
    });
    // An unexpected stop fails the test and lists every console line, so the cause shows.
    if (r.stopped)
        for (const auto& l : r.con.lines()) ADD_FAILURE() << l;
}

// The station proxy ends up as the station value: proxy 2 gives STNS 2.0.
Row row(int line, double e, const char* comp, int proxy, double z = 10.0) {
    return {line, e, 0.0, z, comp, {"1.0", "2.0"}, 0.0, proxy};
}

}  // namespace

// The T record is no known component and is dropped, leaving two Z records. The X and Y blocks
// stay empty, and their masks have no rows. MASKSTN rows 1 to 3 stand for X, Y and Z, so each
// station has 0 in the first two rows and its own index in the third.
TEST(ComponentBlocks, OnlyZPresent) {
    WorkFolder wf("blocks_z");
    write_file("temp3.tem", temp3_file("UNITS:nT/s CURRENT:1 CONFIG:MOVINGLOOP LSIDE:100 LINE:L1", kTimes, kWidths, 2,
                                       {row(1, 0, "Z", 1), row(1, 10, "Z", 2), row(1, 20, "T", 3)}));
    Loaded r;
    load(r, {1});
    ASSERT_FALSE(r.stopped);
    EXPECT_TRUE(r.b.DATX.empty());
    EXPECT_TRUE(r.b.DATY.empty());
    EXPECT_EQ(r.b.MASKCHNX.size1(), 0);
    EXPECT_EQ(r.b.MASKCHNY.size1(), 0);
    EXPECT_EQ(r.b.NRECZ, 2);  // the T record is dropped silently
    ASSERT_EQ(r.b.NROW, 2);
    for (int j = 1; j <= 2; ++j) {
        EXPECT_EQ(r.b.MASKSTN(1, j), 0);
        EXPECT_EQ(r.b.MASKSTN(2, j), 0);
        EXPECT_EQ(r.b.MASKSTN(3, j), j);
    }
    EXPECT_EQ(r.EAST(2), 10.0);
    EXPECT_EQ(r.STNS(2), 2.0);
    EXPECT_EQ(r.b.MASKCHNZ(1, 2), 2);
    const Lines l = r.con.lines();
    EXPECT_TRUE(r.con.has("  info: no. of X or U component records used:           0"));
    EXPECT_TRUE(r.con.has("  info: no. of Z or A component records used:           2"));
    EXPECT_TRUE(r.con.has("  (may be less than on the input file if repeats are present)"));
}

// Under a downhole configuration, U, V and A records fill the X, Y and Z blocks, two each. The
// three loop vertices in the header give NRVERTICES 3. RXZMIN is -20, the height of station 2.
// DIP:60 from the header fills DRILLANGLE.
TEST(ComponentBlocks, DownholeUsesUVA) {
    WorkFolder wf("blocks_dh");
    std::vector<Row> rows;
    for (int s = 1; s <= 2; ++s)
        for (const char* c : {"U", "V", "A"}) rows.push_back(row(1, 0.0, c, s, -10.0 * s));
    write_file("temp3.tem", temp3_file("UNITS:nT/s CURRENT:1 CONFIG:DOWNHOLE LINE:DDH1 DIP:60 AZIMUTH:30 LV1X:0 LV1Y:0 "
                                       "LV1Z:0 LV2X:100 LV2Y:0 LV2Z:0 LV3X:100 LV3Y:100 LV3Z:0",
                                       kTimes, kWidths, 2, rows));
    Loaded r;
    load(r, {1});
    ASSERT_FALSE(r.stopped);
    EXPECT_EQ(r.b.NRECX, 2);
    EXPECT_EQ(r.b.NRECY, 2);
    EXPECT_EQ(r.b.NRECZ, 2);
    EXPECT_EQ(r.b.NROW, 2);
    EXPECT_EQ(r.b.NRVERTICES, 3);
    EXPECT_DOUBLE_EQ(r.b.RXZMIN, -20.0);
    ASSERT_TRUE(r.st.DRILLANGLE.has_value());
    EXPECT_DOUBLE_EQ((*r.st.DRILLANGLE)(1, 1), 60.0);
}

TEST(ComponentBlocks, RejectedLineAndRecordsOutsideLinesAreLeftOut) {
    std::vector<Row> rows = {row(0, -50, "X", 1, 1.0)};
    for (int s = 1; s <= 2; ++s)
        for (const char* c : {"X", "Z"}) rows.push_back(row(1, 10.0 * s, c, 1 + s, 20.0));
    for (int s = 1; s <= 2; ++s)
        for (const char* c : {"X", "Z"}) rows.push_back(row(2, 10.0 * s, c, 3 + s, 5.0));
    Lines counts[2];
    for (bool suppress : {false, true}) {
        WorkFolder wf("blocks_multi");
        write_file("temp3.tem", temp3_file("UNITS:nT/s CURRENT:1 CONFIG:MOVINGLOOP LSIDE:100 LINE:MULTI", kTimes, kWidths, 2,
                                           rows));
        Loaded r;
        load(r, {1, 0}, suppress);
        ASSERT_FALSE(r.stopped);
        EXPECT_EQ(r.b.NRECX, 2);
        EXPECT_EQ(r.b.NRECZ, 2);
        ASSERT_EQ(r.b.NROW, 2);
        EXPECT_EQ(r.STNS(1), 2.0);
        EXPECT_EQ(r.STNS(2), 3.0);
        EXPECT_DOUBLE_EQ(r.b.RXZMIN, 20.0);  // neither line 2 nor the reading before line 1
        EXPECT_EQ(r.b.LINEINDEXAFTERAVG(1, 1), 1);
        const Lines l = r.con.lines();
        const Lines expected = {"  info: no. of X or U component records used:           2",
                                "  info: no. of Y or V component records used:           0",
                                "  info: no. of Z or A component records used:           2",
                                "  (may be less than on the input file if repeats are present)",
                                "",
                                " >>>>> WARNING : data records outside every survey line were not used:           1",
                                ""};
        ASSERT_GE(l.size(), expected.size());
        counts[suppress] = tail(l, expected.size());
        EXPECT_EQ(counts[suppress], expected);
    }
}

TEST(ComponentBlocks, NoHeightColumnGivesZeroElevations) {
    WorkFolder wf("blocks_noz");
    Lines f = temp3_file("UNITS:nT/s CURRENT:1 CONFIG:MOVINGLOOP LSIDE:100 LINE:L1", kTimes, kWidths, 2,
                         {row(1, 0, "Z", 1, 7.0), row(1, 10, "Z", 2, 9.0)});
    // Rename the height column so that the file has none.
    f[4].replace(f[4].find(" RL "), 4, " QQ ");
    write_file("temp3.tem", f);
    Loaded r;
    load(r, {1});
    ASSERT_FALSE(r.stopped);
    // Without a height column, every level and RXZMIN become 0, and an info line says so.
    EXPECT_EQ(r.LEVL(1), 0.0);
    EXPECT_EQ(r.LEVL(2), 0.0);
    EXPECT_EQ(r.b.RXZMIN, 0.0);
    EXPECT_TRUE(r.con.has("  info: No height data column found (Z,RL,etc)."));
}

// Components that share no station leave nothing to write: the common-stations stop, as
// for an invalid mask entry (the moment data file would hold no row).
TEST(ComponentBlocks, NoCommonStationStops) {
    // X, Y and Z each sit at a different station, so no station carries all three and reading
    // stops. Unlike load, the console is cleared after the create step, so the compared tail comes
    // only from the read, and EAST is left with no elements.
    WorkFolder wf("blocks_nocommon");
    write_file("temp3.tem", temp3_file("UNITS:nT/s CURRENT:1 CONFIG:MOVINGLOOP LSIDE:100 LINE:L1", kTimes, kWidths, 2,
                                       {row(1, 0, "X", 1), row(1, 10, "Y", 2), row(1, 20, "Z", 3)}));
    Loaded r;
    bool multi = false, utem = false;
    int ncol = 0, nhead = 0, cha = 0, chb = 0;
    common::Array1<int> NROWS(3, 0), LINEKEEP(1, 1);
    std::string CMP;
    double area = 0.0;
    EXPECT_TRUE(stops([&] {
        pelgrin::tem_file::GETSIZEANDHEADER(r.con.ctx, r.st, "temp3.tem", multi, ncol, NROWS, CMP, utem, cha, chb,
                                            nhead, r.st.DATATYPE, area);
        pelgrin::driver::CREATE_COMPONENT_BLOCKS(r.con.ctx, r.st, NROWS, ncol, multi, r.b);
        r.con.out.clear();
        pelgrin::driver::READ_COMPONENT_BLOCKS(r.con.ctx, r.st, "temp3.tem", CMP, NROWS, nhead, multi, LINEKEEP, r.b,
                                               r.EAST, r.NRTH, r.LEVL, r.STNS);
    }));
    const Lines block = with_stop({"", " >>>>> ERROR (Pelgrin): No common stations among components!", "",
                                   " Leaving now...", ""});
    const Lines got = r.con.lines();
    ASSERT_GE(got.size(), block.size());
    EXPECT_EQ(Lines(got.end() - std::ptrdiff_t(block.size()), got.end()), block);
    EXPECT_EQ(r.EAST.size(), 0);
}

// CREATE_COMPONENT_BLOCKS stops before sizing anything when all three row counts are zero, the
// column count is zero, or NCHN is zero. Each case prints only its own block and leaves STNX
// empty.
TEST(ComponentBlocks, CountChecksStopBeforeAnyBlock) {
    struct Case {
        std::vector<int> nrows;
        int ncol, nchn;
        Lines block;
    } cases[] = {
        {{0, 0, 0}, 5, 2,
         {"", " >>>>> ERROR (Pelgrin): Problem reading DATA records in TEM file.", "       Data records may be missing,",
          "       or", "       Specified components may be wrong, for example;",
          "       XYZ components are expected for non-downhole data",
          "       UAV components are expected for     downhole data", "", " Leaving now...", ""}},
        {{0, 0, 3}, 0, 2, {"", " >>>>> ERROR (Pelgrin): No data-columns in file!", "", " Leaving now...", ""}},
        {{0, 0, 3}, 5, 0, {"", " >>>>> ERROR (Pelgrin): No channel delay times found in file!", "", " Leaving now...", ""}},
    };
    for (const Case& c : cases) {
        Console con;
        pelgrin::tem_file::ReaderState st;
        st.header.channels.NCHN = c.nchn;
        common::Array1<int> NROWS(3);
        for (int k = 1; k <= 3; ++k) NROWS(k) = c.nrows[std::size_t(k) - 1];
        COMPONENT_BLOCK b;
        EXPECT_TRUE(stops([&] { pelgrin::driver::CREATE_COMPONENT_BLOCKS(con.ctx, st, NROWS, c.ncol, false, b); }));
        EXPECT_EQ(con.lines(), with_stop(c.block));
        EXPECT_EQ(b.STNX.size(), 0);
    }
}

TEST(ComponentBlocks, MoreRecordsThanCountedStop) {
    WorkFolder wf("blocks_overrun");
    write_file("temp3.tem", temp3_file("UNITS:nT/s CURRENT:1 CONFIG:MOVINGLOOP LSIDE:100 LINE:L1", kTimes, kWidths, 2,
                                       {row(1, 0, "Z", 1), row(1, 10, "Z", 2)}));
    Loaded r;
    r.st.SUPPRESSINFO = false;
    bool multi = false, utem = false;
    int ncol = 0, nhead = 0, cha = 0, chb = 0;
    common::Array1<int> NROWS(3, 0);
    std::string CMP;
    double area = 0.0;
    common::Array1<int> KEEP(1, 1);
    pelgrin::tem_file::GETSIZEANDHEADER(r.con.ctx, r.st, "temp3.tem", multi, ncol, NROWS, CMP, utem, cha, chb, nhead,
                                        r.st.DATATYPE, area);
    pelgrin::driver::CREATE_COMPONENT_BLOCKS(r.con.ctx, r.st, NROWS, ncol, multi, r.b);
    // The blocks were sized for two Z records, so lowering the count to 1 makes the second Z
    // record overrun. The stop names both the component and the file.
    NROWS(3) = 1;  // a count short of the records in the file
    r.con.out.clear();
    EXPECT_TRUE(stops([&] {
        pelgrin::driver::READ_COMPONENT_BLOCKS(r.con.ctx, r.st, "temp3.tem", CMP, NROWS, nhead, multi, KEEP, r.b,
                                               r.EAST, r.NRTH, r.LEVL, r.STNS);
    }));
    EXPECT_EQ(r.con.lines(), with_stop({"", " >>>>> ERROR (Pelgrin): More data records of component Z than counted in temp3.tem.",
                                        "", " Leaving now...", ""}));
}
