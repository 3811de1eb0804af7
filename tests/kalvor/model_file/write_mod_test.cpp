// Model file writer: a golden file checked by hand, the round trip through the readers
// (write, read, write again gives the same bytes and the same model), and the cases of
// its records.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <cstdio>
#include <string>
#include <vector>

#include "common/fortran_io/fio.hpp"
#include "kalvor/model_file/write_mod.hpp"
#include "kalvor/state/encodings.hpp"
#include "model_body_fixture.hpp"

namespace kalvor::model_file {
namespace {

using testing::BodyRun;

std::string blanks(std::size_t n) { return std::string(n, ' '); }
std::string padded(std::string s, std::size_t n) {
    s.resize(std::max(s.size(), n), ' ');
    return s;
}

// The model of the golden file: three 100 m columns at X 1000..1300, Y 2000..2100, two
// units, unit 1 heterogeneous (two runs in column 1), a column of 35 interfaces and a
// marked column; two airborne stations on two lines, three channels.
struct Golden {
    CONTROL_SETTINGS s;
    UNIT_TABLE units;
    COLUMN_GRID grid;
    HET_UNITS het;
    DRIVER_TABLES tables;
    DATA_POINTS data;
    OBS_DATA obs;
    MODEL_RESPONSE resp;
    ModelHeader header;
    ModelSave save;
    common::StringSink console, log;
    common::IoContext ctx{console, log};

