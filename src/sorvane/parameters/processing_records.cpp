/*
 * Reads the processing records that follow the channel block, in a fixed order: iteration
 * settings, IINT, conductivity estimates, error settings, output options, then the optional
 * height-correction and ramp records. Along the way it converts units and opens the debug files of
 * the print level. READPROCESSINGRECORDS drives the rest, and the order of its steps matters.
 * tag_parfile rewrites PARFILE before debug_file_names uses it. veska_head writes channel values
 * after READCHANNELBLOCK has made them seconds but before the error conversion, and
 * flush_debug_files later flushes or closes the units opened here.
 */
#include "sorvane/parameters/processing_records.hpp"

#include <cmath>

#include "common/fortran_io/conversions.hpp"
#include "common/fortran_io/edit_format.hpp"
#include "common/fortran_io/free_form.hpp"
#include "common/fortran_io/list_reader.hpp"
#include "common/text/console_lines.hpp"
#include "common/text/file_names.hpp"
#include "sorvane/output/input_clash.hpp"
#include "sorvane/parameters/record_reading.hpp"
#include "sorvane/parameters/waveform.hpp"

namespace sorvane::parameters {

using common::fio::formatLine;
using common::fio::freeLine;
using common::fio::listRead;
using common::fio::Ok;
using common::text::sayAll;

namespace {

void log_blank2(common::IoContext& ctx) {
    ctx.log.line("");
    ctx.log.line("");
}

// Opens a debug file with status unknown (created when absent, its content kept until the
// first write). A name that is one of the run's inputs stops the run; a file that cannot
// be opened is left out with a warning: nothing in the system reads these files.
void open_debug(common::IoContext& ctx, const std::string& name, const std::vector<std::string>& inputs,
                bool openFiles, std::optional<common::fio::RecordSource>& unit) {
    // When openFiles is false nothing is checked or opened and unit stays as the caller left it.
    if (!openFiles) return;
    output::refuse_clash(ctx, output::DEBUG_FILE_REFUSAL, name, inputs);
    unit = common::fio::RecordSource::openForWrite(name, common::fio::RecordSource::Mode::Unknown);
    // A failed open leaves unit empty, so veska and flush_debug_files pass over it later.
    if (!unit) common::text::say(ctx, ">>>>> WARNING: debug file " + name + " cannot be opened: not written.");
}

// With IPRINT 3 but no open Veska.par, the record is dropped silently.
void veska(DEBUG_FILES& debug, const std::string& record) {
    if (debug.VESKA) debug.VESKA->write(record);
}

// The three characters after the first "." of PARFILE (blank padded) become tag.
void tag_parfile(std::string& PARFILE, int IDOT, const char* tag) {
    // Example: "run.par" with IDOT 4 becomes "run.JVO"; "a.p" with IDOT 2 is padded to "a.p  " and
    // becomes "a.JVO". Trailing blanks are trimmed, and PARFILE itself is changed for the caller.
    std::string s = PARFILE;
    if (s.size() < std::size_t(IDOT) + 3) s.resize(std::size_t(IDOT) + 3, ' ');
    s.replace(std::size_t(IDOT), 3, tag);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    PARFILE = s;
}

// The first records of "Veska.par": the input parameters as the run holds them.
void veska_head(DEBUG_FILES& debug, const AEM_PARAMETERS& P) {
    std::string title = P.TITLE;
    // The title is always written as exactly 80 characters, cut or padded.
    title.resize(80, ' ');
    veska(debug, " " + title);
    std::string data = P.DATAFILE;
    // The data file name is padded to at least 260 characters but never cut.
    if (data.size() < 260) data.resize(260, ' ');
    veska(debug, freeLine(data));
    veska(debug, freeLine(P.NVAR));
    veska(debug, freeLine(P.ILINE, P.IX, P.IY, P.IALT, P.IDATI, P.IDATF, P.ITXRL, P.IOFFX, P.IOFFZ, P.ITXCRNT, 0));
    veska(debug, freeLine(P.LMIN, P.LMAX));
    veska(debug, freeLine(P.XMIN, P.XMAX, P.YMIN, P.YMAX));
    veska(debug, freeLine(P.IDAT));
    veska(debug, freeLine(P.NSKIP, P.POSLAG));
    // RXAREAOUT, not RXAREA, is written: for a system read as -3 at print level 3 this is 1000
    // while the run uses 1.
    veska(debug, freeLine(P.TXFREQ, P.TXMOMI, P.RXAREAOUT));
    veska(debug, freeLine(P.PULSE, P.ISTEP));
    veska(debug, freeLine(P.MODE));
    veska(debug, freeLine(P.X0, P.DEL0, P.ALT0));
    // Times and widths are back in microseconds here, since READCHANNELBLOCK left them in seconds.
    // CONDY is still in percent because step 6 has not yet run, and Z is already scaled by
    // CONVERSIONFACTOR.
    for (int I = 1; I <= P.NCHNL; ++I)
        veska(debug, freeLine(float(P.TIMES(I) * 1e6), float(P.CHW(I) * 1e6), P.CONDY(I), P.Z(I)));
}

}  // namespace

// The name is taken before closing so that a failed close can still name the file. Resetting on
// close makes any later call skip that unit.
void flush_debug_files(common::IoContext& ctx, DEBUG_FILES& debug, bool close) {
    for (auto* f : {&debug.CONDY_OUT, &debug.CHI2_OUT, &debug.CALCVALS_DAT, &debug.JVO, &debug.VESKA}) {
        if (!*f) continue;
        const std::string name = (*f)->name();
        if (!(close ? (*f)->close() : (*f)->flush())) output::stop_write_failed(ctx, name);
        if (close) f->reset();
    }
}

// The caller indexes this list by position, so its order must match the units opened in step 3.
// For IPRINT 2 PARFILE has already been tagged "JVO".
std::vector<std::string> debug_file_names(int IPRINT, const std::string& PARFILE) {
    switch (IPRINT) {
    case 1: return {"CONDY.OUT", "CHI2.OUT", "CALCVALS.DAT"};
    case 2: return {PARFILE};
    case 3: return {"Veska.par"};
    default: return {};
    }
}

void select_output_formats(AEM_PARAMETERS& P) {
    if (P.OUTPUTFMT <= 0) {
        P.OUTPUTFMTBINARYSTRING = std::string(50, '1');
    } else {
        std::string bits;
        // Binary digits are built most significant first. Example: 5 gives "1", "01", "101", so
        // TEMPARSELECT is true; 6 gives "110", so it is false.
        for (int v = P.OUTPUTFMT; v > 0; v /= 2) bits.insert(bits.begin(), char('0' + v % 2));
        P.OUTPUTFMTBINARYSTRING = bits;
    }
    // Bit 0 is the last character of the string; bits 1 to 3 select nothing here.
    P.TEMPARSELECT = !P.OUTPUTFMTBINARYSTRING.empty() && P.OUTPUTFMTBINARYSTRING.back() == '1';
}

void READPROCESSINGRECORDS(common::IoContext& ctx, common::fio::RecordSource& par, AEM_PARAMETERS& P,
                           std::string& PARFILE, int IDOT, const std::vector<std::string>& inputs, DEBUG_FILES& debug) {
    // 1. Iteration settings and print level (echoed and checked only).
    P.ITMAX = 0;
    P.PERT = P.TOL = 0.0f;
    P.IPRINT = 0;
    {
        const char* what = "first record after channel block (ITMAX, PERT, TOL, IPRINT)";
        const std::string rec = next_record(ctx, par, what);
        read_values(ctx, par, rec, what,
                    ">>>>> ERROR: could not read first record after channel block (ITMAX, PERT, TOL, IPRINT)",
                    P.ITMAX, P.PERT, P.TOL, P.IPRINT);
    }
    // Only a warning; the run goes on with these values.
    if (P.ITMAX < 0 || std::fabs(P.PERT) >= 1.0f || P.TOL < 0.0f || P.IPRINT < 0)
        sayAll(ctx, {"", ">>>>> WARNING : Peculiar parameter settings in PAR file",
                     "       Possibly an inconsistency between number of channel times...",
                     "       ... and number of data columns"});
    log_blank2(ctx);
    ctx.log.line(formatLine("(A,I3,A,F6.4,A,E13.6,A,I2)", " ITMAX =", P.ITMAX, "   PERT =", P.PERT, "  TOL =", P.TOL,
                            "  IPRINT =", P.IPRINT));

    // 2. The system read as -3 runs as -1 with no pulse and a unit receiver area.
    P.ISTEPIN = P.ISTEP;
    // The receiver area as read is kept for output before the -3 override replaces RXAREA.
    P.RXAREAOUT = P.RXAREA;
    // IPRINT was read in step 1, which is why this check can depend on it.
    if (P.ISTEP == -3) {
        P.RXAREA = 1.0f;
        if (P.IPRINT == 3) P.RXAREAOUT = 1000.0f;
        P.PULSE = 0.0f;
        P.ISTEP = -1;
    }

    // 3. Debug files of the print level.
    if (P.IPRINT == 2) tag_parfile(PARFILE, IDOT, "JVO");
    if (P.IPRINT == 3) tag_parfile(PARFILE, IDOT, "AIF");
    const std::vector<std::string> names = debug_file_names(P.IPRINT, PARFILE);
    if (P.IPRINT == 1) {
        open_debug(ctx, names[0], inputs, debug.openFiles, debug.CONDY_OUT);
        open_debug(ctx, names[1], inputs, debug.openFiles, debug.CHI2_OUT);
        open_debug(ctx, names[2], inputs, debug.openFiles, debug.CALCVALS_DAT);
    } else if (P.IPRINT == 2) {
        open_debug(ctx, names[0], inputs, debug.openFiles, debug.JVO);
    } else if (P.IPRINT == 3) {
        open_debug(ctx, names[0], inputs, debug.openFiles, debug.VESKA);
        // Runs after step 2 so RXAREAOUT is set, and before step 6 so CONDY is still in percent.
        veska_head(debug, P);
    }

    // 4. Sampling of the half-sine pulse.
    {
        const char* what = "second record after channel block (Iint)";
        const std::string rec = next_record(ctx, par, what);
        int a = 0, b = 0;
        // A successful read of two integers only triggers the warning. The record is then read
        // again for IINT alone.
        if (listRead(rec, a, b) == Ok)
            sayAll(ctx, {"", ">>>>> POSSIBLE ERROR IN YOUR PARAMETER FILE ?", "",
                         "    The parameter file record containing the IINT value",
                         "      appears to have 2 numeric values on it when there", "      should only be 1 value.",
                         "    Most often this is due to either;",
                         "      - incorrectly specifying the first and last column",
                         "        numbers for the channes CH1 and CHn.", "        (see record 4 on the PAR file).",
                         "      - having too few or too many channel time records", "        on the PAR file.",
                         "    It is recommended that you abort this run and then",
                         "      carefully check your PAR file before re-running.", "", "", "<ctrl-C> to abort"});
        read_values(ctx, par, rec, what, ">>>>> ERROR: could not read second record after channel block (Iint)",
                    P.IINT);
    }
    // Called only after IINT is read and after step 2 has set PULSE and ISTEP.
    SAMPLEHALFSINE(ctx, P, par.name());
    log_blank2(ctx);
    ctx.log.line(formatLine("(A,I2,A,I2,A)", " CHANNELS ", 1, " - ", P.NCHNL, " INCLUDED"));
    log_blank2(ctx);
    ctx.log.line(formatLine("(A,I2,A)", " GROUPS OF ", 1, " CHANNELS TO BE FITTED: only option for this version"));

    // 5. Conductivity estimates (echoed only).
    {
        const char* what = "third record after channel block (Sig1,Sig1Max)";
        const std::string rec = next_record(ctx, par, what);
        read_values(ctx, par, rec, what, ">>>>> ERROR: could not read third record after channel block (Sig1,Sig1Max)",
                    P.SIG1, P.SIG1MAX);
    }
    log_blank2(ctx);
    ctx.log.line(formatLine("(A,E13.6,A,A,E13.6,A)", " INITIAL CONDUCTIVITY ESTIMATE =", P.SIG1, " S/m",
                            "  Maximum starting conductivity =", P.SIG1MAX, " S/m"));
    // The clamp follows the echo, so the log shows SIG1 as read.
    if (P.SIG1 > P.SIG1MAX) P.SIG1 = P.SIG1MAX;

    // 6. Error settings: PCERR in percent, SDMIN in data units as read.
    {
        const char* what = "fourth record after channel block (Pcerr,Sdmin)";
        const std::string rec = next_record(ctx, par, what);
        read_values(ctx, par, rec, what, ">>>>> ERROR: could not read fourth record after channel block (Pcerr,Sdmin)",
                    P.PCERR, P.SDMIN);
    }
    log_blank2(ctx);
    ctx.log.line(formatLine("(A,F6.2,A,E13.6,A)", " PERCENT ERROR =", P.PCERR, "  SDMIN =", P.SDMIN, " data units"));
    // Veska.par receives PCERR and SDMIN before conversion.
    if (P.IPRINT == 3) veska(debug, freeLine(P.PCERR, P.SDMIN));
    // A positive PCERR of 5 becomes 0.05; zero or negative values are kept. The same holds for
    // each CONDY, so the -1 set for two-value channels stays -1.
    if (P.PCERR > 0.0f) P.PCERR = P.PCERR / 100.0f;
    for (int I = 1; I <= P.NCHNL; ++I)
        if (P.CONDY(I) > 0.0) P.CONDY(I) = P.CONDY(I) / 100.0;
    // Scaled in double, then rounded to single precision; SDMINABS is its magnitude.
    P.SDMIN = float(double(P.SDMIN) * P.CONVERSIONFACTOR);
    P.SDMINABS = double(std::fabs(P.SDMIN));

    // 7. Output options.
    {
        const std::string rec = next_record(ctx, par, "third-last record (Isharp,Itsheet,Outfmt)");
        if (listRead(rec, P.ISHARP, P.ITSHEET, P.OUTPUTFMT) != Ok) {
            sayAll(ctx, {"", ">>>>> WARNING: Parameter file does not contain 3 valid",
                         ">>>>> values for ISHARP, ITSHEET, and OutputFmt.",
                         ">>>>> This may be due to use of an old parameter file.",
                         ">>>>> Program will assume ISHARP  was read correctly.", ">>>>> Program will set    ITSHEET to 0.",
                         ">>>>> Program will output data to all formats.", ""});
            // On a failed read ITSHEET and OUTPUTFMT fall back to 0, which means all formats.
            P.ITSHEET = 0;
            P.OUTPUTFMT = 0;
        }
    }
    // Values of 16 or more also fall back to 0.
    if (P.OUTPUTFMT >= 16) {
        sayAll(ctx, {"", ">>>>> WARNING: Parameter file contains an \"OutputFmt\"",
                     ">>>>> value that exceeds expected maximum.", ">>>>> Program will output data to all formats.", ""});
        P.OUTPUTFMT = 0;
    }
    select_output_formats(P);
    // The check uses ISTEP after step 2, so a system read as -3 counts as -1.
    if (P.ITSHEET == 1 && P.ISTEP != -1) {
        sayAll(ctx, {"", ">>>>> WARNING: Thin sheet option can only be used for",
                     ">>>>>          Hoistem data (i.e. ISTEP=-1).", ">>>>>          Program will reset ITSHEET to 0.",
                     ""});
        P.ITSHEET = 0;
    }
    ctx.log.line("");
    ctx.log.line(formatLine("(A,I2,A,I2,A,I3)", " ISHARP =", P.ISHARP, " ITSHEET =", P.ITSHEET, " OutputFMT =",
                            P.OUTPUTFMT));

    // 8. Height-correction option; 9. ramp times. Old files end before them.
    std::string rec;
    bool haveRamps = false;
    // A missing or unreadable IHC record sets default ramps. The next read then usually fails too,
    // so the ramps go to defaults again and are not logged.
    if (par.read(rec) != Ok) {
        sayAll(ctx, {"", ">>>>> WARNING : The parameter file records(s) after",
                     ">>>>> the \"ISHARP\" are either not present, or a read",
                     ">>>>> error has occurred. This could be due the use", ">>>>> of an old parameter file so the PROGRAM WILL",
                     ">>>>> CONTINUE with default values of;", ">>>>>   IHC  = 0", ">>>>>   RON  = 800 micro.s",
                     ">>>>>   ROFF =  40 micro.s", ""});
        P.IHC = 0;
        P.RON = 800.0f;
        P.ROFF = 40.0f;
    } else {
        read_values(ctx, par, rec, "second-last record (Ihc)", ">>>>> ERROR: could not read second-last record (Ihc)",
                    P.IHC);
    }
    if (par.read(rec) != Ok) {
        sayAll(ctx, {"", ">>>>> WARNING : The parameter file records(s) after",
                     ">>>>> the \"IHC\" are either not present, or a read",
                     ">>>>> error has occurred. This could be due the use", ">>>>> of an old parameter file so the PROGRAM WILL",
                     ">>>>> CONTINUE with default HOISTEM values of;", ">>>>>   RON  = 800 micro.s",
                     ">>>>>   ROFF =  40 micro.s", ""});
        P.RON = 800.0f;
        P.ROFF = 40.0f;
    } else {
        read_values(ctx, par, rec, "last record (Ron, Roff)", ">>>>> ERROR: could not read last record (Ron, Roff)",
                    P.RON, P.ROFF);
        haveRamps = true;
    }
    // Ramps are logged only when they were read from the file.
    if (haveRamps) ctx.log.line(freeLine("RON=", P.RON, "  ROFF=", P.ROFF));

    // 10. The closing records of "Veska.par".
    if (P.IPRINT == 3) {
        veska(debug, freeLine(P.RON, P.ROFF, 1, 1));
        veska(debug, freeLine(0.001f, 0));
        veska(debug, freeLine(P.NCHNL + 2, P.NCHNL + 3, 25, 1, 1, 0));
        veska(debug, freeLine(0.2f, 0));
        veska(debug, freeLine(0));
        veska(debug, freeLine(0.1f, 2, 0, 0, 0));
        // Flushing here makes a write failure stop the run at once rather than at close.
        if (debug.VESKA && !debug.VESKA->flush()) output::stop_write_failed(ctx, debug.VESKA->name());
    }

    // 11.
    P.ROFFSEC = double(P.ROFF * 1.0e-6f);
    // A negative ITMAX forces IHC to 1 whatever the record held.
    if (P.ITMAX < 0) P.IHC = 1;
}

}  // namespace sorvane::parameters
