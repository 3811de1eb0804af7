// The moment data file: first header records, column names, "Line " records and rows
// (field widths, the widened marker, elevations), and its write failures.
#include <sstream>

#include "../support/sorvane_support.hpp"
#include "sorvane/output/moment_file.hpp"

using namespace sorvane_test;
using namespace sorvane::output;
using sorvane::parameters::AEM_PARAMETERS;
using sorvane::parameters::ROTATION_SETTINGS;

namespace {

AEM_PARAMETERS header_parameters() {
    AEM_PARAMETERS P;
    P.DATAFILE = "survey.xyz";
    P.TWINSTART = 0.075;
    P.TWINEND = 1.0;
    P.ISTEP = 0;
    P.X0 = 12.5f;
    P.DEL0 = 5.25f;
    P.ALT0 = 30.7f;
    P.OFFSET = 12;
    P.TXMOMI = 123456.0f;
    return P;
}

// Opens job_MOM.XYZ from job.par, writes only the first header and closes it; each call rewrites
// the file, so each read shows one header and a test can call this again after changing P or ROT.
Lines header_of(const AEM_PARAMETERS& P, const ROTATION_SETTINGS& ROT, TempFolder& dir) {
    Console con;
    MOMENT_FILE mom;
    open_moment_file(con.ctx, mom, dir / "job.par", {});
    write_first_header(con.ctx, mom, "Jan  5 2024", "09:08:07", P, ROT);
    close_moment_file(con.ctx, mom);
    return read_file(dir / "job_MOM.XYZ");
}

}  // namespace

TEST(MomentFile, FirstHeaderRecords) {
    TempFolder dir("momhdr");
    AEM_PARAMETERS P = header_parameters();
    ROTATION_SETTINGS ROT;
    Lines h = header_of(P, ROT, dir);
    // A default ROTATION_SETTINGS adds no orientation records, so six remain.
    ASSERT_EQ(h.size(), 6u);
    EXPECT_EQ(h[0], "/Sorvane : version = v3.7.2  build date = Jan  5 2024  build time = 09:08:07");
    EXPECT_EQ(h[1], "/Processed from AEM sources");
    // The data file name fills a 260-character field: 10 characters of name and 250 blanks after
    // the slash.
    EXPECT_EQ(h[2], "/survey.xyz" + std::string(250, ' '));
    EXPECT_EQ(h[3], "/!!IntegrationTimeWindow #max#  (start-end time in ms):    0.0750     1.0000");
    // With ISTEP 0 the radius is printed as 0.00, although X0 is 12.5.
    EXPECT_EQ(h[4], "/TXradius(m) TXmoment(Am2):  0.00  0.123456E+06");
    // The horizontal offset is OFFSET 12 printed as 12.0, and the vertical offset is DEL0 5.25.
    EXPECT_EQ(h[5], "/Tx-Rx horizontal offset(m)  Tx-Rx vertical offset(m):   12.0    5.25");

    // A central loop shows its radius; ISTEP -4 its offset from ALT0; a rotation its records.
    P.ISTEP = -1;
    h = header_of(P, ROT, dir);
    // ISTEP -1 prints X0 12.5 as the radius.
    EXPECT_EQ(h[4], "/TXradius(m) TXmoment(Am2): 12.50  0.123456E+06");
    P.ISTEP = -4;
    P.OFFSET = 30;
    h = header_of(P, ROT, dir);
    EXPECT_EQ(h[5], "/Tx-Rx horizontal offset(m)  Tx-Rx vertical offset(m):   30.0    5.25");
    ROT.ROTKEY = "#ROTATE#";
    ROT.BEARING = 30.0f;
    ROT.XORIG = 1000.0;
    ROT.YORIG = -2000.5;
    ROT.ADDLOCAL = "Y";
    h = header_of(P, ROT, dir);
    // The rotation key, bearing, origin and ADDLOCAL add three records after the six.
    ASSERT_EQ(h.size(), 9u);
    EXPECT_EQ(h[6], "/Flight line orientation:   30.00 (deg)");
    EXPECT_EQ(h[7], "/Local coord origin: (    1000.00,   -2000.50)");
    EXPECT_EQ(h[8], "/Add local origin: Y");
    // IDEF 1 drops the rotation records even though the key is still set.
    ROT.IDEF = 1;
    EXPECT_EQ(header_of(P, ROT, dir).size(), 6u);
}