    Golden() {
        s.IGRAV = 4;
        s.ISTYLE = -2;
        s.ILOCAL = 1;
        s.ILINEAR = 1;
        s.ZMIN = -25000;
        s.NUNITS = 2;
        s.KFIN = 2;
        s.NLX = 3;
        s.NLY = 1;
        s.NLP = s.NPACT = 3;
        s.DX = s.DY = 100;
        s.X0 = s.X1 = 1000;
        s.X2 = 1300;
        s.Y0 = s.Y1 = 2000;
        s.Y2 = 2100;
        s.ZSURF = s.ZSURF_MOD = 400;
        s.BDEN = s.BDEN_MOD = 2.5;
        s.NHETU = 1;
        s.NCH = s.NCOMP = 3;
        s.NSTAT = 2;
        s.ND = 6;
        s.NLINES = 2;
        s.NLYRMAX = 35;
        tables.LHET(1) = 1;
        het.DZSC(1) = 25.0;
        units.DENS(1) = 10, units.DMIN(1) = 1, units.DMAX(1) = 100;
        units.STRAT(1) = padded("Upper sand", 64);
        units.DENS(2) = units.DMIN(2) = units.DMAX(2) = 5;
        units.STRAT(2) = padded("Basement", 64);
        const std::string title = padded("Golden model", 80);
        for (int w = 1; w <= 20; ++w) header.TITLE(w) = title.substr(std::size_t(4 * (w - 1)), 4);

        grid.XP.resize(4);
        grid.YP.resize(4);
        for (int L = 1; L <= 3; ++L) {
            grid.XP(L) = 100.0 * L - 50;
            grid.YP(L) = 50;
        }
        grid.IDSCAN.resize(3);
        for (int L = 1; L <= 3; ++L) grid.IDSCAN(L) = L;
        grid.NC.resize(3);
        grid.NC(1) = 5;
        grid.NC(2) = 35;
        grid.NC(3) = -3;
        grid.ZL.resize(4, 35);
        grid.INDD.resize(3, 35, 2);
        const double z1[] = {400, 380, 360, 340, 300};
        const int u1[] = {-1, -2, 2, -3, 2};
        for (int k = 1; k <= 5; ++k) grid.ZL(1, k) = z1[k - 1], grid.INDD(1, k) = u1[k - 1];
        for (int k = 1; k <= 35; ++k) grid.ZL(2, k) = 400 - 2.0 * (k - 1), grid.INDD(2, k) = k < 35 ? 1 : 2;
        const double z3[] = {400, 350, 300};
        for (int k = 1; k <= 3; ++k) grid.ZL(3, k) = z3[k - 1];
        grid.INDD(3, 1) = 1;
        grid.IFL.resize(40, 0);
        grid.IFL(1) = -3;
        grid.IFL(4) = 1;
        grid.IFL(40) = -1;
        grid.DENB.resize(1);
        grid.ELM.resize(1);
        het.PHET.resize(3);
        het.PFLAG.resize(3);
        het.PHET(1) = 12.5, het.PHET(2) = 20, het.PHET(3) = 7.25;
        het.PFLAG(1) = 1.0, het.PFLAG(2) = 1.1, het.PFLAG(3) = 1.05;

        data.XG.resize(3);
        data.YG.resize(3);
        data.ZG.resize(3);
        data.XG(1) = 30, data.YG(1) = 50, data.ZG(1) = 410;
        data.XG(2) = 120, data.YG(2) = 50, data.ZG(2) = 411;
        data.LINE_ID(1) = padded("L100<", 128);
        data.LINE_ID(2) = padded("L200", 128);
        data.FIRST_STAT(1) = 1;
        data.FIRST_STAT(2) = 2;
        for (int j = 1; j <= 3; ++j) obs.IDCH(j) = j;
        obs.GOBS.resize(7);
        resp.BT.resize(6);
        for (int d = 1; d <= 6; ++d) obs.GOBS(d) = d, resp.BT(d) = 10 + d;
        resp.BX.resize(2);
        resp.BY.resize(2);
        resp.BZ.resize(2);
        resp.BACKG.resize(2, 3);
        for (int X = 1; X <= 2; ++X)
            for (int c = 1; c <= 3; ++c) resp.BACKG(X, c) = 0.3 * (X - 1) + 0.1 * c;

        save.localFile = "golden.mod";
        save.DC_SHIFT = 0.25;
        save.DAT_NORM = 1.5;
        save.IAEM = 1;
    }
    std::vector<std::string> write(int threads = 1) {
        auto out = common::fio::RecordSource::fromLines({"old content", "that must go"}, "out.mod");
        WRITE_MOD(out, save, s, units, grid, het, tables, data, obs, resp, header, ctx, threads);
        std::vector<std::string> lines;
        out.rewind();
        for (std::string rec; out.read(rec) == common::fio::Ok;) lines.push_back(rec);
        return lines;
    }
};

// The column of 35 interfaces in the layout: 30 pairs on its first line, 4 on the second.
std::vector<std::string> long_column() {
    char b[64];
    std::string first = "     1150.00      2050.00    400.00   35.0", second;
    for (int k = 2; k <= 35; ++k) {
        std::snprintf(b, sizeof b, "%9.2f  0.01", 400 - 2.0 * (k - 1));
        std::string& l = k <= 31 ? first : second;
        l += (l.empty() ? "" : " ") + std::string(b);
    }
    return {first, second};
}

TEST(WriteMod, GoldenFile) {
    Golden g;
    const auto cols = long_column();
    const std::vector<std::string> expected = {
        "#KALVOR#",
        padded("Golden model", 80),
        "     1000.000      1300.000      2000.000      2100.000",
        "  100.00000   100.00000",
        "          -2           1           1   25.0000000000000     ",
        " 0.100000E+02  0.100000E+01  0.100000E+03  0.000000E+00  0.000000E+00  0.000000E+00 " + padded("'Upper sand'", 64),
        " 0.500000E+01  0.500000E+01  0.500000E+01  0.000000E+00  0.000000E+00  0.000000E+00 " + padded("Basement", 64),
        "    400.00      2.500  0  0.100000E+01",
        "  2   0   0      0.00",
        "     1050.00      2050.00    400.00    5.0    380.00 -3.01    360.00  0.01    340.00  0.02    300.00  1.01",
        cols[0],
        cols[1],
        "     1250.00      2050.00    400.00    3.0    350.00  0.01    300.00 -1.02",
        "Basement property uniform: ISTYLE =-2   Local model = golden.mod  ",
        "Heterogn     1          38     1",
        "     1050.00     2050.00  2  1    400.00    360.00   2  1    340.00    300.00   1"
        "  0.125000E+02 0.0000  0.200000E+02 1.0000  0.725000E+01 0.5000",
        "   EAST       NORTH        ELEVATION     RLXobs RLXcal RLYobs RLYcal RLZobs RLZcal RLXbkg RLYbkg RLZbkg",
        "Line " + padded("L100<", 128),
        "     1030.00      2050.00       410.00      -1.000     -11.000      -2.000     -12.000       3.000      13.000"
        "       0.100       0.200       0.300",
        "Line " + padded("L200", 128),
        "     1120.00      2050.00       411.00       4.000      14.000       5.000      15.000       6.000      16.000"
        "       0.400       0.500       0.600",
        " DC_SHIFT  0.250000000000000     ",
        " DAT_NORM   1.50000000000000     ",
    };
    // The column records made on one thread and side by side on three.
    for (const int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        g.log.clear();
        const auto got = g.write(threads);
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], expected[i]) << "record " << i + 1;
        EXPECT_TRUE(g.console.lines().empty());
        EXPECT_EQ(g.log.lines(), (std::vector<std::string>{common::fio::freeLine("NPACT=", int32_t(3))}));
    }
}

