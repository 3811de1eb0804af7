/*
 * These helpers find the "LINE:" key, test its multi-line value, and recognise and name line
 * records. Upper-cased copies are used only for the comparisons, so returned names keep the
 * record's own case.
 */
#include "pelgrin/tem_file/survey_line_records.hpp"

#include "common/text/case_conversion.hpp"
#include "common/text/char_maps.hpp"

namespace pelgrin::tem_file {

using common::text::TOUPPERCASE;

namespace {

std::string first_word(std::string_view text) {
    const std::size_t blank = text.find(' ');
    return std::string(text.substr(0, blank));
}

}  // namespace

std::optional<std::string> line_key_value(std::string_view record) {
    // The position found in the upper-cased copy is then used on the original record.
    const std::size_t p = TOUPPERCASE(record).find("LINE:");
    if (p == std::string::npos) return std::nullopt;
    // The offset p + 5 skips the five characters of "LINE:".
    return first_word(record.substr(p + 5));
}

bool is_multi_line_value(std::string_view value) {
    const std::string v = TOUPPERCASE(value);
    return v == "MULTI" || v == "MULTIPLE";
}

std::optional<std::string> find_line_key(common::fio::RecordSource& source) {
    std::string record;
    while (source.read(record) == common::fio::Ok)
        if (auto value = line_key_value(record)) return value;
    return std::nullopt;
}

bool is_survey_line_record(std::string_view record) {
    return record.size() >= 4 && TOUPPERCASE(record.substr(0, 4)) == "LINE";
}

std::string survey_line_record_name(std::string_view record) {
    std::string collapsed(record);
    common::text::REPLACEMULTISPACESWITHONESPACE(collapsed);
    // A collapsed record shorter than 6 characters has nothing at character 6, so the name is
    // empty.
    if (collapsed.size() < 6) return std::string();
    return first_word(std::string_view(collapsed).substr(5));
}

}  // namespace pelgrin::tem_file
