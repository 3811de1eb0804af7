// Runs of the built sorvane killed (SIGKILL, by strace) at every call by which they create,
// write, rename, cut or remove a file, over the result files of an older run: whenever a run is
// killed, each of the moment data file, the parameter file for the modelling program and the
// height-corrected file is the older file or the whole new one, and the next run ends as an
// uninterrupted one (see tests/support/killed_outputs.hpp).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "../../support/killed_outputs.hpp"

namespace sorvane_killed_test {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

const fs::path EXAMPLE = fs::path(TEM_TEST_DATA_DIR) / ".." / "examples" / "sorvane";

// Record indices (from 0) of the example's parameter file: the line window, the record that
// ends with the output format (bit 0: the parameter file for the modelling program) and the
// height-correction option.
constexpr std::size_t LINE_WINDOW = 5, OUTPUT_FORMAT = 23, HEIGHT_CORRECTION = 24;

Lines read_lines(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    Lines out;
    for (std::string s; std::getline(in, s);) out.push_back(s);
    return out;
}

void write_lines(const fs::path& p, const Lines& lines) {
    std::ofstream out(p, std::ios::binary);
    for (const auto& l : lines) out << l << '\n';
}

// The example's survey.par with the records given replaced, and its survey.xyz.
std::function<void(const fs::path&)> example_with(std::vector<std::pair<std::size_t, std::string>> records) {
    return [records](const fs::path& dir) {
        Lines par = read_lines(EXAMPLE / "survey.par");
        for (const auto& [k, text] : records) par.at(k) = text;
        write_lines(dir / "survey.par", par);
        fs::copy_file(EXAMPLE / "survey.xyz", dir / "survey.xyz");
    };
}

// The example's three lines repeated to 24 lines 200 m apart (lines 100 to 2400 eastward, each
// holding the stations of example line (n - 1) mod 3 + 1 moved east), in a line window that
// takes them all. Its moment data file of some 25 kB is written in many pieces.
void many_lines(const fs::path& dir) {
    Lines par = read_lines(EXAMPLE / "survey.par");
    par.at(LINE_WINDOW) = "100 2400";
    write_lines(dir / "survey.par", par);
    Lines head;
    std::vector<Lines> lines;  // the data records of each example line
    for (const auto& l : read_lines(EXAMPLE / "survey.xyz")) {
        if (l.rfind("Line ", 0) == 0)
            lines.emplace_back();
        else if (lines.empty())
            head.push_back(l);
        else
            lines.back().push_back(l);
    }
    ASSERT_EQ(lines.size(), 3u) << EXAMPLE / "survey.xyz";
    Lines xyz = head;
    for (int n = 1; n <= 24; ++n) {
        const std::size_t from = std::size_t((n - 1) % 3);
        const double east = 200.0 * double((n - 1) - int(from));
        xyz.push_back("Line " + std::to_string(100 * n));
        for (const auto& record : lines[from]) {
            std::istringstream in(record);
            Lines w;
            for (std::string s; in >> s;) w.push_back(s);
            char x[32];
            std::snprintf(x, sizeof x, "%.2f", std::stod(w.at(2)) + east);
            w[0] = std::to_string(100 * n);
            w[2] = x;
            std::string out;
            for (const auto& s : w) out += (out.empty() ? "" : " ") + s;
            xyz.push_back(out);
        }
    }
    write_lines(dir / "survey.xyz", xyz);
}

std::vector<tem_test::KilledConversion> conversions() {
    return {
        {"Example", "the example's three lines", "sorvane", {"survey.par"}, {"survey_MOM.XYZ"}, example_with({})},
        {"ViewerLaunch", "the example's three lines in a viewer launch, with its parameter file", "sorvane",
         {"tarsel", "survey.par"}, {"survey_MOM.XYZ", "survey_MOM.PAR"}, example_with({})},
        {"ModellingParameterAndHeightCorrectedFiles",
         "the example's three lines with output format 1 and the height-correction option -1", "sorvane",
         {"survey.par"}, {"survey_MOM.XYZ", "survey_TEM_moment.par", "survey_height_corrected.bdb"},
         example_with({{OUTPUT_FORMAT, "1 0 1"}, {HEIGHT_CORRECTION, "-1"}})},
        {"ManyLines", "24 lines of the example's stations", "sorvane", {"survey.par"}, {"survey_MOM.XYZ"},
         many_lines},
    };
}

class SorvaneKilledRuns : public ::testing::TestWithParam<tem_test::KilledConversion> {};

TEST_P(SorvaneKilledRuns, LeaveEachResultFileOlderOrWholeNew) { tem_test::check_killed_conversion(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Conversions, SorvaneKilledRuns, ::testing::ValuesIn(conversions()),
                         [](const ::testing::TestParamInfo<tem_test::KilledConversion>& p) { return p.param.name; });

}  // namespace
}  // namespace sorvane_killed_test
