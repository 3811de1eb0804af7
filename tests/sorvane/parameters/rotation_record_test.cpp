// The optional rotation record.
#include <cmath>

#include "../support/sorvane_support.hpp"
#include "common/fortran_io/record_source.hpp"
#include "sorvane/parameters/rotation_record.hpp"

using namespace sorvane_test;
using namespace sorvane::parameters;

namespace {

// Gives each scenario its own console and settings, and returns false when the record stops the
// run.
struct Rotation {
    Console con;
    ROTATION_SETTINGS ROT;
    bool read(const Lines& recs) {
        auto par = common::fio::RecordSource::fromLines(recs, "job.par");
        try {
            // Reads at most the first record of par into ROT.
            READROTATIONRECORD(con.ctx, par, ROT);
        } catch (const common::FatalStop&) {
            return false;
        }
        return true;
    }
};

}  // namespace

TEST(RotationRecord, Cases) {
    Rotation none;
    // An empty source keeps the defaults: bearing 90 with SINB 1 and COSB 0, and the log shows
    // NO_ROT.
    ASSERT_TRUE(none.read({}));
    EXPECT_EQ(none.con.logLines(), Lines{" ROTLOC=NO_ROT  "});
    EXPECT_EQ(none.ROT.BEARING, 90.0f);
    EXPECT_EQ(none.ROT.SINB, 1.0);
    EXPECT_EQ(none.ROT.COSB, 0.0);
    EXPECT_EQ(none.ROT.SINREF, 1.0f);
    EXPECT_FALSE(none.ROT.rotated());

    Rotation first;
    // The bearing -999 is stored with IDEF 1, but SINB keeps its default of 1 and nothing goes to
    // the screen.
    ASSERT_TRUE(first.read({"#ROTATE# -999"}));
    EXPECT_EQ(first.ROT.IDEF, 1);
    EXPECT_EQ(first.ROT.BEARING, -999.0f);
    EXPECT_EQ(first.ROT.SINB, 1.0);
    EXPECT_TRUE(first.con.lines().empty());
    EXPECT_EQ(first.con.logLines(), Lines{" ROTLOC=#ROTATE#"});

    Rotation full;
    // A comma may follow the keyword, and IADD 1 gives ADDLOCAL "Y". SINB is the float sine of 30
    // times 0.017453292, widened to double, and COSREF is COSB narrowed to float.
    ASSERT_TRUE(full.read({"#ROTATE#, 30 1000 2000 1"}));
    EXPECT_EQ(full.ROT.IDEF, 0);
    EXPECT_EQ(full.ROT.ADDLOCAL, "Y");
    EXPECT_EQ(full.ROT.IADD, 1);
    EXPECT_EQ(full.ROT.XORIG, 1000.0);
    EXPECT_EQ(full.ROT.SINB, double(std::sin(30.0f * 0.017453292f)));
    EXPECT_NEAR(full.ROT.COSB, std::sqrt(3.0) / 2, 1e-7);
    EXPECT_EQ(full.ROT.COSREF, float(full.ROT.COSB));
    EXPECT_EQ(full.con.lines(), (Lines{"  ", "/Flight line orientation:   30.00 (deg)",
                                       "/Local coord origin: (    1000.00,    2000.00)"}));

    Rotation lower;  // the keyword is matched as written
    // The lower-case keyword does not match, so the rotation stays at its defaults and only the
    // echo records it.
    ASSERT_TRUE(lower.read({"#rotate# 30 1000 2000 1"}));
    EXPECT_FALSE(lower.ROT.rotated());
    EXPECT_EQ(lower.con.logLines(), Lines{" ROTLOC=#rotate#"});
    EXPECT_EQ(lower.ROT.BEARING, 90.0f);

    Rotation shortRecord;
    // A record with only a bearing and one coordinate stops the run for too few values.
    EXPECT_FALSE(shortRecord.read({"#ROTATE# 30 1000"}));
    EXPECT_EQ(tail(shortRecord.con.lines(), 4),
              withStop({" >>>>> ERROR: parameter file job.par line 1 holds too few values (rotation record: #ROTATE#, "
                        "bearing, x and y of the local origin, IADD)"}));
    Rotation word;
    // A word in place of the bearing stops the run with an unreadable-value message.
    EXPECT_FALSE(word.read({"#ROTATE# north"}));
    EXPECT_EQ(tail(word.con.lines(), 4)[0],
              " >>>>> ERROR: parameter file job.par line 1 holds a value that does not read (rotation record: "
              "#ROTATE#, bearing, x and y of the local origin, IADD)");
}
