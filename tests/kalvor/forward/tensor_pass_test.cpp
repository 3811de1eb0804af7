// Resistive-limit forward calculation, tensor phase: the self term of a cube and the dipole
// field of a distant source cube, the basement rules, the factor file over several loops, the
// currents the standard pass takes from the records, the guarded cases (count record, missing
// records, zero properties, bad hybrid records, missing terms), the stop on a current that is
// not finite, thread-count independence and the console lines of both passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/fortran_io/edit_format.hpp"
#include "common/fortran_io/list_reader.hpp"
#include "kalvor/forward/eigen_correction.hpp"
#include "kalvor/forward/fwd_tem.hpp"
#include "model_fixture.hpp"
#include "resistive_fixture.hpp"
#include "scoped_folder.hpp"

namespace kalvor::forward {
namespace {

using namespace kalvor::forward::testing;

int cell(const SmallModel& m, int ix, int iy, int k) { return m.grid.IC(ix + m.settings.NLX * (iy - 1)) + k; }

// Every unit below SMIN = 1.
void low_properties(SmallModel& m) {
    m.units.DENS(1) = 0.5;
    m.units.DENS(2) = 0.2;
    m.units.DENS(3) = 0.1;
}

// A model of 10 m cubes (cells 100..90, 90..80, basement 80..20) with a conductive body of unit
// 3 (property 20) in the top cells of columns 3..5 x 2..4 and a heterogeneous cell of property
// 12 under column (4, 3); every other property is below SMIN = 1.
SmallModel hybrid_model(int NLX = 8, int NLY = 6) {
    SmallModel m(NLX, NLY);
    prepare_resistive(m);
    cube_cells(m, 10.0, 20.0);
    m.settings.NUNITS = 4;
    const double dens[4] = {0.5, 0.2, 20.0, 0.1};
    for (int u = 1; u <= 4; ++u) {
        m.units.DENS(u) = dens[u - 1];
        for (int i = 1; i <= 3; ++i) m.units.JMAG(i, u) = 1.0;
    }
    for (int L = 1; L <= m.settings.NLP; ++L) m.grid.INDD(L, 3) = 4;
    for (int iy = 2; iy <= 4; ++iy)
        for (int ix = 3; ix <= 5; ++ix) m.grid.INDD(ix + NLX * (iy - 1), 1) = 3;
    m.grid.INDD(4 + NLX * 2, 2) = -1;
    m.het.PHET(1) = 12.0;
    m.het.PFLAG(1) = 3.0;
    return m;
}

// TIME_CONST.TMP records for the cells, in order, with fields varying from record to record.
std::vector<std::string> records_for(const std::vector<int>& cells) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < cells.size(); ++i)
        lines.push_back(time_constant_record(0.8 + 0.1 * double(i), -0.4 + 0.05 * double(i), 1.1 - 0.03 * double(i),
                                             cells[i]));
    return lines;
}

// The six terms of every cell, as the record passes read them.
struct Terms {
    std::vector<double> xx, yy, zz, xy, xz, yz;
    explicit Terms(const CELL_FIELDS& f)
        : xx(f.DIAGX.vec()), yy(f.DIAGY.vec()), zz(f.DIAGZ.vec()), xy(f.DHXY.vec()), xz(f.DHXZ.vec()),
          yz(f.DHYZ.vec()) {}
    bool operator==(const Terms&) const = default;
};

// The current of a record from the terms: the corrected tensor of cell c times B0 of c.
std::array<double, 3> record_current(const Terms& t, const CELL_FIELDS& f, int c, double H1, double H2, double H3) {
    const std::size_t i = std::size_t(c - 1);
    double A[9] = {t.xx[i], t.xy[i], t.xz[i], t.xy[i], t.yy[i], t.yz[i], t.xz[i], t.yz[i], t.zz[i]};
    common::NullSink console;
    EIG_MOD(A, H1, H2, H3, console);
    std::array<double, 3> J;
    for (int r = 0; r < 3; ++r) J[std::size_t(r)] = ((0.0 + A[r] * f.B0X(c)) + A[r + 3] * f.B0Y(c)) + A[r + 6] * f.B0Z(c);
    return J;
}

