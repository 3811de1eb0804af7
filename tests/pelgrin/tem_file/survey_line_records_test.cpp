#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/fortran_io/record_source.hpp"
#include "pelgrin/tem_file/survey_line_records.hpp"

using namespace pelgrin::tem_file;

TEST(SurveyLineRecords, LineKeyAndMultiLineValue) {
    struct Case {
        std::string record;
        std::optional<std::string> value;
        bool multi;
    };
    const std::vector<Case> cases = {
        {"LINE:MULTI", "MULTI", true},
        {"  survey line:multiple &", "multiple", true},
        {"LINE:Multi STN:1", "Multi", true},
        {"LINE:MULTIX", "MULTIX", false},
        {"LINE:L100 &", "L100", false},
        {"LINE: L100", "", false},
        {"LINES 4", std::nullopt, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(line_key_value(c.record), c.value) << c.record;
        if (c.value) {
            EXPECT_EQ(is_multi_line_value(*c.value), c.multi) << c.record;
        }
    }
}

TEST(SurveyLineRecords, LineRecordsAndTheirNames) {
    struct Case {
        std::string record;
        bool isLine;
        std::string name;
    };
    const std::vector<Case> cases = {
        {"LINE:100N", true, "100N"},   {"LINE 200N", true, "200N"},  {"line   300n x", true, "300n"},
        {"LINE: 400N", true, ""},      {"Lines 5", true, ""},        {"  LINE:500N", false, ""},
        {"/LINE:600N", false, ""},     {"LIN", false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_survey_line_record(c.record), c.isLine) << c.record;
        if (c.isLine) {
            EXPECT_EQ(survey_line_record_name(c.record), c.name) << c.record;
        }
    }
}

TEST(SurveyLineRecords, FindLineKeyStopsAfterTheFirstLineKeyRecord) {
    auto src = common::fio::RecordSource::fromLines({"/ c", "HEAD &", "line:multi &", "LINE:A", "x"});
    EXPECT_EQ(find_line_key(src), std::optional<std::string>("multi"));
    std::string next;
    ASSERT_EQ(src.read(next), common::fio::Ok);
    EXPECT_EQ(next, "LINE:A");
    auto none = common::fio::RecordSource::fromLines({"A", "B"});
    EXPECT_EQ(find_line_key(none), std::nullopt);
}
