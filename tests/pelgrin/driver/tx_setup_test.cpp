/*
 * Tests three transmitter-setup steps. SET_OUTPUT_FORM settles the output format from the
 * requested one and the survey type. SET_TRANSMITTER builds slingram and fixed-loop transmitter
 * geometry from header keywords and the receiver transform. ROTATE_AND_ORDER_CHANNELS puts
 * descending channel times in ascending order together with their data and masks. Local helpers
 * build the expected warning block and the keyword table the reader state expects.
 */
#include "pelgrin/driver/tx_setup.hpp"

#include <cmath>

#include "processing_support.hpp"

using namespace pelgrin_driver_test;

namespace {

// The wording changes on whether KALV2 was asked for, and the survey type is appended to one line.
Lines warning(bool requested, const std::string& C) {
    return {"",
            " >>>>> WARNING (Pelgrin): ",
            requested ? "       KALV2 output format *was* requested - but"
                      : "       KALV2 output format *was not* requested - but",
            requested ? "       this format is only applicable to Fixed Loop or Downhole data."
                      : "       this format should be used for Fixed Loop or Downhole data.",
            "       The input TEM file specifies survey type = " + C,
            requested ? "       Therefore output format will be KALV not KALV2."
                      : "       Therefore output format will be KALV2 not KALV.",
            ""};
}

// Row 1 holds the key and row 2 the value, one column per pair, both 1-based. For an entry without
// a colon, find gives npos, so both rows get the whole string because npos + 1 wraps to 0.
common::Array2<std::string> keywords(const std::vector<std::string>& kv) {
    common::Array2<std::string> T(2, std::ptrdiff_t(kv.size()));
    for (std::size_t i = 0; i < kv.size(); ++i) {
        const auto c = kv[i].find(':');
        T(1, std::ptrdiff_t(i + 1)) = kv[i].substr(0, c);
        T(2, std::ptrdiff_t(i + 1)) = kv[i].substr(c + 1);
    }
    return T;
}

}  // namespace

// A KALV2 request survives only for FL and DH; for ML and SL it is cleared with a warning. KALV is
// always cleared silently. An empty request becomes KALV2, with a warning, only for FL and DH.
TEST(TxSetup, OutputFormTable) {
    struct Case {
        std::string F, C, result;
        Lines lines;
    } cases[] = {
        {"KALV2", "FL", "KALV2", {}},      {"KALV2", "DH", "KALV2", {}},
        {"KALV2", "ML", "", warning(true, "ML")}, {"KALV2", "SL", "", warning(true, "SL")},
        {"KALV", "FL", "", {}},            {"KALV", "ML", "", {}},
        {"", "FL", "KALV2", warning(false, "FL")}, {"", "DH", "KALV2", warning(false, "DH")},
        {"", "ML", "", {}},                {"", "SL", "", {}},
    };
    for (const Case& c : cases) {
        Console con;
        std::string OUTFMT = c.F;
        pelgrin::driver::SET_OUTPUT_FORM(con.ctx, OUTFMT, c.C);
        EXPECT_EQ(OUTFMT, c.result) << c.F << "/" << c.C;
        EXPECT_EQ(con.lines(), c.lines) << c.F << "/" << c.C;
    }
}

// With a 40 m separation along an EW line, each receiver moves back by 20 and the loop centre sits
// 20 ahead. The station lies midway between them, and the receiver height of 5 is copied to the
// loop corners.
TEST(TxSetup, SlingramReceiversAndLoopsStraddleTheStation) {
    Console con;
    pelgrin::tem_file::ReaderState st;
    st.header.text.TEMVALS = keywords({"CONFIG:SLINGRAM", "LSIDE:10"});
    pelgrin::driver::SURVEY_GEOMETRY g;
    g.LINEDIRECTIONFLAG = "EW";
    g.TxRxSeparationAlong = {40.0f, 0.0f};
    common::Array1<double> E(2), N(2), Z(2, 5.0);
    E(1) = 100;
    E(2) = 200;
    N(1) = N(2) = 0;
    pelgrin::geometry::TX_GEOMETRY tx;
    pelgrin::driver::SET_TRANSMITTER(con.ctx, st, g, "", E, N, Z, tx);
    for (int i = 1; i <= 2; ++i) {
        const double station = 100.0 * i;
        EXPECT_EQ(E(i), station - 20.0);
        const double cx = (tx.TXX(i, 1) + tx.TXX(i, 2)) / 2.0;
        EXPECT_EQ(cx, station + 20.0);
        EXPECT_EQ(tx.TXZ(i, 1), 5.0);
    }
    EXPECT_EQ(tx.TXCONFIG, "SL");
}

