/*
 * Reads the cleaned column-name record into upper-case names and turns them into the 1-based
 * column numbers of COLUMN_LAYOUT, printing each find or miss. Each quantity is matched against a
 * list of accepted whole names. A downhole CONFIG: value brings in the dip, azimuth and
 * direction-cosine columns; where no such column set is complete, the header's dip and azimuth are
 * checked instead. The channel run starts at CH1 and extends over the CH<digit> names that follow
 * it, and working_column_name relies on the numbers and names (including the A,U,V renaming) that
 * find_data_columns leaves.
 */
#include "pelgrin/driver/column_layout.hpp"

#include <initializer_list>
#include <string_view>

#include "common/text/case_conversion.hpp"
#include "common/text/text_basics.hpp"
#include "pelgrin/driver/split_record.hpp"
#include "pelgrin/output/console_lines.hpp"

namespace pelgrin::driver {

using common::text::trim_left;
using common::text::trim_right;
using pelgrin::console::freeText;
using pelgrin::console::say;
using pelgrin::console::sayAll;
using pelgrin::console::stopWith;

namespace {

// First column whose whole name is one of the accepted names; 0 when none is.
int look_up(const std::vector<std::string>& names, std::initializer_list<std::string_view> accepted) {
    // Column order wins over the order of the accepted names. For names {X, EASTING} and the
    // easting list, column 1 is returned because X is in the list, even though EASTING is listed
    // first. Names are compared with trailing blanks removed, so matches are exact and
    // case-sensitive.
    for (std::size_t k = 0; k < names.size(); ++k)
        for (const std::string_view a : accepted)
            if (trim_right(names[k]) == a) return int(k + 1);
    return 0;
}

// A look-up that reports its result either way.
// label is the quantity followed by its padding up to "=  " ("Easting   =  ").
template <class N>
void report(common::IoContext& ctx, N& col, int found, std::string_view label) {
    // The column is set even on a miss, so an absent quantity reads 0. A miss prints only the
    // label up to its first blank, so "Easting   =  " gives "CANNOT FIND Column number for
    // Easting".
    col = found;
    if (found > 0)
        say(ctx, freeText("Column number for " + std::string(label), found));
    else
        say(ctx, "CANNOT FIND Column number for " + std::string(label.substr(0, label.find(' '))));
}

bool is_channel_name(std::string_view n) {
    // Only the first three characters are tested: "CH7" and "CH12X" pass, while "CH" and "CHA" do
    // not.
    return n.size() >= 3 && n[0] == 'C' && n[1] == 'H' && n[2] >= '0' && n[2] <= '9';
}

}  // namespace

void find_data_columns(common::IoContext& ctx, const CLEANED_HEADER& hdr, COLUMN_LAYOUT& cols) {
    // Column names: one upper-case word each (the record was cleaned to single blanks).
    const std::string rec = common::text::TOUPPERCASE(trim_right(trim_left(hdr.RECIN)));
    SPLITSTRINGONDELIMITER(rec, " ", cols.COLUMNNAMES);
    if (cols.COLUMNNAMES.empty()) cols.COLUMNNAMES.push_back(rec);  // one word, no boundary
    cols.NCOLUMNS = int(cols.COLUMNNAMES.size());
    const auto& names = cols.COLUMNNAMES;

    // The labels keep their padding: the number follows "=  " at a fixed place.
    report(ctx, cols.COLNUMEAST, look_up(names, {"EASTING", "EAST", "E", "X"}), "Easting   =  ");
    report(ctx, cols.COLNUMNORTH, look_up(names, {"NORTHING", "NORTH", "NRTH", "N", "Y"}), "Northing  =  ");
    report(ctx, cols.COLNUMLEVEL, look_up(names, {"LEVEL", "LEV", "DEPTH", "RL", "Z"}), "Level     =  ");
    report(ctx, cols.COLNUMSTATION, look_up(names, {"STATION", "STN", "READING", "SOUNDING"}), "Station   =  ");
    cols.COLUMNPRESENTSTATION_YN = cols.COLNUMSTATION > 0;
    report(ctx, cols.COLNUMCOMPONENT, look_up(names, {"COMPONENT", "COMP", "CMP", "C"}), "Component =  ");

    // CONFIGTEXT is searched as stored, not upper-cased, so only these spellings as written mark a
    // downhole survey; a word inside a longer value also counts.
    const std::string& config = hdr.CONFIGTEXT;
    bool downhole = false;
    for (const char* w : {"DOWNHOLE", "DOWN_HOLE", "LTX_DHR", "DRILLHOLE", "BOREHOLE"})
        if (config.find(w) != std::string::npos) downhole = true;

    if (downhole) {
        // Unlike report, a missed angle column prints nothing and is left at 0.
        auto angle = [&](int& col, std::initializer_list<std::string_view> accepted, const char* label) {
            col = look_up(names, accepted);
            if (col > 0) say(ctx, freeText(label, col));
        };
        angle(cols.COLNUMDIP, {"DIP", "DIPANGLE"}, "Column number for DH Dip     =  ");
        angle(cols.COLNUMAZ, {"AZIMUTH", "AZ"}, "Column number for DH Azimuth =  ");
        angle(cols.COLNUMDIRCOSZ, {"DIRCOSZ"}, "Column number for DH DircosZ =  ");
        angle(cols.COLNUMDIRCOSE, {"DIRCOSE"}, "Column number for DH DircosE =  ");
        angle(cols.COLNUMDIRCOSN, {"DIRCOSN"}, "Column number for DH DircosN =  ");
        angle(cols.COLNUMDIRCOSA, {"DIRCOSA"}, "Column number for DH DircosA =  ");
        // DIRCOSW is looked up after DIRCOSA, so it replaces any DIRCOSA column number found.
        if (const int w = look_up(names, {"DIRCOSW"}); w > 0) {
            say(ctx, "  (NOTE: DircosA and DircosW are equivalent according to Maxwell/EMIT usage)");
            say(ctx, freeText("Column number for DH DircosW =  ", w));
            cols.COLNUMDIRCOSA = w;
        }
        angle(cols.COLNUMDIRCOSU, {"DIRCOSU"}, "Column number for DH DircosU =  ");
        angle(cols.COLNUMDIRCOSV, {"DIRCOSV"}, "Column number for DH DircosV =  ");

        const bool zen = cols.COLNUMDIRCOSZ != 0 && cols.COLNUMDIRCOSE != 0 && cols.COLNUMDIRCOSN != 0;
        const bool auv = cols.COLNUMDIRCOSA != 0 && cols.COLNUMDIRCOSU != 0 && cols.COLNUMDIRCOSV != 0;
        // Only a complete A,U,V set with an incomplete Z,E,N set is mapped. The names are
        // rewritten in COLUMNNAMES, so working_column_name writes them as DircosZ, DircosE and
        // DircosN, and A,U,V are cleared so that only the Z,E,N numbers remain.
        if (auv && !zen) {
            cols.COLUMNNAMES[std::size_t(cols.COLNUMDIRCOSA - 1)] = "DircosZ";
            cols.COLUMNNAMES[std::size_t(cols.COLNUMDIRCOSU - 1)] = "DircosE";
            cols.COLUMNNAMES[std::size_t(cols.COLNUMDIRCOSV - 1)] = "DircosN";
            cols.COLNUMDIRCOSZ = cols.COLNUMDIRCOSA;
            cols.COLNUMDIRCOSE = cols.COLNUMDIRCOSU;
            cols.COLNUMDIRCOSN = cols.COLNUMDIRCOSV;
            cols.COLNUMDIRCOSA = cols.COLNUMDIRCOSU = cols.COLNUMDIRCOSV = 0;
            sayAll(ctx, {"", ">>>>> WARNING : Dircos columns A,U,V and", "                Dircos columns Z,E,N",
                         "                are assumed to be equivalent in normal Maxwell/EMIT usage.",
                         "                Dircos A,U,V will be processed as Dircos Z,E,N", ""});
        } else if (!auv && !zen && !(cols.COLNUMDIP != 0 && cols.COLNUMAZ != 0) && hdr.HEADERDIPAZ) {
            // A dip below 0 passes only with DIPUP:; a negative dip given as DIP: stops the run in
            // the else branch.
            if (hdr.HEADERDIP >= 0.0f || hdr.DIPUPFLAG) {
                sayAll(ctx, {"", ">>>>> WARNING : Dip and Azimuth values in the TEM file header will be used.",
                             "                The drill hole will be treated as perfectly straight",
                             "                for the resistive limit moment calculations.",
                             freeText("                Dip     =", hdr.HEADERDIP),
                             freeText("                Azimuth =", hdr.HEADERAZ)});
                if (hdr.HEADERDIP < 0.0f)
                    sayAll(ctx, {"", "               Note that the -ve Dip value means the hole is inclined upwards",
                                 "               and that typically implies it must be an underground hole.",
                                 "               For Pelgrin purposes the TEM file header records will previously",
                                 "               have been edited to define DIPUP:nn instead of DIP:-nn",
                                 "               The use of DIPUP tells Pelgrin that the \"nn\" value is to be",
                                 "               regarded as a negative dip value.",
                                 "               (for Maxwell usage the TEM file must have DIP:-nn not DIPUP:nn)"});
                say(ctx, "");
            } else {
                stopWith(ctx, {"", "", "", ">>>>> ERROR : Dip and Azimuth values in the TEM file header will be used.",
                               "              However the DIP read from the header is negative.",
                               freeText("              Dip value read is", hdr.HEADERDIP),
                               "              This implies that the hole is drilled upwards.", "",
                               "    Make one of the following edits to the TEM file header records,",
                               "    then re-run Pelgrin;",
                               "    (a) If the hole is truly  inclined upwards  : replace DIP:-nn with DIPUP:nn",
                               "    (b) If the hole is really inclined downwards: replace DIP:-nn with DIP:nn", "", ""});
            }
        }
    }

    // The run of channel columns from CH1 on: CH followed by a digit.
    report(ctx, cols.COLNUMCH1, look_up(names, {"CH1"}), "CH1       =  ");
    // The run grows one column at a time and ends at the first name that fails is_channel_name.
    // Names E N Z C CH1 CH2 CH3 STD give CH1 = 5, last = 7 and 3 channels, and a CH column after
    // STD is not counted.
    cols.COLNUMLASTCH = cols.COLNUMCH1;
    for (int64_t k = cols.COLNUMCH1 + 1; k <= cols.NCOLUMNS && is_channel_name(cols.name(k)); ++k)
        cols.COLNUMLASTCH = k;
    say(ctx, freeText("Column number for Last CH   =  ", cols.COLNUMLASTCH));
    say(ctx, "");
    cols.NUMBEROFCHANNELS = cols.COLNUMLASTCH - cols.COLNUMCH1 + 1;

    // A mismatch is only reported; the run goes on with the column count.
    if (hdr.NTIMES != cols.NUMBEROFCHANNELS) {
        say(ctx, "POSSIBLE DISCREPANCY between number of channel times and channel headers");
        say(ctx, freeText(hdr.NTIMES, cols.NUMBEROFCHANNELS));
        say(ctx, "");
    }

    // The conversion cannot go on without these columns; a missing level reads as 0.0.
    const std::pair<int64_t, const char*> required[] = {{cols.COLNUMEAST, "Easting"},
                                                        {cols.COLNUMNORTH, "Northing"},
                                                        {cols.COLNUMCOMPONENT, "Component"},
                                                        {cols.COLNUMCH1, "CH1"}};
    // The checks go in the listed order, and the first missing column stops the run.
    for (const auto& [col, what] : required)
        if (col == 0)
            stopWith(ctx, {"", ">>>>> ERROR (Pelgrin - avg section):",
                           std::string("      Required column not found in TEM file: ") + what, "",
                           "Leaving now...", "", "", ""});
}

std::string working_column_name(const COLUMN_LAYOUT& cols, int64_t k) {
    // Column 0 names the absent level column only when COLNUMLEVEL is 0, so a missing level is
    // still written as LEVEL; any other k below 1 gives an empty name.
    if (k <= 0) return k == cols.COLNUMLEVEL ? "LEVEL" : "";
    const std::string n(trim_right(cols.name(k)));
    // Each renaming applies only to the column found for that quantity, so an EASTING column that
    // lost to an earlier X column keeps its name.
    if (k == cols.COLNUMEAST && n == "EASTING") return "EAST";
    if (k == cols.COLNUMLEVEL && n == "LEV") return "LEVEL";
    if (k == cols.COLNUMDIP && n == "DIPANGLE") return "DIP";
    if (k == cols.COLNUMAZ && n == "AZ") return "AZIMUTH";
    return n;
}

}  // namespace pelgrin::driver
