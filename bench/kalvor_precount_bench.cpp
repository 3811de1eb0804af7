// The preliminary pass over a large model body: 200 x 200 columns of five interfaces,
// with the catchment counts of contact-geometry inversion for 2000 stations.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "common/fortran_io/fio.hpp"
#include "common/io_context.hpp"
#include "kalvor/driver/precount_model.hpp"

namespace {

constexpr int kSide = 200;
constexpr int kStations = 2000;

// One record per column, row by row: x and y at the 100 m column centres, a top of 300 and four
// depths from 250 down to 100, then a closing header line. The text is built once and reused.
const std::string& modelBody() {
    static const std::string text = [] {
        std::string out;
        for (int iy = 1; iy <= kSide; ++iy)
            for (int ix = 1; ix <= kSide; ++ix)
                common::fio::formatAppend(out, common::fio::Overflow::Widen,
                                          "(2F12.2,F10.2,' 5',4(F10.2,' 0'))", 100.0 * ix - 50, 100.0 * iy - 50,
                                          300.0, 250.0, 200.0, 150.0, 100.0);
        out += "HETEROGN 1 10 2\n";
        return out;
    }();
    return text;
}

void setUp(kalvor::driver::RUN_STATE& st) {
    auto& s = st.s;
    s.NLX = s.NLY = kSide;
    s.NLP = kSide * kSide;
    s.XPMAX = s.YPMAX = 100.0 * kSide;
    s.DX = s.DY = 100;
    // sqrt(20000) = 100 * sqrt(2), about 141.42, which is the diagonal of a 100 m column.
    s.DL = std::sqrt(20000.0);
    s.NUNITS = 3;
    s.ISTYLE = 2;
    s.ILD = 2;
    s.ITMAX = 5;
    s.NCH = s.NCOMP = 3;
    s.ND = 3 * kStations;
    s.DISTMAX2 = 10.0 * 10.0;
    st.pts.XG.resize(kStations + 1);
    st.pts.YG.resize(kStations + 1);
    for (int i = 1; i <= kStations; ++i) {
        // Stations are spread by large multipliers taken modulo the 20000 m side; station 1 lands
        // at (7919, 4729).
        st.pts.XG(i) = std::fmod(i * 7919.0, 100.0 * kSide);
        st.pts.YG(i) = std::fmod(i * 104729.0, 100.0 * kSide);
    }
    // IA holds kStations + 1 entries, all zero except IA(1) = 1.
    st.sens.IA.resize(kStations + 1, 0);
    st.sens.IA(1) = 1;
    // The source reads the shared model text under the name model.mod.
    st.f.local = common::fio::RecordSource::fromText(modelBody(), "model.mod");
}

void BM_PrecountModel(benchmark::State& state) {
    common::NullSink console, log;
    common::IoContext io{console, log};
    for (auto _ : state) {
        // A fresh state is built with timing paused, so each timed call starts from an unread
        // source and fresh counts.
        state.PauseTiming();
        kalvor::driver::RUN_STATE st;
        setUp(st);
        state.ResumeTiming();
        kalvor::driver::precount_model(st, io);
        benchmark::DoNotOptimize(st.d.NCDERIV);
    }
    // Items are columns, 40000 per iteration.
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_PrecountModel)->Unit(benchmark::kMillisecond);

}  // namespace
