// Random model files, odd but valid, read, written, read and written again: the model
// read back is the model written, and the second file is the first byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "kalvor/model_file/write_mod.hpp"
#include "kalvor/state/encodings.hpp"
#include "model_body_fixture.hpp"

namespace kalvor::model_file {
namespace {

using testing::BodyRun;
using testing::ModelText;

std::string fmt(const char* f, double v) {
    char b[64];
    std::snprintf(b, sizeof b, f, v);
    return b;
}

// One random model: the file text, the stations, and what the driver's preliminary pass
// would have counted.
struct RandomModel {
    std::mt19937 rng;
    ModelText text;
    int ISTYLE = -2, NUNITS = 2, NLX = 1, NLY = 1;
    double X1 = 0, Y1 = 0, DX = 50, DY = 50, ZSURF = 400, ZMIN = -25000, DEMAG = 0;
    int NP = 0, NLYRMAX = 1, NINTF = 1, NHETC = 0;
    std::vector<int> hetUnits;
    std::vector<std::array<double, 3>> stations;
    bool creation = false;
    bool partialOneUnit = false;
    // The data: channels and their component codes, survey lines, the in-line sign.
    int NCH = 3, IDH = 0, IAEM = 0, INLINE_SIGN = 1, ILINEAR = 0;
    std::vector<int> IDCH;
    std::vector<std::string> lineIds;
    std::vector<int> firstStations;

    double uni(double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); }
    int pick(int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); }
    bool chance(double p) { return uni(0, 1) < p; }

    explicit RandomModel(unsigned seed) : rng(seed) {
        const double sizes[] = {50, 100, 25, 12.5, 200, 37.5};
        DX = sizes[pick(0, 5)];
        DY = sizes[pick(0, 5)];
        NLX = pick(1, 4);
        NLY = pick(1, 3);
        X1 = 500000 + 10 * pick(0, 1000);
        Y1 = 7000000 + 10 * pick(0, 1000);
        const int styles[] = {-2, -2, 3, 2, 0};
        ISTYLE = styles[pick(0, 4)];
        NUNITS = chance(0.15) ? 1 : pick(2, 5);
        creation = NUNITS >= 2 && chance(0.2);
        ZSURF = std::round(uni(100, 600) * 1000) / 1000;
        if (chance(0.3)) DEMAG = 0.0003333;

        text.extents = fmt("%.3f", X1) + " " + fmt("%.3f", X1 + NLX * DX) + " " + fmt("%.3f", Y1) + " " +
                       fmt("%.3f", Y1 + NLY * DY);
        text.size = fmt("%.5f", DX) + " " + fmt("%.5f", DY);

        // Heterogeneous units listed in the header (not in the creation mode, where the
        // control file lists them).
        if (NUNITS >= 2 && !creation && chance(0.5)) {
            for (int u = 1; u <= NUNITS; ++u)
                if (chance(0.5)) hetUnits.push_back(u);
        }
        text.count = std::to_string(hetUnits.empty() ? NUNITS : -NUNITS);
        if (!hetUnits.empty()) {
            text.count += " " + std::to_string(hetUnits.size());
            for (int u : hetUnits) text.count += " " + std::to_string(u) + " " + fmt("%.1f", uni(1, 50));
        }

        const char* names[] = {"Cover", "'Upper sand'", "''", "'a,b'", "'O''Brien'", "'x/y'", "'2*x'", "Unit_7",
                               "'  lead'", "\"dq\""};
        text.units.clear();
        for (int u = 1; u <= NUNITS; ++u) {
            // Six significant digits, as the unit records carry them (a one-unit model
            // also writes its property in the basement records, with four decimals).
            const double d = std::round(uni(0.5, 900) * 1e3) / 1e3;
            const double lo = chance(0.3) ? d : std::round(d * uni(0.1, 1) * 1e3) / 1e3;
            const double hi = chance(0.3) ? d : std::round(d * uni(1, 1.1) * 1e3) / 1e3;
            text.units.push_back(fmt("%.4f", d) + " " + fmt("%.4f", lo) + " " + fmt("%.4f", hi) + " 0 0 0 " +
                                 names[pick(0, 9)]);
        }
        text.surface = fmt("%.2f", ZSURF) + " " + fmt("%.3f", uni(0.1, 10)) + " 0";
        if (chance(0.4)) {
            ZMIN = std::round(uni(ZSURF - 300, ZSURF - 50));
            text.base = "0 -1 0 0 " + fmt("%.2f", ZMIN);
        } else {
            text.base = "0 0 0 0";
        }
        body();
    }

