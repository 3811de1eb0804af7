/*
 * Drives the processing phase on hand-written working files and checks its moments, station lists,
 * scaled errors, moment data file and console lines. Phase fills the repeat-group table and the
 * output arrays from a list of rows, then writes the averaged TEM file, the line end points and
 * the proxy-station list that the phase reads. run calls PROCESS_AVERAGED_FILE and records whether
 * it took the fatal exit. Each test enters its WorkFolder before building a Phase, because every
 * file is written by relative name into the current folder.
 */
#include "pelgrin/driver/processing.hpp"

#include "processing_support.hpp"

using namespace pelgrin_driver_test;

namespace {

// The processing phase on hand-written working files: a moving-loop line of three stations
// whose X, Y and Z readings are each one averaged reading.
struct Phase {
    Console con;
    pelgrin::tem_file::ReaderState st;
    pelgrin::driver::RUN_SETTINGS set;
    pelgrin::driver::RUN_FILES files;
    pelgrin::driver::COLUMN_LAYOUT cols;
    pelgrin::driver::REPEAT_GROUPS grp;
    pelgrin::driver::MOMENT_OUTPUT out;
    bool stopped = false;

    explicit Phase(const std::vector<Row>& rows) {
        files.TEMFILE = "temp3.tem";
        files.INFILE = "line10.tem";
        files.OUTFILE = "line10_MOM.XYZ";
        const int n = int(rows.size());
        // One repeat group per row: group g takes the raw error, component and proxy station of
        // row g-1, so the groups match the rows written to the averaged file.
        grp.REPEATGROUPCOUNT = n;
        grp.AVGRAWRESLIMEPS.resize(n);
        grp.AVGCOMPONENT.resize(n);
        grp.AVGSTATION.resize(n);
        for (int g = 1; g <= n; ++g) {
            grp.AVGRAWRESLIMEPS(g) = rows[std::size_t(g) - 1].eps;
            grp.AVGCOMPONENT(g) = rows[std::size_t(g) - 1].comp;
            grp.AVGSTATION(g) = rows[std::size_t(g) - 1].proxy;
        }
        out.FINALEPS.resize(n, 3, 0.0);
        out.FINALSTN.resize(n, 0.0);
        write_file("temp3.tem", temp3_file("UNITS:nT/s CURRENT:1 CONFIG:MOVINGLOOP LSIDE:100 LINE:L10",
                                           "/TIMES(ms)=0.1,0.2,0.4", "/TIMESWIDTH(ms)=0.1,0.1,0.2", 3, rows));
        // A single line L10 from north 5000 to 5200 at east 1000, azimuth 0 and index 1, which
        // covers the three stations of three_stations.
        write_file("temp_line_endpoints.txt",
                   endpoint_file({endpoint_record(1000, 5000, 10, 1000, 5200, 10, 0.0, 1, "L10")}));
        Lines proxies;
        for (const Row& r : rows) proxies.push_back(proxy_record(1, r.e, r.n, r.z, r.proxy));
        write_file("temp_proxystation_list.txt", proxy_file(proxies));
    }
    void run() {
        // stops catches FatalStop and checks its status is 1, so a stopped run sets stopped
        // instead of ending the test.
        stopped = stops([&] {
            pelgrin::driver::PROCESS_AVERAGED_FILE(con.ctx, st, set, files, {"Dec 13 2026", "08:00:00"}, 1, cols,
                                                   -999999, grp, out);
        });
    }
};

std::vector<Row> three_stations(const std::vector<const char*>& comps) {
    std::vector<Row> rows;
    for (int s = 1; s <= 3; ++s)
        for (const char* c : comps)
            rows.push_back({1, 1000.0, 5000.0 + 100.0 * (s - 1), 10.0, c, {"10.0", "5.0", "2.0"}, 0.25 * s, s});
    return rows;
}

}  // namespace

TEST(Processing, MovingLoopRowsMomentsAndErrors) {
    WorkFolder wf("proc_ml");
    Phase r(three_stations({"X", "Y", "Z"}));
    r.run();
    ASSERT_FALSE(r.stopped);
    ASSERT_EQ(r.out.NSTATIONSOUT, 3);
    for (int i = 1; i <= 3; ++i) {
        // sum of t * reading * width [nT/s * s^2], x 1e6 to the moment file's units
        const double m = (0.1e-3 * 10.0 * 0.1e-3 + 0.2e-3 * 5.0 * 0.1e-3 + 0.4e-3 * 2.0 * 0.2e-3) * 1e6;
        // With the phase's times and widths: (1e-7 + 1e-7 + 1.6e-7) x 1e6 = 0.36 for every
        // station, since all rows carry the same channels.
        EXPECT_NEAR(r.out.MOMX(i), m, 1e-12);
        EXPECT_NEAR(r.out.MOMZ(i), m, 1e-12);
        EXPECT_EQ(r.out.STNS(i), double(i));
        EXPECT_EQ(r.out.FINALSTN(i), double(i));
        // Station 2's raw error 0.5 comes out multiplied by the reader state's ERRFACTOR(2).
        EXPECT_EQ(r.out.FINALEPS(i, 2), 0.25 * i * double(r.st.ERRFACTOR(2)));
    }
    const Lines file = read_file("line10_MOM.XYZ");
    ASSERT_EQ(file.size(), 15u);
    EXPECT_EQ(file[11], "LINE L10");
    EXPECT_TRUE(r.con.has(" Successfully processed;"));
    EXPECT_TRUE(r.con.has(" ...processing data..."));
}

// Components without a common station stop the run before the moment data file exists.
TEST(Processing, NoCommonStationStopsWithoutAFile) {
    WorkFolder wf("proc_none");
    std::vector<Row> rows = three_stations({"X"});
    // Station 1 is then read only by X and stations 2 and 3 only by Z.
    rows[1].comp = "Z";
    rows[2].comp = "Z";
    Phase r(rows);
    r.run();
    EXPECT_TRUE(r.stopped);
    EXPECT_TRUE(r.con.has(" >>>>> ERROR (Pelgrin): No common stations among components!"));
    EXPECT_FALSE(r.con.has(" Successfully processed;"));
    EXPECT_FALSE(fs::exists("line10_MOM.XYZ"));
}
