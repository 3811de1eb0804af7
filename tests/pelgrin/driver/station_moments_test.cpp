/*
 * Tests STATION_MOMENTS, which turns a component block into per-station moments and takes each
 * station's errors from the averaged repeat groups. Rows builds the block and the channel header,
 * group appends one averaged group (raw error, component, station), and run passes all of it to
 * the routine. The cases cover a single component, UTEM scaling, the component count warning, zero
 * rows, and error matching checked against a direct scan over rows and groups.
 */
#include "pelgrin/driver/station_moments.hpp"

#include <cmath>
#include <random>

#include "processing_support.hpp"

using namespace pelgrin_driver_test;
using common::Array1;
using common::Array2;

namespace {

// NROW stations, components as given, every block row r of component c holding the
// constant reading c * r on two channels of width 1 ms at 1 and 2 ms (B-field data:
// moment = reading x 2e-3 s).
struct Rows {
    pelgrin::tem_file::ReaderState st;
    pelgrin::driver::COMPONENT_BLOCK b;
    Array1<double> STNS;
    bool UTEM = false;
    Array1<double> RAW;
    Array1<std::string> COMP;
    Array1<double> AVGSTN;
    // Results.
    Console con;
    Array1<double> MOMX, MOMY, MOMZ, FINALSTN, FINALRES, FINALSTATION;
    Array2<double> FINALEPS;
    Array1<std::string> FINALCOMP;
    int NOUT = -1;

    // Only components flagged present get data, masks and a record count; the rest keep empty
    // blocks.
    Rows(bool x, bool y, bool z, int nrow) {
        st.header.channels.NCHN = 2;
        st.header.channels.CHNTIMES.resize(2);
        st.header.channels.CHNTIMES(1) = 1e-3;
        st.header.channels.CHNTIMES(2) = 2e-3;
        st.header.channels.CHNWDTHS.resize(2, 1e-3);
        st.survey.TIMEPOWER = 0.0;
        // ERRFACTOR 1 makes each expected station error equal the group's raw value.
        for (int c = 1; c <= 3; ++c) st.ERRFACTOR(c) = 1.0f;
        b.PRESENTX = x;
        b.PRESENTY = y;
        b.PRESENTZ = z;
        b.MASKSTN.resize(3, nrow, 0);
        STNS.resize(nrow);
        for (int c = 1; c <= 3; ++c) {
            if (!b.present(c)) continue;
            b.dat(c).resize(nrow, 2);
            b.maskchn(c).resize(nrow, 2);
            b.nrec(c) = nrow;
            for (int r = 1; r <= nrow; ++r) {
                // Both channels of row r of component c hold c × r, for example 6 for Z in row 2.
                b.dat(c)(r, 1) = b.dat(c)(r, 2) = c * r;
                // The channel masks hold the channel numbers 1 and 2.
                b.maskchn(c)(r, 1) = 1;
                b.maskchn(c)(r, 2) = 2;
                // Block row r is station row r, whose station is 10 × r.
                b.MASKSTN(c, r) = r;
            }
        }
        for (int r = 1; r <= nrow; ++r) STNS(r) = 10.0 * r;
        // Kept at least one row long even when nrow is 0.
        FINALEPS.resize(std::max(nrow, 1), 3, 0.0);
        FINALSTN.resize(std::max(nrow, 1), 0.0);
    }
    // Grows the 1-based group arrays by one: copies entries 1..n-1 into new arrays and puts the
    // new group at n.
    void group(const std::string& comp, double station, double raw) {
        const auto n = RAW.size() + 1;
        Array1<double> r(n), s(n);
        Array1<std::string> c(n);
        for (std::ptrdiff_t i = 1; i < n; ++i) {
            r(i) = RAW(i);
            s(i) = AVGSTN(i);
            c(i) = COMP(i);
        }
        r(n) = raw;
        s(n) = station;
        c(n) = comp;
        RAW = r;
        AVGSTN = s;
        COMP = c;
    }
    void run() {
        pelgrin::driver::STATION_MOMENTS(con.ctx, st, b, b.MASKSTN, STNS, UTEM, RAW, COMP, AVGSTN, MOMX, MOMY, MOMZ,
                                         FINALEPS, FINALSTN, FINALRES, FINALCOMP, FINALSTATION, NOUT);
    }
};

}  // namespace

TEST(StationMoments, OnlyZ) {
    Rows s(false, false, true, 3);
    for (int r = 1; r <= 3; ++r) s.group("Z", 10.0 * r, 0.5);
    s.run();
    EXPECT_TRUE(s.MOMX.empty());
    EXPECT_TRUE(s.MOMY.empty());
    ASSERT_EQ(s.MOMZ.size(), 3);
    for (int r = 1; r <= 3; ++r) {
        // Z reading 3r times the total width 2e-3 s, for example 0.006 for row 1.
        EXPECT_NEAR(s.MOMZ(r), 3.0 * r * 2e-3, 1e-15);
        EXPECT_EQ(s.FINALEPS(r, 1), 0.0);
        EXPECT_EQ(s.FINALEPS(r, 2), 0.0);
        // Only the Z column gets an error: ERRFACTOR 1 × raw 0.5.
        EXPECT_EQ(s.FINALEPS(r, 3), 0.5);
        EXPECT_EQ(s.FINALSTN(r), 10.0 * r);
    }
    EXPECT_EQ(s.NOUT, 3);
    EXPECT_TRUE(s.con.lines().empty());
}