// The moment names depend on mode and component count. With one component, mode 0 gives RLT, -1
// and 12 give RLX, and 20 and -2 give RLZ. ITXTYPE 3 gives VD columns and 2 gives CL columns. Mode
// 5 gives no names.
TEST(MomentFile, ColumnNames) {
    struct Case {
        int mode, ncmpt, txtype;
        std::string names;
    } cases[] = {
        {0, 1, 3, "RXX RXY RXZ RLT VDX VDY VDZ LINE DEM NTGT RLTE"},
        {0, 1, 2, "RXX RXY RXZ RLT CLX CLY CLZ LINE DEM NTGT RLTE"},
        {-1, 1, 2, "RXX RXY RXZ RLX CLX CLY CLZ LINE DEM NTGX RLXE"},
        {12, 1, 3, "RXX RXY RXZ RLX VDX VDY VDZ LINE DEM NTGX RLXE"},
        {20, 1, 3, "RXX RXY RXZ RLZ VDX VDY VDZ LINE DEM NTGZ RLZE"},
        {-2, 1, 2, "RXX RXY RXZ RLZ CLX CLY CLZ LINE DEM NTGZ RLZE"},
        {32, 3, 2, "RXX RXY RXZ RLX RLY RLZ CLX CLY CLZ LINE DEM NTGX NTGY NTGZ RLXE RLYE RLZE"},
        {-3, 2, 3, "RXX RXY RXZ RLX RLZ VDX VDY VDZ LINE DEM NTGX NTGZ RLXE RLZE"},
        {5, 1, 3, ""},
    };
    // The mode is printed with each failure so the failing case can be found.
    for (const auto& c : cases) EXPECT_EQ(column_names(c.txtype, c.mode, c.ncmpt), c.names) << c.mode;
}

// Exact rows: field widths, single blanks between fields, no trailing blank, the DEM marker
// widened rather than starred, and the counts before the errors.
TEST(MomentFile, Rows) {
    // MODE 2 with one component gives the single RLZ moment; ITXRL 7 takes the transmitter
    // elevation from the TXRL column.
    AEM_PARAMETERS P;
    P.MODE = 2;
    P.NCMPT = 1;
    P.ITXRL = 7;
    STATION_ROW r;
    r.XRXL = 1000.0;
    r.YRXL = -5000.125;
    r.XTXL = 1020.5;
    r.YTXL = -5000.25;
    r.TXRL = 130.0;
    r.DEL0 = 40.0f;
    r.LINE = 1010;
    r.RLZ = 1.5e-3f;
    r.NTG1 = {12, 0, 0};
    r.SD = {2.5e-5, 0, 0};
    float ZTX = 0, ZRX = 0;
    // ZTX is TXRL 130 and ZRX is 130 less DEL0 40, which gives the 90.00 in the third field; DEM
    // is still the missing value and prints as the widened -9999999.00.
    ASSERT_EQ(elevation_gap(P, r, ZTX, ZRX), ROW_GAP::NONE);
    std::string row;
    format_row(row, P, r, ZTX, ZRX);
    // -5000.125 is exact in binary: the tie goes to the even digit.
    EXPECT_EQ(row, "     1000.00     -5000.12        90.00  0.150000E-02      1020.50     -5000.25       130.00     1010  "
                   "-9999999.00   12  0.250000E-04\n");

    // Three components: 17 fields.
    P.MODE = 32;
    P.NCMPT = 3;
    r.RLX = -2.0f;
    r.RLY = 3.0f;
    r.NTG1 = {5, 6, 7};
    r.SD = {1.0, 2.0, 3.0};
    r.DEM = 12.5;
    row.clear();
    format_row(row, P, r, ZTX, ZRX);
    std::istringstream in(row);
    std::vector<std::string> fields;
    for (std::string w; in >> w;) fields.push_back(w);
    // Three moments, three NTG counts and three SD errors bring the row to 17 fields, against 11
    // with one component.
    ASSERT_EQ(fields.size(), 17u);
    EXPECT_EQ(fields[9], "1010");
    // With DEM set to 12.5, the field after LINE prints 12.50 in the place where -9999999.00
    // stood.
    EXPECT_EQ(fields[10], "12.50");
    EXPECT_EQ(fields[11], "5");
    // Field 14 is the first SD error, 1.0 in E format.
    EXPECT_EQ(fields[14], "0.100000E+01");
    EXPECT_EQ(row, "     1000.00     -5000.12        90.00 -0.200000E+01  0.300000E+01  0.150000E-02      1020.50     "
                   "-5000.25       130.00     1010     12.50    5    6    7  0.100000E+01  0.200000E+01  0.300000E+01\n");
}

