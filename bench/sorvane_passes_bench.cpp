// Sorvane's passes, and the whole conversion, over a generated airborne export of at least 100 MB (a "/" header, a
// "Line" record every few thousand records, 100 columns: position, altitudes, elevations,
// three components of 30 channels in E format, a few "*"), against two baselines: a plain
// chunked fread of the file, and the parse floor P (the same reading that splits every
// record into words and converts every numeric word with std::from_chars). Peak resident
// memory of a pass is measured in a child process for two file sizes.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/fortran_io/stream_record_reader.hpp"
#include "common/io_context.hpp"
#include "sorvane/output/moment_file.hpp"
#include "sorvane/parameters/aem_parameters.hpp"
#include "sorvane/driver/run.hpp"
#include "sorvane/passes/data_pass_1.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int kChannels = 30;  // per component, three components

// A deterministic export of about megabytes MB in folder dir; returns its path.
std::string generate(const fs::path& dir, int megabytes) {
    const std::string path = (dir / ("survey_" + std::to_string(megabytes) + "mb.xyz")).string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs("/ Airborne TEM survey export\n/ LINE X Y ALT RXALT DEM TXRL FID TIME CURRENT", f);
    for (int c = 0; c < 3; ++c)
        for (int i = 1; i <= kChannels; ++i) std::fprintf(f, " %c_CH%d", "XYZ"[c], i);
    std::fputc('\n', f);
    const long target = long(megabytes) * 1000000L;
    long written = 0;
    int line = 1000, fid = 0;
    char buf[4096];
    while (written < target) {
        written += std::fprintf(f, "Line %d\n", line);
        const bool north = (line / 10) % 2 == 0;
        for (int k = 0; k < 4000 && written < target; ++k, ++fid) {
            const double x = 500000.0 + 200.0 * (line - 1000) / 10.0 + std::sin(k * 0.01);
            const double y = 7000000.0 + (north ? 5.0 * k : 20000.0 - 5.0 * k);
            const double alt = 30.0 + 2.0 * std::sin(k * 0.05);
            int n = std::snprintf(buf, sizeof buf, "%d %.2f %.2f %.2f %.2f %.2f %.2f %d %.3f %.1f", line, x, y, alt,
                                  alt - 40.0, 250.0 + 0.01 * k, 280.0 + alt, fid, 0.1 * fid, 500.0);
            for (int c = 0; c < 3; ++c) {
                for (int i = 1; i <= kChannels; ++i) {
                    if ((fid + i) % 997 == 0) {
                        n += std::snprintf(buf + n, sizeof buf - std::size_t(n), " *");
                    } else {
                        const double v = (1 + c) * 1e4 * std::exp(-0.25 * i) * (1.0 + 0.01 * std::sin(fid + i));
                        n += std::snprintf(buf + n, sizeof buf - std::size_t(n), " %.6E", v);
                    }
                }
            }
            buf[n++] = '\n';
            std::fwrite(buf, 1, std::size_t(n), f);
            written += n;
        }
        line += 10;
    }
    std::fclose(f);
    return path;
}

// The parameter file of an export: X, Y and Z blocks of 30 channels (MODE 3), dB/dt data.
std::string parameter_file(const fs::path& dir, const std::string& data, const std::string& stem) {
    const std::string path = (dir / (stem + ".par")).string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fprintf(f, "#KALV# benchmark\nGenerated export\n%s\n100\n1 2 3 4 11 40 7 0 0 0 6 5 41 70 71 100\n", data.c_str());
    std::fputs("0 1000000\n-1e9 1e9 -1e9 1e9\n1 1.0\n0 0\n25 1e5 100\n0 50\n3\n20 40 30\n", f);
    for (int i = 1; i <= kChannels; ++i) std::fprintf(f, "%d %d 5 0\n", 50 + 100 * (i - 1), 100);
    std::fputs("10 0.05 1e-3 0\n10\n0.01 1\n5 0\n1 0 2\n0\n800 40\n", f);
    std::fclose(f);
    return path;
}

struct Data {
    fs::path dir;
    std::string big, small, bigPar, smallPar;
    Data() {
        dir = fs::temp_directory_path() / ("sorvane_bench_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        big = generate(dir, 110);
        small = generate(dir, 25);
        bigPar = parameter_file(dir, big, "big");
        smallPar = parameter_file(dir, small, "small");
    }
    ~Data() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

const Data& data() {
    static const Data d;
    return d;
}

// The parameters of the generated export (records 1 to 13 as the pass needs them).
sorvane::parameters::AEM_PARAMETERS parameters() {
    sorvane::parameters::AEM_PARAMETERS P;
    P.NVAR = 100;
    P.ILINE = 1;
    P.IX = 2;
    P.IY = 3;
    P.IALT = 4;
    P.IRXALT = 5;
    P.IDEM = 6;
    P.ITXRL = 7;
    P.IDATI = 11;
    P.IDATF = 40;
    P.IDATI2 = 41;
    P.IDATI3 = 71;
    P.LMIN = 0;
    P.LMAX = 1000000;
    P.XMIN = P.YMIN = -1e9f;
    P.XMAX = P.YMAX = 1e9f;
    P.ISTEP = 50;
    P.MODE = 3;
    P.X0 = 20.0f;
    P.OFFSET = 20;
    P.DEL0 = 40.0f;
    return P;
}

void set_bytes(benchmark::State& st, const std::string& path) {
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(fs::file_size(path)));
}

void BM_Fread(benchmark::State& st) {
    const std::string& path = data().big;
    std::vector<char> buf(1 << 20);
    for (auto _ : st) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        std::size_t n, lines = 0;
        while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0)
            for (const char* p = buf.data(); (p = static_cast<const char*>(std::memchr(p, '\n', std::size_t(buf.data() + n - p))));
                 ++p)
                ++lines;
        std::fclose(f);
        benchmark::DoNotOptimize(lines);
    }
    set_bytes(st, path);
}