// The golden model in the variants the round trip covers.
enum class Variant { Plain, Demag, Style2, MarkedAtBase, BlankName, Code4, PartialCore, Weighting };

void apply(Golden& g, Variant v) {
    switch (v) {
        case Variant::Plain: break;
        case Variant::Demag:
            g.s.IDH = 2;
            g.s.DEMAG = 0.0003333;
            break;
        case Variant::Style2:
            g.s.ISTYLE = 2;
            g.s.ILOCAL = 3;
            break;
        case Variant::MarkedAtBase:  // column 3 ends at the model base with its mark
            g.s.MINEL = -1;
            g.s.ZMIN = 300;
            break;
        case Variant::BlankName: g.units.STRAT(2) = blanks(64); break;
        case Variant::Code4:
            g.obs.IDCH(1) = 4;
            g.s.IDH = -5;
            break;
        case Variant::PartialCore:  // column 2 has no record: it comes last in the scan
            g.grid.NC(2) = 1;
            g.grid.IDSCAN(2) = 3;
            g.grid.IDSCAN(3) = 2;
            g.grid.IFL(5) = 0;
            g.grid.IFL(6) = -1;
            break;
        case Variant::Weighting:
            g.s.ITMAX = -2;
            g.s.IBACKG = 0;
            break;
    }
}

