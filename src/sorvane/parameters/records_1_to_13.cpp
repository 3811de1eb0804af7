/*
 * Reads records 1 to 13 of the parameter file in a fixed order: identifier, title, data file,
 * NVAR, column numbers, windows, data type, skip and lag, transmitter, pulse, mode and geometry.
 * Each record is stored in AEM_PARAMETERS and echoed to the log. The data file is opened once NVAR
 * is known. peek_data_file reads ahead for the data file name and rewinds, so it can run before
 * the log opens. read_records_1_to_13 then runs from record 1 and derives counts such as NCHNL and
 * IDCOL. check_records_1_to_13 uses those derived values, so it has to follow the read.
 */
#include "sorvane/parameters/records_1_to_13.hpp"

#include <array>
#include <cmath>
#include <filesystem>
#include <span>

#include "common/fortran_io/conversions.hpp"
#include "common/fortran_io/edit_format.hpp"
#include "common/fortran_io/free_form.hpp"
#include "common/text/case_conversion.hpp"
#include "common/text/console_lines.hpp"
#include "common/text/file_names.hpp"
#include "common/text/stop_on_error.hpp"
#include "common/text/text_basics.hpp"
#include "sorvane/parameters/record_reading.hpp"

namespace sorvane::parameters {

using common::fio::formatLine;
using common::fio::freeLine;
using common::fio::listRead;
using common::fio::Ok;
using common::text::say;
using common::text::sayAll;
using common::text::stopWith;
using common::text::trim_right;

namespace {

// The text cut or blank-padded to n characters.
std::string padded(std::string_view s, std::size_t n) {
    std::string t(s.substr(0, std::min(n, s.size())));
    // A string longer than n is cut and a shorter one is blank-padded, so "abc" with n = 5 gives
    // "abc  ".
    t.resize(n, ' ');
    return t;
}

// These two empty lines separate the echoes of successive records in the log.
void log_blank2(common::IoContext& ctx) {
    ctx.log.line("");
    ctx.log.line("");
}

// Record 5 taken in stages of 6, 7, 10, 12, 14 and 16 values, each reading the record
// again from its start; the first stage that fails ends them, and every value after the
// last complete stage is 0.
void read_column_numbers(common::IoContext& ctx, const std::string& rec, AEM_PARAMETERS& P) {
    // v stays all zero until a stage succeeds, so every column after the last complete stage ends
    // up as 0.
    std::array<int, 16> v{};
    int got = 0;
    // Take a record with 8 readable values: stages 6 and 7 succeed, stage 10 fails, so got = 7 and
    // values 8 to 16 are 0.
    for (int n : {6, 7, 10, 12, 14, 16}) {
        std::array<int, 16> t{};
        // A stage fails when the record holds fewer than n values or one of them does not read.
        // The partly filled t of a failing stage is discarded.
        if (listRead(rec, std::span<int>(t.data(), std::size_t(n))) != Ok) break;
        v = t;
        got = n;
    }
    // A record that cannot give even the first 6 values ends the run.
    if (got == 0)
        stopWith(ctx, {"", ">>>>> ERROR : Parameter file record 4 (column numbers).",
                       ">>>>> Insufficient parameters (should be at least 6),",
                       ">>>>> or unreadable numeric value present."});
    // Only 6 and 7 values raise a warning. Stages ending at 10, 12, 14 or 16 pass silently.
    if (got == 6)
        sayAll(ctx, {"", ">>>>> WARNING: Parameter file record 4 (column numbers)",
                     ">>>>> has a 7th value that is invalid. This may be due",
                     ">>>>> to use of an old parameter file, or may indicate",
                     ">>>>> a problem with parameters 7-10 in the new format.",
                     ">>>>> PROGRAM CONTINUING using only first 6 parameters.",
                     ">>>>> Note--> This means that the TxRL value cannot be",
                     ">>>>>         read and so RL and TxRL will be recorded",
                     ">>>>>         as 0.00 on the output CDI and XYZ files.", ""});
    if (got == 7)
        sayAll(ctx, {"", ">>>>> WARNING: Parameter file record 4 (column numbers)",
                     ">>>>> has value(s) 8,9 &/or 10 invalid. This may be due",
                     ">>>>> to use of an old parameter file, or may indicate",
                     ">>>>> a problem with parameters 8-10 in the new format.",
                     ">>>>> PROGRAM CONTINUING using only first 7 parameters.", ""});
    // The position in this list is the value's position in record 5: the 7th value is ITXRL and
    // the 16th is IDATF3.
    int* const field[16] = {&P.ILINE, &P.IX,    &P.IY,      &P.IALT, &P.IDATI,  &P.IDATF,  &P.ITXRL,  &P.IOFFX,
                            &P.IOFFZ, &P.ITXCRNT, &P.IDEM, &P.IRXALT, &P.IDATI2, &P.IDATF2, &P.IDATI3, &P.IDATF3};
    // All 16 fields are written, so a value the record does not reach replaces any earlier content
    // with 0.
    for (std::size_t i = 0; i < 16; ++i) *field[i] = v[i];
}

}  // namespace

namespace {

// The data file as named by its record, with a bare name beside the parameter file in a
// viewer launch.
std::string data_file_name(std::string_view record, std::string_view PARFILE, bool VIEWERLAUNCH) {
    // The folder of the parameter file is prepended only when both conditions hold: a viewer
    // launch, and a record with no slash or backslash. Otherwise the record is returned untrimmed.
    if (VIEWERLAUNCH && record.find_first_of("/\\") == std::string_view::npos) {
        const std::string_view par_name = trim_right(common::text::trim_left(PARFILE));
        return common::text::GETPATH(par_name) + std::string(trim_right(common::text::trim_left(record)));
    }
    return std::string(record);
}

}  // namespace

std::string peek_data_file(common::fio::RecordSource& par, std::string_view PARFILE, bool VIEWERLAUNCH) {
    std::string first, rec;
    std::string name;
    // With an identifier, the title lies between the first record and the data file record.
    // Without one, the first record is the title, so the next record names the data file.
    if (par.read(first) == Ok) {
        const std::string upper = common::text::TOUPPERCASE(trim_right(first));
        const bool id = upper.find("#KALV#") != std::string::npos || upper.find("#V3#") != std::string::npos;
        if ((!id || par.read(rec) == Ok) && par.read(rec) == Ok)
            name = std::string(trim_right(data_file_name(rec, PARFILE, VIEWERLAUNCH)));
    }
    // par is rewound even when a read failed, so read_records_1_to_13 always starts at record 1.
    par.rewind();
    return name;
}

void read_records_1_to_13(common::IoContext& ctx, common::fio::RecordSource& par, std::string_view PARFILE,
                          bool VIEWERLAUNCH, AEM_PARAMETERS& P, std::optional<common::fio::StreamRecordReader>& data) {
    // Record 1, identifier.
    std::string PARREC = next_record(ctx, par, "Id-flag");
    // The identifier test ignores case and trailing blanks, and accepts either tag anywhere in the
    // record.
    const std::string upper = common::text::TOUPPERCASE(trim_right(PARREC));
    P.IDFLAG = upper.find("#KALV#") != std::string::npos || upper.find("#V3#") != std::string::npos;
    if (P.IDFLAG) {
        ctx.log.line(trim_right(PARREC));
    } else {
        ctx.log.line("<this is not a #KALV# parameter file>");
        // Outside a viewer launch, a file without the identifier is still read, with its first
        // record taken as the title.
        if (VIEWERLAUNCH)
            stopWith(ctx, {"Error: Incorrect KALV parameter file",
                           "KALV parameter files must start with identifier #KALV#", "Sorvane stopped!", "", ""});
    }

    // Record 2, title (without an identifier the first record is the title).
    P.TITLE = padded(P.IDFLAG ? next_record(ctx, par, "Title") : PARREC, 80);
    // The title is exactly 80 characters after padded, so this echo line is 81 characters.
    ctx.log.line(" " + P.TITLE);

    // Record 3, data file.
    P.DATAFILE = next_record(ctx, par, "Data file");
    // The tab is tested before any path is joined. The reported position is 1-based, so a tab at
    // index 4 shows as 5.
    if (const std::size_t tab = P.DATAFILE.find('\t'); tab != std::string::npos) {
        sayAll(ctx, {"", ">>>>> ERROR: the input data filename specified in your",
                     "      parameter file contains a hard <tab> character.",
                     "      This is not an accepted character in a filename."});
        ctx.console.line(freeLine("      It occurs at character position", int(tab) + 1));
        stopWith(ctx, {"      Edit your parameter file and remove the tab(s),", "      then run Sorvane again.", "",
                       "Sorvane stopped!", ""});
    }
    if (VIEWERLAUNCH && P.DATAFILE.find_first_of("/\\") == std::string::npos) {
        // A bare name lies beside the parameter file.
        P.DATAFILE = data_file_name(P.DATAFILE, PARFILE, VIEWERLAUNCH);
        std::error_code ec;
        // With an error_code, a filesystem failure counts as "not found" and stops the run instead
        // of throwing.
        if (!std::filesystem::exists(P.DATAFILE, ec)) {
            ctx.console.line(" Error: cannot find DATA file " + std::string(trim_right(P.DATAFILE)));
            stopWith(ctx, {"", "Sorvane stopped!", ""});
        }
    }

    // Record 4, values per data record.
    PARREC = next_record(ctx, par, "Nvar");
    {
        const common::fio::Status s = listRead(PARREC, P.NVAR);
        // A non-numeric NVAR gets the program's own message. A record with no value at all falls
        // to too_few_values.
        if (s == common::fio::BadValue)
            stopWith(ctx, {"", ">>>>> ERROR reading NVAR from parameter file.", ">>>>>       Check the PAR file:",
                           ">>>>>       You may have an incorrect version identifier on the first record,",
                           ">>>>>       or too many records before the NVAR record.", ">>>>>"});
        if (s != Ok) too_few_values(ctx, par, "Nvar");
    }
    // A negative NVAR marks binary input and skips the MAXCOL limit. check_records_1_to_13 then
    // refuses such input.
    P.BDBINPUT = P.NVAR < 0;
    if (!P.BDBINPUT && P.NVAR > MAXCOL)
        stopWith(ctx, {"", ">>>>> ERROR : Maximum number of data columns exceeded.",
                       common::text::freeText(">>>>>         You have specified : ", P.NVAR),
                       common::text::freeText(">>>>>         Program limit is   : ", MAXCOL), ">>>>>"});
    // The record keeps its trailing blanks, so they are trimmed before the name is opened.
    const std::string dataName(trim_right(P.DATAFILE));
    data = common::fio::StreamRecordReader::open(dataName, ctx);
    if (!data) stopWith(ctx, {"Error: could not open the data file for reading: " + dataName, "Sorvane stopped!", ""});
    // A failed read of the data file ends the run as the program's other fatal errors do.
    common::IoContext* console = &ctx;
    data->onReadError([console](const std::vector<std::string>& lines) {
        for (const auto& l : lines) console->console.line(l);
        stopWith(*console, {"Sorvane stopped!", ""});
    });

    // Record 5, column numbers.
    PARREC = next_record(ctx, par, "Line,X,Y,Alt,Dati1,Datf1,Trxl,Offx,Offz,Txc");
    // Record 5 fills all 16 column fields, including the component blocks IDATI2 to IDATF3.
    read_column_numbers(ctx, PARREC, P);
    struct Optional {
        int* column;
        const char *first, *secondConsole, *secondLog;
    } const optional[] = {
        {&P.ITXRL, "ITXRL column number exceeds maximum specified column.",
         "Tx RL data presumed absent: ITXRL set to zero", "Tx RL data presumed absent: ITXRL set to zero"},
        {&P.IOFFX, "IOffX column number exceeds maximum specified column.",
         "Horizontal Tx-Rx offset data presumed absent: IOFFX set to zero",
         "Horizontal Tx-Rx offset data presumed absent: IOFFX set to zero"},
        {&P.IOFFZ, "IOffZ column number exceeds maximum specified column.",
         "Vertical   Tx-Rx offset data presumed absent: IOFFZ set to zero",
         "Vertical   Tx-Rx offset data presumed absent: IOFFZ set to zero"},
        {&P.ITXCRNT, "ITxCrnt column number exceeds maximum specified column.",
         "Tx current data presumed absent ITxCrnt set to zero", "Tx current data presumed absent: ITxCrnt set to zero"},
    };
    for (const auto& o : optional) {
        // A column equal to NVAR is kept. A larger one, such as ITXRL = 12 with NVAR = 10, becomes
        // 0, which check_records_1_to_13 treats as absent.
        if (*o.column <= P.NVAR) continue;
        *o.column = 0;
        sayAll(ctx, {"", ">>>>>WARNING :", o.first, o.secondConsole});
        ctx.log.line(common::text::listText(o.first));
        ctx.log.line(common::text::listText(o.secondLog));
    }
    // The test sees ITXCRNT after the zeroing above, so the note appears only for a column within
    // NVAR.
    if (P.ITXCRNT > 0)
        sayAll(ctx, {"", "NOTE : The parameter file specifies that a data column",
                     "       exists containing the Tx current at each station.",
                     "       At present it is only valid to use this option",
                     "       for Hoistem data. IF THIS IS NOT HOISTEM DATA",
                     "       then please abort now and reset the parameter for",
                     "       Tx current column number to 0, then re-run.", ""});

    // Record 6, line window.
    PARREC = next_record(ctx, par, "Lmin, Lmax");
    read_values(ctx, par, PARREC, "Lmin, Lmax", ">>>>> ERROR: could not read Record 6 (Lmin, Lmax)", P.LMIN, P.LMAX);
    log_blank2(ctx);
    ctx.log.line(formatLine("(A,I8,A,I8)", " LMIN =", P.LMIN, "  LMAX =", P.LMAX));

    // Record 7, coordinate window.
    PARREC = next_record(ctx, par, "Xmin,Xmax,Ymin,Ymax");
    read_values(ctx, par, PARREC, "Xmin,Xmax,Ymin,Ymax", ">>>>> ERROR: could not read Record 7 (Xmin,Xmax,Ymin,Ymax)",
                P.XMIN, P.XMAX, P.YMIN, P.YMAX);
    log_blank2(ctx);
    ctx.log.line(formatLine("(A,E14.7,A,E14.7,A,E14.7,A,E14.7)", " XMIN =", P.XMIN, "  XMAX =", P.XMAX, "  YMIN =",
                            P.YMIN, "  YMAX =", P.YMAX));

    // Record 8, data type and the optional conversion factor.
    PARREC = next_record(ctx, par, "Idat, ConversionFactor");
    // IDAT is read with its factor first. If that fails, IDAT alone is read again from the
    // record's start, so "2" or "2 x" both give IDAT = 2.
    if (listRead(PARREC, P.IDAT, P.CONVERSIONFACTOR) != Ok) {
        const common::fio::Status s = listRead(PARREC, P.IDAT);
        if (s == common::fio::BadValue)
            stopWith(ctx, {"", ">>>>> ERROR: Parameter file read error;", "      Parameter IDAT on record number 7.",
                           "      Edit your parameter file,", "      then run Sorvane again.", ""});
        if (s != Ok) too_few_values(ctx, par, "Idat, ConversionFactor");
        // A factor that is missing or unreadable becomes 1.0. Any partial value from the failed
        // read is overwritten.
        P.CONVERSIONFACTOR = 1.0;
    }
    // A factor that reads but is not finite is refused, not replaced by 1.
    if (common::fio::require_finite(P.CONVERSIONFACTOR) != Ok)
        read_error(ctx, ">>>>> ERROR: could not read Record 8 (Idat, ConversionFactor)");
    log_blank2(ctx);
    // I2 fits IDAT from -9 to 99; the format decides how wider values are shown.
    ctx.log.line(formatLine("(A,I2)", " IDAT =", P.IDAT));

    // Record 9, skip and lag.
    PARREC = next_record(ctx, par, "Nskip, PosLag");
    read_values(ctx, par, PARREC, "Nskip, PosLag", ">>>>> ERROR: could not read Record 9 (Nskip, PosLag)", P.NSKIP,
                P.POSLAG);
    log_blank2(ctx);
    ctx.log.line(formatLine("(A,I4,A,I2)", " NSKIP =", P.NSKIP, "  POSLAG =", P.POSLAG));

    // Record 10, transmitter.
    PARREC = next_record(ctx, par, "TxFreq,TxMom,RxArea");
    read_values(ctx, par, PARREC, "TxFreq,TxMom,RxArea", ">>>>> ERROR: could not read Record 10 (TxFreq,TxMom,RxArea)",
                P.TXFREQ, P.TXMOMI, P.RXAREA);
    // The time between successive pulses, echoed only: the frequency enters no calculation,
    // so any finite value is taken. One that is not positive, or so small that the period
    // has no single-precision value, derives no period (the log never holds an infinite or
    // negative one).
    const bool positive = P.TXFREQ > 0.0f;
    // With TXFREQ = 25 Hz the period is 0.5 / 25 = 0.02 s.
    const float period = positive ? 0.5f / P.TXFREQ : 0.0f;
    log_blank2(ctx);
    ctx.log.line(formatLine("(A,F6.2,A,E13.6,A,E13.6)", " TXFREQ =", P.TXFREQ, " (Hz)  TXMOMi =", P.TXMOMI,
                            "  RXAREA =", P.RXAREA));
    ctx.log.line(freeLine(" "));
    // A tiny positive frequency such as 1e-39 makes the quotient infinite in single precision,
    // which takes the "too small" branch.
    if (positive && std::isfinite(period))
        ctx.log.line(freeLine(" PERIOD (time between successive pulses) = ", period, " s"));
    else
        ctx.log.line(freeLine(std::string(" PERIOD (time between successive pulses): not derived, TXFREQ is ") +
                              (positive ? "too small" : "not positive")));

    // Record 11, pulse and system.
    PARREC = next_record(ctx, par, "Pulse, Istep");
    read_values(ctx, par, PARREC, "Pulse, Istep", ">>>>> ERROR: could not read Record 11 (Pulse, Istep)", P.PULSE,
                P.ISTEP);
    log_blank2(ctx);
    ctx.log.line(formatLine("(A,F8.1,A,I2)", " PULSE =", P.PULSE, " micro.s     ISTEP =", P.ISTEP));
    // Only ISTEP from -5 to -1 gives ITXTYPE 2. Zero, positive values and values below -5 all give
    // 3.
    P.ITXTYPE = (P.ISTEP >= -5 && P.ISTEP <= -1) ? 2 : 3;
    // ISTEP = -2 only prints this message, and the reading goes on.
    if (P.ISTEP == -2)
        sayAll(ctx, {"", "", "ISTEP = -2 is an invalid value for this parameter.",
                     "Fix your parameter file and re-run Sorvane.", "", ""});

    // Record 12, component mode.
    PARREC = next_record(ctx, par, "Mode");
    read_values(ctx, par, PARREC, "Mode", ">>>>> ERROR: could not read Record 12 (Mode)", P.MODE);
    // These three modes are the ones logged as X- and Z-components. The same set is required for a
    // second component block in check_records_1_to_13.
    const bool xz = P.MODE == 3 || P.MODE == -3 || P.MODE == 32;
    // A second or third component block allows only modes 3, -3, 32 or 0.
    if ((P.IDATI2 > 0 || P.IDATI3 > 0) && !(xz || P.MODE == 0))
        stopWith(ctx, {"", ">>>>> ERROR: invalid MODE setting",
                       "       MODE must be either 3, 32, or 0 for multi-channel processing"});
    log_blank2(ctx);
    // Any mode not listed here falls into the total-field heading, including MODE 0 and the
    // unknown modes that check_records_1_to_13 later refuses.
    if (P.MODE == 1 || P.MODE == -1 || P.MODE == 12)
        ctx.log.line(" HORIZONTAL-AXIS RECEIVER");
    else if (P.MODE == 2 || P.MODE == -2 || P.MODE == 20 || P.MODE == 22)
        ctx.log.line(" VERTICAL-AXIS RECEIVER");
    else if (xz)
        ctx.log.line(P.IDATI3 > 0 ? " X-, Y- & Z-CMPTS" : " BOTH X- & Z-CMPTS");
    else
        ctx.log.line(P.IDATI3 > 0 ? " 3-CMPT TOTAL FIELD" : " 2-CMPT TOTAL FIELD (X- & Z-CMPTS)");
    // The note is written to the log and then to the console, each preceded by a blank line.
    if ((P.MODE == 1 || P.MODE == -1) && P.ISTEP < 0 && P.ISTEP != -4) {
        for (common::LineSink* sink : {&ctx.log, &ctx.console}) {
            sink->line(freeLine(" "));
            sink->line(freeLine("**** x-component not available for central loop geometry "));
        }
    }

    // Record 13, geometry.
    PARREC = next_record(ctx, par, "X0,Del0,Alt0");
    read_values(ctx, par, PARREC, "X0,Del0,Alt0", ">>>>> ERROR: could not read Record 13 (X0,Del0,Alt0)", P.X0,
                P.DEL0, P.ALT0);

    // Derived values, in this order (the later rule wins). The offset in whole metres must
    // have an integer part: a value beyond 32 bits is a bad value of record 13.
    auto whole_metres = [&](float v) {
        // int_checked gives no value outside the 32-bit range. read_error then ends the run, so *n
        // is reached only when a value is present.
        const std::optional<int32_t> n = common::fio::int_checked(double(v));
        if (!n) read_error(ctx, ">>>>> ERROR: could not read Record 13 (X0,Del0,Alt0)");
        return *n;
    };
    // ISTEP -5 and -4 take the offset from ALT0, -3 to -1 give 0, and every other ISTEP takes it
    // from X0. The first branch must stay first, because -5 and -4 also lie in the second range.
    if (P.ISTEP == -5 || P.ISTEP == -4)
        P.OFFSET = whole_metres(P.ALT0);
    else if (P.ISTEP >= -5 && P.ISTEP <= -1)
        P.OFFSET = 0;
    else
        P.OFFSET = whole_metres(P.X0);
    // IDATI = 11 and IDATF = 40 give 30 channels. Nothing bounds the count here;
    // check_records_1_to_13 refuses counts outside 1 to MAXCHN.
    P.NCHNL = P.IDATF - P.IDATI + 1;
    // The count follows the highest block start that is positive: IDATI3 > 0 gives 3 even without
    // checking IDATI2, which the later checks require.
    P.NCMPT = P.IDATI3 > 0 ? 3 : (P.IDATI2 > 0 ? 2 : 1);
    // MODE 0 keeps the block count in NCMPT0 and then processes a single component.
    if (P.MODE == 0) {
        P.NCMPT0 = P.NCMPT;
        P.NCMPT = 1;
    }
    // Integer division: 30 channels give 10, and 31 also give 10.
    P.NTGMIN = P.NCHNL / 3;
    // The blocks are stored in order 1, 2, 3, which check_records_1_to_13 relies on when naming
    // them.
    P.IDCOL = {P.IDATI, P.IDATI2, P.IDATI3};
}

void check_records_1_to_13(common::IoContext& ctx, std::string_view PARFILE, const AEM_PARAMETERS& P) {
    const std::string file(PARFILE);
    // stopWith ends the run, so the first failing check is the only one reported.
    auto refuse = [&](const std::string& text) { stopWith(ctx, {"", text, "Sorvane stopped!", ""}); };
    if (P.BDBINPUT)
        refuse(">>>>> ERROR: binary (BDB) data input (NVAR < 0) is not supported; give a Geosoft XYZ text file.");

    // The channel arrays hold 150 channels; a data record at most 500 values.
    if (P.NCHNL < 1 || P.NCHNL > MAXCHN)
        refuse(">>>>> ERROR: " + std::to_string(P.NCHNL) + " channels (IDATF - IDATI + 1) in parameter file " + file +
               "; the limit is 1 to " + std::to_string(MAXCHN) + ".");
    struct Column {
        const char* name;
        int value;
        bool optional;
    } const columns[] = {{"ILINE", P.ILINE, false},   {"IX", P.IX, false},       {"IY", P.IY, false},
                         {"IALT", P.IALT, true},      {"ITXRL", P.ITXRL, true},  {"IOFFX", P.IOFFX, true},
                         {"IOFFZ", P.IOFFZ, true},    {"ITXCRNT", P.ITXCRNT, true}, {"IDEM", P.IDEM, true},
                         {"IRXALT", P.IRXALT, true}};
    // Required columns must lie in 1 to MAXCOL. An optional column of 0 is skipped, but a negative
    // one is refused.
    for (const auto& c : columns) {
        if (c.optional && c.value == 0) continue;
        if (c.value < 1 || c.value > MAXCOL)
            refuse(">>>>> ERROR: column " + std::string(c.name) + " = " + std::to_string(c.value) +
                   " in parameter file " + file + " lies outside 1 to " + std::to_string(MAXCOL) +
                   (c.optional ? " (0: absent)." : "."));
    }
    if (P.IDATI3 > 0 && P.IDATI2 <= 0)
        refuse(">>>>> ERROR: a third component block (IDATI3) without a second (IDATI2) in parameter file " + file +
               ".");
    const char* const blockName[3] = {"IDATI", "IDATI2", "IDATI3"};
    // The first block is always checked, even when IDATI is 0 or negative. Blocks 2 and 3 are
    // checked only when their start is positive. For example, IDATI2 = 480 with 30 channels ends
    // at column 509 and is refused against a limit of 500.
    for (int k = 0; k < 3; ++k) {
        const int first = P.IDCOL[std::size_t(k)];
        if (k > 0 && first <= 0) continue;
        const int last = first + P.NCHNL - 1;
        if (first < 1 || last > MAXCOL)
            refuse(">>>>> ERROR: channel columns " + std::to_string(first) + " to " + std::to_string(last) + " (" +
                   blockName[k] + ") in parameter file " + file + " lie outside 1 to " + std::to_string(MAXCOL) + ".");
    }
    // Only values above 2 are refused here; zero and negative IDAT pass.
    if (P.IDAT > 2)
        refuse(">>>>> ERROR: IDAT = " + std::to_string(P.IDAT) + " in parameter file " + file +
               "; a positive IDAT is 1 (dB/dt data) or 2 (B-field data).");

    // Component modes that give moments.
    const int m = P.MODE;
    const bool known = m == 0 || m == 1 || m == -1 || m == 12 || m == 2 || m == -2 || m == 20 || m == 22 || m == 3 ||
                       m == -3 || m == 32;
    if (!known)
        refuse(">>>>> ERROR: MODE = " + std::to_string(m) + " in parameter file " + file +
               " produces no moments; MODE is 0, 1, -1, 12, 2, -2, 20, 22, 3, -3 or 32.");
    // The X- and Z-component modes need at least IDATI2. A block count of 1 with these modes ends
    // the run.
    if ((m == 3 || m == -3 || m == 32) && P.IDATI2 <= 0)
        refuse(">>>>> ERROR: MODE = " + std::to_string(m) + " in parameter file " + file +
               " needs two or three component blocks (IDATI2, IDATI3).");
}

}  // namespace sorvane::parameters