    // A column record of n interfaces under a top: random gaps (equal interfaces too, a
    // crossing the reader repairs, interfaces below the model base), flags and units.
    std::string column(double x, double y, int n, std::vector<int>& units, bool& marked, double& base) {
        std::string r = fmt("%.2f", x) + " " + fmt("%.2f", y);
        double z = ZSURF + std::round(uni(-20, 20) * 100) / 100;
        const double top = z;
        double previous = z;
        marked = chance(0.2);
        r += " " + fmt("%.3f", z) + " " + fmt("%.1f", double(n));
        units.assign(std::size_t(n), NUNITS);
        const int flags[] = {0, 0, 0, 1, 2, -3, 5, -2};
        for (int k = 2; k <= n; ++k) {
            const double gaps[] = {0, 0.004, 1.5, 10.37, 33.3, 80, -0.5};
            previous = z;
            z -= gaps[pick(0, 6)];
            const int u = pick(1, NUNITS);
            units[std::size_t(k - 2)] = u;
            int f = k == n && marked ? -1 : flags[pick(0, 7)];
            // Sub-cell flags of an earlier creation run are taken back first, and the
            // basement records of such a file belong to its divided columns.
            if (creation && f == -3) f = -2;
            const double v = f >= 0 ? f + u / 100.0 : f - u / 100.0;
            r += " " + fmt("%.3f", z) + " " + fmt("%.2f", v);
        }
        if (n < 2) marked = false;
        base = marked && n == 2 ? top : z;  // what the basement record must repeat
        if (marked && n > 2) base = previous;
        return r;
    }