struct DataRecord {
    int NG = 0, c = 0;
    double J[3] = {0, 0, 0};
};

std::vector<std::string> file_lines(const common::fio::RecordSource& f) {
    std::vector<std::string> lines;
    std::string text = f.text();
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t lf = text.find('\n', at);
        lines.push_back(text.substr(at, lf - at));
        at = lf + 1;
    }
    return lines;
}

DataRecord data_record(const std::string& line) {
    DataRecord d;
    EXPECT_EQ(common::fio::listRead(line, d.NG, d.c, d.J[0], d.J[1], d.J[2]), common::fio::Ok) << line;
    return d;
}

class TensorPass : public ::testing::Test {
    ScopedFolder here_;
};

// A cube at its own centre sees -4 pi/3 times its polarisation: every diagonal term is
// (4 pi/3)/(4 pi 1000) = 1/3000, the rest 0, and EIG_MOD gives ((H1 + H2 + H3)/3000) I.
TEST_F(TensorPass, IsolatedCubeTakesAThirdOfItsPolarisation) {
    for (int NUNITS : {3, 1}) {
        SmallModel m(6, 5);
        prepare_resistive(m);
        cube_cells(m, 10.0, 20.0);
        low_properties(m);
        m.settings.NUNITS = NUNITS;
        const int c = cell(m, 3, 3, 1);
        m.grid.INDD(3 + 6 * 2, 1) = -1;
        m.het.PHET(1) = 50.0;
        m.het.PFLAG(1) = 1.0;
        const double H[3] = {0.9, -0.3, 1.4};
        m.settings.NTC = 1;
        m.settings.NTEMCALL = 1;
        Io io;
        SideFiles files({time_constant_record(H[0], H[1], H[2], c)});
        fwd_tem(m, 1, files, io, 2);

        const double self = NUNITS == 3 ? 1.0 / 3000 : 0.0;  // one unit: every column is its basement
        for (int d = 1; d <= m.settings.LDH_SIZE; ++d) {
            const double want = d == c ? self : 0.0;
            EXPECT_NEAR(m.fields.DIAGX(d), want, 1e-9 * self) << d;
            EXPECT_NEAR(m.fields.DIAGY(d), want, 1e-9 * self) << d;
            EXPECT_NEAR(m.fields.DIAGZ(d), want, 1e-9 * self) << d;
            EXPECT_EQ(m.fields.DHXY(d), 0.0);
            EXPECT_EQ(m.fields.DHXZ(d), 0.0);
            EXPECT_EQ(m.fields.DHYZ(d), 0.0);
        }
        const double w = (H[0] + H[1] + H[2]) / 3000;
        EXPECT_NEAR(m.fields.JRX(1), w * m.fields.B0X(c), 1e-6 * std::fabs(w * m.fields.B0X(c)));
        EXPECT_NEAR(m.fields.JRY(1), w * m.fields.B0Y(c), 1e-6 * std::fabs(w * m.fields.B0Y(c)));
        EXPECT_NEAR(m.fields.JRZ(1), w * m.fields.B0Z(c), 1e-6 * std::fabs(w * m.fields.B0Z(c)));
        EXPECT_EQ(m.fields.NHSCNOW(c), 1);
        if (NUNITS == 3) {
            EXPECT_EQ(m.fields.DHX(c), m.fields.JRX(1));  // the cube carries its record's current
        }
    }
}

