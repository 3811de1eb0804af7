// The channel block: two- and four-value records, the width echo, the error scaling and
// the conversion to seconds with the pulse shift of the half-sine system.
#include "../support/sorvane_support.hpp"
#include "common/fortran_io/record_source.hpp"
#include "sorvane/parameters/channel_block.hpp"

using namespace sorvane_test;
using sorvane::parameters::AEM_PARAMETERS;

namespace {

struct Block {
    Console con;
    AEM_PARAMETERS P;
    Block() { P.ISTEP = 50; }  // no pulse shift unless a test asks for one
    bool read(const Lines& recs) {
        auto par = common::fio::RecordSource::fromLines(recs, "job.par");
        try {
            sorvane::parameters::READCHANNELBLOCK(con.ctx, par, P, "job.par");
        } catch (const common::FatalStop&) {
            return false;
        }
        return true;
    }
};

}  // namespace

// A first record of three values: every record is read as time and width.
TEST(ChannelBlock, TwoValueMode) {
    Block b;
    b.P.NCHNL = 3;
    b.P.CONVERSIONFACTOR = 2.0;
    ASSERT_TRUE(b.read({"100 20 5", "200 40 5 7", "300,60", "next record"}));
    EXPECT_TRUE(b.P.TWOVALUES);
    EXPECT_EQ(b.con.lines(), (Lines{"", " >>>>> WARNING: Parameter file record 13 (times, etc.)",
                                    " >>>>> does not contain 4 valid values. This may be due",
                                    " >>>>> to use of an old parameter file, or may indicate",
                                    " >>>>> a problem with parameters 3-4 in the new format.",
                                    " >>>>> PROGRAM CONTINUING but assuming only 2 parameters",
                                    " >>>>> for every channel.", ""}));
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(b.P.CONDY(i), -1.0);
        EXPECT_EQ(b.P.Z(i), -2.0);
        EXPECT_DOUBLE_EQ(b.P.TIMES(i), 100e-6 * i);
        EXPECT_DOUBLE_EQ(b.P.CHW(i), 20e-6 * i);
    }
    EXPECT_EQ(b.P.Z(4), 0.0);
    EXPECT_FLOAT_EQ(b.P.DTMIN, 20e-6f);
    EXPECT_DOUBLE_EQ(b.P.TWINSTART, 0.09);
    EXPECT_DOUBLE_EQ(b.P.TWINEND, 0.33);
}

TEST(ChannelBlock, Refusals) {
    Block b;
    b.P.NCHNL = 3;
    EXPECT_FALSE(b.read({"100 20 5 1", "200 40 5 1", "300 60"}));
    EXPECT_EQ(b.con.lines(), withStop({"", " >>>>> ERROR : Problem with channel times or widths.",
                                       " >>>>> Insufficient parameters for a channel,",
                                       " >>>>> or unreadable numeric value present.",
                                       " >>>>> Expecting 4 parameters for every channel."}));
    Block c;
    c.P.NCHNL = 2;
    EXPECT_FALSE(c.read({"100", "200 40"}));
    EXPECT_EQ(c.con.lines(), withStop({"", " >>>>> ERROR : Parameter file record 13 (times, widths).",
                                       " >>>>> Insufficient parameters (should be at least 2),",
                                       " >>>>> or unreadable numeric value present."}));
    Block d;  // a time that reads but is not finite
    d.P.NCHNL = 2;
    EXPECT_FALSE(d.read({"100 20", "Inf 40"}));
    EXPECT_EQ(d.con.lines()[d.con.lines().size() - 4], " >>>>> Expecting 2 parameters for every channel.");
    for (const char* rec : {"1e39 40 0 0", "200 -1e300 0 0", "200 40 1e39 0", "200 40 0 -5e38"}) {
        Block big;  // a value beyond single precision, where times, widths and errors are held
        big.P.NCHNL = 2;
        EXPECT_FALSE(big.read({"100 20 0 0", rec})) << rec;
        EXPECT_EQ(tail(big.con.lines(), 4)[0], " >>>>> Expecting 4 parameters for every channel.") << rec;
    }
    Block e;  // the file ends inside the block
    e.P.NCHNL = 3;
    EXPECT_FALSE(e.read({"100 20", "200 40"}));
    EXPECT_EQ(tail(e.con.lines(), 4)[0],
              " >>>>> ERROR: parameter file job.par ended before line 3 (channel record: Time, Width, Err, Std)");
}

TEST(ChannelBlock, WidthEchoAndErrors) {
    Block b;
    b.P.NCHNL = 13;
    b.P.CONVERSIONFACTOR = 0.5;
    Lines recs;
    for (int i = 1; i <= 13; ++i) recs.push_back(std::to_string(100 * i) + " 50 10 " + std::to_string(i));
    ASSERT_TRUE(b.read(recs));
    EXPECT_FALSE(b.P.TWOVALUES);
    const std::string twelve = [] {
        std::string s;
        for (int i = 0; i < 12; ++i) s += "   50.";
        return s;
    }();
    EXPECT_EQ(b.con.logLines(), (Lines{"", "", " CHANNEL WIDTHS:", twelve, "   50."}));
    EXPECT_EQ(b.P.CONDY(13), 10.0);  // percent until the processing records
    EXPECT_EQ(b.P.Z(13), 6.5);
    EXPECT_EQ(b.P.Z(14), 0.0);
}

// The half-sine window comes from the times as read; the channel times move by the pulse.
TEST(ChannelBlock, HalfSinePulseShift) {
    Block b;
    b.P.NCHNL = 2;
    b.P.ISTEP = 0;
    b.P.PULSE = 4000.0f;
    ASSERT_TRUE(b.read({"100 50", "300 50"}));
    EXPECT_DOUBLE_EQ(b.P.TWINSTART, 0.075);
    EXPECT_DOUBLE_EQ(b.P.TIMES(1), 4.1e-3);
    EXPECT_EQ(b.P.PULSE, 4000.0f * 1.0e-6f);
    EXPECT_EQ(b.P.WPULSE, 3.1415927f / b.P.PULSE);
    EXPECT_NEAR(b.P.WPULSE, 785.3981f, 1e-4f);

    Block other;  // other systems keep the times as written
    other.P.NCHNL = 1;
    other.P.ISTEP = -1;
    other.P.PULSE = 4000.0f;
    ASSERT_TRUE(other.read({"100 50"}));
    EXPECT_DOUBLE_EQ(other.P.TIMES(1), 1e-4);
    EXPECT_EQ(other.P.WPULSE, 1.0f);

    for (float pulse : {0.0f, -5.0f}) {
        Block z;
        z.P.NCHNL = 1;
        z.P.ISTEP = 0;
        z.P.PULSE = pulse;
        EXPECT_FALSE(z.read({"100 50"}));
        EXPECT_TRUE(contains(z.con.lines(), "       the half-sine pulse (ISTEP = 0) needs a positive pulse length."));
    }
}