    void body() {
        const int NLP = NLX * NLY;
        std::vector<int> order(static_cast<std::size_t>(NLP));
        for (int i = 0; i < NLP; ++i) order[std::size_t(i)] = i + 1;
        std::shuffle(order.begin(), order.end(), rng);
        // Only style -2 may leave columns without a record.
        const int core = ISTYLE != -2 ? NLP : pick(1, NLP);
        std::vector<std::vector<int>> cellUnits(std::size_t(NLP) + 1);
        std::vector<int> cellCount(std::size_t(NLP) + 1, 0);
        std::vector<double> bases(std::size_t(NLP) + 1, 0.0);
        std::vector<std::string> records;
        const auto centre = [&](int L, double& x, double& y) {
            x = X1 + DX * ((L - 1) % NLX + 0.5);
            y = Y1 + DY * ((L - 1) / NLX + 0.5);
        };
        if (NUNITS >= 2) {
            for (int i = 0; i < core; ++i) {
                const int L = order[std::size_t(i)];
                const int n = chance(0.1) ? pick(31, 75) : pick(2, 12);
                double x, y;
                centre(L, x, y);
                bool marked = false;
                records.push_back(column(x, y, n, cellUnits[std::size_t(L)], marked, bases[std::size_t(L)]));
                // Cells the heterogeneous scan visits: a marked column's last is not one.
                cellCount[std::size_t(L)] = marked ? n - 2 : n - 1;
                NLYRMAX = std::max(NLYRMAX, n);
                NINTF += n - 1;
                ++NP;
            }
            if (chance(0.3)) {  // a record outside the grid is passed over
                records.push_back(fmt("%.2f", X1 - DX / 2) + " " + fmt("%.2f", Y1 + DY / 2) + " 400 2 300 0.01");
                ++NP;
            }
            std::shuffle(records.begin(), records.end(), rng);
        }
        text.body = records;

        // Basement: per column for style 3 and for one unit, uniform otherwise.
        if (std::abs(ISTYLE) == 3 || NUNITS == 1) {
            text.body.push_back("Basement properties: Regional model = r   Local model = l");
            std::shuffle(order.begin(), order.end(), rng);
            // A one-unit model writes every column, those outside its core too: a
            // station over one of those sits TOLZ/10 above its top, but 0.01 once the
            // file makes it a core column. Such a core carries no stations here.
            const int n = NUNITS == 1 && chance(0.5) ? pick(1, NLP) : NLP;
            partialOneUnit = NUNITS == 1 && n < NLP;
            for (int i = 0; i < n; ++i) {
                const int L = order[std::size_t(i)];
                double x, y;
                centre(L, x, y);
                // The basement top as the column records give it (the reader keeps those).
                const double top = NUNITS == 1 ? ZSURF + std::round(uni(-20, 20) * 100) / 100 : bases[std::size_t(L)];
                text.body.push_back(fmt("%.2f", x) + " " + fmt("%.2f", y) + " " + fmt("%.3f", top) + " " +
                                    fmt("%.4f", uni(0.01, 99)));
            }
            if (NUNITS == 1) NP = n;
        } else {
            text.body.push_back("Basement property uniform: ISTYLE =" + std::to_string(ISTYLE) + "   Local model = l");
        }

        // Heterogeneous sections: per listed unit, records for the topmost cells of the
        // unit in some columns, as the reader marks them.
        std::vector<int> used(std::size_t(NLP) + 1, 0);  // cells taken per column, per unit below
        for (int h : hetUnits) {
            text.body.push_back(chance(0.5) ? "Heterogn     1           0     " + std::to_string(h)
                                            : " HETEROG 1 0 " + std::to_string(h));
            std::shuffle(order.begin(), order.end(), rng);
            for (int L : order) {
                int have = 0;
                for (int k = 0; k < cellCount[std::size_t(L)]; ++k)
                    if (cellUnits[std::size_t(L)][std::size_t(k)] == h) ++have;
                if (have == 0 || chance(0.3)) continue;
                const int c = pick(1, have);
                const int runs = pick(1, std::min(c, 3));  // the reader counts the cells only
                double x, y;
                centre(L, x, y);
                std::string r = fmt("%.2f", x) + " " + fmt("%.2f", y) + " " + std::to_string(runs);
                for (int k = 1; k <= runs; ++k)
                    r += " " + std::to_string(h) + " 0 0 " + std::to_string(k < runs ? 1 : c - runs + 1);
                for (int k = 0; k < c; ++k) {
                    const double digits[] = {0, 1, 0.1234, 0.9999};
                    r += " " + fmt("%.6e", uni(-5, 500)) + " " + fmt("%.4f", digits[pick(0, 3)]);
                }
                text.body.push_back(r);
                NHETC += c;
            }
        }

        // Stations over the grid, some below their column tops.
        const int nst = creation || partialOneUnit ? 0 : pick(0, 4);  // no top is lowered while creating
        for (int j = 0; j < nst; ++j)
            stations.push_back({X1 + uni(0, NLX * DX), Y1 + uni(0, NLY * DY), ZSURF + uni(-30, 30)});

        NCH = pick(1, 4);
        IDCH.clear();
        for (int j = 0; j < NCH; ++j) IDCH.push_back(pick(1, 4));
        const bool code4 = std::find(IDCH.begin(), IDCH.end(), 4) != IDCH.end();
        // A code-4 channel carries a background of its own only in the projected modes.
        IDH = code4 ? -5 : DEMAG != 0 ? 2 : 0;
        IAEM = pick(0, 1);
        INLINE_SIGN = chance(0.5) ? 1 : -1;
        ILINEAR = pick(0, 1);
        const char* ids[] = {"L100", "L200<", "NO_ID", " spaced <x", "L<300"};
        for (int j = 1; j <= nst; ++j)
            if (j == 1 || chance(0.4)) {
                firstStations.push_back(j);
                lineIds.push_back(ids[pick(0, 4)]);
            }
    }
};