// A source cube seen from a receiving cell 9.5 cube sizes away (near kernels) is a dipole:
// term ab = -(sigma/p) V (3 ra rb - dab)/r^3 / (4 pi 1000). The source column's conductive
// basement is no source; a receiving basement cell is closed at ZMIN and needs thickness.
TEST_F(TensorPass, DistantSourceCubeGivesTheDipoleTensor) {
    SmallModel m(8, 8);
    prepare_resistive(m);
    cube_cells(m, 10.0, -60.0);
    low_properties(m);
    m.settings.ISTYLE = 3;
    for (int L = 1; L <= m.settings.NLP; ++L) m.grid.DENB(L) = 0.3;
    const int src = 2 + 8 * 1, rcv = 5 + 8 * 4, thin = 7 + 8 * 6;
    m.grid.INDD(src, 1) = -1;  // the source cube, centre (15, 15, 95)
    m.het.PHET(1) = 40.0;
    m.het.PFLAG(1) = 1.0;
    m.grid.DENB(src) = 30.0;  // conductive basement under the source: receives, never a source
    m.grid.DENB(rcv) = 6.0;   // receiving basement cell, centre (45, 45, (80 - 60)/2)
    m.grid.DENB(thin) = 6.0;  // conductive but only 1e-5 DL thick down to ZMIN
    m.grid.ZL(thin, 3) = -60.0 + 1e-5 * m.settings.DL;
    const int c = m.grid.IC(rcv) + 3;
    m.settings.NTC = 1;
    m.settings.NTEMCALL = 1;
    Io io;
    SideFiles files({time_constant_record(1.0, 1.0, 1.0, c)});
    fwd_tem(m, 1, files, io);

    const double DL = m.settings.DL;
    const double r[3] = {30.0 / DL, 30.0 / DL, -85.0 / DL};
    const double rn = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    const double f = -(40.0 / 6.0) * std::pow(10.0 / DL, 3) / std::pow(rn, 3) / 12566.370614359172;
    auto dipole = [&](int a, int b) { return f * (3.0 * r[a] * r[b] / (rn * rn) - (a == b ? 1.0 : 0.0)); };
    const double got[6] = {m.fields.DIAGX(c), m.fields.DIAGY(c), m.fields.DIAGZ(c),
                           m.fields.DHXY(c),  m.fields.DHXZ(c),  m.fields.DHYZ(c)};
    const double want[6] = {dipole(0, 0), dipole(1, 1), dipole(2, 2), dipole(0, 1), dipole(0, 2), dipole(1, 2)};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(got[k], want[k], 1e-4 * std::fabs(want[2])) << "term " << k;

    const int thinCell = m.grid.IC(thin) + 3;
    EXPECT_EQ(m.fields.DIAGZ(thinCell), 0.0);
    EXPECT_NE(m.fields.DIAGZ(m.grid.IC(src) + 3), 0.0);  // the source's basement receives

    // Without the cube nothing is a source, conductive basements included: every term is 0.
    m.het.PHET(1) = 0.5;
    m.settings.NTEMCALL = 1;
    SideFiles again({time_constant_record(1.0, 1.0, 1.0, c)});
    fwd_tem(m, 1, again, io);
    for (int d = 1; d <= m.settings.LDH_SIZE; ++d) {
        EXPECT_EQ(m.fields.DIAGZ(d), 0.0);
        EXPECT_EQ(m.fields.DHXZ(d), 0.0);
    }
}

