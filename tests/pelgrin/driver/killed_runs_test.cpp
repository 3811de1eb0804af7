// Runs of the built pelgrin killed (SIGKILL, by strace) at every call by which they create,
// write, rename, cut or remove a file, over the moment data file of an older run: whenever a run
// is killed, <base>_MOM.XYZ is the older file or the whole new one, and the next run ends as an
// uninterrupted one (see tests/support/killed_outputs.hpp).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../../support/killed_outputs.hpp"

namespace pelgrin_killed_test {
namespace {

namespace fs = std::filesystem;

const fs::path EXAMPLE = fs::path(TEM_TEST_DATA_DIR) / ".." / "examples" / "pelgrin" / "line10.tem";

void example_input(const fs::path& dir) { fs::copy_file(EXAMPLE, dir / "line10.tem"); }

// The example's line stretched to 300 stations, 100 m apart northward: station k holds the
// readings of the example's station (k - 1) mod 5 + 1 (its repeat reading included). Its
// moment data file of some 100 kB is written in many pieces.
void long_line_input(const fs::path& dir) {
    std::ifstream in(EXAMPLE, std::ios::binary);
    std::ostringstream head;
    std::vector<std::vector<std::vector<std::string>>> stations;  // the records of each station, as words
    bool inData = false;
    for (std::string line; std::getline(in, line);) {
        if (!inData) {
            head << line << '\n';
            inData = line.rfind("STATION", 0) == 0;
            continue;
        }
        if (line.empty() || line[0] == '/') continue;
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string s; words >> s;) w.push_back(s);
        if (stations.empty() || stations.back().front().front() != w.front()) stations.emplace_back();
        stations.back().push_back(w);
    }
    ASSERT_EQ(stations.size(), 5u) << EXAMPLE;
    std::ofstream out(dir / "line10.tem", std::ios::binary);
    out << head.str();
    for (int k = 1; k <= 300; ++k) {
        for (auto w : stations[std::size_t((k - 1) % 5)]) {
            w[0] = std::to_string(100 * k);
            w[2] = std::to_string(7000 + 100 * (k - 1)) + ".0";
            for (std::size_t i = 0; i < w.size(); ++i) out << (i ? " " : "") << w[i];
            out << '\n';
        }
    }
}

const std::vector<std::string> EXAMPLE_ARGS = {"line10.tem", "PCERR:5", "SDMIN:0.01", "LSPAC:200"};

std::vector<tem_test::KilledConversion> conversions() {
    return {
        {"ExampleLine", "the example's moving-loop line of 5 stations", "pelgrin", EXAMPLE_ARGS, {"line10_MOM.XYZ"},
         example_input},
        {"LongLine", "a moving-loop line of 300 stations", "pelgrin", EXAMPLE_ARGS, {"line10_MOM.XYZ"},
         long_line_input},
    };
}

class PelgrinKilledRuns : public ::testing::TestWithParam<tem_test::KilledConversion> {};

TEST_P(PelgrinKilledRuns, LeaveTheOlderMomentFileOrTheWholeNewOne) { tem_test::check_killed_conversion(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Conversions, PelgrinKilledRuns, ::testing::ValuesIn(conversions()),
                         [](const ::testing::TestParamInfo<tem_test::KilledConversion>& p) { return p.param.name; });

}  // namespace
}  // namespace pelgrin_killed_test
