#include "kalvor/hybrid/hybrid_driver.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/fortran_io/list_reader.hpp"
#include "hybrid_fixture.hpp"
#include "kalvor/hybrid/init_slices.hpp"

namespace kalvor::hybrid {
namespace {

struct Record {
    double x, y, z;
    int32_t cell;
};

// The records of TIME_CONST.TMP read back as its reader does: three reals and an integer.
std::vector<Record> read_records(const common::StringSink& sink) {
    std::vector<Record> out;
    for (const auto& l : sink.lines()) {
        Record r{};
        EXPECT_EQ(common::fio::listRead(l, r.x, r.y, r.z, r.cell), common::fio::Ok) << l;
        out.push_back(r);
    }
    return out;
}

// The driver around fake slice services: every orientation adds set values into
// ACCUM_DH at its first slice; the calls are recorded.
struct FakeRun {
    CONTROL_SETTINGS cs;
    HYBRID_WORK hw;
    CELL_FIELDS fields;
    common::StringSink console, log, records;
    common::IoContext io{console, log};
    std::map<std::string, std::map<int, double>> adds;
    std::vector<std::tuple<std::string, int, int>> built;             // plane, ISLICE, size of SLICES
    std::vector<std::tuple<std::string, int, bool>> domain_calls;     // plane, NDOM, horizontal marker

    FakeRun(int NLX, int NLY, int NBDY, int LDH_SIZE) {
        cs.NLX = NLX;
        cs.NLY = NLY;
        cs.NPACT = NLX * NLY;
        cs.NBDY = NBDY;
        cs.LDH_SIZE = LDH_SIZE;
        cs.NTC = 5;
        for (auto* b : {&fields.B0X, &fields.B0Y, &fields.B0Z}) b->resize(LDH_SIZE, 0.0);
    }