// Three loops, five records: the factor file holds name, header, count and the five records of
// every loop, each current reading back exactly; every loop corrects with the tensors of the
// first call although the standard passes overwrite DHX..DHZ; the tensor arrays end with the
// last loop.
TEST_F(TensorPass, FactorFileAndCurrentsOverSeveralLoops) {
    SmallModel m = hybrid_model();
    m.settings.NTXG = 3;
    m.loops.LNGS(3) = 4;  // loops: stations 1-2, 3, 4
    const int bodyA = cell(m, 3, 2, 1), bodyB = cell(m, 5, 4, 1), bodyC = cell(m, 4, 4, 1);
    const int hetCell = cell(m, 4, 3, 2), low = cell(m, 1, 1, 1);
    const std::vector<int> cells = {bodyA, hetCell, low, bodyB, bodyA};  // bodyA twice: record 5 holds
    const std::vector<std::string> tc = records_for(cells);
    m.settings.NTC = 5;
    Io io;
    SideFiles files(tc);
    const double K = m.settings.RL_FACT / 1000.0;

    std::vector<Terms> terms;
    std::vector<std::vector<std::array<double, 3>>> expected(4);
    for (int loop = 1; loop <= 3; ++loop) {
        for (int c = 1; c <= m.settings.LDH_SIZE; ++c) {  // every loop has a field of its own
            m.fields.B0X(c) += 0.3 * loop;
            m.fields.B0Z(c) *= 1.0 + 0.1 * loop;
        }
        m.settings.NTEMCALL = loop;
        if (loop == 1) {
            fwd_tem(m, loop, files, io, 3);
            terms.emplace_back(m.fields);
        } else {
            EXPECT_NE(m.fields.DHX.vec(), terms[0].xx);  // the currents of the previous loop
            fwd_tem(m, loop, files, io, 3);
        }
        for (std::size_t n = 0; n < cells.size(); ++n) {
            double H[3];
            ASSERT_EQ(common::fio::listRead(tc[n], H[0], H[1], H[2]), common::fio::Ok);
            expected[std::size_t(loop)].push_back(record_current(terms[0], m.fields, cells[n], H[0], H[1], H[2]));
        }
        if (loop < 3) {
            EXPECT_EQ(Terms(m.fields), terms[0]);
            EXPECT_EQ(m.fields.NHSCNOW(bodyA), 5);
            EXPECT_EQ(m.fields.NHSCNOW(bodyC), 0);
            // The standard pass: records' currents for hybrid cells, K B0 for a cell below SMIN
            // even with a record, nothing for a hybrid cell without one.
            EXPECT_EQ(m.fields.DHX(bodyA), m.fields.JRX(5));
            EXPECT_EQ(m.fields.DHY(hetCell), m.fields.JRY(2));
            EXPECT_EQ(m.fields.DHZ(bodyB), m.fields.JRZ(4));
            EXPECT_EQ(m.fields.DHX(low), m.fields.B0X(low) * K);
            EXPECT_EQ(m.fields.DHX(bodyC), 0.0);
            EXPECT_EQ(m.fields.DHZ(bodyC), 0.0);
        }
    }
    // Released with the last loop.
    for (const auto* a : {&m.fields.DHXY, &m.fields.DIAGX, &m.fields.JRX}) EXPECT_TRUE(a->empty());
    EXPECT_TRUE(m.fields.NHSCNOW.empty());

    const std::vector<std::string> lines = file_lines(files.factor);
    ASSERT_EQ(lines.size(), 3u + 15u);
    EXPECT_EQ(lines[0], " out model.mod");
    EXPECT_EQ(lines[1], " NG LCOUNT DHX DHY DHZ");
    int count = 0;
    EXPECT_EQ(common::fio::listRead(lines[2], count), common::fio::Ok);
    EXPECT_EQ(count, 5);
    for (int loop = 1; loop <= 3; ++loop)
        for (int n = 0; n < 5; ++n) {
            const DataRecord d = data_record(lines[std::size_t(3 + 5 * (loop - 1) + n)]);
            EXPECT_EQ(d.NG, loop);
            EXPECT_EQ(d.c, cells[std::size_t(n)]);
            for (int i = 0; i < 3; ++i)
                EXPECT_TRUE(same_bits(d.J[i], expected[std::size_t(loop)][std::size_t(n)][std::size_t(i)]))
                    << "loop " << loop << " record " << n + 1;
        }

    // The next forward calculation creates them again and rewrites the file from its start.
    m.settings.NTEMCALL = 1;
    fwd_tem(m, 1, files, io);
    EXPECT_EQ(Terms(m.fields), terms[0]);
    EXPECT_EQ(file_lines(files.factor).size(), 3u + 5u);
}

