/*
 * Builds and fills the per-component blocks from the TEM file's data records, in two steps that
 * must run in this order. CREATE_COMPONENT_BLOCKS checks the row counts from the header pass,
 * sizes the station, coordinate, data, channel-mask and line-index arrays from them with NaN or
 * marker fill, and zeroes the record counters. READ_COMPONENT_BLOCKS reopens the file, skips its
 * header, cleans each data record and files it under each component whose letter it carries,
 * dropping records outside the kept survey lines. It then builds the station mask over the kept
 * rows and returns one easting, northing, level and station per common station, plus the lowest
 * receiver level.
 */
#include "pelgrin/driver/component_blocks.hpp"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include "common/fortran_io/fio.hpp"
#include "common/text/missing_value.hpp"
#include "common/text/text_basics.hpp"
#include "pelgrin/driver/survey_lines.hpp"
#include "pelgrin/driver/working_files.hpp"
#include "pelgrin/geometry/tx_header.hpp"
#include "pelgrin/output/console_lines.hpp"
#include "pelgrin/tem_file/data_records.hpp"
#include "pelgrin/tem_file/header_records.hpp"
#include "pelgrin/tem_file/station_masks.hpp"
#include "pelgrin/tem_file/tem_file_pass.hpp"

namespace pelgrin::driver {

namespace fio = common::fio;
using common::Array1;
using common::Array2;
using console::say;

namespace {

// Frames the message with a blank line before it and a blank, "Leaving now..." and a blank after
// it, then stops the run.
[[noreturn]] void stop_block(common::IoContext& ctx, std::initializer_list<const char*> lines) {
    std::vector<std::string> all{""};
    for (const char* l : lines) all.emplace_back(l);
    all.emplace_back("");
    all.emplace_back("Leaving now...");
    all.emplace_back("");
    console::stopWith(ctx, all);
}

// TAB and comma become blanks; every run of blanks (a leading run too) becomes one blank.
// One blank stands after the last word, as in the blank-padded record buffer.
void clean_record(std::string_view rec, std::string& out) {
    // Without TAB or comma, the record is copied word by word; the general loop further down gives
    // the same result one character at a time.
    if (!std::memchr(rec.data(), '\t', rec.size()) && !std::memchr(rec.data(), ',', rec.size())) {
        // Blanks only: the words copied whole, each run of blanks as one.
        out.clear();
        std::size_t i = 0;
        const std::size_t n = rec.size();
        while (i < n) {
            if (rec[i] == ' ') {
                // i moves to the end of the blank run found by skip_blanks, and only one blank is
                // written for the whole run.
                i = std::size_t(common::text::skip_blanks(rec.data() + i, rec.data() + n) - rec.data());
                out += ' ';
                continue;
            }
            const void* blank = std::memchr(rec.data() + i, ' ', n - i);
            const std::size_t e = blank ? std::size_t(static_cast<const char*>(blank) - rec.data()) : n;
            out.append(rec.data() + i, e - i);
            i = e;
        }
        // Adds the closing blank unless the record ended in blanks, so "  A   12" gives " A 12 "
        // and an empty record gives a single blank.
        if (out.empty() || out.back() != ' ') out += ' ';
        return;
    }
    // The output never exceeds the input plus the closing blank, so it is sized once and cut back
    // at the end.
    out.resize(rec.size() + 1);
    char* o = out.data();
    bool blank = false;
    for (char c : rec) {
        const bool sep = c == ' ' || c == '\t' || c == ',';
        // blank records whether the last character written was a separator, so "1,\t 2" becomes "1
        // 2 ".
        if (sep && blank) continue;
        *o++ = sep ? ' ' : c;
        blank = sep;
    }
    if (!blank) *o++ = ' ';
    out.resize(std::size_t(o - out.data()));
}

// The cleaned record holds a blank, the letter and a blank in a row.
bool has_blank_letter_blank(std::string_view line, char c) {
    // The search starts at 1 and stops before the last character, so both neighbours exist. A
    // letter at position 0 is left to the caller's own test, and the closing blank from
    // clean_record lets a final word be found, as in "12 Z ".
    for (std::size_t from = 1; from + 1 < line.size();) {
        const void* hit = std::memchr(line.data() + from, c, line.size() - 1 - from);
        if (!hit) return false;
        const std::size_t p = std::size_t(static_cast<const char*>(hit) - line.data());
        if (line[p - 1] == ' ' && line[p + 1] == ' ') return true;
        from = p + 1;
    }
    return false;
}

bool skipped_record(std::string_view rec) {
    std::size_t i = 0;
    while (i < rec.size() && rec[i] == ' ') ++i;
    const std::string_view t = rec.substr(i);
    // Leading blanks are ignored, and the test is case-sensitive, so "line" is not skipped.
    return t.starts_with("LINE") || t.starts_with("/") || t.starts_with("\\");
}

}  // namespace

void CREATE_COMPONENT_BLOCKS(common::IoContext& ctx, tem_file::ReaderState& st, const Array1<int>& NROWS,
                             int NDATACOLUMNS, bool MULTILINE_YN, COMPONENT_BLOCK& b) {
    // NROWS(1..3) are the X, Y and Z record counts; the shared station and coordinate arrays are
    // sized to the largest of them.
    b.NROWSMAX = std::max({NROWS(1), NROWS(2), NROWS(3)});
    if (b.NROWSMAX < 1)
        stop_block(ctx, {">>>>> ERROR (Pelgrin): Problem reading DATA records in TEM file.",
                         "      Data records may be missing,", "      or",
                         "      Specified components may be wrong, for example;",
                         "      XYZ components are expected for non-downhole data",
                         "      UAV components are expected for     downhole data"});
    if (NDATACOLUMNS < 1) stop_block(ctx, {">>>>> ERROR (Pelgrin): No data-columns in file!"});
    b.PRESENTX = NROWS(1) >= 1;
    b.PRESENTY = NROWS(2) >= 1;
    b.PRESENTZ = NROWS(3) >= 1;
    b.NCOMPPRESENT = int(b.PRESENTX) + int(b.PRESENTY) + int(b.PRESENTZ);
    if (b.NCOMPPRESENT < 1) stop_block(ctx, {">>>>> ERROR (Pelgrin): No components found in file!"});
    const int NCHN = st.header.channels.NCHN;
    if (NCHN < 1) stop_block(ctx, {">>>>> ERROR (Pelgrin): No channel delay times found in file!"});

    geometry::COUNTNRVERTICES(ctx, st.header.text.TEMVALS, b.NRVERTICES);

    const double nan = common::text::SETNAN();
    const int n = b.NROWSMAX;
    // Station and coordinate arrays get NROWSMAX rows for every component, and only the first
    // NRECX, NRECY or NRECZ rows are filled later. The data block exists only for a present
    // component, while each channel mask is sized to that component's count (0 rows for a negative
    // count) and filled with -1.
    for (auto* a : {&b.STNX, &b.STNY, &b.STNZ}) a->resize(n, nan);
    for (auto* a : {&b.RXX, &b.RXY, &b.RXZ}) a->resize(3, n, nan);
    b.LINEINDEXAFTERAVG.resize(3, n, LINEINDEX_UNSET);
    for (int k = 1; k <= 3; ++k) {
        if (b.present(k)) b.dat(k).resize(NROWS(k), NCHN, nan);
        else b.dat(k).release();
        b.maskchn(k).resize(std::max(0, NROWS(k)), NCHN, -1);
    }
    if (st.survey.CONFIGURATION == "DH") st.allocateDrillAngle(n);
    // The counters start at 0 because READ_COMPONENT_BLOCKS increments them per record and uses
    // them as row numbers.
    b.NRECX = b.NRECY = b.NRECZ = 0;
    b.OUTSIDELINESCOUNT = 0;

    tem_file::CHECKALTERNATIVECOORD(ctx, st.header, b.ALTCOORDAVAILABLE_YN, b.ALTCOORDUSED_YN, b.HEADERLINEVALUE,
                                    b.HeaderLINEdirection, b.HEADERLINESTRING, MULTILINE_YN);
    tem_file::CHECKHEIGHTPRESENT(ctx, st.header, b.HEIGHTPRESENT_YN);
}

void READ_COMPONENT_BLOCKS(common::IoContext& ctx, tem_file::ReaderState& st, const std::string& TEMFILE,
                           const std::string& CMP, const Array1<int>& NROWS, int NCOLUMNHEADERS, bool MULTILINE_YN,
                           const Array1<int>& LINEKEEP, COMPONENT_BLOCK& b, Array1<double>& EAST, Array1<double>& NRTH,
                           Array1<double>& LEVL, Array1<double>& STNS) {
    // errno is cleared so that a failed open reports its own error code, or 2 when none was set.
    errno = 0;
    auto opened = fio::StreamRecordReader::open(TEMFILE, ctx, tem_file::STREAM_CHUNK);
    if (!opened) stop_working_file(ctx, TEMFILE, errno != 0 ? errno : 2);
    fio::StreamRecordReader src = std::move(*opened);
    int headerCount = 0;
    tem_file::SKIPHEADER(ctx, src, headerCount);

    std::string_view rec;
    std::string line;
    const tem_file::DATA_COLUMNS columns = tem_file::data_columns(st.header);
    while (src.read(rec) == fio::Ok) {
        if (skipped_record(rec)) continue;
        clean_record(rec, line);
        for (int k = 1; k <= 3; ++k) {
            // Component k takes the k-th letter of CMP, or a blank when CMP is shorter.
            const char c = k <= int(CMP.size()) ? CMP[std::size_t(k) - 1] : ' ';
            const std::string letter(1, c);
            const bool testA = has_blank_letter_blank(line, c);
            const bool testB = line.size() >= 2 && line[0] == c && line[1] == ' ';
            // A record is filed under component k when that component is present and the letter
            // stands alone as a word, or when the record begins with the letter and a blank. The
            // loop goes on to the other components, so one record can be filed under more than
            // one.
            if (!((b.present(k) && testA) || testB)) continue;
            int& count = b.nrec(k);
            // The blocks were sized from the header pass's counts: never write past them.
            if (count + 1 > NROWS(k))
                stop_block(ctx, {(">>>>> ERROR (Pelgrin): More data records of component " + letter +
                                  " than counted in temp3.tem.")
                                     .c_str()});
            ++count;
            const int row = count;
            int lineIndex = b.LINEINDEXAFTERAVG(k, row);
            tem_file::GETDATALINE(ctx, st, line, letter, row, b.stn(k)(row), b.RXX(k, row), b.RXY(k, row),
                                  b.RXZ(k, row), b.dat(k), b.maskchn(k), row, b.ALTCOORDAVAILABLE_YN,
                                  b.ALTCOORDUSED_YN, b.HEADERLINEVALUE, b.HeaderLINEdirection, b.HEIGHTPRESENT_YN,
                                  NCOLUMNHEADERS, lineIndex, columns);
            b.LINEINDEXAFTERAVG(k, row) = lineIndex;
            if (MULTILINE_YN) {
                // A record outside every survey line (before the first LINE record) is not used.
                const bool outside = lineIndex < 1 || lineIndex > LINEKEEP.size();
                if (outside) ++b.OUTSIDELINESCOUNT;
                // A dropped record gives its row back, so the component's next record is written
                // over it; break also keeps the record from being tried for the remaining
                // components.
                if (outside || LINEKEEP(lineIndex) == 0) {
                    --count;
                    break;
                }
            }
        }
    }

    // The counts printed are those left after the line filter.
    ctx.console.line(fio::freeLine(" info: no. of X or U component records used:", b.NRECX));
    ctx.console.line(fio::freeLine(" info: no. of Y or V component records used:", b.NRECY));
    ctx.console.line(fio::freeLine(" info: no. of Z or A component records used:", b.NRECZ));
    say(ctx, " (may be less than on the input file if repeats are present)");
    say(ctx, "");
    if (b.OUTSIDELINESCOUNT > 0) {
        ctx.console.line(fio::freeLine(">>>>> WARNING : data records outside every survey line were not used:",
                                       b.OUTSIDELINESCOUNT));
        say(ctx, "");
    }

    if (b.ALTCOORDUSED_YN) {
        say(ctx, " info: Using alternative LINE and STN values for coordinates instead.");
        const char* suffix = nullptr;
        const char *east = nullptr, *north = nullptr;
        // Direction +1 and -1 are east and west, +2 and -2 are north and south; any other value
        // stops the run.
        switch (b.HeaderLINEdirection) {
            case 1: suffix = "E"; east = "       Easting  = LINE"; north = "       Northing = STN"; break;
            case -1: suffix = "W"; east = "       Easting  = -LINE"; north = "       Northing = -STN"; break;
            case 2: suffix = "N"; east = "       Easting  = STN"; north = "       Northing = LINE"; break;
            case -2: suffix = "S"; east = "       Easting  = -STN"; north = "       Northing = -LINE"; break;
            default: break;
        }
        if (!suffix) {
            say(ctx, "ERROR (getDataLine@m_TemFile): ");
            say(ctx, "\"" + std::to_string(b.HeaderLINEdirection) + "\" must be +/- 1 or 2");
            console::stopWith(ctx, {"This appears to be a programming error.", "Leaving now...", "", ""});
        }
        say(ctx, std::string("       LINE name suffix in TEM file header is \"") + suffix + "\"");
        say(ctx, east);
        say(ctx, north);
        say(ctx, "");
    }

    // Station mask over the kept rows only.
    Array1<double> kept[3];
    // Only the filled rows are passed, since the station arrays hold NaN past each count.
    for (int k = 1; k <= 3; ++k) {
        kept[k - 1].resize(b.nrec(k));
        for (int r = 1; r <= b.nrec(k); ++r) kept[k - 1](r) = b.stn(k)(r);
    }
    tem_file::SETDATAMASKS(b.PRESENTX, b.PRESENTY, b.PRESENTZ, kept[0], kept[1], kept[2], b.MASKSTN);
    // No station at all is as fatal as an invalid one: the moment data file would hold no row.
    bool common = b.MASKSTN.size2() > 0;
    for (std::ptrdiff_t i = 0; i < b.MASKSTN.size(); ++i)
        if (b.MASKSTN.data()[i] < 0) common = false;
    if (!common) stop_block(ctx, {">>>>> ERROR (Pelgrin): No common stations among components!"});

    b.NROW = int(b.MASKSTN.size2());
    const double nan = common::text::SETNAN();
    for (auto* a : {&EAST, &NRTH, &LEVL, &STNS}) a->resize(b.NROW, nan);
    // Coordinates and station numbers come from the first present component in X, Y, Z order,
    // through MASKSTN(first, j), its row for common station j.
    const int first = b.PRESENTX ? 1 : b.PRESENTY ? 2 : 3;
    for (int j = 1; j <= b.NROW; ++j) {
        const int n = b.MASKSTN(first, j);
        EAST(j) = b.RXX(first, n);
        NRTH(j) = b.RXY(first, n);
        LEVL(j) = b.RXZ(first, n);
        STNS(j) = b.stn(first)(n);
    }

    // NaN levels are passed over; if no kept row has a level, RXZMIN stays at +infinity.
    b.RXZMIN = std::numeric_limits<double>::infinity();
    for (int k = 1; k <= 3; ++k)
        for (int r = 1; r <= b.nrec(k); ++r)
            if (!std::isnan(b.RXZ(k, r)) && b.RXZ(k, r) < b.RXZMIN) b.RXZMIN = b.RXZ(k, r);
}

}  // namespace pelgrin::driver
