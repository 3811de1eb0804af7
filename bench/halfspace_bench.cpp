// Windowed half-space moment of a 100 m square loop at 100 stations along a line through it.
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "common/io_context.hpp"
#include "kalvor/halfspace/ehs_moment.hpp"

namespace kh = kalvor::halfspace;

namespace {

// Each iteration evaluates 100 stations and sums the moment components so the calls are kept. The
// benchmark argument becomes the window's third field and runs as 0 and 1 under the name IDBDT.
void windowed_line(benchmark::State& state) {
    // A square loop centred on the origin with corners at +-50 m and every vertex at z = 0.
    const std::vector<double> x = {50.0, 50.0, -50.0, -50.0}, y = {-50.0, 50.0, 50.0, -50.0}, z(4, 0.0);
    const kh::loop_vertices loop{x.data(), y.data(), z.data(), 1, 4};
    const kh::time_window window{0.1, 10.0, int(state.range(0))};
    common::NullSink console, log;
    common::IoContext ctx{console, log};
    for (auto _ : state) {
        double sum = 0.0;
        for (int k = 0; k < 100; ++k) {
            std::array<double, 3> m{};
            // Stations step 5 m from x = -247.5 to -247.5 + 5 * 99 = 247.5, at y = 12.5, so the
            // line crosses the loop.
            kh::EHSMOMENT2(m, 0.01, loop, {-247.5 + 5.0 * k, 12.5, 0.0}, window, ctx);
            sum += m[0] + m[1] + m[2];
        }
        benchmark::DoNotOptimize(sum);
    }
    // Items are stations, 100 per iteration.
    state.SetItemsProcessed(state.iterations() * 100);
}

// Uses the same loop and stations through EHSMOMENT, which takes no time window or IoContext.
void closed_line(benchmark::State& state) {
    const std::vector<double> x = {50.0, 50.0, -50.0, -50.0}, y = {-50.0, 50.0, 50.0, -50.0}, z(4, 0.0);
    const kh::loop_vertices loop{x.data(), y.data(), z.data(), 1, 4};
    for (auto _ : state) {
        double sum = 0.0;
        for (int k = 0; k < 100; ++k) {
            std::array<double, 3> m{};
            kh::EHSMOMENT(m, 0.01, loop, {-247.5 + 5.0 * k, 12.5, 0.0});
            sum += m[0] + m[1] + m[2];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 100);
}

}  // namespace

BENCHMARK(windowed_line)->Arg(0)->Arg(1)->ArgName("IDBDT")->Unit(benchmark::kMillisecond);
BENCHMARK(closed_line)->Unit(benchmark::kMicrosecond);