TEST_F(TensorPass, CountRecordZeroPropertiesAndMissingTerms) {
    // Loop 1 had no records and no call: the call that computes the tensors writes the count.
    {
        SmallModel m = hybrid_model();
        m.settings.NTC = 2;
        m.settings.NTEMCALL = 1;
        Io io;
        SideFiles files(records_for({cell(m, 3, 3, 1), cell(m, 4, 2, 1)}));
        fwd_tem(m, 2, files, io);
        const std::vector<std::string> lines = file_lines(files.factor);
        ASSERT_EQ(lines.size(), 5u);
        int count = 0;
        EXPECT_EQ(common::fio::listRead(lines[2], count), common::fio::Ok);
        EXPECT_EQ(count, 2);
        EXPECT_EQ(data_record(lines[3]).NG, 2);
    }
    // SMIN = 0 with cells of property 0: they receive no terms, and nothing turns non-finite.
    {
        SmallModel m = hybrid_model(6, 5);
        m.settings.SMIN = 0.0;
        m.units.DENS(2) = 0.0;
        const int zero = cell(m, 2, 2, 2);
        m.settings.NTC = 2;
        m.settings.NTEMCALL = 1;
        Io io;
        SideFiles files(records_for({zero, cell(m, 3, 3, 1)}));
        fwd_tem(m, 1, files, io);
        EXPECT_EQ(m.fields.DIAGX(zero), 0.0);
        EXPECT_EQ(m.fields.DHXY(zero), 0.0);
        for (int c = 1; c <= m.settings.LDH_SIZE; ++c)
            EXPECT_TRUE(std::isfinite(m.fields.DIAGX(c)) && std::isfinite(m.fields.DHX(c))) << c;
        for (int j = 1; j <= 4; ++j) EXPECT_TRUE(std::isfinite(m.response.BZ(j)));
        EXPECT_TRUE(std::isfinite(m.fields.JRX(1)));
        EXPECT_EQ(files.factor.text().find("NaN"), std::string::npos);
    }
    // A conductive cell no thicker than 1e-4 DL is neither a source nor a receiver, and takes
    // K B0 even with a record.
    {
        SmallModel m = hybrid_model(6, 5);
        const int LIX = 4 + 6 * 2, thin = m.grid.IC(LIX) + 1;  // a body column
        m.grid.ZL(LIX, 2) = m.grid.ZL(LIX, 1) - 1e-5 * m.settings.DL;
        m.settings.NTC = 2;
        m.settings.NTEMCALL = 1;
        Io io;
        SideFiles files(records_for({thin, cell(m, 3, 3, 1)}));
        fwd_tem(m, 1, files, io);
        EXPECT_EQ(m.fields.NHSCNOW(thin), 1);
        EXPECT_EQ(m.fields.DIAGX(thin), 0.0);
        EXPECT_EQ(m.fields.DHX(thin), m.fields.B0X(thin) * (m.settings.RL_FACT / 1000.0));
        EXPECT_EQ(m.fields.DHZ(thin), m.fields.B0Z(thin) * (m.settings.RL_FACT / 1000.0));
    }
    // A record pass without tensor terms is the caller's error, also after the last loop.
    {
        SmallModel m = hybrid_model(6, 5);
        m.settings.NTC = 1;
        m.settings.NTEMCALL = 2;
        Io io;
        SideFiles files(records_for({cell(m, 3, 3, 1)}));
        EXPECT_THROW(fwd_tem(m, 1, files, io), TensorTermsMissing);
        EXPECT_EQ(m.settings.IGRAV, 4);
        m.settings.NTEMCALL = 1;
        fwd_tem(m, 1, files, io);
        m.settings.NTEMCALL = 2;
        fwd_tem(m, 2, files, io);  // the last loop releases the terms
        m.settings.NTEMCALL = 3;
        EXPECT_THROW(fwd_tem(m, 1, files, io), TensorTermsMissing);
    }
}

TEST_F(TensorPass, BadHybridRecordsStopTheRun) {
    SmallModel base = hybrid_model(6, 5);
    const int LDH = base.settings.LDH_SIZE;
    const std::string good = time_constant_record(0.5, 0.5, 0.5, 20);
    struct Case {
        std::vector<std::string> records;
        int reported;
    };
    const Case cases[] = {
        {{good, good}, 3},                                   // fewer records than NTC
        {{good, "1.0 2.0 3.0", good}, 2},                    // short: not joined to the next record
        {{good, "1.0 2.0 x 4", good}, 2},                    // a word
        {{"1 2 3 4.5", good, good}, 1},                      // a real cell index
        {{good, good, "1 2 3 0"}, 3},                        // cell 0
        {{good, good, "1 2 3 " + std::to_string(LDH + 1)}, 3},  // beyond the cells
        {{good, "nan 1 2 5", good}, 2},                      // not finite
        {{good, "/", good}, 2},                              // nothing read
        {{"", good, good}, 1},                               // blank
    };
    for (const Case& c : cases) {
        SmallModel m = base;
        m.settings.NTC = 3;
        m.settings.NTEMCALL = 1;
        Io io;
        SideFiles files(c.records);
        try {
            fwd_tem(m, 1, files, io);
            FAIL() << "no fatal stop";
        } catch (const common::FatalStop& stop) {
            EXPECT_EQ(stop.status(), 1);
        }
        const std::vector<std::string> want = {
            "  ", common::fio::freeLine("**** Error reading TIME_CONST.TMP at record", c.reported)};
        const auto console = io.console.lines(), log = io.log.lines();
        ASSERT_GE(console.size(), 2u);
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(std::vector<std::string>(console.end() - 2, console.end()), want);
        EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()), want);
        EXPECT_EQ(m.settings.IGRAV, 4);
    }
}