TEST(StationMoments, UtemScalesMomentsAndErrorsOnce) {
    Rows plain(true, true, true, 2), utem(true, true, true, 2);
    utem.UTEM = true;
    for (Rows* s : {&plain, &utem})
        for (const char* c : {"X", "Y", "Z"}) s->group(c, 10.0, 0.7);
    plain.run();
    // Even with SUPPRESSINFO set, the UTEM info line is expected exactly once.
    utem.st.SUPPRESSINFO = true;
    utem.run();
    for (int r = 1; r <= 2; ++r) {
        // UTEM scales moments, results and errors by 0.1 once each: the Y error 0.7 becomes 0.07.
        EXPECT_EQ(utem.MOMX(r), plain.MOMX(r) * 0.1);
        EXPECT_EQ(utem.MOMY(r), plain.MOMY(r) * 0.1);
        EXPECT_EQ(utem.MOMZ(r), plain.MOMZ(r) * 0.1);
    }
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(utem.FINALRES(k), plain.FINALRES(k) * 0.1);
    EXPECT_EQ(utem.FINALEPS(1, 2), 0.7 * 0.1);
    int count = 0;
    for (const auto& l : utem.con.lines())
        if (l.rfind("  info: UTEM factor:", 0) == 0) ++count;
    EXPECT_EQ(count, 1);
}

TEST(StationMoments, ComponentCountCheckUsesLastBlockRows) {
    Rows s(true, false, true, 1);
    // The last common station lies in block row 40 of X and 41 of Z.
    for (int c : {1, 3}) {
        // The X and Z blocks get 41 rows, and MASKSTN points station row 1 at block row 40 of X
        // and 41 of Z, so the last rows used differ.
        s.b.dat(c).resize(41, 2, 1.0);
        s.b.maskchn(c).resize(41, 2, 1);
        s.b.nrec(c) = 41;
    }
    s.b.MASKSTN(1, 1) = 40;
    s.b.MASKSTN(3, 1) = 41;
    s.run();
    EXPECT_EQ(s.con.lines(), (Lines{" >>>>> WARNING : component counts are different.", ""}));
}

TEST(StationMoments, NoRowCountsTheRecords) {
    Rows s(true, false, true, 0);
    // With no rows, the record counts 3 and 2 still differ and trigger the warning, and no moments
    // come out.
    s.b.NRECX = 3;
    s.b.NRECZ = 2;
    s.run();
    EXPECT_EQ(s.MOMX.size(), 0);
    EXPECT_EQ(s.NOUT, 0);
    EXPECT_TRUE(s.con.has(" >>>>> WARNING : component counts are different."));
}

TEST(StationMoments, ErrorMatching) {
    Rows s(true, true, true, 2);
    s.st.ERRFACTOR(3) = 4.0f;
    s.group("Z", 10.0, 0.5);
    s.group("X", 10.0, 1.0);
    s.group("X", 10.0, 3.0);  // the later group of the same station and component wins
    s.group("T", 20.0, 9.0);  // other components contribute nothing
    s.group("Z", 20.0, 0.25);
    s.run();
    // Z at station 10 is 4 × 0.5 = 2, and X takes the later group's 3.0. Station 20 Z is 4 × 0.25
    // = 1.
    EXPECT_EQ(s.FINALEPS(1, 3), 2.0);
    EXPECT_EQ(s.FINALEPS(1, 1), 3.0);
    EXPECT_EQ(s.FINALEPS(1, 2), 0.0);  // no Y reading at station 10
    EXPECT_EQ(s.FINALEPS(2, 3), 1.0);
    EXPECT_EQ(s.FINALEPS(2, 1), 0.0);
}

TEST(StationMoments, IndexedMatchingEqualsTheScan) {
    std::mt19937 gen(11);
    std::uniform_int_distribution<int> station(1, 30), comp(0, 5);
    std::uniform_real_distribution<double> raw(0.0, 2.0);
    // U and A count as X and Z in the scan below, and Q counts as no component.
    const char* names[] = {"X", "Y", "Z", "U", "A", "Q"};
    Rows s(true, true, true, 25);
    // Stations are drawn from 1..30, so several rows can share a station and some have no group.
    for (int r = 1; r <= 25; ++r) s.STNS(r) = station(gen);
    for (int k = 0; k < 200; ++k) s.group(names[comp(gen)], station(gen), raw(gen));
    s.st.ERRFACTOR(2) = 0.3f;
    s.run();
    // The scan over every row and group in increasing order.
    Array2<double> eps(25, 3, 0.0);
    Array1<double> stn(25, 0.0);
    for (int J = 1; J <= 25; ++J)
        for (int K = 1; K <= s.RAW.size(); ++K) {
            if (s.AVGSTN(K) != s.STNS(J)) continue;
            const char c = s.COMP(K)[0];
            // Column map the routine is expected to follow: X or U to 1, Y or V to 2, Z or A to 3.
            // Other components are skipped.
            const int col = (c == 'X' || c == 'U') ? 1 : (c == 'Y' || c == 'V') ? 2 : (c == 'Z' || c == 'A') ? 3 : 0;
            if (col == 0) continue;
            // Groups are visited in increasing order, so the last matching group of a station and
            // column sets the value.
            eps(J, col) = double(s.st.ERRFACTOR(col)) * s.RAW(K);
            stn(J) = s.AVGSTN(K);
        }
    for (int J = 1; J <= 25; ++J) {
        for (int c = 1; c <= 3; ++c) EXPECT_EQ(s.FINALEPS(J, c), eps(J, c));
        EXPECT_EQ(s.FINALSTN(J), stn(J));
    }
}
