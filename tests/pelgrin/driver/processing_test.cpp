#include "pelgrin/driver/processing.hpp"

#include "processing_support.hpp"

using namespace pelgrin_driver_test;

namespace {

// A moving-loop survey line of three stations with X, Y and Z readings.
pelgrin::driver::PROCESSING_INPUT ml_input(int groups) {
    pelgrin::driver::PROCESSING_INPUT in;
    in.INFILE = "line10.tem";
    in.OUTFILE = "line10_MOM.XYZ";
    in.BUILDDATE = "Dec 13 2026";
    in.BUILDTIME = "08:00:00";
    in.AVGRAWRESLIMEPS.resize(groups, 0.5);
    in.AVGCOMPONENT.resize(groups, "X");
    in.AVGSTATION.resize(groups, 0.0);
    in.FINALEPS.resize(groups, 3, 0.0);
    in.FINALSTN.resize(groups, 0.0);
    return in;
}

}  // namespace

TEST(Processing, MovingLoopSmoke) {
    WorkFolder wf("proc_ml");
    std::vector<Row> rows;
    for (int s = 1; s <= 3; ++s)
        for (const char* c : {"X", "Y", "Z"})
            rows.push_back({1, 1000.0, 5000.0 + 100.0 * (s - 1), 10.0, c, {"10.0", "5.0", "2.0"}, 0.5, s});
    write_file("temp3.tem", temp3_file("UNITS:nT/s CONFIG:MOVINGLOOP LSIDE:100 LINE:L10 CURRENT:1",
                                       "/TIMES(ms)=0.1,0.2,0.4", "/TIMESWIDTH(ms)=0.1,0.1,0.2", 3, rows));
    write_file("temp_line_endpoints.txt",
               endpoint_file({endpoint_record(1000, 5000, 10, 1000, 5200, 10, 0.0, 1, "L10")}));
    write_file("temp_proxystation_list.txt",
               proxy_file({proxy_record(1, 1000, 5000, 10, 1), proxy_record(1, 1000, 5100, 10, 2),
                           proxy_record(1, 1000, 5200, 10, 3)}));
    auto in = ml_input(9);
    for (int g = 1; g <= 9; ++g) {
        in.AVGCOMPONENT(g) = rows[std::size_t(g) - 1].comp;
        in.AVGSTATION(g) = rows[std::size_t(g) - 1].proxy;
    }
    Console con;
    pelgrin::tem_file::ReaderState st;
    try {
        pelgrin::driver::PROCESS_AVERAGED_FILE(con.ctx, st, in);
    } catch (const common::FatalStop&) {
        ADD_FAILURE() << "stopped";
    }
    for (const auto& l : con.lines()) std::printf("%s\n", l.c_str());
    for (const auto& l : read_file("line10_MOM.XYZ")) std::printf("%s\n", l.c_str());
}
