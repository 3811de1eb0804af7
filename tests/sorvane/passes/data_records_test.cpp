// Records of the data file: classification, words, and the decoding of a word, which must
// equal a list-directed read of it.
#include <cmath>
#include <random>

#include "../support/sorvane_support.hpp"
#include "common/text/char_maps.hpp"
#include "common/fortran_io/list_reader.hpp"
#include "sorvane/passes/data_records.hpp"
#include "sorvane/passes/survey_geometry.hpp"
#include "sorvane/passes/words.hpp"

using namespace sorvane::passes;

// The fast decoding accepts exactly the words a list-directed read accepts (finite values),
// with the same value: random words over the characters of numbers and their neighbours.
TEST(DataRecords, DecodeWordEqualsListRead) {
    std::mt19937 rng(2024);
    const std::string alphabet = "0123456789.eEdDqQ+-*xnaifINAF";
    std::uniform_int_distribution<std::size_t> len(1, 9), pick(0, alphabet.size() - 1);
    int accepted = 0;
    // Plain numbers too, of many digits and exponents, where the quick check decides.
    std::uniform_int_distribution<int> digits(1, 24), expo(-330, 330);
    for (int k = 0; k < 20000; ++k) {
        std::string w = (k % 2 ? "-" : "") + std::string(std::size_t(digits(rng)), char('1' + k % 9));
        if (k % 3) w.insert(w.size() / 2, ".");
        if (k % 5) w += "e" + std::to_string(expo(rng));
        double got = 0;
        const bool ok = decode_word(w, got);
        ASSERT_EQ(word_reads(w), ok) << w;
        // In a single-precision column: the same, and within that range.
        ASSERT_EQ(word_reads(w, true), ok && sorvane::parameters::fits_single(got)) << w;
    }
    for (int k = 0; k < 200000; ++k) {
        std::string w;
        const std::size_t n = len(rng);
        for (std::size_t i = 0; i < n; ++i) w += alphabet[pick(rng)];
        double got = -9999999.0, ref = -9999999.0;
        const bool ok = decode_word(w, got);
        ASSERT_EQ(word_reads(w), ok) << "[" << w << "]";
        const bool refOk = common::fio::listRead(w, ref) == common::fio::Ok && std::isfinite(ref);
        ASSERT_EQ(ok, refOk) << "[" << w << "]";
        if (ok) {
            ASSERT_EQ(got, ref) << "[" << w << "]";
            ++accepted;
        }
    }
    EXPECT_GT(accepted, 1000);
    struct Case {
        const char* word;
        bool ok;
        double v;
    } cases[] = {{"1.5", true, 1.5},      {"-.5e1", true, -5.0},  {"1.5d3", true, 1500.0}, {"2.5-3", true, 2.5e-3},
                 {"+7", true, 7.0},        {"2*5", true, 5.0},     {"3*", true, -9999999.0}, {"NaN", false, 0},
                 {"Inf", false, 0},        {"1e400", false, 0},    {"1e-400", true, 0.0},   {"30:45", false, 0},
                 {"12345678901234567890123.5", true, 12345678901234567890123.5}};
    for (const auto& c : cases) {
        double v = -9999999.0;
        EXPECT_EQ(decode_word(c.word, v), c.ok) << c.word;
        if (c.ok) {
            EXPECT_EQ(v, c.v) << c.word;
        }
    }
}

TEST(DataRecords, PrepareAndDecode) {
    DATA_RECORD r;
    struct Case {
        std::string raw;
        RecordKind kind;
        std::vector<std::string> words;
    } cases[] = {
        {"", RecordKind::Blank, {}},
        {" \t ,, ", RecordKind::Blank, {}},
        {"/ header", RecordKind::Comment, {}},
        {"\\ header", RecordKind::Comment, {}},
        {" /x", RecordKind::Slash, {}},
        {"10 2024/01/05 3", RecordKind::Slash, {}},
        {"1,2\t3  4", RecordKind::Words, {"1", "2", "3", "4"}},
        {"12:30:45 7", RecordKind::Words, {"12", "30:45", "7"}},
        {"Line 10", RecordKind::Words, {"Line", "10"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(prepare_record(c.raw, r), c.kind) << c.raw;
        std::vector<std::string> w(r.RECOUT.begin(), r.RECOUT.end());
        EXPECT_EQ(w, c.words) << c.raw;
        EXPECT_EQ(r.NWORDS, int(c.words.size()));
        // The same as the named routines applied in turn.
        std::string mapped = c.raw;
        common::text::REPLACETABSWITHSPACES(mapped);
        REPLACECOMMASWITHSPACES(mapped);
        if (const auto colon = mapped.find(':'); colon != std::string::npos) mapped[colon] = ' ';
        if (c.kind == RecordKind::Words) {
            EXPECT_EQ(NUMBEROFWORDS(mapped, " "), r.NWORDS) << c.raw;
        }
    }
    // Each record from its own words: columns beyond them are missing.
    prepare_record("1 2 3 4 5 6", r);
    ASSERT_EQ(decode_values(r, 6), 0);
    prepare_record("7 * 9", r);
    ASSERT_EQ(decode_values(r, 6), 0);
    EXPECT_EQ(r.VAL(1), 7.0);
    EXPECT_EQ(r.VAL(2), MISSING);
    EXPECT_EQ(r.VAL(3), 9.0);
    EXPECT_EQ(r.VAL(4), MISSING);
    prepare_record("7 8 abc 9", r);
    EXPECT_EQ(decode_values(r, 4), 3);
    EXPECT_EQ(decode_values(r, 2), 0);  // a bad word beyond NVAR is never looked at
    // Converting only the wanted columns refuses the same records.
    std::vector<char> wanted(501, 0);
    wanted[1] = 1;
    EXPECT_EQ(decode_wanted_values(r, 4, wanted), 3);
    prepare_record("7 8.5e3 2*4 9", r);
    EXPECT_EQ(decode_wanted_values(r, 4, wanted), 0);
    EXPECT_EQ(r.VAL(1), 7.0);
    EXPECT_EQ(r.VAL(2), MISSING);
    // A single-precision column refuses a value beyond that range, converted or only checked;
    // another column takes any finite value.
    std::vector<char> flags(501, CHECK);
    flags[1] = CONVERT | SINGLE;
    flags[2] = SINGLE;
    struct Single {
        const char* record;
        int refused;
    } singles[] = {{"3.4e38 -3.4e38 1e300", 0}, {"4e38 1 1", 1}, {"1 -1e39 1", 2}, {"1 0.0001e43 1", 2},
                   {"1 99999999999999999999e18 1e308", 0}, {"* 3* 1", 0}};
    for (const auto& c : singles) {
        prepare_record(c.record, r);
        EXPECT_EQ(decode_wanted_values(r, 3, flags), c.refused) << c.record;
    }
    EXPECT_TRUE(is_line_record((prepare_record("LINE 5", r), r)));
    EXPECT_FALSE(is_line_record((prepare_record("line 5", r), r)));
    int L = 3;
    prepare_record("Line", r);
    EXPECT_FALSE(line_record_number(r, L));
    EXPECT_TRUE(is_missing(-9999999.0));
    EXPECT_TRUE(is_missing(-9999999.4));
    EXPECT_FALSE(is_missing(9999999.0));
    EXPECT_FALSE(is_missing(std::nan("")));
}

TEST(SurveyGeometry, LocalLabelsAndDirAdvance) {
    double XL, YL;
    LOCAL(1100, 2000, 1, 0, 100, 0, 0, XL, YL);  // no rotation, origin removed
    EXPECT_EQ(XL, 1000);
    EXPECT_EQ(YL, 2000);
    const double s = std::sin(M_PI / 6), c = std::cos(M_PI / 6);
    LOCAL(100 + 10 * s, 200 + 10 * c, s, c, 100, 200, 1, XL, YL);  // 10 m along a bearing of 30 degrees
    EXPECT_NEAR(XL, 110, 1e-12);
    EXPECT_NEAR(YL, 200, 1e-12);
    EXPECT_EQ(line_label(1010, 5.0), "1010>     ");
    EXPECT_EQ(line_label(-20, -1e-30), "-20<      ");
    EXPECT_EQ(line_label(12345678, 0.0), "12345678> ");
    EXPECT_EQ(line_label(123456789, -1.0), "123456789<");
    EXPECT_EQ(line_label(-123456789, 1.0), "-123456789>");

    sorvane_test::Console con;
    std::string label;
    DIR_ADVANCE(con.ctx, 3.0, -4.0, 0.0, 1.0, 20, label);
    EXPECT_EQ(label, "20<       ");
    ASSERT_EQ(con.logLines().size(), 2u);
    EXPECT_EQ(con.logLines()[0].substr(0, 18), " DIR_ADVANCE:  ST=");
}
