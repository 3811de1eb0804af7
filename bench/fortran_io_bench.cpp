// Writing and parsing a million F9.2/F5.2 pairs through the I/O layer, against
// plain snprintf/strtod on the same data (the model file can hold millions of
// column records).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/fortran_io/fio.hpp"

namespace {

// Each pair is one record, so every benchmark writes or reads a million lines per iteration.
constexpr int kPairs = 1000000;

const std::vector<double>& values() {
    // Built on first call and shared by all four benchmarks. A 64-bit xorshift from a fixed seed
    // produces the same values on every run.
    static const std::vector<double> v = [] {
        std::vector<double> x(2 * kPairs);
        uint64_t s = 88172645463325252ull;
        for (auto& e : x) {
            s ^= s << 13;
            s ^= s >> 7;
            s ^= s << 17;
            // s % 2000000 lies in 0..1999999, so the result spans -10000.00..9999.99 with two
            // decimals; for example, 1234567 gives 12345.67 - 10000 = 2345.67.
            e = double(s % 2000000) / 100.0 - 10000.0;  // +-10000.00
        }
        // Every second value is folded into [0, 99) so it fits F5.2; its widest value, 98.99,
        // takes exactly five characters.
        for (int i = 0; i < kPairs; ++i) x[std::size_t(2 * i + 1)] = std::fmod(std::fabs(x[std::size_t(2 * i + 1)]), 99.0);
        return x;
    }();
    return v;
}

const std::string& text() {
    // Written once through the edit-list path, so both parse benchmarks read the same text.
    static const std::string t = [] {
        std::string out;
        const auto& v = values();
        for (int i = 0; i < kPairs; ++i)
            common::fio::formatAppend(out, common::fio::Overflow::Asterisks, "(F9.2,1X,F5.2)", v[std::size_t(2 * i)],
                                      v[std::size_t(2 * i + 1)]);
        return out;
    }();
    return t;
}

void BM_WritePairs_EditList(benchmark::State& st) {
    const auto& v = values();
    std::string out;
    for (auto _ : st) {
        // Clearing keeps the string's capacity, so only the first iteration pays for growth.
        out.clear();
        for (int i = 0; i < kPairs; ++i)
            common::fio::formatAppend(out, common::fio::Overflow::Asterisks, "(F9.2,1X,F5.2)", v[std::size_t(2 * i)],
                                      v[std::size_t(2 * i + 1)]);
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_WritePairs_Snprintf(benchmark::State& st) {
    const auto& v = values();
    std::string out;
    char buf[64];
    for (auto _ : st) {
        out.clear();
        for (int i = 0; i < kPairs; ++i) {
            // %9.2f stands for F9.2, the space for 1X and %5.2f for F5.2; snprintf returns the
            // characters written, which is at most the fields' widths plus a newline.
            int n = std::snprintf(buf, sizeof buf, "%9.2f %5.2f\n", v[std::size_t(2 * i)], v[std::size_t(2 * i + 1)]);
            out.append(buf, std::size_t(n));
        }
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_ParsePairs_ListRead(benchmark::State& st) {
    const std::string& t = text();
    for (auto _ : st) {
        auto src = common::fio::RecordSource::fromText(t);
        double a = 0, b = 0, sum = 0;
        while (common::fio::listRead(src, a, b) == common::fio::Ok) sum += a + b;
        benchmark::DoNotOptimize(sum);
    }
}

void BM_ParsePairs_Strtod(benchmark::State& st) {
    const std::string& t = text();
    for (auto _ : st) {
        const char* p = t.c_str();
        const char* end = p + t.size();
        double sum = 0;
        while (p < end) {
            char* q;
            // strtod skips the leading blanks of the padded fields and leaves q just after each
            // number.
            double a = std::strtod(p, &q);
            double b = std::strtod(q, &q);
            sum += a + b;
            p = q + 1;  // the LF
        }
        benchmark::DoNotOptimize(sum);
    }
}

}  // namespace

BENCHMARK(BM_WritePairs_EditList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritePairs_Snprintf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParsePairs_ListRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParsePairs_Strtod)->Unit(benchmark::kMillisecond);