// A current that is not finite (here from a cell field that overflowed) stops the pass with
// the stop block, naming the transmitter, the cell and the record, and writes no record of
// it: in the pass of a single loop and in that of loops side by side.
TEST_F(TensorPass, CurrentThatIsNotFiniteStopsTheRun) {
    SmallModel base = hybrid_model(6, 5);
    const int good = cell(base, 3, 3, 1), bad = cell(base, 4, 2, 1);
    base.settings.NTXG = 3;
    base.settings.NTC = 2;
    const auto want = [&](int NG) {
        return std::vector<std::string>{"  ",
                                        common::fio::freeLine("**** Non-finite resistive-limit current for transmitter",
                                                              NG, " in cell", bad, " of TIME_CONST.TMP record", 2),
                                        " **** STOP called ****"};
    };
    const auto tail3 = [](const std::vector<std::string>& l) {
        return std::vector<std::string>(l.end() - std::min<std::ptrdiff_t>(3, std::ptrdiff_t(l.size())), l.end());
    };
    for (const bool sideBySide : {false, true}) {
        SCOPED_TRACE(sideBySide ? "side by side" : "single loop");
        SmallModel m = base;
        Io io;
        SideFiles files(records_for({good, bad}));
        m.settings.NTEMCALL = 1;
        fwd_tem(m, 1, files, io);  // the tensor terms, and loop 1's records
        const std::size_t written = file_lines(files.factor).size();
        m.settings.NTEMCALL = 2;
        m.fields.B0Y(bad) = std::numeric_limits<double>::infinity();
        std::string factorRecords;
        try {
            if (sideBySide) {
                CELL_FIELDS own;
                own.B0X = m.fields.B0X;
                own.B0Y = m.fields.B0Y;
                own.B0Z = m.fields.B0Z;
                TIME_CONST_RECORDS records;
                ASSERT_TRUE(read_time_const_records(files.timeConstants, 2, m.settings.LDH_SIZE, records));
                std::vector<double> S;
                resistive_limit_loop(m.grid, m.units, m.het, m.fields, own, m.stations, m.loops, m.settings, 1, 2,
                                     records, factorRecords, S, io.ctx);
            } else {
                fwd_tem(m, 2, files, io);
            }
            FAIL() << "no fatal stop";
        } catch (const common::FatalStop& stop) {
            EXPECT_EQ(stop.status(), 1);
        }
        EXPECT_EQ(tail3(io.console.lines()), want(2));
        EXPECT_EQ(tail3(io.log.lines()), want(2));
        // Loop 2's first record was made (into the file, or for the caller to write); the one
        // that is not finite was not.
        const std::string made = sideBySide ? factorRecords : files.factor.text();
        EXPECT_EQ(file_lines(files.factor).size(), written + (sideBySide ? 0 : 1));
        EXPECT_EQ(std::count(factorRecords.begin(), factorRecords.end(), '\n'), sideBySide ? 1 : 0);
        EXPECT_EQ(made.find("Inf"), std::string::npos);
        EXPECT_EQ(made.find("NaN"), std::string::npos);
    }
}