    SliceServices services() {
        SliceServices s;
        s.INIT_SLICES = [this](common::Array1<SLICE_REC>& SLICES, int& NDOM, int& NZSI, std::string_view PLANE,
                               int ISLICE, int ILOOP, int ITX) {
            EXPECT_EQ(ILOOP, 2);
            EXPECT_EQ(ITX, -1);
            built.emplace_back(std::string(PLANE), ISLICE, int(SLICES.size()));
            NDOM = ISLICE % 2;
            NZSI = 3;
            log.line("built " + std::string(PLANE));
        };
        s.GET_DOMAINPARAM = [this](int, int, common::Array1<SLICE_REC>&, common::Array1<DOMAIN_REC>& DOMAINS,
                                   std::string_view PLANE, int NDOM, int NZSI, std::optional<int> horizontal) {
            EXPECT_EQ(NZSI, 3);
            domain_calls.emplace_back(std::string(PLANE), NDOM, horizontal.has_value());
            DOMAINS.resize(NDOM);
            const bool first = std::get<1>(built.back()) == 1;
            if (first)
                for (const auto& [c, v] : adds[std::string(PLANE)]) hw.ACCUM_DH(c) += v;
        };
        return s;
    }
    void run() { INITHYBRIDMOM(-1, 2, cs, hw, fields, io, records, services()); }
};

TEST(HybridDriver, CopyRulesAndRecordThreshold) {
    const double T = double(1.0e-7f);
    FakeRun r(2, 2, 3, 5);
    r.adds["YZ"] = {{1, 5.0e-8}, {2, T}, {3, 2.0e-7}};
    r.adds["XZ"] = {{2, 3.0e-7}, {5, -5.0e-8}};
    r.adds["XY"] = {{1, 5.0e-8}, {4, 1.0e-7}, {5, -4.0e-7}};
    r.run();
    EXPECT_EQ(r.fields.B0X.vec(), (std::vector<double>{0, 0, 2.0e-7, 0, 0}));
    EXPECT_EQ(r.fields.B0Y.vec(), (std::vector<double>{0, 3.0e-7, 0, 0, 0}));
    EXPECT_EQ(r.fields.B0Z.vec(), (std::vector<double>{5.0e-8, 0, 0, 1.0e-7, -4.0e-7}));
    // Cell 1 (5e-8) and cell 4 (exactly 1e-7, below T) give no record.
    const auto rec = read_records(r.records);
    ASSERT_EQ(rec.size(), 3u);
    EXPECT_EQ(r.cs.NTC, 3);
    const int cells[3] = {2, 3, 5};
    for (int i = 0; i < 3; ++i) {
        const int c = cells[i];
        EXPECT_EQ(rec[std::size_t(i)].cell, c);
        EXPECT_EQ(rec[std::size_t(i)].x, r.fields.B0X(c));
        EXPECT_EQ(rec[std::size_t(i)].y, r.fields.B0Y(c));
        EXPECT_EQ(rec[std::size_t(i)].z, r.fields.B0Z(c));
    }
    EXPECT_TRUE(r.hw.ACCUM_DH.empty());
    EXPECT_TRUE(r.hw.LASTK.empty());
}

TEST(HybridDriver, SlicesOfEveryOrientationInOrder) {
    FakeRun r(3, 2, 4, 6);
    r.run();
    using B = std::tuple<std::string, int, int>;
    EXPECT_EQ(r.built, (std::vector<B>{{"YZ", 1, 2}, {"YZ", 2, 2}, {"YZ", 3, 2}, {"XZ", 1, 3}, {"XZ", 2, 3},
                                       {"XY", 1, 6}, {"XY", 2, 6}, {"XY", 3, 6}}));
    using D = std::tuple<std::string, int, bool>;
    EXPECT_EQ(r.domain_calls, (std::vector<D>{{"YZ", 1, false}, {"YZ", 0, false}, {"YZ", 1, false}, {"XZ", 1, false},
                                              {"XZ", 0, false}, {"XY", 1, true}, {"XY", 0, true}, {"XY", 1, true}}));
    const std::vector<std::string> log = r.log.lines();
    ASSERT_EQ(log.size(), 12u);
    EXPECT_EQ(log[0], " Gather #           2");
    EXPECT_EQ(log[1], "          YZ-Slices");
    EXPECT_EQ(log[2], "built YZ");
    EXPECT_EQ(log[5], "          XZ-Slices");
    EXPECT_EQ(log[8], "          XY-Slices");
    EXPECT_EQ(r.cs.NTC, 0);
    EXPECT_TRUE(r.records.lines().empty());
}

TEST(HybridDriver, NoHorizontalSlicesAndNoCells) {
    FakeRun r(2, 2, 1, 3);
    r.adds["YZ"] = {{1, 1.0}};
    r.adds["XY"] = {{2, 1.0}};
    r.run();
    for (const auto& b : r.built) EXPECT_NE(std::get<0>(b), "XY");
    EXPECT_EQ(r.fields.B0Z.vec(), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(r.cs.NTC, 1);  // from the YZ component alone

    FakeRun empty(2, 2, 3, 0);
    empty.run();
    EXPECT_EQ(empty.cs.NTC, 0);
    EXPECT_TRUE(empty.records.lines().empty());
}

// ------------------------------------------------------------------ with the real slices

struct EndToEnd {
    testing::HybridModel m{6, 6};
    CELL_FIELDS fields;
    common::StringSink records, pts;

    explicit EndToEnd(int blockUnit) {
        for (int iy = 1; iy <= 6; ++iy)
            for (int ix = 1; ix <= 6; ++ix) {
                const bool block = ix >= 3 && ix <= 4 && iy >= 3 && iy <= 4;
                m.column(ix, iy, {100.0, 80.0, 60.0, 40.0}, {1, block ? blockUnit : 1, 2, 1});
            }
        m.number_cells();
        m.boundaries({100.0, 80.0, 60.0, 40.0});
        for (auto* b : {&fields.B0X, &fields.B0Y, &fields.B0Z}) b->resize(m.cs.LDH_SIZE, 0.0);
    }
    void run() {
        INITHYBRIDMOM(1, 1, m.grid, m.units, m.het, m.tx, m.cs, m.hw, fields, m.io, records, pts);
    }
};

TEST(HybridDriver, ConductiveBlockUnderTheLoop) {
    EndToEnd e(3);
    e.run();
    const auto rec = read_records(e.records);
    EXPECT_EQ(int(rec.size()), e.m.cs.NTC);
    // Exactly the second cells of the four block columns, in increasing order.
    std::vector<int> want;
    for (int L : {15, 16, 21, 22}) want.push_back(e.m.grid.IC(L) + 2);
    std::vector<int> got;
    for (const auto& r : rec) {
        got.push_back(r.cell);
        EXPECT_GT(std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z), double(1.0e-7f));
        EXPECT_EQ(r.x, e.fields.B0X(r.cell));
        EXPECT_EQ(r.z, e.fields.B0Z(r.cell));
    }
    EXPECT_EQ(got, want);
    // One conductive domain per orientation crossing the block: the point file has the
    // perimeter vertices of each, on every plane.
    std::set<std::string> planes;
    for (const auto& l : e.pts.lines()) planes.insert(l.substr(0, 3));
    EXPECT_EQ(planes, (std::set<std::string>{" XY", " XZ", " YZ"}));
    EXPECT_EQ(e.m.log.lines().at(0), " Gather #           1");
}

TEST(HybridDriver, NoConductiveCellNoRecord) {
    EndToEnd e(1);
    e.run();
    EXPECT_EQ(e.m.cs.NTC, 0);
    EXPECT_TRUE(e.records.lines().empty());
    EXPECT_TRUE(e.pts.lines().empty());
    for (double b : e.fields.B0Z) EXPECT_EQ(b, 0.0);
}

// The real slice builder and domain step on a model with two conductive bodies (domains in
// slices of every orientation): the vertical slices side by side and the columns of the
// horizontal slices shared out give, on one thread and on several, what the slices one after
// the other give: the same records, lines, vertices, fields and levels. A rectangle with a
// side under 1 m writes a note at every field point, which keeps the columns of the
// horizontal slices on one thread and the notes of side-by-side slices in slice order.
TEST(HybridDriver, SlicesSideBySideGiveTheSameStep) {
    struct Outcome {
        std::vector<std::string> records, log, console, pts;
        std::vector<double> B0X, B0Y, B0Z, ZSI;
        int NTC = 0;
    };
    // halfX: the loop's half side along x (the fixture's square has 100 m).
    auto run = [](double halfX, int threads, bool sideBySide) {
        testing::HybridModel m{9, 8};
        const double cx = 9 * m.cs.DX / 2;
        for (int k = 1; k <= 4; ++k) m.tx.TXX(1, k) = cx + (k == 2 || k == 3 ? halfX : -halfX);
        for (int iy = 1; iy <= 8; ++iy)
            for (int ix = 1; ix <= 9; ++ix) {
                const bool block = ix >= 2 && ix <= 4 && iy >= 3 && iy <= 6;
                const bool dyke = ix == 7 && iy >= 2;
                m.column(ix, iy, {100.0, 80.0, 60.0, 40.0, 20.0},
                         {1, block ? 3 : 1, block || dyke ? 4 : 2, dyke ? 3 : 1, 2});
            }
        m.number_cells();
        m.boundaries({100.0, 80.0, 60.0, 40.0, 20.0});
        CELL_FIELDS fields;
        for (auto* b : {&fields.B0X, &fields.B0Y, &fields.B0Z}) b->resize(m.cs.LDH_SIZE, 0.0);
        common::StringSink records, pts;
        SliceServices services = slice_services(m.grid, m.units, m.het, m.tx, m.cs, m.hw, m.io, pts, threads);
        if (!sideBySide) services.VERTICAL_SLICE = nullptr;
        INITHYBRIDMOM(1, 1, m.cs, m.hw, fields, m.io, records, services);
        return Outcome{records.lines(), m.log.lines(), m.console.lines(), pts.lines(), fields.B0X.vec(),
                       fields.B0Y.vec(), fields.B0Z.vec(), m.hw.ZSI.vec(), m.cs.NTC};
    };
    auto noted = [](const std::vector<std::string>& lines) {
        return std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.find("dx=") != std::string::npos; });
    };
    // The 200 m square, and a 0.5 m x 200 m rectangle.
    for (const double halfX : {100.0, 0.25}) {
        SCOPED_TRACE(::testing::Message() << "loop side along x " << 2 * halfX << " m");
        const Outcome one = run(halfX, 1, false);
        // Both bodies make domains in every orientation, some with perimeters.
        for (const char* plane : {"YZ", "XZ", "XY"})
            EXPECT_TRUE(std::any_of(one.pts.begin(), one.pts.end(), [&](const std::string& l) { return l.find(plane) != std::string::npos; }))
                << plane;
        EXPECT_GT(one.NTC, 20);
        // The short side is noted on the log and the console; the square's sides are not.
        EXPECT_EQ(noted(one.log), 2 * halfX < 1.0);
        EXPECT_EQ(noted(one.console), 2 * halfX < 1.0);
        for (const auto& [threads, sideBySide] : std::vector<std::pair<int, bool>>{{1, true}, {4, true}, {3, false}}) {
            SCOPED_TRACE(::testing::Message() << threads << " threads" << (sideBySide ? ", side by side" : ""));
            const Outcome o = run(halfX, threads, sideBySide);
            EXPECT_EQ(o.records, one.records);
            EXPECT_EQ(o.log, one.log);
            EXPECT_EQ(o.console, one.console);
            EXPECT_EQ(o.pts, one.pts);
            EXPECT_EQ(o.B0X, one.B0X);
            EXPECT_EQ(o.B0Y, one.B0Y);
            EXPECT_EQ(o.B0Z, one.B0Z);
            EXPECT_EQ(o.ZSI, one.ZSI);
            EXPECT_EQ(o.NTC, one.NTC);
        }
    }
}

}  // namespace
}  // namespace kalvor::hybrid
