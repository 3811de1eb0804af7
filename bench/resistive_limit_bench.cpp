// Resistive-limit forward calculation: the standard pass (linear mode) over the 100 x 100 x 20
// model at one station and over a 40 x 40 x 10 model at 100 and 200 stations, the tensor
// computation of a 30 x 30 x 10 model (and of 42 x 42 x 10, twice the cells) whose conductive
// body fills a quarter of the columns, and the record pass of 10^5 (and 2 x 10^5) hybrid
// records. Each reports its heap allocations per call after a warm-up call.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "alloc_counter.hpp"
#include "column_model.hpp"
#include "common/fortran_io/free_form.hpp"
#include "common/fortran_io/record_source.hpp"
#include "common/io_context.hpp"
#include "kalvor/forward/fwd_tem.hpp"
#include "kalvor/forward/tensor_pass.hpp"

namespace {

using namespace kalvor;

struct Quiet {
    common::NullSink console, log;
    common::IoContext ctx{console, log};
    common::fio::RecordSource timeConstants, factor;
};

template <class Call>
void measure(benchmark::State& state, Call&& call) {
    call();  // warm-up
    const auto before = bench::heap_allocations();
    for (auto _ : state) call();
    state.counters["allocs_per_call"] = double(bench::heap_allocations() - before) / double(state.iterations());
}

void standard_pass(benchmark::State& state, bench::ColumnModel& m) {
    m.cs.ILINEAR = 1;
    Quiet q;
    const int threads = int(state.range(0));
    measure(state, [&] {
        forward::FWD_TEM(m.grid, m.units, m.het, m.fields, m.stations, m.loops, m.cs, m.response, 1, 1,
                         q.timeConstants, q.factor, q.ctx, threads);
        benchmark::DoNotOptimize(m.response.BZ(1));
    });
}

void BM_FWD_TEM_standard_100x100(benchmark::State& state) {
    static bench::ColumnModel m(100, 100, 20, 1);
    standard_pass(state, m);
}

void BM_FWD_TEM_standard_40x40(benchmark::State& state) {
    static bench::ColumnModel m100(40, 40, 10, 100), m200(40, 40, 10, 200);
    standard_pass(state, state.range(1) == 100 ? m100 : m200);
}

// nlx x nlx columns of 10 layers; in the south-west quarter every layer above the basement is
// conductive (20 against SMIN 1), elsewhere every property is below SMIN.
bench::ColumnModel tensor_model(int nlx) {
    bench::ColumnModel m(nlx, nlx, 10, 1);
    m.cs.NUNITS = 5;
    const double dens[5] = {0.5, 0.5, 0.5, 20.0, 0.1};
    for (int u = 1; u <= 5; ++u) m.units.DENS(u) = dens[u - 1];
    m.cs.SMIN = 1.0;
    m.cs.NTXG = 1;
    m.cs.NTC = 1;
    m.cs.NLYR = m.cs.NUNITS;
    for (int iy = 1; iy <= nlx / 2; ++iy)
        for (int ix = 1; ix <= nlx / 2; ++ix)
            for (int k = 1; k < 10; ++k) m.grid.INDD(ix + nlx * (iy - 1), k) = 4;
    return m;
}

void BM_tensor_computation(benchmark::State& state) {
    static bench::ColumnModel m30 = tensor_model(30), m42 = tensor_model(42);
    bench::ColumnModel& m = state.range(1) == 30 ? m30 : m42;
    Quiet q;
    const int threads = int(state.range(0));
    measure(state, [&] {
        forward::tensor_computation(m.grid, m.units, m.het, m.fields, m.cs, q.factor, q.ctx, threads);
        benchmark::DoNotOptimize(m.fields.DIAGZ(1));
    });
    // One column field per conductive source column and receiving cell: a quarter of the
    // columns with 9 conductive cells each.
    const double quarter = double((state.range(1) / 2) * (state.range(1) / 2));
    state.counters["PMAG0_NL_calls_per_s"] =
        benchmark::Counter(quarter * quarter * 9.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}

// NTC hybrid records over the cells of a 100 x 100 x 10 (or 100 x 200 x 10) model, with
// tensor terms whose 1000-fold eigenvalues lie between -3 and 0.5.
struct RecordModel {
    bench::ColumnModel m;
    common::fio::RecordSource timeConstants;
    explicit RecordModel(int NTC) : m(100, NTC / 1000, 10, 1) {
        m.cs.NTC = NTC;
        m.cs.NTXG = 2;
        CELL_FIELDS& f = m.fields;
        for (auto* a : {&f.DIAGX, &f.DIAGY, &f.DIAGZ, &f.DHXY, &f.DHXZ, &f.DHYZ}) a->resize(m.cs.LDH_SIZE);
        f.NHSCNOW.resize(m.cs.LDH_SIZE);
        f.JRX.resize(NTC);
        f.JRY.resize(NTC);
        f.JRZ.resize(NTC);
        std::vector<std::string> lines;
        for (int c = 1; c <= m.cs.LDH_SIZE; ++c) {
            f.DIAGX(c) = -1e-3 - 1e-3 * std::sin(0.1 * c);
            f.DIAGY(c) = -5e-4 + 2e-4 * std::cos(0.2 * c);
            f.DIAGZ(c) = -2e-3 + 1e-4 * std::sin(0.3 * c);
            f.DHXY(c) = 2e-4 * std::sin(0.05 * c);
            f.DHXZ(c) = 1e-4 * std::cos(0.07 * c);
            f.DHYZ(c) = -3e-4 * std::sin(0.02 * c);
            if (c <= NTC)
                lines.push_back(common::fio::freeLine(common::fio::ReadBack{0.5 + 0.1 * std::sin(c)},
                                                      common::fio::ReadBack{-0.2}, common::fio::ReadBack{1.1}, c));
        }
        timeConstants = common::fio::RecordSource::fromLines(std::move(lines), "TIME_CONST.TMP");
    }
};

void BM_record_pass(benchmark::State& state) {
    static RecordModel r100k(100000), r200k(200000);
    RecordModel& r = state.range(0) == 100000 ? r100k : r200k;
    Quiet q;
    measure(state, [&] {
        q.factor.rewind();  // as the tensor computation of each forward calculation does
        forward::record_pass(r.m.fields, r.m.cs, 1, r.timeConstants, q.factor, q.ctx);
        benchmark::DoNotOptimize(r.m.fields.JRZ(1));
    });
}

}  // namespace

BENCHMARK(BM_FWD_TEM_standard_100x100)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FWD_TEM_standard_40x40)
    ->ArgsProduct({{1, 2, 4, 8}, {100}})
    ->Args({1, 200})
    ->Args({8, 200})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_tensor_computation)
    ->ArgsProduct({{1, 2, 4, 8}, {30}})
    ->Args({1, 42})
    ->Args({8, 42})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_record_pass)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime();