struct Pass {
    BodyRun r;
    void configure(const RandomModel& m, int ITMAX) {
        r.s.IGRAV = 4;
        r.s.ISTYLE = m.ISTYLE;
        r.s.ILOCAL = 1;
        r.s.X0 = m.X1;  // style 3: the frame is the driver's
        r.s.Y0 = m.Y1;
        r.s.ITMAX = ITMAX;
        r.s.IDH = m.IDH;
        r.s.DEMAG = m.DEMAG;
        r.s.NCH = r.s.NCOMP = m.NCH;
        for (int j = 1; j <= m.NCH; ++j) r.obs.IDCH(j) = m.IDCH[std::size_t(j - 1)];
        r.s.ILINEAR = m.ILINEAR;
        r.s.INLINE_SIGN = m.INLINE_SIGN;
        r.stations(m.stations);
        r.body.PARFLAG = 1;
        r.body.IAEM = m.IAEM;
        r.s.NLINES = int(m.lineIds.size());
        for (std::size_t j = 0; j < m.lineIds.size(); ++j) {
            r.data.LINE_ID(int(j) + 1) = m.lineIds[j];
            r.data.LINE_ID(int(j) + 1).resize(LINE_ID_LEN, ' ');
            r.data.FIRST_STAT(int(j) + 1) = m.firstStations[j];
        }
        r.NP = m.NP;
        r.NLYRMAX = m.creation ? 350 : m.NLYRMAX;
        r.NINTF = m.creation ? 350 * std::max(m.NP, 1) : m.NINTF;
        r.NHETC = m.creation ? 350 * std::max(m.NP, 1) : std::max(m.NHETC, 1);
        if (m.creation) {
            r.tables.NCF_HET = 1;
            r.tables.CF_LHET(1) = 1;
            r.tables.CF_DZSC(1) = 10.2;
        }
    }
    // Reads back the lines that `written` saved, as a later run (of the model's kind, no
    // iterations) takes them: its tables sized for what the save holds.
    void readBack(const RandomModel& m, const BodyRun& written, const std::vector<std::string>& lines,
                  HeaderRole role = HeaderRole::LocalModel) {
        configure(m, 0);
        r.NHETC = std::max(r.NHETC, written.s.NHETC);
        r.NLYRMAX = std::max(written.s.NLYRMAX, 1);
        r.NINTF = written.s.NINTF;
        r.tables.NCF_HET = 0;
        r.readLines(lines, role);
    }
};

std::vector<std::string> write(BodyRun& r, const std::string& name, double DC_SHIFT, double DAT_NORM, int IAEM) {
    ModelSave save;
    save.localFile = name;
    save.DC_SHIFT = DC_SHIFT;
    save.DAT_NORM = DAT_NORM;
    save.IAEM = IAEM;
    auto out = common::fio::RecordSource::fromLines({}, name);
    WRITE_MOD(out, save, r.s, r.u, r.grid, r.het, r.tables, r.data, r.obs, r.resp, r.h, r.ctx);
    std::vector<std::string> lines;
    out.rewind();
    for (std::string rec; out.read(rec) == common::fio::Ok;) lines.push_back(rec);
    return lines;
}