// The same four LV corners are set up twice: plainly, and with a 30-degree receiver transform
// about (50,50).
TEST(TxSetup, FixedLoopCornersFollowTheReceiversTransform) {
    const auto T = keywords({"CONFIG:FIXEDLOOP", "LV1X:0", "LV1Y:0", "LV1Z:0", "LV2X:200", "LV2Y:0", "LV2Z:0", "LV3X:200",
                             "LV3Y:100", "LV3Z:0", "LV4X:0", "LV4Y:100", "LV4Z:0"});
    common::Array1<double> E(1, 50.0), N(1, 50.0), Z(1, 0.0);
    pelgrin::geometry::TX_GEOMETRY plain, turned;
    {
        Console con;
        pelgrin::tem_file::ReaderState st;
        st.header.text.TEMVALS = T;
        pelgrin::driver::SURVEY_GEOMETRY g;
        pelgrin::driver::SET_TRANSMITTER(con.ctx, st, g, "", E, N, Z, plain);
    }
    Console con;
    pelgrin::tem_file::ReaderState st;
    st.header.text.TEMVALS = T;
    pelgrin::driver::SURVEY_GEOMETRY g;
    g.rxTransform.applied = true;
    g.rxTransform.XREF = 50;
    g.rxTransform.YREF = 50;
    g.rxTransform.SINDEC = pelgrin::driver::sind(30.0);
    g.rxTransform.COSDEC = pelgrin::driver::cosd(30.0);
    pelgrin::driver::SET_TRANSMITTER(con.ctx, st, g, "", E, N, Z, turned);
    ASSERT_EQ(turned.TXX.size2(), 4);
    // Exact equality requires each turned corner to be the plain corner passed through the same
    // rxTransform.apply arithmetic.
    for (int k = 1; k <= 4; ++k) {
        double x = 0, y = 0;
        g.rxTransform.apply(plain.TXX(1, k), plain.TXY(1, k), x, y);
        EXPECT_EQ(turned.TXX(1, k), x);
        EXPECT_EQ(turned.TXY(1, k), y);
    }
    EXPECT_EQ(turned.TXCONFIG, "FL");
}

// The times 3e-4, 2e-4, 1e-4 come out ascending, so data columns 1 and 3 swap (30 and 10). The NaN
// middle column and its -1 mask stay in place, and the positive masks stay positive.
TEST(TxSetup, ChannelFlagsFollowReversedChannels) {
    Console con;
    pelgrin::tem_file::ReaderState st;
    st.survey.CONFIGURATION = "ML";
    auto& ch = st.header.channels;
    ch.NCHN = 3;
    ch.CHNTIMES.resize(3);
    ch.CHNWDTHS.resize(3, 1e-4);
    ch.CHNTIMES(1) = 3e-4;
    ch.CHNTIMES(2) = 2e-4;
    ch.CHNTIMES(3) = 1e-4;
    pelgrin::driver::COMPONENT_BLOCK b;
    b.PRESENTZ = true;
    b.DATZ.resize(1, 3);
    b.MASKCHNZ.resize(1, 3);
    b.DATZ(1, 1) = 30;
    b.DATZ(1, 2) = std::nan("");
    b.DATZ(1, 3) = 10;
    b.MASKCHNZ(1, 1) = 1;
    b.MASKCHNZ(1, 2) = -1;
    b.MASKCHNZ(1, 3) = 3;
    common::Array1<int> NROWS(3, 0);
    NROWS(3) = 1;
    common::Array2<int> MASKSTN(3, 1, 0);
    pelgrin::driver::ROTATE_AND_ORDER_CHANNELS(con.ctx, st, MASKSTN, NROWS, b);
    EXPECT_EQ(ch.CHNTIMES(1), 1e-4);
    EXPECT_EQ(b.DATZ(1, 1), 10.0);
    EXPECT_EQ(b.DATZ(1, 3), 30.0);
    EXPECT_GT(b.MASKCHNZ(1, 1), 0);
    EXPECT_EQ(b.MASKCHNZ(1, 2), -1);
    EXPECT_GT(b.MASKCHNZ(1, 3), 0);
}
