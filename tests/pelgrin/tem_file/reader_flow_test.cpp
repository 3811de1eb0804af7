// The reader's calls in the driver's order over whole files: header and counts, the data
// records of each component, the channel order check.
#include <gtest/gtest.h>

#include <cstring>

#include "pelgrin/tem_file/channel_order.hpp"
#include "pelgrin/tem_file/data_records.hpp"
#include "pelgrin/tem_file/tem_file_pass.hpp"
#include "tem_file_fixture.hpp"
#include "tem_test_support.hpp"

using namespace pelgrin::tem_file;
using namespace pelgrin::tem_file::testing;

namespace {

// Channel arrays, masks and station and coordinate lists are kept per component, indexed 0 to 2
// for components 1 to 3.
struct Read {
    ReaderState st;
    common::Array2<double> dat[3];
    common::Array2<int> mask[3];
    common::Array1<int> nrows;
    std::vector<double> stations[3], x[3], y[3];
};

// Runs the reader's calls in driver order: the size and header pass, the coordinate and height
// checks, one pass over the file per component, then the channel order check.
Read read_file(Console& con, const std::string& file) {
    Read r;
    r.st.SUPPRESSINFO = true;
    bool multi = false, utem = false;
    int ncol = 0, cha = 0, chb = 0, nrcol = 0;
    std::string cmp, datatype;
    double area = 0;
    // Gives the rows per component and the component letters in cmp, which size the arrays and
    // filter the passes below.
    GETSIZEANDHEADER(con.ctx, r.st, file, multi, ncol, r.nrows, cmp, utem, cha, chb, nrcol, datatype, area);

    bool allowed = false, useAlt = false, height = false;
    int lineNo = 0, dir = 0;
    std::string lineValue;
    CHECKALTERNATIVECOORD(con.ctx, r.st.header, allowed, useAlt, lineNo, dir, lineValue, true);
    CHECKHEIGHTPRESENT(con.ctx, r.st.header, height);
    const int n = r.st.header.channels.NCHN;
    for (int k = 1; k <= 3; ++k) {
        // Arrays are sized from the header pass before any data line is read, since GETDATALINE
        // writes into row p.
        r.dat[k - 1].resize(r.nrows(k), n);
        r.mask[k - 1].resize(r.nrows(k), n);
        // The file is reopened for each component, and the header is skipped so only data records
        // reach the filter.
        auto src = *common::fio::RecordSource::openOld(file);
        int skipped = 0;
        SKIPHEADER(con.ctx, src, skipped);
        std::string rec;
        int p = 0;
        const std::string comp(1, cmp[std::size_t(k) - 1]);
        while (src.read(rec) == common::fio::Ok) {
            // A record belongs to the component when its letter stands alone between spaces; p
            // counts only such records, from 1.
            if (rec.find(" " + comp + " ") == std::string::npos) continue;
            ++p;
            double stn, xx, yy, zz;
            int li = 0;
            GETDATALINE(con.ctx, r.st, rec, comp, p, stn, xx, yy, zz, r.dat[k - 1], r.mask[k - 1], p, allowed,
                        useAlt, lineNo, dir, height, nrcol, li);
            r.stations[k - 1].push_back(stn);
            r.x[k - 1].push_back(xx);
            r.y[k - 1].push_back(yy);
        }
    }
    // Runs after all components are read, because it compares times and may reorder every
    // component's arrays together.
    CHECKCHANNELTIMESINCREASE(con.ctx, r.st.header, r.dat[0], r.dat[1], r.dat[2], r.mask[0], r.mask[1],
                              r.mask[2], r.nrows);
    return r;
}

std::vector<std::string> file(const std::string& times, const std::string& widths,
                              const std::vector<std::string>& data) {
    // The column header says EASTING, not E, so no easting column is recognised and positions come
    // from LINE and the station.
    std::vector<std::string> f = {"Flow test", "UNITS:nV/A CONFIG:FIXED RXAREA:2 LINE:100E LINEINDEX:1",
                                  times, widths, "STN COMP LINEINDEX EASTING N CH1 CH2 CH3"};
    f.insert(f.end(), data.begin(), data.end());
    return f;
}

}  // namespace

TEST(ReaderFlow, LatestFirstFileReadsLikeItsForwardTwin) {
    ScratchDir dir;
    const std::string forward =
        dir.write("fwd.tem", file("/TIMES(ms)=0.1,0.2,0.4", "/TIMESWIDTH(ms)=0.05,0.1,0.2",
                                  {"100 X 1 10 20 1.5 2.5 3.5", "100 Z 1 10 20 4 * 6", "200 Z 1 10 30 7 8 9"}));
    const std::string backward =
        dir.write("bwd.tem", file("/TIMES(ms)=0.4,0.2,0.1", "/TIMESWIDTH(ms)=0.2,0.1,0.05",
                                  {"100 X 1 10 20 3.5 2.5 1.5", "100 Z 1 10 20 6 * 4", "200 Z 1 10 30 9 8 7"}),
                  true);
    Console con;
    const Read a = read_file(con, forward);
    const Read b = read_file(con, backward);
    // One X row, no Y rows and two Z rows; the empty Y arrays are skipped below.
    EXPECT_EQ(a.nrows.vec(), (std::vector<int>{1, 0, 2}));
    EXPECT_EQ(a.st.header.channels.CHNTIMES.vec(), b.st.header.channels.CHNTIMES.vec());
    EXPECT_EQ(a.st.header.channels.CHNWDTHS.vec(), b.st.header.channels.CHNWDTHS.vec());
    for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(a.dat[k].size(), b.dat[k].size());
        if (a.dat[k].empty()) continue;
        // A bitwise comparison, so even a sign of zero or NaN payload that differed after the
        // reversal would fail.
        EXPECT_EQ(std::memcmp(a.dat[k].data(), b.dat[k].data(), sizeof(double) * std::size_t(a.dat[k].size())), 0) << k;
        ASSERT_EQ(a.mask[k].size(), b.mask[k].size());
        EXPECT_EQ(std::memcmp(a.mask[k].data(), b.mask[k].data(), sizeof(int) * std::size_t(a.mask[k].size())), 0) << k;
        EXPECT_EQ(a.stations[k], b.stations[k]);
    }
    // Values converted on reading: nV/A over an area of 2 m^2 gives 1e3 * 1e3 / 2 per unit.
    EXPECT_EQ(a.dat[2](1, 1), 4 * 5e5);
    // The '*' entry in channel 2 is masked with -1.
    EXPECT_EQ(a.mask[2](1, 2), -1);
    EXPECT_EQ(a.mask[2](1, 3), 3);
    // EASTING is not an easting column: positions come from LINE:100E and the station.
    EXPECT_EQ(a.x[2], (std::vector<double>{100, 100}));
    EXPECT_EQ(a.y[2], (std::vector<double>{100, 200}));
    // The order check printed its notes for the backward file only.
    int notes = 0;
    // Counting the lines shows the reverse note appears once, for the backward file only.
    for (const auto& l : con.lines()) notes += l.find("Channel times were in reverse order") != std::string::npos;
    EXPECT_EQ(notes, 1);
}
