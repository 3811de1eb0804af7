/*
 * Checks the file-name routines, the date and time stamps, the build stamp and the missing-value
 * constant. GETPATH keeps everything up to and including the last slash or backslash. GETFILENAME
 * keeps the rest, or with its flag the rest up to its last dot. GETOUTFILE joins the path, the
 * stem and a suffix. A table of fixed names and a run of randomly built ones check that the pieces
 * join back together.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "common/build_stamp.hpp"
#include "common/text/file_names.hpp"
#include "common/text/missing_value.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <unistd.h>

using namespace common::text;

TEST(TextFileNames, Table) {
    struct Case {
        std::string file, path, name, stem, out;
    };
    const std::vector<Case> cases = {
        {"C:\\DATA\\LINE1.TEM", "C:\\DATA\\", "LINE1.TEM", "LINE1", "C:\\DATA\\LINE1_MOM.XYZ"},
        {"LINE1.TEM", "", "LINE1.TEM", "LINE1", "LINE1_MOM.XYZ"},
        {"      ", "", "", "", "_MOM.XYZ"},
        {"A.B.C", "", "A.B.C", "A.B", "A.B_MOM.XYZ"},
        {"C:\\DATA\\LINE1", "C:\\DATA\\", "LINE1", "", "C:\\DATA\\_MOM.XYZ"},
        {".TEM", "", ".TEM", "", "_MOM.XYZ"},
        {"C:\\DATA\\", "C:\\DATA\\", "", "", "C:\\DATA\\_MOM.XYZ"},
        {"  X.TEM", "", "  X.TEM", "  X", "X_MOM.XYZ"},
        {"  C:\\D\\X.TEM  ", "C:\\D\\", "X.TEM", "X", "C:\\D\\X_MOM.XYZ"},   // leading blanks of the folder dropped
        {"C:\\D.X\\LINE1", "C:\\D.X\\", "LINE1", "", "C:\\D.X\\_MOM.XYZ"},
        {"A.B.TEM", "", "A.B.TEM", "A.B", "A.B_MOM.XYZ"},
        {"C:/DATA/LINE1.TEM", "C:/DATA/", "LINE1.TEM", "LINE1", "C:/DATA/LINE1_MOM.XYZ"},
        {"/home/u/run.1/LINE1.TEM", "/home/u/run.1/", "LINE1.TEM", "LINE1", "/home/u/run.1/LINE1_MOM.XYZ"},
        {"C:/DATA\\LINE1.TEM", "C:/DATA\\", "LINE1.TEM", "LINE1", "C:/DATA\\LINE1_MOM.XYZ"},
        {"C:\\DATA/LINE1.TEM", "C:\\DATA/", "LINE1.TEM", "LINE1", "C:\\DATA/LINE1_MOM.XYZ"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GETPATH(c.file), c.path) << c.file;
        EXPECT_EQ(GETFILENAME(c.file), c.name) << c.file;
        EXPECT_EQ(GETFILENAME(c.file, true), c.stem) << c.file;
        EXPECT_EQ(GETOUTFILE(c.file, "_MOM.XYZ"), c.out) << c.file;
    }
}

// Names without blanks put together from random folder parts: the routines must take
// them apart into pieces that join up again.
TEST(TextFileNames, PartsJoinBackIntoTheName) {
    std::mt19937 rng(20240613u);
    const std::string letters = "AbZ09_.-";
    auto word = [&](int maxLen) {
        std::string w;
        // Word lengths run from 1 to maxLen.
        const int n = 1 + int(rng() % unsigned(maxLen));
        for (int i = 0; i < n; ++i) w += letters[rng() % letters.size()];
        return w;
    };
    for (int trial = 0; trial < 2000; ++trial) {
        std::string f = (rng() % 3 == 0) ? "C:" : "";
        const int folders = int(rng() % 4);
        for (int k = 0; k < folders; ++k) f += word(6) + ((rng() % 2) ? "/" : "\\");
        // About one trial in five adds no final word, so the name ends in a separator, is just the
        // prefix, or is empty.
        if (rng() % 5 != 0) f += word(8);
        const std::string suffix = "_MOM.XYZ";
        EXPECT_EQ(GETPATH(f) + GETFILENAME(f), f);
        // These names have no leading blanks for GETOUTFILE to drop, so its result must be exactly
        // path, stem and suffix.
        EXPECT_EQ(GETOUTFILE(f, suffix), GETPATH(f) + GETFILENAME(f, true) + suffix) << f;
    }
}

TEST(TextStamps, DateAndTimeForms) {
    std::tm when{};
    // tm_year counts from 1900 and tm_mon from zero, so the stamp shows the full year and month
    // 03.
    when.tm_year = 2026 - 1900;
    when.tm_mon = 2;
    when.tm_mday = 5;
    when.tm_hour = 7;
    when.tm_min = 4;
    when.tm_sec = 9;
    EXPECT_EQ(DATESTAMP(when), "2026/03/05");
    EXPECT_EQ(TIMESTAMP(when), "07:04:09");
    // Without an argument the stamps use the current moment, so only their shape is checked.
    EXPECT_TRUE(std::regex_match(DATESTAMP(), std::regex(R"(\d{4}/\d{2}/\d{2})")));
    EXPECT_TRUE(std::regex_match(TIMESTAMP(), std::regex(R"(\d{2}:\d{2}:\d{2})")));
}

TEST(TextStamps, BuildDateAndTimeAreTheCompilersFixedTexts) {
    std::string date, time, date2, time2;
    // Two calls must give identical texts, because the build stamp is fixed when the code is built
    // and is not read from the clock.
    common::GETCOMPILEDATETIME(date, time);
    common::GETCOMPILEDATETIME(date2, time2);
    // The expected form is a three-letter month, then a day padded with a blank, then a four-digit
    // year.
    EXPECT_TRUE(std::regex_match(date, std::regex("^(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 123][0-9] [0-9]{4}$")))
        << date;
    EXPECT_TRUE(std::regex_match(time, std::regex("^([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]$"))) << time;
    EXPECT_EQ(date, date2);
    EXPECT_EQ(time, time2);
}

TEST(TextMissingValue, SetNanIsTheQuietNaNPattern) {
    // SETNAN can be used in a constant expression.
    constexpr double v = SETNAN();
    EXPECT_TRUE(std::isnan(v));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(v), 0x7FFC000000000000ULL);
    // It also serves as a fill value when building a vector.
    std::vector<double> blanked(5, SETNAN());
    for (double x : blanked) EXPECT_TRUE(std::isnan(x));
}