TEST(WriteMod, RoundTripThroughTheReaders) {
    for (Variant v : {Variant::Plain, Variant::Demag, Variant::Style2, Variant::MarkedAtBase, Variant::BlankName,
                      Variant::Code4, Variant::PartialCore, Variant::Weighting}) {
        Golden g;
        apply(g, v);
        const auto first = g.write();

        // A later run (or the reload) reads the file as its local model.
        BodyRun r;
        r.s.IGRAV = 4;
        r.s.ISTYLE = g.s.ISTYLE;
        r.s.ILOCAL = g.s.ILOCAL;
        r.s.X0 = 1000, r.s.Y0 = 2000;  // style 2: the frame is the driver's
        r.s.ILINEAR = 1;
        r.s.IDH = g.s.IDH;
        r.s.DEMAG = g.s.DEMAG;
        r.s.ITMAX = g.s.ITMAX;
        r.s.NCH = r.s.NCOMP = 3;
        for (int j = 1; j <= 3; ++j) r.obs.IDCH(j) = g.obs.IDCH(j);
        r.stations({{1030, 2050, 410}, {1120, 2050, 411}});
        r.body.PARFLAG = 1;
        r.body.IAEM = 1;
        r.NP = v == Variant::PartialCore ? 2 : 3;
        r.NLYRMAX = 35;
        r.NINTF = 40;
        r.NHETC = 3;
        r.readLines(first);

        // The model read back is the model written.
        for (int L = 1; L <= 3; ++L) {
            ASSERT_EQ(r.grid.NC(L), g.grid.NC(L)) << int(v);
            for (int k = 1; k <= std::abs(g.grid.NC(L)); ++k) {
                EXPECT_NEAR(r.grid.ZL(L, k), g.grid.ZL(L, k), 0.005);
                if (k < std::abs(g.grid.NC(L))) {
                    EXPECT_EQ(r.grid.INDD(L, k), g.grid.INDD(L, k)) << L << " " << k;
                }
            }
        }
        for (int k = 1; k <= 3; ++k) EXPECT_EQ(r.grid.IDSCAN(k), g.grid.IDSCAN(k)) << int(v);
        const int nIFL = v == Variant::PartialCore ? 6 : 40;
        for (int j = 1; j <= nIFL; ++j)
            EXPECT_EQ(r.grid.IFL(j), v == Variant::MarkedAtBase && j == 4 ? 2 : g.grid.IFL(j)) << int(v) << " " << j;
        for (int h = 1; h <= 3; ++h) {
            EXPECT_NEAR(r.het.PHET(h), g.het.PHET(h), 1e-5 * std::fabs(g.het.PHET(h))) << int(v);
            EXPECT_EQ(decode_pflag(r.het.PFLAG(h))->digit, decode_pflag(g.het.PFLAG(h))->digit);
        }
        EXPECT_EQ(r.tables.LHET(1), v == Variant::Weighting ? -1 : 1);
        EXPECT_EQ(r.u.STRAT(1), g.units.STRAT(1));
        EXPECT_EQ(r.u.STRAT(2), g.units.STRAT(2));
        EXPECT_NEAR(r.u.DENS(1), g.units.DENS(1), 1e-5 * g.units.DENS(1));  // six digits in the file

        // Written again from what was read: the same file.
        Golden again;
        apply(again, v);
        again.s = r.s;
        again.s.INLINE_SIGN = 1;
        again.s.NLINES = 2;  // the driver's lines of the data file
        again.units = r.u;
        again.grid = r.grid;
        again.het = r.het;
        again.tables = r.tables;
        again.resp = r.resp;
        again.header = r.h;
        const auto second = again.write();
        ASSERT_EQ(second.size(), first.size()) << int(v);
        for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(second[i], first[i]) << int(v) << " record " << i + 1;
    }
}

// A small model of n units with one column record, for the cases of single records.
void make_small(Golden& g, int NUNITS) {
    g.s.NUNITS = NUNITS;
    g.s.NHETU = 0;
    for (int u = 1; u <= NUNITS; ++u) g.units.STRAT(u) = padded("U" + std::to_string(u), 64);
    for (int L = 1; L <= 3; ++L) {
        g.grid.NC(L) = NUNITS == 1 ? 1 : 2;
        for (int k = 1; k <= 2; ++k) g.grid.INDD(L, k) = NUNITS;
        g.grid.ZL(L, 2) = 300;
    }
    g.grid.IFL.resize(3, 0);
}

std::vector<std::string> lines_from(const std::vector<std::string>& l, const std::string& start) {
    std::vector<std::string> r;
    for (const auto& x : l)
        if (x.rfind(start, 0) == 0) r.push_back(x);
    return r;
}