// The model of `b` is the model of `a`: columns, cells, flags, heterogeneous cells,
// basement, names. The flag of a column's deepest interface at the model base is 2 in
// the file, the base and the interface compared as the file gives them (two decimals).
void expect_same_model(const BodyRun& a, const BodyRun& b, unsigned seed) {
    const int NLP = a.s.NLP;
    ASSERT_EQ(b.s.NLP, NLP);
    ASSERT_EQ(b.s.NUNITS, a.s.NUNITS);
    int p = 0;
    for (int W = 1; W <= NLP; ++W) {
        ASSERT_EQ(b.grid.IDSCAN(W), a.grid.IDSCAN(W)) << "seed " << seed << " W " << W;
        const int L = a.grid.IDSCAN(W);
        ASSERT_EQ(b.grid.NC(L), a.grid.NC(L)) << "seed " << seed << " L " << L;
        const int n = std::abs(a.grid.NC(L));
        for (int k = 1; k <= n; ++k) {
            EXPECT_NEAR(b.grid.ZL(L, k), a.grid.ZL(L, k), 0.0051) << "seed " << seed << " L " << L << " k " << k;
            const int ia = a.grid.INDD(L, k), ib = b.grid.INDD(L, k);
            if (ia >= 0) {
                EXPECT_EQ(ib, ia) << "seed " << seed << " L " << L << " k " << k;
            } else {
                ASSERT_LT(ib, 0) << "seed " << seed << " L " << L << " k " << k;
                EXPECT_NEAR(b.het.PHET(-ib), a.het.PHET(-ia), 5e-6 * std::fabs(a.het.PHET(-ia)) + 1e-12)
                    << "seed " << seed;
                EXPECT_NEAR(b.het.PFLAG(-ib), a.het.PFLAG(-ia), 1e-5) << "seed " << seed;
            }
        }
        if (a.s.NUNITS >= 2 && n >= 2) {
            for (int k = 2; k <= n; ++k) {
                int f = a.grid.IFL(p + k - 1);
                const auto twoDecimals = [](double z) { return std::stod(fmt("%.2f", z)); };
                const double base = a.s.MINEL < 0 ? twoDecimals(a.s.ZMIN) : a.s.ZMIN;
                if (k == n && a.grid.NC(L) >= 0 && base >= twoDecimals(a.grid.ZL(L, n))) f = 2;
                EXPECT_EQ(b.grid.IFL(p + k - 1), f) << "seed " << seed << " L " << L << " k " << k;
            }
            p += n - 1;
        }
        if (a.grid.DENB.size() >= 2) {
            EXPECT_NEAR(b.grid.DENB(L), a.grid.DENB(L), 6e-5) << "seed " << seed;
        }
    }
    for (int u = 1; u <= a.s.NUNITS; ++u) {
        EXPECT_EQ(b.u.STRAT(u), a.u.STRAT(u)) << "seed " << seed;
        EXPECT_NEAR(b.u.DENS(u), a.u.DENS(u), 5e-6 * std::fabs(a.u.DENS(u))) << "seed " << seed;
    }
    EXPECT_EQ(b.s.NHETU, a.s.NHETU) << "seed " << seed;
    for (int i = 1; i <= a.s.NHETU; ++i) EXPECT_EQ(b.tables.LHET(i), a.tables.LHET(i)) << "seed " << seed;
}

