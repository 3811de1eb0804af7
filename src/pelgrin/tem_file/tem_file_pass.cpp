/*
 * GETSIZEANDHEADER streams a TEM file once, from start to end. It checks that the file exists,
 * reads the header into the shared state through GETTEMHEADER, and chooses the component letters
 * from the configuration. It then tests for a multi-line file and stops when the data units are
 * unknown. After that it counts the data records per component, skipping line and comment records.
 * While counting, it checks the records under the first line record with CHECKDATARECORD and stops
 * a downhole file that names X, Y or Z. SKIPHEADER counts and skips the header records on either
 * kind of source. Every error is printed through msg and ends in close_error or STOPONERROR.
 */
#include "pelgrin/tem_file/tem_file_pass.hpp"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "common/fortran_io/fio.hpp"
#include "pelgrin/tem_file/header_records.hpp"
#include "pelgrin/tem_file/messages.hpp"
#include "pelgrin/tem_file/reader_text.hpp"
#include "pelgrin/tem_file/survey_line_records.hpp"
#include "pelgrin/tem_file/tem_header.hpp"

namespace pelgrin::tem_file {

namespace {

// close_error is the shared ending of these error messages and is declared never to return.
[[noreturn]] void close_error(common::IoContext& ctx) {
    msg::empty(ctx);
    msg::leaving(ctx, 2);
    msg::empty(ctx);
    txt::STOPONERROR(ctx);
}

// The file name and its path are printed on separate lines.
[[noreturn]] void file_error(common::IoContext& ctx, const std::string& what, const std::string& fileName) {
    const std::string f = txt::adjustl_trim(fileName);
    msg::empty(ctx);
    msg::text(ctx, ">>>>> ERROR (getSizeAndHeader@m_TemFile: ");
    msg::text(ctx, what + txt::GETFILENAME(f));
    msg::text(ctx, "In path: " + txt::GETPATH(f));
    close_error(ctx);
}

// xyz_error prints the AUV conventions; each empty string in the list becomes an empty message
// line.
[[noreturn]] void xyz_error(common::IoContext& ctx) {
    static const char* const lines[] = {
        "     Detected some XYZ components when expecting only AUV components.",
        "",
        "     Downhole data is expected to be in AUV components.",
        "     The normal default convention (eg. Maxwell, Crone) is;",
        "     A : along drillhole axis, +ve UP the drill hole.",
        "     U : in vertical plane containing the drillhole, perpendicular to A;",
        "         at 12 o'clock when looking down the hole.",
        "     V : in horizontal plane making a right handed set of axes A, U and V;",
        "         at 9 o'clock when looking down the hole.",
        "",
        "     Note that AUV may also be defined with A +ve down (UTEM convention).",
        "     In this case you must run Pelgrin with a command line parameter \"AUV:down\"",
        "     to indicate that this alternative convention is being used.",
        "",
        "     In this alternative convention it is assumed that U and V are transposed;",
        "     A [Hw]: along drillhole axis, +ve DOWN the drill hole.",
        "     V [Hs]: in vertical plane containing the drillhole, perpendicular to A;",
        "         at 12 o'clock when looking down the hole.",
        "     U [Hn]: in horizontal plane making a right handed set of axes A, V and U;",
        "         at 9 o'clock when looking down the hole.",
        "     Note the particular UTEM notation for the drillhole components;",
        "          Hw,Hs,Hn is their most commonly used \"hole based coordinate system\"",
        "          and is equivalent to the preceding A,V,U description except that the",
        "          vertical plane for V [Hs] does not necessarily contain the drillhole,",
        "          although usually it does.",
        "         (Hw,Hu,Hv is a more general right-hand Hw +ve down notation for the",
        "          observed components but Hu,Hv are not defined w.r.t. an azimuth).",
        "",
        "     Please review/edit the TEM file and re-run.",
    };
    msg::empty(ctx);
    msg::text(ctx, ">>>>> ERROR (getSizeAndHeader@m_TemFile): ");
    for (const char* l : lines) {
        if (*l)
            msg::text(ctx, l);
        else
            msg::empty(ctx);
    }
    close_error(ctx);
}

// A component letter standing as a word of its own: " c " anywhere, or "c " at the start;
// with endIsBlank the end of the text counts as a blank after the letter.
bool has_component(std::string_view rec, char c, bool endIsBlank = false) {
    // Examples: in "12 X 3.0" the X is a word and the result is true. In "XY 1" neither letter
    // stands alone. A final "X" counts only when endIsBlank is set.
    const std::size_t n = rec.size();
    for (std::size_t from = 0; from < n;) {
        // memchr jumps from one occurrence of the letter to the next, and the search resumes just
        // past each occurrence that is not a word.
        const void* hit = std::memchr(rec.data() + from, c, n - from);
        if (!hit) return false;
        const std::size_t p = std::size_t(static_cast<const char*>(hit) - rec.data());
        const bool blankAfter = p + 1 < n ? rec[p + 1] == ' ' : endIsBlank;
        if (blankAfter && (p == 0 || rec[p - 1] == ' ')) return true;
        from = p + 1;
    }
    return false;
}

// The text holds the word in any letter case (the word is upper case).
bool contains_any_case(std::string_view s, std::string_view word) {
    // This is a plain sliding comparison in which only ASCII lower-case letters of the text are
    // folded. The word must therefore already be upper case.
    for (std::size_t i = 0; i + word.size() <= s.size(); ++i) {
        std::size_t k = 0;
        for (; k < word.size(); ++k) {
            char c = s[i + k];
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
            if (c != word[k]) break;
        }
        if (k == word.size()) return true;
    }
    return false;
}

}  // namespace

void GETSIZEANDHEADER(common::IoContext& ctx, ReaderState& st, const std::string& fileName,
                      bool& MULTILINE, int& NCOLNAMES, common::Array1<int>& NROWS, std::string& CMP,
                      bool& UTEM, int& CHA, int& CHB, int& NRCOLHEADERS, std::string& DATATYPE,
                      double& largestRxArea) {
    // NROWS starts at three zeros, and CMP is three blanks until the configuration is known.
    NROWS.resize(3, 0);
    CMP = "   ";
    int counts[3] = {0, 0, 0};
    int lineRecords = 0;
    const std::string name = txt::adjustl_trim(fileName);

    std::error_code ec;
    // The error_code overload does not throw; a failing check counts as a missing file.
    if (!std::filesystem::exists(name, ec)) file_error(ctx, "File does not exist: ", name);
    // The file is read once, from its start to its end: it is streamed, never held whole.
    auto opened = common::fio::StreamRecordReader::open(name, ctx, STREAM_CHUNK);
    if (!opened) file_error(ctx, "File could not be opened for reading: ", name);
    // The channel takes over the stream. GETTEMHEADER reads the header records from it, so the
    // data loop below starts where the header ended.
    TemFileChannel ch(std::move(*opened));

    GETTEMHEADER(ctx, st, ch, name, UTEM, CHA, CHB, NRCOLHEADERS, DATATYPE, largestRxArea);
    // The letters are checked in CMP order, so a downhole file fills NROWS(1..3) with the U, V and
    // A counts.
    const bool downhole = txt::adjustl_trim(st.survey.CONFIGURATION) == "DH";
    CMP = downhole ? "UVA" : "XYZ";

    // One multi-line test for the whole converter; the quiet flag silences only the note.
    MULTILINE = is_multi_line_value(GETTEMVAL(st.header, "LINE"));
    if (MULTILINE && !st.SUPPRESSINFO) {
        msg::empty(ctx);
        msg::text(ctx, "Multi-Line TEM file;");
        msg::text(ctx, "Header contains LINE:MULTI or LINE:MULTIPLE");
    }

    // A negative TIMEPOWER means the units were not identified. The message depends on whether a
    // UNITS or UNIT column exists.
    if (st.survey.TIMEPOWER < 0.0) {
        int col = txt::FINDSTRELEMENT(st.header.text.COLNDEFS, "UNITS");
        if (col < 1) col = txt::FINDSTRELEMENT(st.header.text.COLNDEFS, "UNIT");
        msg::empty(ctx);
        msg::text(ctx, ">>>>> ERROR (getSizeAndHeader@m_TemFile): ");
        if (col < 1) {
            msg::text(ctx, "      No UNITS were defined in the data file.");
        } else {
            msg::text(ctx, "      Could not read data units from TEM file header records.");
            msg::empty(ctx);
            msg::text(ctx, "      Although data UNITS are defined in data column" +
                               common::fio::formatLine("(I3)", col));
            msg::text(ctx, "      this column cannot be utilised in this program version.");
        }
        msg::empty(ctx);
        msg::text(ctx, "      You need to add a \"UNITS:value\" entry to the TEM file header.");
        msg::text(ctx, "      Please edit the file and re-run.");
        close_error(ctx);
    }

    std::string_view view;
    std::string tabless;
    for (;;) {
        const common::fio::Status s = ch.stream->read(view);
        // End of file ends the count; any other status that is not Ok is reported as a read error.
        if (s == common::fio::End) break;
        if (s != common::fio::Ok) {
            msg::empty(ctx);
            msg::text(ctx, ">>>>> ERROR (getSizeAndHeader@m_TemFile): ");
            msg::text(ctx, "      An IO error occurred when reading a data record.");
            msg::fileAndPath(ctx, name);
            close_error(ctx);
        }
        // The first 20 characters tell line records and comments.
        const std::string_view head = view.substr(0, std::min<std::size_t>(20, view.size()));
        // Here "LINE" anywhere in the first 20 characters, in any case, makes a line record. Such
        // records are counted and not examined further.
        if (contains_any_case(head, "LINE")) {
            ++lineRecords;
            continue;
        }
        // A slash or backslash in the first 20 characters marks a comment, which is skipped and
        // not counted.
        if (head.find('/') != std::string_view::npos || head.find('\\') != std::string_view::npos) continue;
        // Only the data records after the first line record and before the second are checked.
        // With no line record in the data section, no record is checked.
        if (lineRecords == 1) CHECKDATARECORD(ctx, std::string(view), name);
        // TABs become blanks, but for one that is the last character before trailing blanks.
        std::string_view rec = view;
        // The record is copied only when it holds a TAB; tabless is reused from one record to the
        // next.
        if (std::memchr(view.data(), '\t', view.size())) {
            tabless.assign(view);
            const std::size_t L = common::text::trimmed_length(tabless);
            // i + 1 < L spares the position L - 1. Example: in "1\t2\t", where L is 4, the TAB at
            // index 1 becomes a blank and the one at index 3 stays.
            for (std::size_t i = 0; i + 1 < L; ++i)
                if (tabless[i] == '\t') tabless[i] = ' ';
            rec = tabless;
        }
        // Any X, Y or Z standing as a word stops a downhole file, including one that stands last
        // in the record.
        if (downhole) {
            // A letter that stands last, after a blank, is a word too.
            for (char c : {'X', 'Y', 'Z'})
                if (has_component(rec, c, true)) xyz_error(ctx);
        }
        // Trailing blanks are removed and endIsBlank is false here, so a component letter that
        // stands last in the record is not counted.
        const std::string_view trimmed = common::text::trim_right(rec);
        // The first letter found in CMP order decides the component, so each record is counted at
        // most once.
        for (int k = 0; k < 3; ++k)
            if (has_component(trimmed, CMP[std::size_t(k)])) {
                ++counts[k];
                break;
            }
    }
    // The stream is released before returning, so the file is closed.
    ch.stream.reset();
    for (int k = 1; k <= 3; ++k) NROWS(k) = counts[k - 1];
    // NCOLNAMES is the number of column names that the header read produced.
    NCOLNAMES = int(st.header.text.COLNDEFS.size());
}

void CHECKDATARECORD(common::IoContext& ctx, const std::string& record, const std::string& fileName) {
    // An empty or all-blank record passes the check.
    if (txt::rtrim(record).empty()) return;
    const std::vector<std::string> words = txt::SPLITSTRING(txt::ltrim(record), ' ');
    // The space-delimited error is reported when splitting the record gives no words.
    if (words.empty()) {
        msg::empty(ctx);
        msg::text(ctx, ">>>>> ERROR (CheckDataRecord@m_TemFile: ");
        msg::text(ctx, "      Only space-delimited files can be handled.");
        msg::fileAndPath(ctx, fileName);
        msg::text(ctx, "      (Last read record was):");
        msg::bare(ctx, txt::adjustl_trim(record));
        msg::empty(ctx);
        msg::leaving(ctx, 0);
        msg::empty(ctx);
        txt::STOPONERROR(ctx);
    }
    float first = 0.0f;
    // The record passes when its first word reads as a number by list-directed input.
    if (common::fio::listRead(std::string_view(txt::adjustl_trim(words[0])), first) == common::fio::Ok) return;
    // The first word did not read as a number, so the record is not taken for data.
    msg::bare(ctx, " >>>>> ERROR (CheckDataRecord@m_TemFile:");
    msg::bare(ctx, "     Could not determine beginning of data-section in file:");
    msg::bare(ctx, "     It is assumed that there are 5 header lines, including column definitions.");
    msg::bare(ctx, "     (Note that header-lines ending on \"&\" are concatenated and treated as one)");
    msg::fileAndPath(ctx, fileName);
    msg::bare(ctx, "(Last read record was):");
    msg::bare(ctx, txt::adjustl_trim(record));
    txt::STOPONERROR(ctx);
}

namespace {

template <class Source>
void skip_header(common::IoContext& ctx, Source& src, int& count) {
    // count starts at zero and grows by one for each record read, continuations included.
    count = 0;
    std::string rec;
    auto read = [&] {
        if (src.read(rec) != common::fio::Ok) {
            msg::empty(ctx);
            msg::text(ctx, ">>>>> ERROR (SkipHeader@m_TemFile): ");
            msg::text(ctx, "      Could not read the header records.");
            close_error(ctx);
        }
        ++count;
    };
    // Example: a title, then a record holding '&', then one more record, then three more gives a
    // count of 6.
    read();
    read();
    while (rec.find('&') != std::string::npos) read();
    // The header's last three records follow the continued one.
    for (int i = 0; i < 3; ++i) read();
}

}  // namespace

// Both overloads share the template, which needs only a read(std::string&) that returns a
// common::fio status.
void SKIPHEADER(common::IoContext& ctx, common::fio::RecordSource& src, int& count) { skip_header(ctx, src, count); }

void SKIPHEADER(common::IoContext& ctx, common::fio::StreamRecordReader& src, int& count) {
    skip_header(ctx, src, count);
}

}  // namespace pelgrin::tem_file
