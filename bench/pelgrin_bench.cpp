// Pelgrin at survey scale. Generated fixed-loop TEM files are converted by the program
// itself, run as a child process whose CPU time (user + system) and peak resident memory
// the system reports, against one pass that reads the same file with getline and converts
// every number with strtod (the least a converter that must read every number pays).
//
//   BM_PelgrinSurvey       ~50 MB, 140 lines of 250 stations (X, Y, Z, 30 channels, every
//                          7th station read twice): counters ratio (conversion CPU over
//                          reference CPU) and rss_per_input_byte.
//   BM_PelgrinOneLine      one line of 2,000 and of 32,000 readings: us_per_reading.
//   BM_PelgrinLineGrowth   both lines in one run: growth of the time per reading.
//
// The machine may be shared: quote ratios, medians of repetitions (--benchmark_repetitions=5).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A fixed-loop survey: `lines` survey lines (LINE:MULTI when more than one) of `stations`
// stations 10 m apart, components X, Y, Z, `channels` channels on a logarithmic time axis,
// every 7th station read twice; readings are decays with 1 % noise, written as %.6E.
void write_survey(const fs::path& path, int lines, int stations, int channels) {
    std::ofstream out(path, std::ios::binary);
    std::vector<double> t(static_cast<std::size_t>(channels));
    for (int i = 0; i < channels; ++i) t[std::size_t(i)] = 0.05 * std::pow(1.25, i);
    out << "Generated fixed-loop survey\n";
    out << "CONFIG:FIXEDLOOP CURRENT:10 UNITS:nT/s LOOP:TXA LV1X:4800 LV1Y:6500 LV1Z:300 LV2X:5300 &\n";
    out << " LV2Y:6500 LV2Z:300 LV3X:5300 LV3Y:6800 LV3Z:300 LV4X:4800 LV4Y:6800 LV4Z:300 LINE:"
        << (lines > 1 ? "MULTI" : "L1") << "\n";
    char buf[64];
    auto list = [&](const char* head, double scale) {
        out << head;
        for (int i = 0; i < channels; ++i) {
            std::snprintf(buf, sizeof buf, "%s%.5g", i ? "," : "", t[std::size_t(i)] * scale);
            out << buf;
        }
        out << "\n";
    };
    list("/TIMES(ms)=", 1.0);
    list("/TIMESWIDTH(ms)=", 0.2);
    out << "STATION EAST NORTH RL COMPONENT";
    for (int i = 1; i <= channels; ++i) out << " CH" << i;
    out << "\n";
    uint64_t s = 0x9E3779B97F4A7C15ull;
    auto uniform = [&] {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return double(s >> 11) / 9007199254740992.0;
    };
    std::string rec;
    for (int L = 0; L < lines; ++L) {
        const int north = 7000 + 50 * L;
        if (lines > 1) out << "LINE:" << north << "N\n";
        for (int k = 0; k < stations; ++k) {
            for (int repeat = 0; repeat < (k % 7 == 3 ? 2 : 1); ++repeat) {
                for (const char c : {'X', 'Y', 'Z'}) {
                    std::snprintf(buf, sizeof buf, "%d %.1f %d.0 310.0 %c", 100 + 10 * k, 4000.0 + 10.0 * k, north, c);
                    rec = buf;
                    const double a = 50.0 + 450.0 * uniform();
                    for (int i = 0; i < channels; ++i) {
                        std::snprintf(buf, sizeof buf, " %.6E",
                                      a * std::exp(-t[std::size_t(i)] / 0.8) * (1.0 + 0.01 * uniform()));
                        rec += buf;
                    }
                    out << rec << "\n";
                }
            }
        }
    }
}

