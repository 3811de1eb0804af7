/*
 * Reads the header of a TEM file one logical record at a time and turns a keyword/value record
 * into a table. GETHEADERLINE and GETHEADERLINETIMES pull physical records from a TemFileChannel
 * until one carries no "&", normalise and join them, then blank the marks. Each keeps its own last
 * normalised physical record and continuation flag in the channel. GETHEADERVALUES then fills the
 * 2 x N TEMVALS table from a joined record, and every failure prints an error block and stops the
 * run through txt::STOPONERROR.
 */
#include "pelgrin/tem_file/header_records.hpp"

#include "pelgrin/tem_file/messages.hpp"
#include "pelgrin/tem_file/reader_text.hpp"

namespace pelgrin::tem_file {

namespace {

// Prints the routine, IO status, file name and folder and the buffered record, then stops; the
// buffer is only set after a good read, so when the first read of a call fails it still holds a
// record from an earlier call.
[[noreturn]] void header_read_error(common::IoContext& ctx, const char* routine, int status,
                                    const std::string& fileName, const std::string& buffer) {
    msg::empty(ctx);
    msg::text(ctx, std::string(">>>>> ERROR (") + routine + "@m_TemFile):");
    msg::text(ctx, "      An IO error occurred when reading a header line.");
    msg::items(ctx, "      IO status is ", status);
    msg::fileAndPath(ctx, fileName);
    msg::text(ctx, "      (Last read record was):");
    msg::bare(ctx, txt::adjustl_trim(buffer));
    msg::empty(ctx);
    msg::leaving(ctx, 0);
    msg::empty(ctx);
    txt::STOPONERROR(ctx);
}

// Replaces every "&" of a joined record by a blank.
void blank_ampersands(std::string& rec) {
    for (char& c : rec)
        if (c == '&') c = ' ';
}

}  // namespace

void GETHEADERLINE(common::IoContext& ctx, TemFileChannel& ch, const std::string& fileName,
                   std::string& REC, int& commaCount) {
    // The continued record is assembled in a loop; the continuation flag lives in the channel.
    REC.clear();
    commaCount = 0;
    ch.continuation = false;
    for (;;) {
        std::string rec;
        const common::fio::Status st = ch.read(rec);
        if (st != common::fio::Ok) {
            ch.continuation = false;
            header_read_error(ctx, "getHeaderLine", int(st), fileName, ch.lineBuffer);
        }
        txt::REPLACETABSWITHSPACES(rec);
        txt::REPLACECOMMASWITHUNDERSCORES(rec, commaCount);
        txt::REPLACEMULTISPACESWITHONESPACE(rec);
        rec = txt::TOUPPERCASE(rec);
        ch.lineBuffer = rec;
        // Trailing blanks of the joined text are dropped before each new record is appended; the
        // "&" test below looks only at the new physical record, so a mark anywhere in it, not just
        // at its end, asks for one more record.
        REC = txt::rtrim(REC) + rec;
        if (rec.find('&') != std::string::npos) {
            ch.continuation = true;
            continue;
        }
        // Marks are blanked only once the record is complete: "A:1&" then "B:2" join to "A:1&B:2"
        // and become "A:1 B:2", so the two pairs stay apart for GETHEADERVALUES.
        if (ch.continuation) blank_ampersands(REC);
        ch.continuation = false;
        return;
    }
}

void GETHEADERLINETIMES(common::IoContext& ctx, TemFileChannel& ch, const std::string& fileName,
                        std::string& REC, bool& STARTENDYN) {
    REC.clear();
    ch.continuationTimes = false;
    for (;;) {
        std::string rec;
        const common::fio::Status st = ch.read(rec);
        if (st != common::fio::Ok) {
            ch.continuationTimes = false;
            header_read_error(ctx, "getHeaderLine", int(st), fileName, ch.lineBufferTimes);
        }
        int commas = 0;
        txt::REPLACETABSWITHSPACES(rec);
        txt::REPLACECOMMASWITHSPACES(rec, commas);
        txt::REPLACEMULTISPACESWITHONESPACE(rec);
        txt::REPLACESPACESWITHCOMMAS(rec);
        rec = txt::TOUPPERCASE(rec);
        ch.lineBufferTimes = rec;
        REC = txt::rtrim(REC) + rec;
        if (rec.find('&') != std::string::npos) {
            ch.continuationTimes = true;
            continue;
        }
        if (ch.continuationTimes) blank_ampersands(REC);
        ch.continuationTimes = false;
        break;
    }
    // STARTENDYN is only ever set here, never cleared, so the caller's earlier value stands when
    // neither keyword appears.
    if (REC.find("TIMESSTART") != std::string::npos || REC.find("TIMESEND") != std::string::npos)
        STARTENDYN = true;
    // The check runs on the whole joined record, so "(MS)" may stand on any of its physical
    // records.
    if (REC.find("(MS)") == std::string::npos) {
        msg::empty(ctx);
        msg::text(ctx, ">>>>> ERROR reading Times");
        msg::text(ctx, "      Times do not appear to be in milliseconds (MS).");
        msg::text(ctx, "      The record read contains the following;");
        msg::text(ctx, txt::rtrim(REC));
        msg::text(ctx, "      Please edit the data file, then re-run.");
        msg::empty(ctx);
        msg::text(ctx, "Leaving now...");
        txt::STOPONERROR(ctx);
    }
}

void GETHEADERVALUES(common::IoContext& ctx, const std::string& fileName, const std::string& REC,
                     common::Array2<std::string>& TEMVALS) {
    // Any earlier table is dropped first; the new size is set only after every pair has passed the
    // delimiter check.
    TEMVALS.release();
    const std::string rec = txt::rtrim(REC);
    // One delimiter serves the whole record and ":" wins whenever it appears anywhere: in
    // "UNITS:NT/S LINE=5" it is ":", so "LINE=5" fails the check below and the run stops; a record
    // with neither fails on its first item.
    char delim = 0;
    if (rec.find(':') != std::string::npos)
        delim = ':';
    else if (rec.find('=') != std::string::npos)
        delim = '=';

    const std::vector<std::string> PAIR = txt::SPLITSTRING(rec, ' ');
    if (PAIR.empty()) {
        msg::empty(ctx);
        msg::text(ctx, ">>>>> ERROR (getHeaderValues@m_TemFile):");
        msg::text(ctx, "      Could not determine header keywords.");
        msg::text(ctx, "Record read was: " + rec);
        msg::fileAndPath(ctx, fileName);
        msg::empty(ctx);
        msg::leaving(ctx, 0);
        msg::empty(ctx);
        txt::STOPONERROR(ctx);
    }
    const std::size_t N = PAIR.size();
    for (std::size_t k = 0; k < N; ++k) {
        const std::string ITEM = txt::rtrim(PAIR[k]);
        if (delim == 0 || ITEM.find(delim) == std::string::npos) {
            msg::empty(ctx);
            msg::text(ctx, ">>>>> ERROR (getHeaderValues@m_TemFile):");
            msg::text(ctx, "      Could not find a delimiter in a keyword:value pair of TEM header");
            msg::text(ctx, "      May be due to a superfluous comma or space or tab in a keyword:value.");
            std::string where = "Error occurred at or near: ";
            if (k > 0) where += txt::adjustl_trim(PAIR[k - 1]);
            where += txt::adjustl_trim(PAIR[k]);
            msg::text(ctx, where);
            msg::fileAndPath(ctx, fileName);
            msg::empty(ctx);
            msg::leaving(ctx, 0);
            msg::empty(ctx);
            txt::STOPONERROR(ctx);
        }
    }
    // Columns are counted from 1; a word that splits into nothing is skipped without advancing i,
    // so the unused columns stay blank at the end.
    TEMVALS.resize(2, std::ptrdiff_t(N), std::string());
    std::ptrdiff_t i = 1;
    for (std::size_t k = 0; k < N; ++k) {
        const std::vector<std::string> TEMP = txt::SPLITSTRING(PAIR[k], delim);
        if (TEMP.empty()) continue;
        TEMVALS(1, i) = txt::adjustl_trim(TEMP[0]);
        TEMVALS(2, i) = txt::adjustl_trim(TEMP[1]);
        ++i;
    }
}

}  // namespace pelgrin::tem_file