void BM_StreamRecords(benchmark::State& st) {
    const std::string& path = data().big;
    common::NullSink sink;
    common::IoContext ctx{sink, sink};
    for (auto _ : st) {
        auto in = common::fio::StreamRecordReader::open(path, ctx);
        std::string_view rec;
        std::size_t bytes = 0;
        while (in->read(rec) == common::fio::Ok) bytes += rec.size();
        benchmark::DoNotOptimize(bytes);
    }
    set_bytes(st, path);
}

// The parse floor P: records split into words, every numeric word converted.
void BM_ParseFloor(benchmark::State& st) {
    const std::string& path = data().big;
    common::NullSink sink;
    common::IoContext ctx{sink, sink};
    std::vector<std::string_view> words;
    words.reserve(512);
    for (auto _ : st) {
        auto in = common::fio::StreamRecordReader::open(path, ctx);
        std::string_view rec;
        double sum = 0;
        while (in->read(rec) == common::fio::Ok) {
            if (!rec.empty() && rec[0] == '/') continue;
            words.clear();
            std::size_t i = 0;
            while (i < rec.size()) {
                while (i < rec.size() && rec[i] == ' ') ++i;
                const std::size_t s = i;
                while (i < rec.size() && rec[i] != ' ') ++i;
                if (i > s) words.push_back(rec.substr(s, i - s));
            }
            for (const auto& w : words) {
                double v;
                if (std::from_chars(w.data(), w.data() + w.size(), v).ec == std::errc()) sum += v;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    set_bytes(st, path);
}

// Data pass 1 with its header records going to /dev/null.
void pass_1(const std::string& path) {
    common::NullSink sink;
    common::IoContext ctx{sink, sink};
    auto in = common::fio::StreamRecordReader::open(path, ctx);
    auto P = parameters();
    sorvane::parameters::ROTATION_SETTINGS ROT;
    sorvane::output::MOMENT_FILE mom;
    mom.XYZFILE = "/dev/null";
    mom.out.open("/dev/null");
    sorvane::passes::SURVEY_GEOMETRY geo;
    sorvane::passes::DATA_RECORD r;
    bool LINEREC = false;
    sorvane::passes::DATA_PASS_1(ctx, *in, P, ROT, mom, geo, LINEREC, r);
    if (geo.NUMTXALT == 0) std::abort();
}

void BM_Pass1(benchmark::State& st) {
    const std::string& path = data().big;
    for (auto _ : st) pass_1(path);
    set_bytes(st, path);
}

// Peak resident memory of a child that runs f, in MiB.
template <class F>
double child_peak_mib(F f) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        f();
        ::_exit(0);
    }
    int status = 0;
    struct rusage ru {};
    ::wait4(pid, &status, 0, &ru);
    return double(ru.ru_maxrss) / 1024.0;
}

// Peak resident memory of pass 1 on the 25 MB and the 110 MB export: it does not grow with
// the file.
void BM_Pass1PeakMemory(benchmark::State& st) {
    const std::string& path = st.range(0) == 0 ? data().small : data().big;
    double mib = 0;
    for (auto _ : st) mib = child_peak_mib([&] { pass_1(path); });
    st.counters["peak_MiB"] = mib;
    st.counters["file_MB"] = double(fs::file_size(path)) / 1e6;
}

// The whole conversion: both passes, the moments and one row per station.
void whole_run(const std::string& par) {
    common::NullSink console;
    common::FileSink log;
    common::IoContext ctx{console, log};
    if (sorvane::driver::run(ctx, log, {par}) != 0) std::abort();
}

void BM_WholeConversion(benchmark::State& st) {
    const std::string& par = data().bigPar;
    for (auto _ : st) whole_run(par);
    set_bytes(st, data().big);
}

void BM_WholeConversionPeakMemory(benchmark::State& st) {
    const std::string& par = st.range(0) == 0 ? data().smallPar : data().bigPar;
    double mib = 0;
    for (auto _ : st) mib = child_peak_mib([&] { whole_run(par); });
    st.counters["peak_MiB"] = mib;
}

}  // namespace

BENCHMARK(BM_WholeConversion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeConversionPeakMemory)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fread)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pass1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pass1PeakMemory)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