TEST(WriteMod, RecordCases) {
    {  // one unit: no column records; per-column basement records with the column top
        Golden g;
        make_small(g, 1);
        g.s.ISTYLE = -2;
        const auto l = g.write();
        EXPECT_EQ(l[4], "           1");
        EXPECT_EQ(l[8], "Basement properties: Regional model = " + blanks(24) + " Local model = " + padded("golden.mod", 24));
        EXPECT_EQ(l[9], "     1050.00      2050.00       400.00     10.0000");
    }
    {  // a heterogeneous unit listed twice: one section, and the file reads back
        Golden g;
        g.s.NHETU = 2;
        g.tables.LHET(2) = 1;
        const auto l = g.write();
        EXPECT_EQ(l[4], "          -2           2           1   25.0000000000000                1   25.0000000000000     ");
        EXPECT_EQ(lines_from(l, "Heterogn").size(), 1u);
        BodyRun r;
        r.s.ILINEAR = 1;
        r.s.NCH = r.s.NCOMP = 3;
        r.stations({{1030, 2050, 410}, {1120, 2050, 411}});
        r.body.PARFLAG = 1;
        r.NP = 3;
        r.NLYRMAX = 35;
        r.NINTF = 40;
        r.NHETC = 3;
        r.readLines(l);
        for (int k = 1; k <= 4; ++k) EXPECT_EQ(r.grid.INDD(1, k), g.grid.INDD(1, k)) << k;
    }
    for (int style : {2, 0}) {  // one unit in another style: its columns still go to the file
        Golden g;
        make_small(g, 1);
        g.s.ISTYLE = style;
        const auto l = g.write();
        EXPECT_EQ(l[8].substr(0, 20), "Basement properties:");
        EXPECT_EQ(l[9], "     1050.00      2050.00       400.00     10.0000");
        EXPECT_EQ(lines_from(l, "     1250.00").size(), 1u);
    }
    {  // weighting modes: the unit numbers of the list negative; no data block, DC_SHIFT last
        Golden g;
        g.s.ITMAX = -2;
        g.s.IBACKG = 0;
        const auto l = g.write();
        EXPECT_EQ(l[4], "          -2           1          -1   25.0000000000000     ");
        EXPECT_EQ(l[8], "  0   0   0      0.00");
        EXPECT_TRUE(lines_from(l, "   EAST").empty());
        EXPECT_EQ(l[l.size() - 2].substr(0, 9), " DC_SHIFT");
    }
    for (int IBACKG : {-1, 1, 3}) {  // ITMAX >= 0: at least 2
        Golden g;
        g.s.IBACKG = IBACKG;
        EXPECT_EQ(g.write()[8].substr(0, 3), IBACKG == 3 ? "  3" : "  2");
    }
    {  // a line without identifier: no line record after a line that keeps the sign
        Golden g;
        g.data.LINE_ID(1) = padded("L100", 128);
        g.data.LINE_ID(2) = padded("NO_ID", 128);
        const auto l = g.write();
        EXPECT_EQ(lines_from(l, "Line").size(), 1u);
        EXPECT_EQ(lines_from(l, "     1120.00")[0].substr(38, 12), "       4.000");
    }
    {  // after a reversed line the airborne sign is reset, and the record that tells the
       // reader to reset it too is written
        Golden g;
        g.data.LINE_ID(2) = padded("NO_ID", 128);
        const auto l = g.write();
        EXPECT_EQ(lines_from(l, "Line"), (std::vector<std::string>{"Line " + padded("L100<", 128),
                                                                  "Line " + padded("NO_ID", 128)}));
        EXPECT_EQ(lines_from(l, "     1120.00")[0].substr(38, 12), "       4.000");
    }
    {  // other data types carry the other tag
        Golden g;
        g.s.IGRAV = 0;
        g.s.NCH = g.s.NCOMP = 1;
        g.s.ND = 2;
        g.save.IFWD = 0;
        const auto l = g.write();
        EXPECT_EQ(l[0], "#TOVO3D#");
        EXPECT_EQ(lines_from(l, "     1030.00")[0],
                  "     1030.00      2050.00       410.00      1.000     11.000   -999.250   -999.250   -999.250"
                  "      0.100      0.200      0.300");
    }
    {  // ten channels: a name for each
        Golden g;
        g.s.NCH = g.s.NCOMP = 10;
        g.s.ND = 20;
        for (int i = 1; i <= 10; ++i) g.obs.IDCH(i) = i % 5 + 1;  // codes 2 3 4 5 1 ...
        g.obs.GOBS.resize(21);
        g.resp.BT.resize(20);
        const auto l = g.write();
        const auto h = lines_from(l, "   EAST")[0];
        EXPECT_EQ(h.substr(40, 14), " RLYobs RLYcal");
        EXPECT_EQ(h.substr(40 + 3 * 14, 14), "    obs    cal");  // code 5 has no name
        EXPECT_EQ(h.size(), 40u + 30u * 7u);
        EXPECT_EQ(lines_from(l, "     1030.00")[0].size(), 3u * 13u + 30u * 12u - 1u);
    }
    {  // the deepest interface at the model base gets flag 2: 2.07 under unit 7
        Golden g;
        make_small(g, 7);
        g.s.MINEL = -1;
        g.s.ZMIN = 280;
        g.grid.NC(1) = 3;
        g.grid.ZL(1, 2) = 350;
        g.grid.ZL(1, 3) = 280;
        g.grid.INDD(1, 1) = 5;
        g.grid.INDD(1, 2) = 7;
        g.grid.IFL.resize(4, 0);
        EXPECT_EQ(lines_from(g.write(), "     1050.00")[0],
                  "     1050.00      2050.00    400.00    3.0    350.00  0.05    280.00  2.07");
        // A base that the file's two decimals put on the model base is at the base: the
        // flag it gets on reading back and writing again is the flag of this file.
        g.grid.ZL(1, 3) = 280.004;
        EXPECT_EQ(lines_from(g.write(), "     1050.00")[0],
                  "     1050.00      2050.00    400.00    3.0    350.00  0.05    280.00  2.07");
        g.grid.ZL(1, 3) = 280.006;
        EXPECT_EQ(lines_from(g.write(), "     1050.00")[0],
                  "     1050.00      2050.00    400.00    3.0    350.00  0.05    280.01  0.07");
    }
}