// The generated files, made once per run in a folder of their own and removed at the end.
struct Files {
    fs::path dir, survey, line2k, line32k;
    Files() {
        dir = fs::temp_directory_path() / ("pelgrin_bench_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        survey = dir / "survey.tem";
        line2k = dir / "line2k.tem";
        line32k = dir / "line32k.tem";
        write_survey(survey, 140, 250, 30);
        write_survey(line2k, 1, 583, 30);    // 1,998 readings
        write_survey(line32k, 1, 9333, 30);  // 31,998 readings
    }
    ~Files() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

const Files& files() {
    static const Files f;
    return f;
}

struct ChildRun {
    double cpuSeconds = 0.0;
    long maxRssKb = 0;
    int status = -1;
};

// Runs the pelgrin program beside this benchmark on the file, in the file's folder.
ChildRun convert(const fs::path& tem) {
    ChildRun r;
    const std::string exe = (fs::read_symlink("/proc/self/exe").parent_path() / "pelgrin").string();
    std::vector<std::string> args{exe, tem.filename().string(), "LSPAC:50", "PCERR:5", "SDMIN:0.01"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&fa, tem.parent_path().c_str());
    pid_t pid = 0;
    if (posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), environ) == 0) {
        int ws = 0;
        struct rusage ru {};
        wait4(pid, &ws, 0, &ru);
        r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
        r.cpuSeconds = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                       1e-6 * double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec);
        r.maxRssKb = ru.ru_maxrss;
    }
    posix_spawn_file_actions_destroy(&fa);
    return r;
}

double cpu_now() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

// The reference: every record read with getline, every number converted with strtod.
double reference_pass(const fs::path& tem) {
    const double start = cpu_now();
    std::FILE* f = std::fopen(tem.c_str(), "r");
    char* line = nullptr;
    std::size_t cap = 0;
    double sum = 0.0;
    while (getline(&line, &cap, f) > 0) {
        char* p = line;
        for (;;) {
            while (*p == ' ' || *p == '\t' || *p == ',' || *p == '\n' || *p == '\r') ++p;
            if (!*p) break;
            char* end = nullptr;
            const double v = std::strtod(p, &end);
            if (end == p) {
                while (*p && *p != ' ' && *p != '\n') ++p;
                continue;
            }
            sum += v;
            p = end;
        }
    }
    std::free(line);
    std::fclose(f);
    benchmark::DoNotOptimize(sum);
    return cpu_now() - start;
}

void BM_PelgrinSurvey(benchmark::State& st) {
    const Files& f = files();
    double conv = 0.0, ref = 0.0, rss = 0.0;
    int n = 0;
    for (auto _ : st) {
        const ChildRun r = convert(f.survey);
        if (r.status != 0) st.SkipWithError("pelgrin failed");
        const double base = reference_pass(f.survey);
        st.SetIterationTime(r.cpuSeconds);
        conv += r.cpuSeconds;
        ref += base;
        rss += double(r.maxRssKb) * 1024.0;
        ++n;
    }
    const double bytes = double(fs::file_size(f.survey));
    st.counters["input_MB"] = bytes / 1e6;
    st.counters["conv_cpu_s"] = conv / n;
    st.counters["ref_cpu_s"] = ref / n;
    st.counters["ratio"] = conv / ref;
    st.counters["rss_per_input_byte"] = rss / n / bytes;
}

void BM_PelgrinOneLine(benchmark::State& st) {
    const Files& f = files();
    const fs::path& tem = st.range(0) == 2000 ? f.line2k : f.line32k;
    const double readings = st.range(0) == 2000 ? 1998.0 : 31998.0;
    double conv = 0.0;
    int n = 0;
    for (auto _ : st) {
        const ChildRun r = convert(tem);
        if (r.status != 0) st.SkipWithError("pelgrin failed");
        st.SetIterationTime(r.cpuSeconds);
        conv += r.cpuSeconds;
        ++n;
    }
    st.counters["us_per_reading"] = 1e6 * conv / n / readings;
}

void BM_PelgrinLineGrowth(benchmark::State& st) {
    const Files& f = files();
    double shortLine = 0.0, longLine = 0.0;
    for (auto _ : st) {
        const ChildRun a = convert(f.line2k), b = convert(f.line32k);
        if (a.status != 0 || b.status != 0) st.SkipWithError("pelgrin failed");
        st.SetIterationTime(a.cpuSeconds + b.cpuSeconds);
        shortLine += a.cpuSeconds;
        longLine += b.cpuSeconds;
    }
    st.counters["growth"] = (longLine / 31998.0) / (shortLine / 1998.0);
}

}  // namespace

BENCHMARK(BM_PelgrinSurvey)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_PelgrinOneLine)->Arg(2000)->Arg(32000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PelgrinLineGrowth)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
