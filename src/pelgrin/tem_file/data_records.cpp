/*
 * Turns one blank-delimited data record of a TEM file into a checked component, a position, a
 * station and converted channel values, and reads the header facts that this needs. data_columns
 * finds each field's column from the header's column names. CHECKALTERNATIVECOORD and
 * CHECKHEIGHTPRESENT set the LINE number, the direction and the height flag that GETDATALINE
 * takes, so they run before the records are read. Each GETDATALINE goes through read_record, which
 * splits the text into views held in st.dataRecords.words and fills the shared st.dataRecords.chn
 * and valid buffers; it then copies those buffers into the caller's arrays. A bad field ends the
 * run through STOPONERROR rather than returning an error.
 */
#include "pelgrin/tem_file/data_records.hpp"

#include <array>
#include <cmath>
#include <cstring>

#include "pelgrin/tem_file/drill_angles.hpp"
#include "pelgrin/tem_file/messages.hpp"
#include "pelgrin/tem_file/reader_text.hpp"

namespace pelgrin::tem_file {

namespace {

// Column-name lists tried in order for each field; the blank places match only a column
// whose name is blank.
using NameList = std::array<const char*, 5>;
constexpr NameList LINEINDEX_IDS = {"LINEINDEX", "", "", "", ""};
constexpr NameList COMPONENT_IDS = {"COMPONENT", "COMP", "CMP", "C", ""};
constexpr NameList EASTING_IDS = {"E", "EAST", "X", "", ""};
// Order decides ties: a file with both N and Y columns takes N for the northing.
constexpr NameList NORTHING_IDS = {"N", "NORTH", "NORTHING", "NRTH", "Y"};
constexpr NameList HEIGHT_IDS = {"Z", "LEVEL", "DEPTH", "RL", ""};
constexpr NameList STATION_IDS = {"PROXYSTN", "STATION", "STN", "READING", "SOUNDING"};

// Column of the first name of the list that is a column name, or -1.
int find_column(const common::Array1<std::string>& COLNDEFS, const NameList& ids) {
    for (const char* id : ids) {
        const int c = txt::FINDSTRELEMENT(COLNDEFS, id);
        // A FINDSTRELEMENT result of 0 or less counts as not found and the next name is tried; a
        // list with no match gives -1.
        if (c > 0) return c;
    }
    return -1;
}

// First value of a field read in free format; false when it gives no finite number.
bool read_real(std::string_view field, double& value) {
    // Starting from NaN, a read that succeeds without storing a number still fails the finiteness
    // test. value is left untouched on every false return.
    double v = txt::SETNAN();
    if (common::fio::listRead(field, v) != common::fio::Ok || !std::isfinite(v)) return false;
    value = v;
    return true;
}

// Writes the error banner, the given lines and the leaving note, then stops through STOPONERROR;
// it never returns, so callers need no code after it. leadingEmpty false drops only the blank line
// before the banner.
[[noreturn]] void line_error(common::IoContext& ctx, std::initializer_list<std::string> lines,
                             bool leadingEmpty = true) {
    if (leadingEmpty) msg::empty(ctx);
    msg::text(ctx, ">>>>> ERROR (getDataLine@m_TemFile): ");
    for (const auto& l : lines) msg::text(ctx, l);
    msg::empty(ctx);
    msg::leaving(ctx, 2);
    msg::empty(ctx);
    txt::STOPONERROR(ctx);
}

// Maps a trimmed component name to its conversion-factor index: X, Y, Z give 1, 2, 3 and U, V, A
// give the same 1, 2, 3. Any other trimmed text, an empty field included, gives 0.
int component_index(const std::string& text) {
    const std::string c = txt::adjustl_trim(text);
    static const char* const xyz[] = {"X", "Y", "Z"};
    static const char* const uva[] = {"U", "V", "A"};
    for (int i = 0; i < 3; ++i)
        if (c == xyz[i]) return i + 1;
    for (int i = 0; i < 3; ++i)
        if (c == uva[i]) return i + 1;
    return 0;
}

// The number a channel field gives, from its first 30 characters after leading blanks; false
// when it gives none (a null, NaN, an infinity, a word). Words split at blanks have none.
bool channel_value(std::string_view field, double& v) {
    // The 30-character cut is taken after trimming, so leading blanks do not count toward it.
    return read_real(common::text::trim_right(common::text::trim_left(field)).substr(0, 30), v);
}

// Channels m = 1..NCHN from fields FIRSTCHNCOL.. (whole fields or words); a field that gives
// no number is a missing channel.
template <class Field>
void read_channels(const ReaderState& st, const std::vector<Field>& fields, int ICOMP, std::vector<double>& chn,
                   std::vector<int>& valid) {
    const auto& h = st.header.channels;
    // A negative NCHN is treated as zero channels, giving empty buffers.
    const int n = std::max(h.NCHN, 0);
    chn.assign(std::size_t(n), txt::SETNAN());
    valid.assign(std::size_t(n), -1);
    // The factor is the component's CONVFACTOR entry only when ICOMP is 1 to 3 and the array holds
    // that many entries; otherwise it is NaN, and every value read is multiplied by it.
    const double factor = (ICOMP >= 1 && ICOMP <= 3 && st.survey.CONVFACTOR.size() >= ICOMP)
                              ? st.survey.CONVFACTOR(ICOMP)
                              : txt::SETNAN();
    for (int m = 1; m <= n; ++m) {
        // Channel m sits in field FIRSTCHNCOL + m - 1: with FIRSTCHNCOL 7, channel 1 is field 7
        // and channel 3 is field 9. A field index outside the record leaves that channel NaN and
        // -1.
        const int k = h.FIRSTCHNCOL + m - 1;
        if (k < 1 || std::size_t(k) > fields.size()) continue;
        double v = 0.0;
        if (!channel_value(fields[std::size_t(k) - 1], v)) continue;
        chn[std::size_t(m) - 1] = v * factor;
        // VALID holds the channel's own number m rather than a flag, so VALID(m) == m marks a
        // usable channel.
        valid[std::size_t(m) - 1] = m;
    }
}

// The words of a record whose TABs are blanks; a record of one word alone has none (it
// holds no delimiter between fields).
void split_words(std::string_view rec, std::vector<std::string_view>& words) {
    words.clear();
    const char* p = rec.data();
    const char* const end = p + rec.size();
    for (;;) {
        // Leading blanks, TABs and the blanks after each TAB are skipped. A word then runs to the
        // next blank or TAB, so a TAB ends a word even where the caller left it in place.
        p = common::text::skip_blanks(p, end);
        while (p < end && *p == '\t') p = common::text::skip_blanks(p + 1, end);
        if (p >= end) break;
        const char* const a = p;
        while (p < end && *p != ' ' && *p != '\t') ++p;
        // Each word is a view into rec, so the words stay valid only while the caller's string is
        // unchanged.
        words.emplace_back(a, std::size_t(p - a));
    }
    // A record of one word gives an empty list, which read_record reports as not space-delimited.
    if (words.size() < 2) words.clear();
}

void read_record(common::IoContext& ctx, ReaderState& st, std::string& DATALINESTRING,
                 const std::string& COMPONENTID, int RECORDINDEX, double& STATIONVALUE,
                 double& XCOORD, double& YCOORD, double& ZCOORD, std::vector<double>& chn,
                 std::vector<int>& valid, bool ALTCOORDALLOWED, bool& USEALTCOORD,
                 int HEADERLINENUMBER, int HeaderLINEdirection, bool HEIGHTPRESENT,
                 int NRCOLHEADERS, int& LINEINDEXVALUE, const DATA_COLUMNS& C) {
    // Every coordinate starts at MISSING_COORD. A value not set below keeps it, for example the
    // height when HEIGHTPRESENT is true but no height column is found.
    STATIONVALUE = XCOORD = YCOORD = ZCOORD = MISSING_COORD;

    // TABs become blanks in the caller's text (all but one standing last before trailing
    // blanks); the words are split with every TAB a blank.
    if (std::memchr(DATALINESTRING.data(), '\t', DATALINESTRING.size())) {
        // L is the length without trailing blanks. Stopping at i + 1 < L leaves a TAB at index L -
        // 1, which split_words treats as a blank anyway.
        const std::size_t L = common::text::trimmed_length(DATALINESTRING);
        for (std::size_t i = 0; i + 1 < L; ++i)
            if (DATALINESTRING[i] == '\t') DATALINESTRING[i] = ' ';
    }
    // The words buffer belongs to st and is reused by each call; its views point into
    // DATALINESTRING.
    std::vector<std::string_view>& DATACOL = st.dataRecords.words;
    split_words(DATALINESTRING, DATACOL);
    if (DATACOL.empty()) {
        msg::empty(ctx);
        msg::text(ctx, ">>>>> ERROR (getDataLine@m_TemFile): ");
        msg::text(ctx, "      Only space-delimited files can be handled.");
        msg::text(ctx, "      (Last read record was):");
        msg::bare(ctx, txt::adjustl_trim(DATALINESTRING));
        msg::empty(ctx);
        msg::leaving(ctx, 2);
        msg::empty(ctx);
        txt::STOPONERROR(ctx);
    }
    // The word count must equal NRCOLHEADERS exactly. A missing value on a record would shift
    // every later field, so the record is refused rather than read.
    if (int(DATACOL.size()) != NRCOLHEADERS) {
        msg::empty(ctx);
        msg::text(ctx, ">>>>> ERROR (getDataLine@m_TemFile): ");
        msg::text(ctx, "      Number of data columns differs from number of column headers.");
        msg::items(ctx, "      Number of data columns         =", int(DATACOL.size()));
        msg::items(ctx, "      Number of data columns headers =", NRCOLHEADERS);
        msg::text(ctx, "      ");
        msg::text(ctx, "      You will need to edit the TEM file(s) and then re-run Pelgrin.");
        msg::text(ctx, "      ");
        msg::text(ctx, "      If the error is due to incorrect column header names then");
        msg::text(ctx, "      fixing the header names record should fix the problem.");
        msg::text(ctx, "      This is the most common cause of the error.");
        msg::text(ctx, "      ");
        msg::text(ctx, "      If the error is instead due to missing data values on one or");
        msg::text(ctx, "      more data records then all data records with missing values");
        msg::text(ctx, "      will need to be fixed before the error is cleared.");
        msg::empty(ctx);
        msg::leaving(ctx, 2);
        msg::empty(ctx);
        txt::STOPONERROR(ctx);
    }
    // field() does no bounds check; the column numbers used must lie within the record's word
    // count.
    auto field = [&](int col) { return DATACOL[std::size_t(col) - 1]; };

    // Line index.
    if (C.lineIndex > 0) {
        int32_t v = 0;
        // A line index that does not parse leaves LINEINDEXVALUE as the caller passed it.
        if (common::fio::listRead(field(C.lineIndex), v) == common::fio::Ok) LINEINDEXVALUE = v;
    } else {
        // A missing LineIndex column is only a warning, and it is written again for each record
        // read.
        msg::empty(ctx);
        msg::text(ctx, ">>>>> WARNING (getDataLine@m_TemFile): ");
        msg::text(ctx, "      \"LineIndex\" column not found.");
        msg::text(ctx, "      This should only occur if \"up-front\" averaging is NOT performed when");
        msg::text(ctx, "      the original TEM file is initially read.");
        msg::text(ctx, "      It suggests that command line parameter \"NOAVERAGEIN\" was used to turn");
        msg::text(ctx, "      off the up-front averaging -- this is NOT RECOMMENDED because is may");
        msg::text(ctx, "      cause the moments calculations to be incorrect.");
        msg::text(ctx, "      Use of \"NOAVERAGEIN\" is only intended for development purposes.");
        msg::empty(ctx);
    }

    // Component.
    if (C.component < 1)
        line_error(ctx, {"      Could not find component identifier in data file",
                         "      (\"COMPONENT\", \"COMP\", \"CMP\" or \"C\")"});
    // Only the first nine characters of the field are compared.
    const std::string_view comp = field(C.component).substr(0, 9);
    const int ICOMP = component_index(std::string(comp));
    if (ICOMP == 0)
        line_error(ctx, {"      Could not find a valid component identifier in data file",
                         "      (\"X\", \"Y\", \"Z\" or \"U\", \"V\", \"A\")"});
    // The record's component must also equal the trimmed COMPONENTID. With COMPONENTID Z, a record
    // whose component is X stops the run, and this error is written without the leading blank
    // line.
    if (common::text::trim_right(comp) != common::text::trim_right(common::text::trim_left(COMPONENTID)))
        line_error(ctx, {"      Could not find a valid component identifier in data file",
                         "      (\"X\", \"Y\", \"Z\" or \"U\", \"V\", \"A\")"},
                   false);

    // Easting and northing.
    if (!USEALTCOORD) {
        // Both axes run through one loop, each with its own column, output and messages.
        struct Axis {
            int col;
            const NameList& ids;
            double& value;
            const char *warning, *convert, *missing;
        };
        const Axis axes[2] = {
            {C.east, EASTING_IDS, XCOORD, ">>>>> WARNING : Could not find X-coordinate column in TEM data file.",
             "      Could not convert X-coordinate string to real value",
             "      Could not find X-coordinate column in TEM data file."},
            {C.north, NORTHING_IDS, YCOORD, ">>>>> WARNING : Could not find Y-coordinate column in TEM data file.",
             "      Could not convert Y-coordinate string to real value",
             "      Could not find Y-coordinate column in TEM data file"},
        };
        for (const Axis& a : axes) {
            // A found column must parse, or the run stops. A missing column with ALTCOORDALLOWED
            // sets the caller's USEALTCOORD, so later calls with that flag skip this block and the
            // warning appears only on the first record; a northing read after that is overwritten
            // below.
            if (a.col > 0) {
                if (!read_real(field(a.col), a.value))
                    line_error(ctx, {a.convert, "      Value in file: " + std::string(field(a.col))});
            } else if (ALTCOORDALLOWED) {
                USEALTCOORD = true;
                msg::text(ctx, a.warning);
                msg::empty(ctx);
            } else {
                line_error(ctx, {a.missing, "      Could not use LINE and STN as alternative coordinates either."});
            }
        }
    }

    // Height.
    if (HEIGHTPRESENT) {
        // A height that does not parse stops the run; with HEIGHTPRESENT false, ZCOORD is 0 for
        // every record, as CHECKHEIGHTPRESENT announces.
        if (C.height > 0 && !read_real(field(C.height), ZCOORD))
            line_error(ctx, {"      Could not convert Z-coordinate string to real value",
                             "      Value in file: " + std::string(field(C.height))});
    } else {
        ZCOORD = 0.0;
    }

    // Station.
    if (C.station < 1)
        line_error(ctx, {"      Could not find STATION column in data file",
                         "      The data file must have a station column defined."});
    // The station is read as a real number, so a value such as 12.5 is kept as it is.
    if (!read_real(field(C.station), STATIONVALUE))
        line_error(ctx, {"      Could not convert Station to integer value",
                         "      Value in file: " + std::string(field(C.station))});

    // Position from the header's survey line and the station.
    if (USEALTCOORD) {
        const double L = double(HEADERLINENUMBER), S = STATIONVALUE;
        switch (HeaderLINEdirection) {
            case 1: XCOORD = L; YCOORD = S; break;
            case -1: XCOORD = -L; YCOORD = -S; break;
            case 2: XCOORD = S; YCOORD = L; break;
            case -2: XCOORD = -S; YCOORD = -L; break;
            default:
                line_error(ctx, {"      \"HeaderLINEdirection\" must be +/- 1 or 2",
                                 "      This appears to be a programming error."});
        }
    }

    read_channels(st, DATACOL, ICOMP, chn, valid);

    // Drill angles are read only for configuration DH, after the channels, from the same record
    // text.
    if (txt::adjustl_trim(st.survey.CONFIGURATION) == "DH")
        GETDRILLANGLES(ctx, st, DATALINESTRING, RECORDINDEX, ICOMP);
}

}  // namespace

void GETDATALINE(common::IoContext& ctx, ReaderState& st, std::string& DATALINESTRING,
                 const std::string& COMPONENTID, int RECORDINDEX, double& STATIONVALUE,
                 double& XCOORD, double& YCOORD, double& ZCOORD, common::Array1<double>& CHN,
                 common::Array1<int>& VALID, bool ALTCOORDALLOWED, bool& USEALTCOORD,
                 int HEADERLINENUMBER, int HeaderLINEdirection, bool HEIGHTPRESENT,
                 int NRCOLHEADERS, int& LINEINDEXVALUE) {
    // The channels pass through the shared buffers in st. CHN and VALID are first filled with NaN
    // and -1, then receive as many entries as the smallest of the three sizes, so extra array
    // entries keep the fill values.
    std::vector<double>& chn = st.dataRecords.chn;
    std::vector<int>& valid = st.dataRecords.valid;
    read_record(ctx, st, DATALINESTRING, COMPONENTID, RECORDINDEX, STATIONVALUE, XCOORD, YCOORD,
                ZCOORD, chn, valid, ALTCOORDALLOWED, USEALTCOORD, HEADERLINENUMBER,
                HeaderLINEdirection, HEIGHTPRESENT, NRCOLHEADERS, LINEINDEXVALUE, data_columns(st.header));
    CHN.fill(txt::SETNAN());
    VALID.fill(-1);
    for (std::size_t m = 0; m < chn.size() && std::ptrdiff_t(m) < CHN.size() && std::ptrdiff_t(m) < VALID.size(); ++m) {
        CHN(std::ptrdiff_t(m) + 1) = chn[m];
        VALID(std::ptrdiff_t(m) + 1) = valid[m];
    }
}

void GETDATALINE(common::IoContext& ctx, ReaderState& st, std::string& DATALINESTRING,
                 const std::string& COMPONENTID, int RECORDINDEX, double& STATIONVALUE,
                 double& XCOORD, double& YCOORD, double& ZCOORD, common::Array2<double>& DAT,
                 common::Array2<int>& MASKCHN, int row, bool ALTCOORDALLOWED, bool& USEALTCOORD,
                 int HEADERLINENUMBER, int HeaderLINEdirection, bool HEIGHTPRESENT,
                 int NRCOLHEADERS, int& LINEINDEXVALUE) {
    // The columns are found again from st.header on each call; the overload taking DATA_COLUMNS
    // lets a caller find them once per header.
    GETDATALINE(ctx, st, DATALINESTRING, COMPONENTID, RECORDINDEX, STATIONVALUE, XCOORD, YCOORD, ZCOORD, DAT,
                MASKCHN, row, ALTCOORDALLOWED, USEALTCOORD, HEADERLINENUMBER, HeaderLINEdirection, HEIGHTPRESENT,
                NRCOLHEADERS, LINEINDEXVALUE, data_columns(st.header));
}

void GETDATALINE(common::IoContext& ctx, ReaderState& st, std::string& DATALINESTRING,
                 const std::string& COMPONENTID, int RECORDINDEX, double& STATIONVALUE,
                 double& XCOORD, double& YCOORD, double& ZCOORD, common::Array2<double>& DAT,
                 common::Array2<int>& MASKCHN, int row, bool ALTCOORDALLOWED, bool& USEALTCOORD,
                 int HEADERLINENUMBER, int HeaderLINEdirection, bool HEIGHTPRESENT,
                 int NRCOLHEADERS, int& LINEINDEXVALUE, const DATA_COLUMNS& columns) {
    std::vector<double>& chn = st.dataRecords.chn;
    std::vector<int>& valid = st.dataRecords.valid;
    read_record(ctx, st, DATALINESTRING, COMPONENTID, RECORDINDEX, STATIONVALUE, XCOORD, YCOORD,
                ZCOORD, chn, valid, ALTCOORDALLOWED, USEALTCOORD, HEADERLINENUMBER,
                HeaderLINEdirection, HEIGHTPRESENT, NRCOLHEADERS, LINEINDEXVALUE, columns);
    // A row outside DAT or MASKCHN writes nothing to that table and raises no error. Inside, every
    // column of the row is written, those past the last channel as NaN and -1.
    if (row >= 1 && row <= DAT.size1())
        for (std::ptrdiff_t m = 1; m <= DAT.size2(); ++m)
            DAT(row, m) = std::size_t(m) <= chn.size() ? chn[std::size_t(m) - 1] : txt::SETNAN();
    if (row >= 1 && row <= MASKCHN.size1())
        for (std::ptrdiff_t m = 1; m <= MASKCHN.size2(); ++m)
            MASKCHN(row, m) = std::size_t(m) <= valid.size() ? valid[std::size_t(m) - 1] : -1;
}

// Each field is searched through its own list independently; a field without a match keeps -1.
DATA_COLUMNS data_columns(const TEM_HEADER& header) {
    const auto& COLNDEFS = header.text.COLNDEFS;
    DATA_COLUMNS c;
    c.lineIndex = find_column(COLNDEFS, LINEINDEX_IDS);
    c.component = find_column(COLNDEFS, COMPONENT_IDS);
    c.east = find_column(COLNDEFS, EASTING_IDS);
    c.north = find_column(COLNDEFS, NORTHING_IDS);
    c.height = find_column(COLNDEFS, HEIGHT_IDS);
    c.station = find_column(COLNDEFS, STATION_IDS);
    return c;
}

// Unlike GETDATALINE, this uses local buffers and checks neither the component nor the field
// count; DATACOL holds whole fields.
void GETDATACHANNEL(const ReaderState& st, const std::vector<std::string>& DATACOL, int ICOMP,
                    common::Array1<double>& CHN, common::Array1<int>& VALID) {
    std::vector<double> chn;
    std::vector<int> valid;
    read_channels(st, DATACOL, ICOMP, chn, valid);
    CHN.fill(txt::SETNAN());
    VALID.fill(-1);
    for (std::size_t m = 0; m < chn.size() && std::ptrdiff_t(m) < CHN.size() && std::ptrdiff_t(m) < VALID.size(); ++m) {
        CHN(std::ptrdiff_t(m) + 1) = chn[m];
        VALID(std::ptrdiff_t(m) + 1) = valid[m];
    }
}

void CHECKALTERNATIVECOORD(common::IoContext& ctx, const TEM_HEADER& header,
                           bool& ALTCOORDALLOWED, bool& USEALTCOORD, int& HEADERLINENUMBER,
                           int& HeaderLINEdirection, std::string& HEADERLINESTRING, bool NOINFO) {
    // The outputs start as not allowed and empty, so every early return leaves alternative
    // coordinates off.
    ALTCOORDALLOWED = false;
    USEALTCOORD = false;
    HEADERLINESTRING.clear();
    const auto& T = header.text.TEMVALS;
    int col = -1;
    // TEMVALS row 1 holds the header keys and row 2 their values; the first key that trims to LINE
    // is used.
    for (std::ptrdiff_t i = 1; i <= T.size2(); ++i)
        if (txt::adjustl_trim(T(1, i)) == "LINE") {
            col = int(i);
            break;
        }
    if (col < 1) {
        HeaderLINEdirection = 0;
        return;
    }
    HEADERLINESTRING = T(2, col);
    const std::string value = txt::rtrim(HEADERLINESTRING);
    if (!NOINFO) {
        msg::empty(ctx);
        msg::text(ctx, " info: Header records LINE parameter is \"LINE:" + value + "\"");
        msg::empty(ctx);
    }
    const std::size_t n = value.size();
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // The value must end in a letter preceded by a digit: 1200E passes, while 1200 and E fail and
    // set direction 0.
    if (n < 2 || digit(value[n - 1]) || !digit(value[n - 2])) {
        HeaderLINEdirection = 0;
        return;
    }
    int32_t number = 0;
    // The number is everything before the last character. If it does not parse, the function
    // returns with ALTCOORDALLOWED false and with HEADERLINENUMBER and HeaderLINEdirection as they
    // were.
    if (common::fio::listRead(std::string_view(value).substr(0, n - 1), number) != common::fio::Ok) return;
    HEADERLINENUMBER = number;
    // Only upper-case E, W, N and S are accepted. Any other letter keeps the number just stored
    // but sets direction 0 and leaves alternatives off.
    switch (value[n - 1]) {
        case 'E': HeaderLINEdirection = 1; break;
        case 'W': HeaderLINEdirection = -1; break;
        case 'N': HeaderLINEdirection = 2; break;
        case 'S': HeaderLINEdirection = -2; break;
        default: HeaderLINEdirection = 0; return;
    }
    ALTCOORDALLOWED = true;
}

void CHECKHEIGHTPRESENT(common::IoContext& ctx, const TEM_HEADER& header, bool& HEIGHTPRESENT) {
    // This uses the same height name list as data_columns, so the flag agrees with the height
    // column that GETDATALINE reads.
    HEIGHTPRESENT = find_column(header.text.COLNDEFS, HEIGHT_IDS) > 0;
    if (HEIGHTPRESENT) return;
    msg::empty(ctx);
    msg::text(ctx, " info: No height data column found (Z,RL,etc).");
    msg::text(ctx, "       RLs will all be set to 0.");
    msg::empty(ctx);
}

}  // namespace pelgrin::tem_file
