/*
 * Reads a TEM file header through the channel and turns it into the header and survey records of
 * the reader state. Three records are read in order: the title, the keyword/value record and the
 * column names. Any times record met before or between them is handed to READTIMESSTRING; when
 * none is met, the two times records are read after the column names. The keyword values feed the
 * receiver area, the data units and the configuration, and the column names give the channel
 * columns, which must match the delay times. The window CHA..CHB then picks the times and widths
 * kept, and every failed check ends in close_error.
 */
#include "pelgrin/tem_file/tem_header.hpp"

#include <algorithm>
#include <limits>

#include "pelgrin/tem_file/channel_columns.hpp"
#include "pelgrin/tem_file/channel_times.hpp"
#include "pelgrin/tem_file/data_units.hpp"
#include "pelgrin/tem_file/messages.hpp"
#include "pelgrin/tem_file/survey_config.hpp"
#include "pelgrin/tem_file/reader_text.hpp"

namespace pelgrin::tem_file {

namespace {

// A record counts as a times record wherever "/TIME" appears in it, not only at its start.
bool is_times_record(const std::string& rec) { return rec.find("/TIME") != std::string::npos; }

void comma_warning(common::IoContext& ctx, int commas) {
    msg::empty(ctx);
    msg::text(ctx, ">>>>> WARNING : ");
    msg::text(ctx, "      Commas were detected in the header record(s).");
    msg::items(ctx, "      The number of commas detected here is:", commas);
    msg::text(ctx, "      Some TEM files have a comma included in comment");
    msg::text(ctx, "      parameters like Date or Client; a typical example is");
    msg::text(ctx, "      \"DATE:9th_Feb,2010\" and these are handled correctly.");
    msg::empty(ctx);
    msg::text(ctx, "      *However* commas may also be used as parameter separators");
    msg::text(ctx, "      so a header record can then look something like;");
    msg::text(ctx, "      \"UNITS:(pV/A),CURRENT:10.0,DATATYPE:TEM,RECEIVER:UTEM\"");
    msg::empty(ctx);
    msg::text(ctx, "      If any of these parameter separator commas are present then");
    msg::text(ctx, "      Pelgrin will have difficulty distinguishing them from commas");
    msg::text(ctx, "      that are used in actual comment parameters like DATE.");
    msg::empty(ctx);
    msg::text(ctx, "      If Pelgrin reports an error below about its inability to");
    msg::text(ctx, "      determine a parameter (eg. survey configuration) it may be");
    msg::text(ctx, "      because parameter separator commas have been used.");
    msg::text(ctx, "      If this happens then you should edit the TEM file and replace");
    msg::text(ctx, "      the parameter separator commas by spaces, then re-run Pelgrin.");
    msg::empty(ctx);
    msg::empty(ctx);
}

// Closing lines of the header errors: an empty line, "Leaving now..." with two line feeds,
// an empty line, the fatal exit.
[[noreturn]] void close_error(common::IoContext& ctx) {
    msg::empty(ctx);
    msg::leaving(ctx, 2);
    msg::empty(ctx);
    txt::STOPONERROR(ctx);
}

void window_head(common::IoContext& ctx) {
    msg::empty(ctx);
    msg::text(ctx, ">>>>> ERROR (getTemHeader@m_TemFile): ");
}

std::string channel_note(const char* head, int ch, double time) {
    const float ms = float(time) * 1000.0f;
    return txt::rtrim(common::fio::formatLine("(A,I4,A,F10.5,A)", std::string(head), ch,
                                              std::string("      ("), ms, std::string(" ms)")));
}

}  // namespace

void GETTEMHEADER(common::IoContext& ctx, ReaderState& st, TemFileChannel& ch,
                  const std::string& fileName, bool& UTEM, int& CHA, int& CHB, int& NRCOLHEADERS,
                  std::string& DATATYPE, double& largestRxArea) {
    std::string rec;
    int commas = 0;
    int NTIMESREC = 0;
    bool TIMESARESTARTENDYN = false;
    std::string CHNTIMESSTR, CHNWIDTHSTR;
    UTEM = false;

    // GETHEADERLINE updates commas through its reference argument, so by the time of the check
    // after the second read the count is whatever the reads so far have left.
    auto read = [&] { GETHEADERLINE(ctx, ch, fileName, rec, commas); };
    auto pass_on = [&] {
        READTIMESSTRING(ctx, rec, CHNTIMESSTR, CHNWIDTHSTR, NTIMESREC, TIMESARESTARTENDYN);
    };

    // Title, after any times records.
    read();
    // The same skip loop follows each of the three header reads, so times records may come before
    // the title, the keyword record or the column names.
    while (is_times_record(rec)) {
        pass_on();
        read();
    }
    TEM_TEXT_RECORD text;
    text.TITLESTR = rec;

    // Keyword/value record.
    read();
    // The warning is shown only when the record just read is the keyword record itself, not a
    // times record ahead of it.
    if (!is_times_record(rec) && commas > 0) comma_warning(ctx, commas);
    while (is_times_record(rec)) {
        pass_on();
        read();
    }
    static const char* const utemMarks[] = {"INSTRUMENT:UTEM", "TXWAVEFORM:UTEM", "RECEIVER:UTEM"};
    // Every mark found prints its own info line, and any one of them sets UTEM.
    for (const char* mark : utemMarks)
        if (rec.find(mark) != std::string::npos) {
            msg::text(ctx, std::string(" info: UTEM detected; ") + "\"" + mark + "\"");
            UTEM = true;
        }
    if (UTEM) {
        msg::text(ctx, " info: UTEM data will be treated as Teslas not Volts");
        msg::empty(ctx);
    }
    GETHEADERVALUES(ctx, fileName, txt::ltrim(rec), text.TEMVALS);

    // Column-name record.
    read();
    while (is_times_record(rec)) {
        pass_on();
        read();
    }
    text.COLNDEFSSTR = txt::TOUPPERCASE(txt::ltrim(rec));

    // With no times record among the header records, exactly two are expected next; if only one
    // was met earlier, nothing more is read and the count check below stops.
    if (NTIMESREC == 0) {
        read();
        pass_on();
        read();
        pass_on();
    }
    if (NTIMESREC != 2) {
        msg::empty(ctx);
        msg::text(ctx, ">>>>> ERROR (GetTemHeader@m_TemFile):");
        msg::text(ctx, "      At least one time record not found amongst headers");
        close_error(ctx);
    }
    // Start/end times are converted here, before GETCHANNELS parses CHNTIMESSTR and CHNWIDTHSTR
    // into numbers.
    if (TIMESARESTARTENDYN) CONVERTTIMESFROMSTARTEND(ctx, fileName, CHNTIMESSTR, CHNWIDTHSTR);

    {
        // COLNDEFS is split before tabs and commas are replaced, so only blanks separate its
        // words. For "X  Y CH1 CH2" the words are X, Y, CH1 and CH2, and a record of a single word
        // gives an empty list.
        const std::vector<std::string> words = txt::SPLITSTRING(text.COLNDEFSSTR, ' ');
        text.COLNDEFS.resize(std::ptrdiff_t(words.size()));
        for (std::size_t i = 0; i < words.size(); ++i) text.COLNDEFS(std::ptrdiff_t(i) + 1) = words[i];
    }
    txt::REPLACETABSWITHSPACES(text.COLNDEFSSTR);
    int commasInNames = 0;
    txt::REPLACECOMMASWITHSPACES(text.COLNDEFSSTR, commasInNames);
    txt::REPLACEMULTISPACESWITHONESPACE(text.COLNDEFSSTR);
    text.COLNDEFSSTR = txt::rtrim(text.COLNDEFSSTR);
    // After the blanks are collapsed, the word count is one more than the blanks: "X Y CH1 CH2"
    // has three blanks, giving 4.
    NRCOLHEADERS = 1 + txt::COUNTCHARINSTRING(text.COLNDEFSSTR, ' ');

    common::Array1<double> area;
    GETRXAREA(ctx, st.SUPPRESSINFO, text.TEMVALS, area);
    // Starting at minus infinity makes the first area the maximum; an empty area list leaves minus
    // infinity.
    largestRxArea = -std::numeric_limits<double>::infinity();
    for (double a : area) largestRxArea = std::max(largestRxArea, a);

    common::Array1<double> CONV_FACTOR;
    double TIMEPOWER = -1.0;
    std::string DATA_UNIT;
    GETDATAUNITS(ctx, st, text.TEMVALS, text.COLNDEFS, CONV_FACTOR, TIMEPOWER, UTEM, DATA_UNIT,
                 DATATYPE);

    std::string countText;
    int NCHNCOLS = 0;
    GETNRCHN_BRIN(ctx, text.COLNDEFSSTR, countText, NCHNCOLS);

    common::Array1<double> TMPTIMES, TMPWIDTH;
    GETCHANNELS(ctx, CHNTIMESSTR, TMPTIMES);
    GETCHANNELS(ctx, CHNWIDTHSTR, TMPWIDTH);

    TEM_CHANNEL_RECORD chn;
    // FINDSTRELEMENT returns the 1-based word position, or -1 when no column is named CH1, which
    // the check below treats as fatal.
    chn.FIRSTCHNCOL = txt::FINDSTRELEMENT(text.COLNDEFS, "CH1");
    if (chn.FIRSTCHNCOL <= 0) {
        msg::empty(ctx);
        msg::text(ctx, ">>>>> ERROR (GetTemHeader@m_TemFile):");
        msg::text(ctx, "      Could not find start of channel data columns");
        close_error(ctx);
    }
    const int ntimes = int(TMPTIMES.size());
    if (NCHNCOLS != ntimes) {
        msg::empty(ctx);
        msg::text(ctx, ">>>>> ERROR (GetTemHeader@m_TemFile):");
        msg::text(ctx, "      Inconsistency for number of channels");
        msg::text(ctx, "      Number of channel-columns not equal to number of delay times");
        msg::items(ctx, "      no. columns =", NCHNCOLS);
        msg::items(ctx, "      no. times   =", ntimes);
        close_error(ctx);
    }
    // Guard: every selected channel needs its width.
    if (TMPWIDTH.size() < TMPTIMES.size()) {
        msg::empty(ctx);
        msg::text(ctx, ">>>>> ERROR (GetTemHeader@m_TemFile):");
        msg::text(ctx, "      Inconsistency for number of channels");
        msg::text(ctx, "      Number of channel widths less than number of delay times");
        msg::items(ctx, "      no. widths  =", int(TMPWIDTH.size()));
        msg::items(ctx, "      no. times   =", ntimes);
        close_error(ctx);
    }
    if (!st.SUPPRESSINFO) {
        msg::empty(ctx);
        msg::items(ctx, "no. channel times on TEM file =", ntimes);
    }

    // Channel window.
    chn.FIRSTCHNNEGATIVEYN = ntimes > 0 && TMPTIMES(1) < 0.0;
    const bool negative = chn.FIRSTCHNNEGATIVEYN;
    if ((CHA == 0 || CHA == 1) && negative) {
        msg::empty(ctx);
        msg::text(ctx, " info: First channel will be excluded due to a negative delay time.");
        msg::text(ctx, "       (eg. it may be an on-time channel).");
    }
    // A zero CHA or CHB stands for the first or last channel of the file.
    if (CHA == 0) CHA = 1;
    if (CHB == 0) CHB = NCHNCOLS;
    if (CHB < 1) {
        window_head(ctx);
        msg::items(ctx, "      Last channel to be processed", CHB);
        msg::text(ctx, "      is less than 1");
        close_error(ctx);
    }
    if (CHB < CHA) {
        window_head(ctx);
        msg::items(ctx, "      Last  channel to be processed", CHB);
        msg::text(ctx, "      is less than");
        msg::items(ctx, "      First channel to be processed", CHA);
        close_error(ctx);
    }
    if (CHB > NCHNCOLS) {
        window_head(ctx);
        msg::items(ctx, "      Last channel to be processed", CHB);
        msg::text(ctx, "      is greater than");
        msg::text(ctx, "      the the number of channels on the TEM file.");
        close_error(ctx);
    }
    chn.NCHN = CHB;
    // A window starting past channel 1, or a negative first time, shifts the first data column and
    // shortens the count. For CHA=5, CHB=12 the count is 12-4=8 channels from column CH1+4. For
    // CHA=0 and CHB=0 with 20 channels and a negative first time, CHA becomes 2, leaving 19
    // channels from CH2.
    if (CHA > 1 || negative) {
        CHA = std::max(CHA, 2);
        chn.FIRSTCHNCOL += CHA - 1;
        chn.NCHN -= CHA - 1;
    }
    // Guards: a window that starts before the first channel or holds no channel.
    if (CHA < 1) {
        window_head(ctx);
        msg::items(ctx, "      First channel to be processed", CHA);
        msg::text(ctx, "      is less than 1");
        close_error(ctx);
    }
    if (chn.NCHN < 1) {
        window_head(ctx);
        msg::items(ctx, "      Last  channel to be processed", CHB);
        msg::text(ctx, "      is less than");
        msg::items(ctx, "      First channel to be processed", CHA);
        close_error(ctx);
    }
    // "(I3.3)" writes the count as three zero-padded digits, so 19 becomes "019".
    chn.CHANNELCOUNTACTIVE_STR = common::fio::formatLine("(I3.3)", chn.NCHN);

    chn.CHNTIMES.resize(chn.NCHN);
    chn.CHNWDTHS.resize(chn.NCHN);
    for (int i = 1; i <= chn.NCHN; ++i) {
        // Window channel i is file channel CHA+i-1, so with CHA=2, window channel 1 takes the
        // second time and width.
        chn.CHNTIMES(i) = TMPTIMES(CHA + i - 1);
        chn.CHNWDTHS(i) = TMPWIDTH(CHA + i - 1);
    }
    if (!st.SUPPRESSINFO) {
        msg::empty(ctx);
        msg::text(ctx, channel_note(" info: First channel being used is :", CHA, chn.CHNTIMES(1)));
        msg::text(ctx, channel_note(" info: Last  channel being used is :", CHB, chn.CHNTIMES(chn.NCHN)));
        msg::empty(ctx);
    }
    // Any chosen channel with a time of zero or below stops the read, not only a negative one.
    for (int i = 1; i <= chn.NCHN; ++i)
        if (chn.CHNTIMES(i) <= 0.0) {
            msg::empty(ctx);
            msg::text(ctx, ">>>>> ERROR (GetTemHeader@m_TemFile):");
            msg::text(ctx, "      Negative delay times being encountered.");
            msg::text(ctx, "      Only CH1 may have a negative time.");
            msg::empty(ctx);
            msg::text(ctx, "      If there are other channels with negative delay times");
            msg::text(ctx, "      then re-run Pelgrin using the command line parameters");
            msg::text(ctx, "      CHA and/or CHB to exclude them from being processed.");
            msg::text(ctx, "         ( to list all command line parameters run the )");
            msg::text(ctx, "         ( command \"Pelgrin\" from a Command Window.    )");
            close_error(ctx);
        }

    std::string code;
    // GETCONFIGURATION reads text.TEMVALS, so text must not be moved into st.header until after
    // this call.
    GETCONFIGURATION(ctx, st.SUPPRESSINFO, code, text.TEMVALS);

    chn.CHNTIMESSTR = CHNTIMESSTR;
    chn.CHNWIDTHSTR = CHNWIDTHSTR;
    // Header and survey are replaced only after every check has passed, so a fatal stop earlier
    // leaves st.header and st.survey unchanged.
    st.header.text = std::move(text);
    st.header.channels = std::move(chn);
    SURVEY_SETTINGS survey;
    survey.CONFIGURATION = code;
    survey.TIMEPOWER = TIMEPOWER;
    survey.CONVFACTOR = CONV_FACTOR;
    st.survey = std::move(survey);
}

}  // namespace pelgrin::tem_file
