// Model file body: reading a body of a million column records (three interfaces each)
// with ten thousand stations over the grid, numbering the active cells of such a grid,
// writing such a model back, and the index sort on a million keys.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>
#include <unistd.h>

#include "common/fortran_io/fio.hpp"
#include "common/io_context.hpp"
#include "kalvor/model_file/assign_xpyp.hpp"
#include "kalvor/model_file/catchment.hpp"
#include "kalvor/model_file/isort.hpp"
#include "kalvor/model_file/load_icell_lix.hpp"
#include "kalvor/model_file/read_mod.hpp"
#include "kalvor/model_file/read_mod_par.hpp"
#include "kalvor/model_file/write_mod.hpp"
#include "kalvor/state/state.hpp"

namespace {

constexpr int kSide = 1000;  // 1000 x 1000 columns of 10 m
constexpr int kStations = 10000;

// Built once on first call and kept in a function-local static. The first call happens while
// timing is paused, so generating the million-record text is never counted.
const std::string& body_text() {
    static const std::string t = [] {
        std::string out =
            "#KALVOR#\nBenchmark model\n0 10000 0 10000\n10 10\n2\n"
            "10 1 100 0 0 0 Cover\n5 5 5 0 0 0 Basement\n400.0 2.5 0\n0 0 0 0\n";
        char rec[160];
        // Records go row by row, ix fastest, with column centres at 5 + 10·ix. For example, ix=0,
        // iy=0 gives centre (5, 5) and top 400, the next value 40 m below it and the last 90 m
        // below. The middle value's depth varies with ix % 7.
        for (int iy = 0; iy < kSide; ++iy)
            for (int ix = 0; ix < kSide; ++ix) {
                const double top = 400 + 5 * std::sin(ix * 0.01) * std::cos(iy * 0.013);
                // Each formatted record is about 75 characters, well inside the 160-byte buffer.
                std::snprintf(rec, sizeof rec, "%12.2f %12.2f %9.2f %6.1f %9.2f %5.2f %9.2f %5.2f\n",
                              5.0 + 10 * ix, 5.0 + 10 * iy, top, 3.0, top - 40 - ix % 7, 0.01, top - 90, 0.02);
                out += rec;
            }
        out += "Basement property uniform: ISTYLE =-2   Local model = bench\n";
        return out;
    }();
    return t;
}

void BM_ReadModBody_1e6Columns(benchmark::State& st) {
    for (auto _ : st) {
        st.PauseTiming();
        auto src = common::fio::RecordSource::fromText(body_text(), "bench.mod");
        kalvor::CONTROL_SETTINGS s;
        kalvor::UNIT_TABLE u;
        kalvor::COLUMN_GRID grid;
        kalvor::HET_UNITS het;
        kalvor::DRIVER_TABLES tables;
        kalvor::DATA_POINTS data;
        kalvor::OBS_DATA obs;
        kalvor::MODEL_RESPONSE resp;
        kalvor::SENS_MATRIX sens;
        kalvor::model_file::ModelHeader h;
        common::NullSink console, log;
        common::IoContext ctx{console, log};
        s.IGRAV = 4;
        s.ISTYLE = -2;
        s.ILOCAL = 1;
        int IFIRST = 1;
        // The header is read first. It fills s.NLP, which the following lines use to size the grid
        // arrays before READ_MOD reads the body.
        kalvor::model_file::READ_MOD_PAR(src, kalvor::model_file::HeaderRole::LocalModel, "bench.mod",
                                         1.0 / (4 * M_PI), IFIRST, s, u, tables.LHET, het.DZSC, h, ctx);
        const int NLP = s.NLP;
        s.NLYRMAX = 3;
        // Two interfaces per column, matching the two-unit header, hence 2·NLP interface flags.
        s.NINTF = 2 * NLP;
        grid.XP.resize(NLP + 1);
        grid.YP.resize(NLP + 1);
        grid.NC.resize(NLP);
        grid.IDSCAN.resize(NLP);
        grid.ZL.resize(NLP + 1, 3);
        grid.INDD.resize(NLP, 3);
        grid.IFL.resize(s.NINTF);
        grid.IS.resize(s.NINTF);
        grid.DENB.resize(1);
        grid.ELM.resize(1);
        // Stations are indexed 1..kStations, which is why their arrays are sized kStations+1. The
        // multiplier-and-modulo places them across the 10 km square: j=1 gives (7919, 4729) and
        // j=2 gives (5838, 9458).
        s.NSTAT = s.ND = kStations;
        data.XG.resize(kStations + 1);
        data.YG.resize(kStations + 1);
        data.ZG.resize(kStations + 1);
        for (int j = 1; j <= kStations; ++j) {
            data.XG(j) = std::fmod(j * 7919.0, 10000.0);
            data.YG(j) = std::fmod(j * 104729.0, 10000.0);
            data.ZG(j) = 399;
        }
        kalvor::model_file::ModelBody body;
        body.fileName = "bench.mod";
        body.NP = NLP;
        // Timing resumes only here, so each iteration measures the body read alone; the source and
        // all tables are rebuilt untimed.
        st.ResumeTiming();
        kalvor::model_file::READ_MOD(src, body, s, u, grid, het, tables, data, obs, resp, sens, nullptr, ctx);
        // Keeps the read result observable so the call cannot be dropped.
        benchmark::DoNotOptimize(grid.ZL.data());
    }
}
BENCHMARK(BM_ReadModBody_1e6Columns)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

namespace {

// Numbering the active cells of a million columns (three heterogeneous cells each)
// with ten thousand stations and a catchment of three cell diagonals.
void BM_LoadIcellLix_1e6Columns(benchmark::State& st) {
    for (auto _ : st) {
        st.PauseTiming();
        kalvor::CONTROL_SETTINGS s;
        kalvor::COLUMN_GRID grid;
        kalvor::HET_UNITS het;
        kalvor::UNIT_TABLE units;
        kalvor::DATA_POINTS data;
        kalvor::SENS_MATRIX sens;
        common::NullSink sink;
        common::IoContext ctx{sink, sink};
        s.IGRAV = 4;
        s.NCH = 3;
        s.NLX = s.NLY = kSide;
        s.NLP = s.NPACT = kSide * kSide;
        s.DX = s.DY = 10;
        // DL is the diagonal of a 10 m by 10 m cell, √200 ≈ 14.14 m. DISTMAX2 is DISTMAX squared.
        s.DL = std::sqrt(200.0);
        s.DISTMAX = 3;
        s.DISTMAX2 = 9;
        grid.XP.resize(s.NLP + 1);
        grid.YP.resize(s.NLP + 1);
        kalvor::model_file::ASSIGN_XPYP(5000, 5, kSide, kSide, 10, 10, grid.XP, grid.YP);
        grid.NC.resize(s.NLP, 4);
        grid.INDD.resize(s.NLP, 4, 1);
        het.PFLAG.resize(3 * s.NLP);
        // Heterogeneous cells are numbered consecutively per column: column 1 holds 1, 2, 3 and
        // column 2 holds 4, 5, 6, stored negated in INDD. Every 97th column gets PFLAG 1.1 instead
        // of 1.0.
        for (int L = 1; L <= s.NLP; ++L)
            for (int K = 1; K <= 3; ++K) {
                const int h = 3 * (L - 1) + K;
                grid.INDD(L, K) = -h;
                het.PFLAG(h) = L % 97 == 0 ? 1.1 : 1.0;
            }
        units.IDD(1) = 1;
        s.NSTAT = s.ND = kStations;
        data.LIX_STAT.resize(kStations + 1);
        // Each station is put in column 1 + (7919·j mod NLP); for example, j=1 falls in column
        // 7920.
        for (int j = 1; j <= kStations; ++j) data.LIX_STAT(j) = 1 + int((j * 7919LL) % s.NLP);
        sens.IA.resize(kStations + 1);
        sens.WEIGHT.resize(3 * s.NLP);
        kalvor::model_file::build_derivative_catchment(s, sens, ctx);
        common::Array1<int> ICELL_LIX(s.NLP + 1, 0), LHET(99);
        // The process id in the name keeps concurrent benchmark runs from writing the same file.
        const std::string path = "/tmp/kalvor_bench_" + std::to_string(::getpid()) + "_FIXED_CELL.LK";
        auto file = common::fio::UnformattedFile::open(path, common::fio::UnformattedFile::Mode::Replace);
        int NFIXC = 0;
        st.ResumeTiming();
        kalvor::model_file::LOAD_ICELL_LIX(ICELL_LIX, LHET, 0, NFIXC, 1.0, *file, s, grid, het, units, data, sens, ctx);
        benchmark::DoNotOptimize(sens.IA.data());
        // Closing and deleting the file happen with timing paused, so only LOAD_ICELL_LIX itself
        // is measured.
        st.PauseTiming();
        file->close();
        std::remove(path.c_str());
        st.ResumeTiming();
    }
}
BENCHMARK(BM_LoadIcellLix_1e6Columns)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

namespace {

// The index sort on a million keys with many ties (no NaN: the stable sort path).
void BM_Isort_1e6Keys(benchmark::State& st) {
    // Keys are made once, outside the timed loop, by a xorshift generator. Taking x % 20000 and
    // halving yields only 20,000 distinct values (0 to 9999.5), so a million keys average about 50
    // ties each.
    std::vector<double> keys(1000000);
    uint64_t x = 88172645463325252ull;
    for (auto& k : keys) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        k = double(x % 20000) * 0.5;
    }
    common::NullSink sink;
    common::IoContext ctx{sink, sink};
    // IY is reused across iterations; ISORT is handed the same output array each time.
    common::Array1<int> IY;
    for (auto _ : st) {
        kalvor::model_file::ISORT(keys, IY, ctx);
        benchmark::DoNotOptimize(IY.data());
    }
}
// No fixed iteration count, so the library chooses how many sorts to time.
BENCHMARK(BM_Isort_1e6Keys)->Unit(benchmark::kMillisecond);

// Writing a model of a million columns of three interfaces with its data block of ten
// thousand three-channel stations, to an in-memory file, saved three times as the driver
// saves it (the first save also grows the file's buffer).
void BM_WriteMod_1e6Columns(benchmark::State& st) {
    // All setup happens once, before the loop; only the WRITE_MOD calls are timed.
    kalvor::CONTROL_SETTINGS s;
    kalvor::UNIT_TABLE units;
    kalvor::COLUMN_GRID grid;
    kalvor::HET_UNITS het;
    kalvor::DRIVER_TABLES tables;
    kalvor::DATA_POINTS data;
    kalvor::OBS_DATA obs;
    kalvor::MODEL_RESPONSE resp;
    kalvor::model_file::ModelHeader header;
    kalvor::model_file::ModelSave save;
    common::NullSink sink;
    common::IoContext ctx{sink, sink};
    s.IGRAV = 4;
    s.ISTYLE = -2;
    s.NUNITS = 2;
    s.NLX = s.NLY = kSide;
    s.NLP = s.NPACT = kSide * kSide;
    s.DX = s.DY = 10;
    s.ZMIN = -25000;
    s.NCH = s.NCOMP = 3;
    s.NSTAT = kStations;
    // Three data values per station, one per channel, hence ND = 3·kStations.
    s.ND = 3 * kStations;
    grid.XP.resize(s.NLP + 1);
    grid.YP.resize(s.NLP + 1);
    kalvor::model_file::ASSIGN_XPYP(5000, 5, kSide, kSide, 10, 10, grid.XP, grid.YP);
    grid.IDSCAN.resize(s.NLP);
    grid.NC.resize(s.NLP, 3);
    grid.ZL.resize(s.NLP + 1, 3);
    grid.INDD.resize(s.NLP, 3, 1);
    grid.IFL.resize(2 * s.NLP, 0);
    // The first interface lies between 400 and 404.99, the second between 347.01 and 350, and the
    // third flat at 300. The order top to bottom therefore holds in every column.
    for (int L = 1; L <= s.NLP; ++L) {
        grid.IDSCAN(L) = L;
        grid.ZL(L, 1) = 400 + 0.01 * (L % 500);
        grid.ZL(L, 2) = 350 - 0.01 * (L % 300);
        grid.ZL(L, 3) = 300;
    }
    data.XG.resize(kStations + 1);
    data.YG.resize(kStations + 1);
    data.ZG.resize(kStations + 1);
    obs.GOBS.resize(3 * kStations + 1);
    resp.BT.resize(3 * kStations);
    resp.BACKG.resize(kStations, 3);
    for (int j = 1; j <= kStations; ++j) {
        data.XG(j) = std::fmod(j * 7919.0, 10000.0);
        data.YG(j) = std::fmod(j * 104729.0, 10000.0);
        data.ZG(j) = 450;
    }
    for (int i = 1; i <= 3; ++i) obs.IDCH(i) = i;
    save.localFile = "bench.mod";
    // One empty in-memory output is shared by all iterations, so later saves reuse the buffer the
    // first save grew.
    auto out = common::fio::RecordSource::fromLines({}, "bench.mod");
    for (auto _ : st) {
        kalvor::model_file::WRITE_MOD(out, save, s, units, grid, het, tables, data, obs, resp, header, ctx);
        benchmark::DoNotOptimize(out.recordCount());
    }
}
// Three iterations match the three saves the driver makes.
BENCHMARK(BM_WriteMod_1e6Columns)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