// A column whose heterogeneous cells make 60 or 120 runs (more than the 50 of the
// original tables, and a count of three digits): written on one record and read back
// cell by cell.
TEST(WriteMod, ManyRunsInOneColumn) {
    for (const int runs : {60, 120}) {  // 120: a run count of three digits
        Golden g;
        const int n = 2 * runs + 1;  // 2 runs cells: heterogeneous (unit 1) and unit 2 in turn
        g.s.NLYRMAX = n;
        g.grid.ZL.resize(4, n);
        g.grid.INDD.resize(3, n, 2);
        g.grid.NC(1) = n;
        g.grid.NC(2) = 2;
        g.grid.NC(3) = 2;
        for (int L = 1; L <= 3; ++L) g.grid.ZL(L, 1) = 400, g.grid.ZL(L, 2) = 390;
        g.het.PHET.resize(runs);
        g.het.PFLAG.resize(runs);
        for (int k = 1; k <= n; ++k) g.grid.ZL(1, k) = 400 - 1.0 * (k - 1);
        for (int c = 1; c <= 2 * runs; ++c) {
            const int h = (c + 1) / 2;
            g.grid.INDD(1, c) = c % 2 == 1 ? -h : 2;
            if (c % 2 == 1) g.het.PHET(h) = h, g.het.PFLAG(h) = 1.0;
        }
        g.grid.INDD(2, 1) = g.grid.INDD(3, 1) = 2;
        g.grid.IFL.resize(n - 1 + 2, 0);
        const auto lines = g.write();
        const auto rec = lines_from(lines, "     1050.00     2050.00");
        ASSERT_EQ(rec.size(), 1u);
        // The run count stands apart from the northing before it.
        EXPECT_EQ(rec[0].substr(24, 4), runs < 100 ? " 60 " : " 120") << runs;

        BodyRun r;
        r.s.ILINEAR = 1;
        r.s.NCH = r.s.NCOMP = 3;
        r.stations({{1030, 2050, 410}, {1120, 2050, 411}});
        r.body.PARFLAG = 1;
        r.body.IAEM = 1;
        r.NP = 3;
        r.NLYRMAX = n;
        r.NINTF = n + 1;
        r.NHETC = runs;
        r.readLines(lines);
        for (int c = 1; c <= 2 * runs; ++c) EXPECT_EQ(r.grid.INDD(1, c), g.grid.INDD(1, c)) << c;
        EXPECT_EQ(r.het.PHET(runs), runs);
    }
}

TEST(WriteMod, UnitPropertyInversionEchoesTheUnits) {
    for (int ILD : {0, 1}) {
        Golden g;
        g.s.ILD = ILD;
        g.write();
        const auto l = g.log.lines();
        if (ILD == 0) {
            EXPECT_EQ(l.size(), 1u);  // only the sections' NPACT line
            continue;
        }
        EXPECT_EQ(std::vector<std::string>(l.begin(), l.begin() + 4),
                  (std::vector<std::string>{
                      "", " >>>>>>> Minimum misfit model conductivities:",
                      " K = 1  DENS(K) = 0.100000E+02  min = 0.100000E+01  max = 0.100000E+03 mS/m",
                      " K = 2  DENS(K) = 0.500000E+01  min = 0.500000E+01  max = 0.500000E+01 mS/m"}));
    }
}