TEST(WriteModRoundTrip, RandomModelsReadBackToTheModelWritten) {
    for (unsigned seed = 1; seed <= 1000; ++seed) {
        const RandomModel m(seed);
        Pass first;
        first.configure(m, m.creation ? -1 : 0);
        first.r.read(m.text);
        if (m.creation) {  // the driver's list of the units it divides
            first.r.s.NHETU = 1;
            first.r.tables.LHET(1) = 1;
            first.r.het.DZSC(1) = 10.2;
        }
        // The responses of the run at its stations.
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> value(-999, 999);
        auto& f = first.r;
        f.obs.GOBS.resize(std::max(f.s.ND, 1));
        for (int d = 1; d <= f.s.ND; ++d) f.obs.GOBS(d) = value(rng), f.resp.BT(d) = value(rng);
        for (int X = 1; X <= f.s.NSTAT; ++X)
            for (int c = 1; c <= 3; ++c) f.resp.BACKG(X, c) = value(rng);
        const double DC_SHIFT = value(rng) / 7, DAT_NORM = value(rng) / 3;
        const auto w1 = write(f, "out.mod", DC_SHIFT, DAT_NORM, m.IAEM);

        Pass again;
        again.readBack(m, first.r, w1);
        expect_same_model(first.r, again.r, seed);
        if (first.r.s.ITMAX >= 0) {  // the data block of the save, read back as a later run takes it
            const auto& a = first.r;
            const auto& b = again.r;
            for (int X = 1; X <= a.s.NSTAT; ++X)
                for (int i = 1; i <= a.s.NCH; ++i) {
                    const int d = (X - 1) * a.s.NCH + i, c = a.obs.IDCH(i);
                    EXPECT_NEAR(b.resp.BT(d), a.resp.BT(d), 0.00051) << "seed " << seed;
                    const int column = c == 4 ? 1 : c;
                    EXPECT_NEAR(b.resp.BACKG(X, column), a.resp.BACKG(X, column), 0.00051) << "seed " << seed;
                }
            EXPECT_NEAR(again.r.body.C00, DC_SHIFT, 1e-12 * std::fabs(DC_SHIFT));
            if (m.ILINEAR == 1) {
                EXPECT_NEAR(again.r.s.FG_FACT, DAT_NORM, 1e-12 * std::fabs(DAT_NORM));
            }
        }
        if (::testing::Test::HasFailure()) {
            for (const auto& l : m.text.lines()) std::printf("IN  %s\n", l.c_str());
            for (const auto& l : w1) std::printf("W1  %s\n", l.c_str());
            return;
        }

        // The same run's reload reads its own file (no data block) to the same model.
        Pass reload;
        reload.readBack(m, first.r, w1, HeaderRole::OutputModel);
        expect_same_model(first.r, reload.r, seed);

        again.r.s.ITMAX = first.r.s.ITMAX;  // the same kind of save
        again.r.obs.GOBS = first.r.obs.GOBS;  // the reader passes the observed values over
        const auto w2 = write(again.r, "out.mod", again.r.body.C00, m.ILINEAR == 1 ? again.r.s.FG_FACT : DAT_NORM, m.IAEM);
        ASSERT_EQ(w2.size(), w1.size()) << "seed " << seed;
        for (std::size_t i = 0; i < w1.size(); ++i) ASSERT_EQ(w2[i], w1[i]) << "seed " << seed << " record " << i + 1;
    }
}

// A weighting run (mode -3) on a model whose header lists no heterogeneous unit writes the
// control file's units into its output header, with the control file's weighting value as
// their thickness (0.5 here: no cell is divided by it). The next run reads that file back to
// the model written, the unit list and its thickness included.
TEST(WriteModRoundTrip, WeightingModeOutputReadsBack) {
    int tried = 0;
    for (unsigned seed = 1; seed <= 300 && tried < 20; ++seed) {
        RandomModel m(seed);
        if (m.creation || !m.hetUnits.empty() || m.NUNITS < 2) continue;
        ++tried;
        // No stations: a weighting run lowers no column top under one, the next run would.
        m.stations.clear();
        m.lineIds.clear();
        m.firstStations.clear();
        Pass first;
        first.configure(m, -3);
        first.r.read(m.text);
        // The driver's list when the model lists none: the control file's units.
        first.r.s.NHETU = 1;
        first.r.tables.LHET(1) = 1;
        first.r.het.DZSC(1) = 0.5;
        const auto w1 = write(first.r, "out.mod", 0.0, -1.0, m.IAEM);
        ASSERT_GE(w1.size(), 5u);
        EXPECT_EQ(w1[4], common::fio::freeLine(int32_t(-m.NUNITS), int32_t(1), int32_t(-1), 0.5)) << "seed " << seed;

        Pass again;
        again.readBack(m, first.r, w1);
        first.r.tables.LHET(1) = -1;  // a weighting run lists its units negative
        expect_same_model(first.r, again.r, seed);
        EXPECT_EQ(again.r.het.DZSC(1), 0.5) << "seed " << seed;
        if (::testing::Test::HasFailure()) {
            for (const auto& l : w1) std::printf("W1  %s\n", l.c_str());
            return;
        }
    }
    EXPECT_EQ(tried, 20);
}

}  // namespace
}  // namespace kalvor::model_file
