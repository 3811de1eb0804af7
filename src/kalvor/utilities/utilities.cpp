/*
 * Stateless numeric and clock helpers, plus the run's fatal stop. write_error builds a one-line
 * message and hands it to stop_run, which frames it with a blank record and the stop line before
 * common::fatalStop.
 */
#include "kalvor/utilities/utilities.hpp"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <numbers>
#include <stdexcept>

#include "common/fortran_io/fio.hpp"
#include "common/text/text_basics.hpp"

namespace kalvor::utilities {

void PRINT_KINDS(common::IoContext& ctx) {
    using common::fio::freeLine;
    ctx.console.line("");
    ctx.console.line(freeLine("  KIND = r128", double(1.0L), int32_t(16)));
    ctx.console.line(freeLine("  KIND = r64 ", 1.0, int32_t(sizeof(double))));
    ctx.console.line(freeLine("  KIND = r32 ", 1.0f, int32_t(sizeof(float))));
    ctx.console.line(freeLine("  KIND = fp  ", 1.0, int32_t(sizeof(double))));
    ctx.console.line("");
}

double NORM(std::span<const double> V) {
    double sum = 0;
    for (double v : V) sum += v * v;
    return std::sqrt(sum);
}

std::array<double, 3> CROSSPRODUCT(std::span<const double> V, std::span<const double> W) {
    if (V.size() < 3 || W.size() < 3) throw std::invalid_argument("CROSSPRODUCT: vectors of fewer than 3 elements");
    return {V[1] * W[2] - V[2] * W[1], V[2] * W[0] - V[0] * W[2], V[0] * W[1] - V[1] * W[0]};
}

void ROTATEXY(double A, double& X, double& Y) {
    const auto degrees = common::fio::nint64_checked(A * 180 / std::numbers::pi);
    // An angle that rounds to a multiple of 90 degrees returns early, so A = pi/2, or any A under
    // 0.5 degrees in magnitude, leaves the point as it is. A non-finite or huge angle has no
    // rounded value and is rotated.
    if (degrees && *degrees % 90 == 0) return;
    const double x = X, y = Y;
    // This is a rotation by -A: with A = pi/6 the point (1, 0) goes to (0.866, -0.5).
    X = x * std::cos(-A) - y * std::sin(-A);
    Y = x * std::sin(-A) + y * std::cos(-A);
}

// Slots 0 to 3 are ignored, so 14:05:30.250 gives 50400 + 300 + 30 + 0.25 = 50730.25 s.
double WALLTIME(const std::array<int, 8>& v) { return 3600.0 * v[4] + 60.0 * v[5] + v[6] + 0.001 * v[7]; }

double WALLTIME() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    // The milliseconds come from the same instant as the local time, so the sum stays consistent
    // within the second.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    return WALLTIME({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, 0, local.tm_hour, local.tm_min,
                     local.tm_sec, int(ms)});
}

void stop_run(common::IoContext& io, const std::vector<std::string>& what, const std::string& stopLine) {
    std::vector<std::string> lines = {common::fio::freeLine(" ")};
    lines.insert(lines.end(), what.begin(), what.end());
    lines.push_back(common::fio::freeLine(stopLine));
    common::fatalStop(io, lines, lines);
}

void write_error(common::IoContext& io, const std::string& fileName, const std::string& stopLine) {
    stop_run(io, {common::fio::freeLine("**** Error writing ", std::string(common::text::trim_right(fileName)))},
             stopLine);
}

}  // namespace kalvor::utilities