TEST_F(TensorPass, ResultsAreTheSameBitsForAnyThreadCount) {
    struct Result {
        std::vector<double> BX, BY, BZ, DHX, DHZ;
        std::vector<Terms> terms;
        std::string factor;
    };
    std::vector<Result> results;
    for (int threads : {1, 2, 5}) {
        SmallModel m = hybrid_model(13, 11);
        for (int iy = 5; iy <= 9; ++iy)  // a second body, so that the sources are spread out
            for (int ix = 8; ix <= 12; ++ix) m.grid.INDD(ix + 13 * (iy - 1), 2) = 3;
        m.settings.IDH = 1;
        m.stations.XG(3) = 95.0;  // downhole, inside column (10, 7)
        m.stations.YG(3) = 65.0;
        m.stations.ZG(3) = 90.0;
        m.settings.NTC = 6;
        Io io;
        SideFiles files(records_for({cell(m, 3, 2, 1), cell(m, 4, 3, 2), cell(m, 9, 6, 2), cell(m, 12, 9, 2),
                                     cell(m, 10, 7, 2), cell(m, 5, 4, 1)}));
        Result r;
        for (int loop = 1; loop <= 2; ++loop) {
            m.settings.NTEMCALL = loop;
            fwd_tem(m, loop, files, io, threads);
            if (loop == 1) r.terms.emplace_back(m.fields);
        }
        r.BX = m.response.BX.vec();
        r.BY = m.response.BY.vec();
        r.BZ = m.response.BZ.vec();
        r.DHX = m.fields.DHX.vec();
        r.DHZ = m.fields.DHZ.vec();
        r.factor = files.factor.text();
        results.push_back(std::move(r));
    }
    for (std::size_t t = 1; t < results.size(); ++t) {
        // Bitwise equality of the doubles (a vector compare treats -0.0 and 0.0 alike).
        auto same = [](const std::vector<double>& a, const std::vector<double>& b) {
            return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), same_bits);
        };
        EXPECT_TRUE(same(results[t].BX, results[0].BX)) << t;
        EXPECT_TRUE(same(results[t].BY, results[0].BY)) << t;
        EXPECT_TRUE(same(results[t].BZ, results[0].BZ)) << t;
        EXPECT_TRUE(same(results[t].DHX, results[0].DHX)) << t;
        EXPECT_TRUE(same(results[t].DHZ, results[0].DHZ)) << t;
        const Terms &a = results[t].terms[0], &b = results[0].terms[0];
        for (const auto& [x, y] : {std::pair{&a.xx, &b.xx}, {&a.yy, &b.yy}, {&a.zz, &b.zz}, {&a.xy, &b.xy},
                                   {&a.xz, &b.xz}, {&a.yz, &b.yz}})
            EXPECT_TRUE(same(*x, *y)) << t;
        EXPECT_EQ(results[t].factor, results[0].factor);
    }
}

TEST_F(TensorPass, ConsoleLinesOfBothPasses) {
    auto run = [](int NLX, int NLY, int NTXG) {
        SmallModel m = hybrid_model(NLX, NLY);
        m.settings.NTXG = NTXG;
        m.settings.NTC = 1;
        m.settings.NTEMCALL = 1;
        Io io;
        SideFiles files(records_for({cell(m, 3, 3, 1)}));
        fwd_tem(m, 1, files, io, 3);
        return std::pair{io.console.lines(), io.log.lines()};
    };
    auto marks = [](int upTo) {
        std::vector<std::string> v;
        for (int p = 10; p <= upTo; p += 10) v.push_back(common::fio::formatLine("(I4,'%')", p));
        return v;
    };
    auto expected = [&](int upTo, bool withMarks) {
        std::vector<std::string> v = {"  ", "  Begin tensor calculation ...", "  ", "  Initialising ..."};
        if (withMarks) for (const auto& s : marks(upTo)) v.push_back(s);
        v.push_back("");
        v.push_back(" Begin standard forward calculation ...");
        if (withMarks) for (const auto& s : marks(upTo)) v.push_back(s);
        return v;
    };
    // 35 columns: 35 distinct percentages in each pass.
    auto [console, log] = run(7, 5, 2);
    EXPECT_EQ(console, expected(30, true));
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], "  ");
    EXPECT_EQ(log[1], "  Initialising ...");
    EXPECT_EQ(log[2].rfind("  Fwd_TEM runtime: ", 0), 0u);
    // 120 columns: every mark from 10 to 100 once per pass.
    EXPECT_EQ(run(10, 12, 10).first, expected(100, true));
    // More than 10 loops: no marks.
    EXPECT_EQ(run(10, 12, 11).first, expected(0, false));
}

}  // namespace
}  // namespace kalvor::forward
