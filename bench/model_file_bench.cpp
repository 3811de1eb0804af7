// Model file body: reading a body of a million column records (three interfaces each)
// with ten thousand stations over the grid.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/fortran_io/fio.hpp"
#include "common/io_context.hpp"
#include "kalvor/model_file/read_mod.hpp"
#include "kalvor/model_file/read_mod_par.hpp"
#include "kalvor/state/state.hpp"

namespace {

constexpr int kSide = 1000;  // 1000 x 1000 columns of 10 m
constexpr int kStations = 10000;

const std::string& body_text() {
    static const std::string t = [] {
        std::string out =
            "#KALVOR#\nBenchmark model\n0 10000 0 10000\n10 10\n2\n"
            "10 1 100 0 0 0 Cover\n5 5 5 0 0 0 Basement\n400.0 2.5 0\n2 0 0 0\n";
        char rec[160];
        for (int iy = 0; iy < kSide; ++iy)
            for (int ix = 0; ix < kSide; ++ix) {
                const double top = 400 + 5 * std::sin(ix * 0.01) * std::cos(iy * 0.013);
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
        kalvor::model_file::ModelHeader h;
        common::NullSink console, log;
        common::IoContext ctx{console, log};
        s.IGRAV = 4;
        s.ISTYLE = -2;
        s.ILOCAL = 1;
        int IFIRST = 1;
        kalvor::model_file::READ_MOD_PAR(src, kalvor::model_file::HeaderRole::LocalModel, "bench.mod",
                                         1.0 / (4 * M_PI), IFIRST, s, u, tables.LHET, het.DZSC, h, ctx);
        const int NLP = s.NLP;
        s.NLYRMAX = 3;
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
        st.ResumeTiming();
        kalvor::model_file::READ_MOD(src, body, s, u, grid, het, tables, data, ctx);
        benchmark::DoNotOptimize(grid.ZL.data());
    }
}
BENCHMARK(BM_ReadModBody_1e6Columns)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