// A value that is not a finite number stops the save before the first record: the file
// keeps the model saved last, and the message names what went wrong.
TEST(WriteMod, NonFiniteValuesStopTheSaveBeforeAnythingIsWritten) {
    const double nan = std::nan(""), inf = HUGE_VAL;
    struct Case {
        std::function<void(Golden&)> spoil;
        std::string what;
    };
    const Case cases[] = {
        {[&](Golden& g) { g.het.PHET(2) = nan; }, " Property of heterogeneous cell           2"},
        {[&](Golden& g) { g.resp.BT(4) = inf; }, " Response at station           2"},
        {[&](Golden& g) { g.resp.BACKG(1, 3) = -inf; }, " Response at station           1"},
        {[&](Golden& g) { g.grid.ZL(2, 20) = nan; }, ""},
        {[&](Golden& g) { g.units.DENS(1) = inf; }, " Property of unit           1"},
        {[&](Golden& g) { g.save.DC_SHIFT = nan; }, " DC_SHIFT or DAT_NORM"},
    };
    for (const auto& c : cases) {
        Golden g;
        c.spoil(g);
        auto out = common::fio::RecordSource::fromLines({"the model saved last"}, "out.mod");
        EXPECT_THROW(WRITE_MOD(out, g.save, g.s, g.units, g.grid, g.het, g.tables, g.data, g.obs, g.resp, g.header,
                               g.ctx),
                     common::FatalStop);
        const auto lines = g.console.lines();
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0], " **** Value that is not a finite number for output model file: out.mod");
        if (c.what.empty()) {
            EXPECT_EQ(lines[1].substr(0, 45), "      Interface elevation of the column at X=");
        } else {
            EXPECT_EQ(lines[1], "     " + c.what);
        }
        EXPECT_EQ(lines[2], " **** STOP called from subr. WRITE_MOD ****");
        const auto log = g.log.lines();
        ASSERT_GE(log.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()), lines);
        out.rewind();
        std::string rec;
        ASSERT_EQ(out.read(rec), common::fio::Ok);
        EXPECT_EQ(rec, "the model saved last");
        EXPECT_NE(out.read(rec), common::fio::Ok);
    }
}

TEST(WriteMod, RewritesFromTheStartAndStopsWhenTheFileCannotBeWritten) {
    const std::string path = ::testing::TempDir() + "kalvor_" + std::to_string(::getpid()) + "_out.mod";
    {
        std::FILE* f = std::fopen(path.c_str(), "w");
        for (int i = 0; i < 100; ++i) std::fputs("a longer earlier version\n", f);
        std::fclose(f);
        auto out = common::fio::RecordSource::openForWrite(path, common::fio::RecordSource::Mode::Unknown);
        ASSERT_TRUE(out);
        Golden g;
        WRITE_MOD(*out, g.save, g.s, g.units, g.grid, g.het, g.tables, g.data, g.obs, g.resp, g.header, g.ctx);
        auto back = common::fio::RecordSource::openOld(path);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->recordCount(), 23);
        std::remove(path.c_str());
    }
    auto full = common::fio::RecordSource::openForWrite("/dev/full", common::fio::RecordSource::Mode::Replace);
    ASSERT_TRUE(full);
    Golden g;
    EXPECT_THROW(WRITE_MOD(*full, g.save, g.s, g.units, g.grid, g.het, g.tables, g.data, g.obs, g.resp, g.header,
                           g.ctx),
                 common::FatalStop);
    const std::vector<std::string> lines = {" **** Error writing output model file: /dev/full",
                                            " **** STOP called from subr. WRITE_MOD ****"};
    EXPECT_EQ(g.console.lines(), lines);
    const auto log = g.log.lines();
    EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()), lines);
}

}  // namespace
}  // namespace kalvor::model_file
