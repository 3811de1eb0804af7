// A whole forward run of Kalvor from its control file, on the example's model (a 2000 mS/m
// block in a 0.5 mS/m half-space under a line of five moving-loop stations) with its grid
// refined k times in each direction: 5k x 5k columns. Everything a run does is timed: the
// files read and written, the background, and per loop the hybrid time constants, the
// primary field at the cells and the resistive-limit response.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/io_context.hpp"
#include "kalvor/driver/run.hpp"

namespace {

namespace fs = std::filesystem;

void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// The example's files with the grid refined k times.
void write_run(const fs::path& dir, int k) {
    const int n = 5 * k;
    const double d = 1000.0 / n;
    std::string model = "#KALVOR#\nConductive block in a 0.5 mS/m half-space\n4500.0 5500.0 6700.0 7700.0\n";
    char buf[256];
    std::snprintf(buf, sizeof buf, "%.5f %.5f\n3\n", d, d);
    model += buf;
    model += "0.0 0.0 1.0e4 0.0 0.0 0.0 Host\n2000.0 0.0 1.0e4 0.0 0.0 0.0 Conductor\n"
             "0.0 0.0 1.0e4 0.0 0.0 0.0 Basement\n300.00 0.500 1\n0 0 0 0.00\n";
    for (int iy = 0; iy < n; ++iy) {
        for (int ix = 0; ix < n; ++ix) {
            const double x = 4500 + d * (ix + 0.5), y = 6700 + d * (iy + 0.5);
            if (x > 4900 && x < 5100 && y > 7100 && y < 7500)
                std::snprintf(buf, sizeof buf, "%.2f %.2f 300.00 4.0 200.00 1.01 100.00 1.02 -200.00 1.01\n", x, y);
            else
                std::snprintf(buf, sizeof buf, "%.2f %.2f 300.00 2.0 -200.00 1.01\n", x, y);
            model += buf;
        }
    }
    model += "Basement property uniform: ISTYLE =-2   Local model = conductor.mod\n";
    write(dir / "conductor.mod", model);
    write(dir / "forward.ctl", "4 0 90 1000 0\n0 1 1\nnone\nconductor.mod\n0 0.5\n0.1 1.0\nline.par\nforward_out.mod\n");
    write(dir / "line.par", "#KALV2\nline.xyz\n9\n3\n4 RLX\n5 RLY\n6 RLZ\n7 RLXE\n8 RLYE\n9 RLZE\n");
    // The loops first, then a line record and the station of each loop.
    std::string data = "/ X Y Z RLX RLY RLZ RLXE RLYE RLZE\n";
    for (int i = 0; i < 5; ++i) {
        const double y = 7000 + 100 * i, z = 320 + 1.5 * i;
        std::snprintf(buf, sizeof buf, "LOOP_DEF L%d 4\n4950 %.1f %.1f\n5050 %.1f %.1f\n5050 %.1f %.1f\n4950 %.1f %.1f\n",
                      i + 1, y - 50, z, y - 50, z, y + 50, z, y + 50, z);
        data += buf;
    }
    for (int i = 0; i < 5; ++i) {
        const double y = 7000 + 100 * i, z = 320 + 1.5 * i;
        std::snprintf(buf, sizeof buf, "Line L%d LOOP=L%d\n5000 %.1f %.1f 0.1 0.1 4.0 0.5 0.5 10\n", i + 1, i + 1, y, z);
        data += buf;
    }
    write(dir / "line.xyz", data);
}

void BM_KalvorForwardRun(benchmark::State& state) {
    const int k = int(state.range(0));
    const fs::path dir = fs::temp_directory_path() / ("kalvor_fwd_bench_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    write_run(dir, k);
    const fs::path old = fs::current_path();
    fs::current_path(dir);
    common::NullSink console;
    common::IoContext ctx{console, console};
    const kalvor::driver::RUN_OPTIONS opt = kalvor::driver::default_run_options();
    for (auto _ : state) {
        kalvor::driver::RUN_STATE st;
        benchmark::DoNotOptimize(kalvor::driver::run(ctx, {"forward.ctl"}, opt, st));
    }
    state.counters["columns"] = 25.0 * k * k;
    fs::current_path(old);
    fs::remove_all(dir);
}
BENCHMARK(BM_KalvorForwardRun)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace
