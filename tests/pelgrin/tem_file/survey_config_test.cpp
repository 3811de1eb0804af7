#include "pelgrin/tem_file/survey_config.hpp"

#include <gtest/gtest.h>

#include "pelgrin/tem_file/header_records.hpp"
#include "tem_test_support.hpp"

using namespace pelgrin::tem_file;
using namespace pelgrin::tem_file::testing;

namespace {
common::Array2<std::string> table(const std::string& rec) {
    Console con;
    common::Array2<std::string> T;
    GETHEADERVALUES(con.ctx, "a.tem", rec + " PAD:0", T);
    return T;
}
}  // namespace

TEST(SurveyConfiguration, MapsNamesToCodes) {
    struct Case {
        std::string rec, code, note;
    };
    const std::vector<Case> cases = {
        {"CONFIG:MOVINGLOOP", "ML", " Survey configuration: Moving In-Loop (ML)"},
        {"CONFIGURATION:IN_LOOP", "ML", " Survey configuration: Moving In-Loop (ML)"},
        {"MODE:FIXED", "FL", " Survey configuration: Fixed-Loop (FL)"},
        {"SURVEY_TYPE:BOREHOLE", "DH", " Survey configuration: Downhole (DH)"},
        {"TYPE:SLNGRM", "SL", " Survey configuration: Slingram (SL)"},
        {"TYPE:DOWNHOLE LAYOUT:FIXEDLOOP", "FL", " Survey configuration: Fixed-Loop (FL)"},
        {"CONFIG:LTX_ILR CONFIG:FIXED", "ML", " Survey configuration: Moving In-Loop (ML)"},
        {"CONFIG:MOVINGLOOPXXXXXXXXXXXXXXX", "  ", ""},  // compared by its first 20 characters
        {"CONFIG:ML", "  ", ""},
        {"CONFIG:AIRBORNE", "AB", ""},
        {"CONFIG:COINCIDENT", "CL", ""},
    };
    for (const auto& c : cases) {
        for (bool quiet : {false, true}) {
            Console con;
            std::string code;
            const auto T = table(c.rec);
            if (c.note.empty() && !quiet) {
                const auto lines = expect_stop(con, [&] { GETCONFIGURATION(con.ctx, quiet, code, T); });
                const std::string shown = c.code == "  " ? "" : c.code;
                const std::vector<std::string> expected = {
                    "", " >>>>> ERROR (getConfiguration@m_TemFile):",
                    "       Unsupported survey configuration (" + shown + ")", "", " Leaving now...", "", ""};
                EXPECT_EQ(lines, expected) << c.rec;
                continue;
            }
            GETCONFIGURATION(con.ctx, quiet, code, T);
            EXPECT_EQ(code, c.code) << c.rec;
            if (quiet)
                EXPECT_TRUE(con.lines().empty()) << c.rec;
            else
                EXPECT_EQ(con.lines(), (std::vector<std::string>{"", c.note})) << c.rec;
        }
    }
    // A 25-character value compared by its first 20.
    Console con;
    std::string code;
    GETCONFIGURATION(con.ctx, true, code, table("CONFIG:COINCIDENT_LOOP_12345"));
    EXPECT_EQ(code, "  ");
}

TEST(SurveyConfiguration, NoKeywordStopsEvenWhenQuiet) {
    for (bool quiet : {false, true}) {
        Console con;
        std::string code;
        const auto T = table("UNITS:NV/A");
        const auto lines = expect_stop(con, [&] { GETCONFIGURATION(con.ctx, quiet, code, T); });
        EXPECT_EQ(lines[2], "       Could not determine survey configuration.");
    }
}

TEST(ReceiverArea, FirstGroupThatGivesAnAreaDecides) {
    struct Case {
        std::string rec;
        double a1, a2, a3;
        bool warning;
    };
    const std::vector<Case> cases = {
        {"RXAREA:100 RXAREAX:5", 100, 100, 100, false},
        {"RXAREA:0", 1, 1, 1, true},
        {"RXAREA:-5", 1, 1, 1, true},
        {"RXAREAX:100", 100, -1, -1, false},
        {"RXAREAVCA:50", -1, 50, -1, false},
        {"RXAREAA:0", 0, -1, -1, false},
        {"RXAREAA:10 RXAREAU:20 RXAREAV:30", 10, 20, 30, false},
        {"RXAREA:BIG", 1, 1, 1, true},  // not a number: as absent
        {"X:1", 1, 1, 1, true},
    };
    for (const auto& c : cases)
        for (bool quiet : {false, true}) {
            Console con;
            common::Array1<double> a;
            GETRXAREA(con.ctx, quiet, table(c.rec), a);
            ASSERT_EQ(a.size(), 3);
            EXPECT_EQ(a(1), c.a1) << c.rec;
            EXPECT_EQ(a(2), c.a2) << c.rec;
            EXPECT_EQ(a(3), c.a3) << c.rec;
            if (c.warning && !quiet)
                EXPECT_EQ(con.lines(), (std::vector<std::string>{" >>>>> WARNING : could not determine Rx-Area",
                                                                 "                 Rx-Area is set to 1"}));
            else
                EXPECT_TRUE(con.lines().empty()) << c.rec;
        }
}

// An area keyword whose value is a number that is not finite is a bad value, whichever group
// it belongs to and whether or not an earlier group decides: the run stops naming it, even
// when quiet.
TEST(ReceiverArea, NotFiniteStopsNamingTheKeyword) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"RXAREA:NAN", "RXAREA:NAN"},
        {"RXAREA:INF", "RXAREA:INF"},
        {"RXAREA:1E400 RXAREAZ:25", "RXAREA:1E400"},
        {"RXAREA:100 RXAREAX:-INFINITY", "RXAREAX:-INFINITY"},
        {"RXAREAHCP:10 RXAREAVCP:NAN", "RXAREAVCP:NAN"},
        {"RXAREAV:1E999", "RXAREAV:1E999"},
    };
    for (const auto& [rec, named] : cases)
        for (bool quiet : {false, true}) {
            Console con;
            common::Array1<double> a;
            const auto T = table(rec);
            const auto lines = expect_stop(con, [&] { GETRXAREA(con.ctx, quiet, T, a); });
            const std::string key = named.substr(0, named.find(':'));
            EXPECT_EQ(lines, (std::vector<std::string>{"", " >>>>> ERROR (getRxArea@m_TemFile):",
                                                       "       Could not determine Rx-Area.",
                                                       "       The " + key + " value is not a finite number: " + named,
                                                       "", " Leaving now...", "", "", ""}))
                << rec;
        }
}
