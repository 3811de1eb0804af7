/*
 * Counts the channel columns of a column-name record and hands the count back as an integer and as
 * fixed-width text. GETNRCHN_BRIN walks the names from the blank-bounded CH1 onward and checks
 * that their numbers rise by one. GETNRCHN instead takes the ordinal of the last "CH" whose two
 * following characters read as a number. Each refusal prints its message and ends with
 * STOPONERROR.
 */
#include "pelgrin/tem_file/channel_columns.hpp"

#include <vector>

#include "common/fortran_io/fio.hpp"
#include "pelgrin/tem_file/messages.hpp"
#include "pelgrin/tem_file/reader_text.hpp"

namespace pelgrin::tem_file {

void GETNRCHN_BRIN(common::IoContext& ctx, const std::string& record,
                   std::string& CHANNELCOUNTACTIVE_STR, int& NCHNCOLS) {
    // The appended blank lets a name at the very end of the record match " CH1 " and end at a
    // blank like the others; without it the last name would have no blank after it and would not
    // be counted.
    const std::string STRINGFULL = txt::rtrim(record) + " ";
    // The blanks on both sides make PP match only as a whole name.
    if (STRINGFULL.find(" PP ") != std::string::npos) {
        msg::empty(ctx);
        msg::text(ctx, ">>>>> ERROR (GetNrChn_Brin@m_TemFile):");
        msg::text(ctx, "      An on-time channel was found (with negative delay time).");
        msg::text(ctx, "      Please delete this channel and associated data columns.");
        msg::empty(ctx);
        msg::leaving(ctx, 1);
        msg::empty(ctx);
        txt::STOPONERROR(ctx);
    }
    // U is the 0-based index of the blank before CH1, so a record that starts with CH1 in its
    // first column is refused.
    const std::size_t U = STRINGFULL.find(" CH1 ");
    if (U == std::string::npos) {
        msg::empty(ctx);
        msg::text(ctx, ">>>>> ERROR (GetNrChn_Brin@m_TemFile):");
        msg::text(ctx, "      Cannot find CH1 in data column header record.");
        msg::text(ctx, "      Reading from the following record:");
        msg::empty(ctx);
        msg::text(ctx, "      " + txt::rtrim(STRINGFULL));
        msg::empty(ctx);
        msg::text(ctx, "      If this is not the expected column header record then one");
        msg::text(ctx, "      reason could be that the TEM file is missing an ampersand");
        msg::text(ctx, "      continuation symbol \"&\" at the end of a header record.");
        msg::empty(ctx);
        msg::text(ctx, "      Please check your header records and data column names.");
        msg::empty(ctx);
        msg::text(ctx, "      Importing the TEM file into Maxwell may also help to indicate");
        msg::text(ctx, "      if there are any remaining problems in the TEM file.");
        msg::empty(ctx);
        msg::leaving(ctx, 1);
        msg::empty(ctx);
        txt::STOPONERROR(ctx);
    }

    NCHNCOLS = 0;
    float P = 0.0f;
    // remaining is cut from its own current start on each pass, so s is an offset into the
    // previous remaining, not into STRINGFULL.
    std::string_view remaining = STRINGFULL;
    std::size_t s = U + 1;  // 0-based start of the C of CH1
    // For "ID CH1 CH2 CH3 Z " the passes see "CH1 CH2 CH3 Z ", "CH2 CH3 Z ", "CH3 Z " and "Z ",
    // read 1, 2 and 3, then find no "CH", so NCHNCOLS is 3.
    for (;;) {
        remaining = s < remaining.size() ? remaining.substr(s) : std::string_view();
        const std::size_t d = remaining.find("CH");
        if (d == std::string_view::npos) break;
        // e is the first blank of remaining, which ends the current name; a name is taken only
        // when that blank lies after the found "CH".
        const std::size_t e = remaining.find(' ');
        std::string_view name;
        if (e != std::string_view::npos && e > d) name = remaining.substr(d, e - d);
        if (name.size() > 50) name = name.substr(0, 50);
        const std::string_view digits = name.size() > 2 ? name.substr(2) : std::string_view();
        float value = 0.0f;
        // The rest of the name is read as a float, so a name whose rest is not a number ends the
        // count instead of stopping the run.
        if (common::fio::listRead(digits, value) != common::fio::Ok) break;
        // Each number must be one more than the last, starting from 1: "CH1 CH3" stops the run
        // with 1 as the last correct number and 3 as the suspect one.
        if (value != P + 1.0f) {
            msg::empty(ctx);
            msg::text(ctx, ">>>>> ERROR (GetNrChn_Brin@m_TemFile):");
            msg::text(ctx, "      Channel columns header problem.");
            msg::text(ctx, "      At least one header name is not in incrementing numerical order;");
            msg::items(ctx, "      the last correct channel number read was :", P);
            msg::items(ctx, "      the channel number read next is suspect  :", value);
            msg::text(ctx, "      Please check your data column names.");
            msg::empty(ctx);
            msg::leaving(ctx, 1);
            msg::empty(ctx);
            txt::STOPONERROR(ctx);
        }
        ++NCHNCOLS;
        P += 1.0f;
        s = e + 1;
    }
    // I3 puts the count right-aligned in three columns, e.g. 12 as " 12".
    CHANNELCOUNTACTIVE_STR = common::fio::formatLine("(I3)", NCHNCOLS);
}

void GETNRCHN(common::IoContext& ctx, std::string& INSTR, std::string& NrChnStr, int& NrChnInt) {
    // The upper-cased record is written back to INSTR, so the caller sees it changed.
    INSTR = txt::TOUPPERCASE(INSTR);
    // Here "PP" is found anywhere in the record, not only as a whole name.
    if (txt::SEARCHSTR(INSTR, "PP") > 0) {
        msg::empty(ctx);
        msg::text(ctx, ">>>>> ERROR (GetNrChn@m_TemFile):");
        msg::text(ctx, "      An on-time channel was found (negative delay time).");
        msg::text(ctx, "      Please delete this channel and associated data columns.");
        msg::empty(ctx);
        msg::leaving(ctx, 1);
        msg::empty(ctx);
        txt::STOPONERROR(ctx);
    }
    // Start positions (from 1) of every "CH", at most 999.
    const std::string s = txt::rtrim(INSTR);
    std::vector<int> idx;
    common::text::SEARCHALLSTR(idx, s, "CH");
    if (idx.size() > 999) idx.resize(999);
    if (idx.empty()) {
        msg::empty(ctx);
        msg::text(ctx, ">>>>> ERROR (GetNrChn@m_TemFile):");
        msg::text(ctx, "      Could not determine first channel column in column id");
        msg::text(ctx, "Record was " + s);
        msg::empty(ctx);
        msg::leaving(ctx, 1);
        msg::empty(ctx);
        txt::STOPONERROR(ctx);
    }
    // The names before the first "CH" are counted with their delimiter (TAB, else blank,
    // else comma); the count itself is not used.
    {
        // idx holds 1-based positions, so this is the text before the first "CH"; it is empty when
        // the record starts with it.
        const std::string head = s.substr(0, std::size_t(idx[0]) - 1);
        std::string_view D = ",";
        if (head.find('\t') != std::string::npos)
            D = "\t";
        else if (head.find(' ') != std::string::npos)
            D = " ";
        (void)common::text::NUMBEROFWORDS(ctx, head, D);
    }
    NrChnInt = 0;
    for (std::size_t k = 0; k < idx.size(); ++k) {
        // idx[k]+1 is the 0-based index just after "CH", so two holds the two characters that
        // follow it, fewer at the end of the record.
        const std::string two = s.substr(std::size_t(idx[k]) + 1, 2);
        int n = 0;
        if (common::fio::readFormatted(std::string_view(two), "(I2)", n) == common::fio::Ok)
            NrChnInt = int(k + 1);
    }
    NrChnStr = common::fio::formatLine("(I2)", NrChnInt);
}

}  // namespace pelgrin::tem_file