// Row elevations, one table over the columns given.
TEST(MomentFile, RowElevations) {
    // Each case switches on a different set of elevation columns. TXRL is 300, DEM 100, ALT and
    // RXALT 50, DEL0 40 and ALT0 25. ZRX is always ZTX less DEL0 40.
    struct Case {
        const char* name;
        int ITXRL, IDEM, IALT, IRXALT, ISTEP;
        bool ok;
        float ZTX, ZRX;
    } cases[] = {
        {"Tx elevation column", 9, 10, 4, 11, 0, true, 300.0f, 260.0f},
        {"ground and altitude", 0, 10, 4, 0, 0, true, 150.0f, 110.0f},
        {"ground and receiver altitude", 0, 10, 0, 11, 0, true, 190.0f, 150.0f},
        {"ground only", 0, 10, 0, 0, 0, true, 125.0f, 85.0f},
        {"ground only, ISTEP -4", 0, 10, 0, 0, -4, true, 100.0f, 60.0f},
        {"altitude only", 0, 0, 4, 0, 0, true, 50.0f, 10.0f},
        {"nothing", 0, 0, 0, 0, 0, true, 25.0f, -15.0f},
    };
    for (const auto& c : cases) {
        AEM_PARAMETERS P;
        P.ITXRL = c.ITXRL;
        P.IDEM = c.IDEM;
        P.IALT = c.IALT;
        P.IRXALT = c.IRXALT;
        P.ISTEP = c.ISTEP;
        P.ALT0 = 25.0f;
        STATION_ROW r;
        r.TXRL = 300.0;
        r.DEM = 100.0;
        r.ALT = 50.0;
        r.RXALT = 50.0;
        r.DEL0 = 40.0f;
        float ZTX = 0, ZRX = 0;
        ASSERT_EQ((elevation_gap(P, r, ZTX, ZRX) == ROW_GAP::NONE), c.ok) << c.name;
        EXPECT_EQ(ZTX, c.ZTX) << c.name;
        EXPECT_EQ(ZRX, c.ZRX) << c.name;
        // A missing value that the elevation needs: no row.
        STATION_ROW m = r;
        // Every column marked missing: a case that uses any of them must give a gap, and the case
        // using none must still give a row.
        m.TXRL = m.DEM = m.ALT = m.RXALT = -9999999.0;
        const bool needsValue = c.ITXRL || c.IDEM || c.IALT || c.IRXALT;
        EXPECT_EQ((elevation_gap(P, m, ZTX, ZRX) == ROW_GAP::NONE), !needsValue) << c.name;
        STATION_ROW o = r;
        // A missing DEL0 blocks the row in every case, because ZRX is always derived from it.
        o.DEL0missing = true;
        EXPECT_NE(elevation_gap(P, o, ZTX, ZRX), ROW_GAP::NONE);
    }
}

// line_step writes a "Line " record only when the line changes, so the repeated 10 adds nothing.
// Each record is padded to 15 characters, and the console shows the number right-justified.
TEST(MomentFile, LineRecordsAndFailures) {
    TempFolder dir("momline");
    Console con;
    MOMENT_FILE mom;
    open_moment_file(con.ctx, mom, dir / "job.par", {});
    line_step(con.ctx, mom, 10, "10>");
    line_step(con.ctx, mom, 10, "10>");
    line_step(con.ctx, mom, 123456789, "123456789<");
    close_moment_file(con.ctx, mom);
    EXPECT_EQ(read_file(dir / "job_MOM.XYZ"), (Lines{"Line 10>       ", "Line 123456789<"}));
    EXPECT_EQ(con.lines(), (Lines{" Line           10", " Line    123456789"}));

    // The output may not be an input of the run, nor a file that cannot be made.
    write_file(dir / "in_MOM.XYZ", {"data"});
    // The output name job_MOM.XYZ is derived from in.par and is listed among the inputs, so
    // opening it must stop the run and not truncate it.
    const Lines refused = expectStop(con, [&](common::IoContext& ctx) {
        MOMENT_FILE m;
        open_moment_file(ctx, m, dir / "in.par", {dir / "in_MOM.XYZ"});
    });
    EXPECT_EQ(tail(refused, 7), withStop({" Error: could not open the output file for writing: " + dir / "in_MOM.XYZ",
                                          " That file is an input of this run: " + dir / "in_MOM.XYZ",
                                          " Sorvane stopped!", ""}));
    // The refused output keeps its content, so it was never opened for writing.
    EXPECT_EQ(read_file(dir / "in_MOM.XYZ"), Lines{"data"});

    // A full disk is a stop naming the file, not a success.
    Console full;
    const Lines stopped = expectStop(full, [&](common::IoContext& ctx) {
        MOMENT_FILE m;
        // /dev/full opens but every write to it fails, so the failure shows only when the record
        // is written or flushed at close.
        m.XYZFILE = "/dev/full";
        ASSERT_TRUE(m.out.open("/dev/full"));
        write_record(ctx, m, std::string(100, 'x'));
        close_moment_file(ctx, m);
    });
    // The stop names the file, with no success message before it.
    EXPECT_EQ(stopped, withStop({" Error: could not write the output file: /dev/full", " Sorvane stopped!", ""}));
}
