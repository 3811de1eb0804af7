/*
 * Opens the conductivity-depth result files in Geosoft XYZ form: one per flightline, one for all
 * lines with the line as a column, and one array-channel file. Each opener builds its file name
 * from the parameter-file stem and passes it to open_with_header. That helper opens the sink,
 * writes the version, the run date and time and a description line, copies the whole parameter
 * file as "/ " comments between dashed rules, and adds a format line. The opener then appends its
 * own column description. Every opener returns false when the file cannot be opened; the array
 * opener also returns false for a channel count outside 1 to 999.
 */
#include "sorvane/output/geosoft_xyz.hpp"

#include "common/fortran_io/edit_format.hpp"
#include "common/text/text_basics.hpp"

namespace sorvane::output {

namespace {

const std::string kDashes = "/ --------------------------------------------";

// IDOT is the 1-based position of the dot, so the stem keeps the IDOT-1 characters before it:
// "run.par" with IDOT 4 gives "run". An IDOT of 1 or less gives an empty stem, and the file name
// then starts with "_".
std::string stem_of(std::string_view PARFIL, int IDOT) {
    return IDOT > 1 ? std::string(PARFIL.substr(0, std::size_t(IDOT - 1))) : std::string();
}

// Opens name on unit and writes the header records common to the three files.
bool open_with_header(common::FileSink& unit, const std::string& name, std::string_view lineRecord,
                      std::string_view RUNDATE, std::string_view RUNTIME, common::fio::RecordSource& par,
                      std::string_view formatRecord) {
    if (!unit.open(name)) return false;
    unit.line("/ Quelvin v4.10d ( 7/10)");
    unit.line("/ Run date and time : " + std::string(RUNDATE) + " " + std::string(RUNTIME));
    unit.line(lineRecord);
    unit.line("/ Contents of the parameter file follows;");
    unit.line(kDashes);
    // The parameter source may already have been read to its end, and each of the three openers
    // copies it again, so it is rewound before every copy.
    par.rewind();
    std::string rec;
    while (par.read(rec) == common::fio::Ok) unit.line("/ " + std::string(common::text::trim_right(rec)));
    unit.line(kDashes);
    unit.line(formatRecord);
    return true;
}

// Left-pads s with blanks to width w, which right-aligns it. A longer s is returned whole rather
// than cut, so an oversized name shifts the columns after it.
std::string right(const std::string& s, std::size_t w) {
    return s.size() >= w ? s : std::string(w - s.size(), ' ') + s;
}

}  // namespace

bool OPENGEOSOFTXYZ(common::FileSink& unit, std::string_view PARFIL, int IDOT, int LINENUMBER,
                    std::string_view RUNDATE, std::string_view RUNTIME, common::fio::RecordSource& par) {
    const std::string number = std::to_string(LINENUMBER);
    if (!open_with_header(unit, stem_of(PARFIL, IDOT) + "_" + number + ".xyz", "/ CDI data for flightline " + number,
                          RUNDATE, RUNTIME, par, "/ The format of this file is consistent with Geosoft XYZ."))
        return false;
    unit.line("/ \"Line\" headers refer to STATIONS on the current flightline.");
    unit.line("/ Data columns are;");
    // The same five trailing column titles close both column lines below.
    const std::string tailPieces = std::string("        East       North    Time_usec") + "    TxAlt     TxRL";
    unit.line("/ Distance  Depth  Conduct_mS_per_m  RL" + tailPieces);
    unit.line("/        X      Y  Conduct_mS_per_m  RL" + tailPieces);
    return true;
}

bool OPENGEOSOFTXYZL(common::FileSink& unit, std::string_view PARFIL, int IDOT, std::string_view RUNDATE,
                     std::string_view RUNTIME, common::fio::RecordSource& par) {
    if (!open_with_header(unit, stem_of(PARFIL, IDOT) + "_line_channel.xyz",
                          "/ CDI data for all selected flightlines.", RUNDATE, RUNTIME, par,
                          "/ The format of this file is consistent with Geosoft XYZ."))
        return false;
    unit.line(std::string("/ \"Line\" headers refer to STATIONS on the current flightline - but in this file") +
              " they are COMMENTED OUT and retained" + " for information only.");
    unit.line("/ Data columns are;");
    const std::string tailPieces = std::string("        East       North    Time_usec") + "    TxAlt     TxRL";
    unit.line("/     Line  Distance  Depth  Conduct_mS_per_m  RL" + tailPieces);
    unit.line("/     Line         X      Y  Conduct_mS_per_m  RL" + tailPieces);
    return true;
}

bool OPENGEOSOFTXYZA(common::FileSink& unit, std::string_view PARFIL, int IDOT, int NCHANNELS,
                     std::string_view RUNDATE, std::string_view RUNTIME, common::fio::RecordSource& par) {
    // The count is formatted as I3 to give the repeat counts of the built layout, so it must fit
    // in three digits.
    if (NCHANNELS < 1 || NCHANNELS > 999) return false;  // the run-time layout holds a 3-digit count
    if (!open_with_header(unit, stem_of(PARFIL, IDOT) + "_array.XYZ", "/ CDI data for all selected flightlines.",
                          RUNDATE, RUNTIME, par,
                          "/ The format of this file is consistent with Geosoft ARRAY CHANNEL XYZ."))
        return false;
    unit.line("/ Data columns are;");

    // The column-number record, through a layout built at run time.
    const std::string n = common::fio::formatLine("(I3)", NCHANNELS);
    const std::string FMTSTRING = "('/        1         2           3           4        5        6', " + n + "i11," +
                                  n + "i9," + n + "i13," + n + "i11    )";
    std::vector<int> numbers;
    // Columns 1 to 6 are written as fixed text in the layout, so numbering continues at 7. There
    // is one number for each of the 4*NCHANNELS channel columns: for 5 channels, the values 7 to
    // 26.
    for (int k = 7; k <= 4 * NCHANNELS + 6; ++k) numbers.push_back(k);
    unit.line(common::fio::formatLine(FMTSTRING, numbers));

    // The column names, each ending in the column of its number.
    std::string COLUMNHEADER = "      Line  Distance           X           Y      ALT     TXRL";
    const struct {
        const char* word;
        std::size_t width;
    } groups[] = {{"Depth", 11}, {"Cond", 9}, {"Time", 13}, {"RL", 11}};
    for (const auto& g : groups)
        for (int i = 1; i <= NCHANNELS; ++i) COLUMNHEADER += right(g.word + std::to_string(i), g.width);
    unit.line(COLUMNHEADER);
    return true;
}

}  // namespace sorvane::output
