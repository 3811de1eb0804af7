#include "pelgrin/driver/command_line.hpp"

#include <cmath>
#include <filesystem>
#include <string_view>

#include "common/build_stamp.hpp"
#include "common/fortran_io/conversions.hpp"
#include "common/fortran_io/free_form.hpp"
#include "common/fortran_io/list_reader.hpp"
#include "common/text/case_conversion.hpp"
#include "common/text/file_names.hpp"
#include "common/text/text_basics.hpp"
#include "pelgrin/driver/paths.hpp"
#include "pelgrin/output/console_lines.hpp"

namespace pelgrin::driver {

using common::fio::freeLine;
using common::text::trim_right;
using pelgrin::console::say;
using pelgrin::console::sayAll;
using pelgrin::console::stopWith;

BUILD_STAMP current_build_stamp() {
    BUILD_STAMP s;
    common::GETCOMPILEDATETIME(s.BUILDDATE, s.BUILDTIME);
    return s;
}

void print_banner(common::IoContext& ctx, const BUILD_STAMP& stamp) {
    say(ctx, std::string(64, '-'));
    say(ctx, "");
    say(ctx, "Pelgrin, version v3.7.16-rel");
    say(ctx, "build date " + stamp.BUILDDATE);
    say(ctx, "build time " + stamp.BUILDTIME);
    say(ctx, std::string(33, '='));
}

void print_usage(common::IoContext& ctx) {
    const std::string rule(79, '-');
    sayAll(ctx, {
        "",
        rule,
        "command line usage;",
        "",
        "Pelgrin <TEM_file> ...optional parameters, separated by spaces...",
        "",
        "{The TEM filename is required; all other parameters are optional              }",
        "{The \"|\" means if you define this parameter choose one OR other of the choices}",
        "{The \"<>\" means enter a name or number; do NOT include the < or > characters  }",
        "",
        "<TEM_file>  - TEM filename; must be present and must be FIRST parameter given",
        "kalv|kalv2  - default kalv2 if FL or DH, else kalv -- output moment file format",
        "AUV:up|down - default up -- downhole +ve A (\"vertical\") component direction",
        "CHA:<m>     - default 1    -- process TEM file data starting at channel <m>",
        "CHB:<n>     - default last -- process TEM file data ending   at channel <n>",
        "PCERR:<val> - default is 0 -- data noise floor as % (0-100)",
        "SDMIN:<val> - default is 0 -- minimum standard deviation; same units as data",
        "SUPPRESS    - default display all -- suppress display of some screen messages",
        "",
        "NOAVERAGEIN - default is average -- do not average repeat data at input",
        "NOAVERAGE   - default is average -- do not average repeat moments at output",
        "(The above averaging options should ONLY be used for specific testing purposes)",
        "(At present the NOAVERAGE option is disabled in the code                      )",
        "",
        "DEC:<val>   - local x-axis bearing, clockwise degrees from contractor's north",
        "XREF:<val>  - easting  of local origin",
        "YREF:<val>  - northing of local origin",
        "IADD:<val>  - add (XREF,YREF) to local coordinates: 1=yes, 0=no",
        "LSPAC:<val> - line spacing",
        "",
        "The following metre tolerance settings are used during checking to determine if",
        "readings are attributed to the same STATION. Repeat readings of component(s)",
        "are only treated as being at the same station if they have exactly the same",
        "E,N,RL coordinates. In some situations, for example if GPS positioning is used",
        "and different components are read at different times, there may be different",
        "coordinates recorded for the same station. If this is the case then you can",
        "set one or more of the following tolerances to a value that suits your data.",
        "",
        " TOL:<val>   } Default for each is +/-1 metre.",
        " TOLE:<val>  }         If TOL is defined it overrides the others",
        " TOLN:<val>  }         and E,N,RL are all assigned the same tolorance.",
        " TOLRL:<val> }",
        "",
        "example:",
        "Pelgrin MyFile.tem kalv2 AUV:up CHA:5 CHB:20 SUPPRESS",
        rule,
        "",
    });
}

namespace {

[[noreturn]] void bad_value(common::IoContext& ctx, std::string_view arg) {
    stopWith(ctx, {"", ">>>>> ERROR (Pelgrin):", "      Error while reading Command Line Arguments.",
                   "      Invalid numeric channel number in user defined chA: or chB:",
                   "      Argument read was: \"" + std::string(arg) + "\"", "", "Leaving now...", ""});
}

// The value part of a keyword argument: from the fixed 1-based position on, as typed.
std::string_view value_part(std::string_view arg, std::size_t position) {
    return position - 1 < arg.size() ? arg.substr(position - 1) : std::string_view();
}

// Reads the first item of the value part list-directed into v. No item leaves v as it
// was (and gives false); an item that is not a number of v's type stops the run.
template <class T>
bool read_value(common::IoContext& ctx, std::string_view arg, std::size_t position, T& v) {
    T read = v;
    const common::fio::Status s = common::fio::listRead(value_part(arg, position), read);
    if (s == common::fio::BadValue) bad_value(ctx, arg);
    if (s != common::fio::Ok) return false;
    v = read;
    return true;
}

// A real setting must be a finite number within the setting's own range: the parser
// turns "nan", "inf" and overflowing text into values that no phase can use. A failed
// check gives the same stop as a value that does not read.
namespace fio = common::fio;
using Check = fio::Status (*)(double);
fio::Status any_finite(double v) { return fio::require_finite(v); }
fio::Status percentage(double v) { return fio::require_in_range(v, 0.0, 100.0); }
fio::Status not_negative(double v) { return fio::require_at_least(v, 0.0); }
// A line spacing is a length above 0 and below 100 km: it is written in the F7.1 field of
// the moment file header, and the model extents reach 2.5 spacings beyond the data.
fio::Status line_spacing(double v) {
    return fio::require_above(v, 0.0) == fio::Ok && v < 1e5 ? fio::Ok : fio::BadValue;
}
// The bearing is rounded to a whole number of degrees (-999 asks for the data's bearing).
fio::Status bearing(double v) { return fio::nint_checked(v) ? fio::Ok : fio::BadValue; }

void read_real(common::IoContext& ctx, std::string_view arg, std::size_t position, double& v, Check check) {
    if (read_value(ctx, arg, position, v) && check(v) != fio::Ok) bad_value(ctx, arg);
}

// Applies one keyword argument (trailing blanks already removed). An argument that
// matches no keyword is ignored.
void apply_keyword(common::IoContext& ctx, std::string_view arg, RUN_SETTINGS& set, bool& SUPPRESSINFO) {
    const std::string up = common::text::TOUPPERCASE(arg);
    auto has = [&](std::string_view key) { return up.find(key) != std::string::npos; };
    if (up == "KALV2") {
        set.OUTFMT = "KALV2";
    } else if (up == "KALV") {
        set.OUTFMT = "KALV";
    } else if (has("AUV:")) {
        const std::string dir = common::text::TOUPPERCASE(trim_right(value_part(arg, 5)));
        if (dir == "UP") set.AUV = true;
        if (dir == "DOWN") set.AUV = false;
    } else if (has("CHA:")) {
        read_value(ctx, arg, 5, set.CHA);
    } else if (has("CHB:")) {
        read_value(ctx, arg, 5, set.CHB);
    } else if (has("PCERR:")) {
        read_real(ctx, arg, 7, set.PCERR, percentage);
    } else if (has("SDMIN:")) {
        read_real(ctx, arg, 7, set.SDMIN, not_negative);
    } else if (up == "SUPPRESS") {
        set.SUPPRESS = true;
        SUPPRESSINFO = true;
    } else if (up == "NOAVERAGE") {
        set.NOAVERAGE = true;
    } else if (up == "NOAVERAGEIN") {
        set.NOAVERAGEIN = true;
    } else if (has("DEC:")) {
        read_real(ctx, arg, 5, set.DEC, bearing);
    } else if (has("XREF:")) {
        read_real(ctx, arg, 6, set.XREF, any_finite);
    } else if (has("YREF:")) {
        read_real(ctx, arg, 6, set.YREF, any_finite);
    } else if (has("IADD:")) {
        read_value(ctx, arg, 6, set.IADD);
    } else if (has("LSPAC:")) {
        read_real(ctx, arg, 7, set.LSPAC, line_spacing);
    } else if (has("TOL:")) {
        read_real(ctx, arg, 5, set.TOL, any_finite);
    } else if (has("TOLE:")) {
        read_real(ctx, arg, 6, set.TOLE, any_finite);
    } else if (has("TOLN:")) {
        read_real(ctx, arg, 6, set.TOLN, any_finite);
    } else if (has("TOLRL:")) {
        read_real(ctx, arg, 7, set.TOLRL, any_finite);
    }
}

}  // namespace

void read_command_line(common::IoContext& ctx, const std::vector<std::string>& args,
                       const std::string& startFolder, RUN_SETTINGS& set, RUN_FILES& files,
                       bool& SUPPRESSINFO) {
    const std::string arg1(trim_right(args.at(0)));
    files.INFILE = arg1;
    // A relative name is made absolute before the run changes its working folder.
    files.TEMFILE = absolute_path(arg1, startFolder);

    say(ctx, "Input file is");
    say(ctx, common::text::GETFILENAME(arg1));
    say(ctx, "");
    std::error_code ec;
    if (!std::filesystem::is_regular_file(native_path(files.TEMFILE), ec))
        stopWith(ctx, {"", ">>>>> ERROR (Pelgrin - access input file):",
                       "      The input TEM file does not appear to exist.", "", "Leaving now...", "", "", ""});

    set = RUN_SETTINGS{};
    SUPPRESSINFO = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string_view arg = trim_right(args[i]);
        ctx.console.line(freeLine("command line argument #", int(i + 1), "  is   ", arg));
        apply_keyword(ctx, arg, set, SUPPRESSINFO);
    }

    // The conversion reads the averaged working files; without them the later phases
    // would lack the line count, the column numbers and the files themselves.
    if (set.NOAVERAGEIN)
        stopWith(ctx, {"", ">>>>> ERROR (Pelgrin):",
                       "      NOAVERAGEIN is not supported: the conversion needs the averaged working files.", "",
                       "Leaving now...", ""});

    set.TOLE = std::fabs(set.TOLE);
    set.TOLN = std::fabs(set.TOLN);
    set.TOLRL = std::fabs(set.TOLRL);
    if (set.TOL >= 0.0) set.TOLE = set.TOLN = set.TOLRL = set.TOL;

    say(ctx, "");
    if (set.OUTFMT.find("KALV") != std::string::npos) {
        say(ctx, "Output format requested : " + set.OUTFMT);
        say(ctx, "");
    }

    files.OUTFILE = common::text::GETOUTFILE(files.TEMFILE, "_MOM.XYZ");
}

}  // namespace pelgrin::driver
