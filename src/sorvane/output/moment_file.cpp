/*
 * Writes the moment data XYZ file. open_moment_file forms the name, refuses an input clash and
 * opens a published sink. write_first_header and WRITE_HEADER write the header records, and
 * line_step and row_step add the data as stations arrive. close_moment_file closes and publishes
 * the file, while refuse_empty_result discards it when no row was written. MOMENT_FILE carries the
 * name, the sink, the last line written and a reused row buffer. Every write is checked, and any
 * failure stops the run naming the file.
 */
#include "sorvane/output/moment_file.hpp"

#include <filesystem>

#include "common/fortran_io/conversions.hpp"
#include "common/fortran_io/edit_format.hpp"
#include "common/fortran_io/free_form.hpp"
#include "common/text/console_lines.hpp"
#include "common/text/file_names.hpp"
#include "common/text/text_basics.hpp"
#include "sorvane/driver/driver_state.hpp"
#include "sorvane/output/input_clash.hpp"

namespace sorvane::output {

using common::fio::formatLine;
using common::fio::Overflow;

namespace {

[[noreturn]] void cannot_write(common::IoContext& ctx, const MOMENT_FILE& mom) {
    common::text::stopWith(ctx, {"Error: could not write the output file: " + mom.XYZFILE, "Sorvane stopped!", ""});
}

// A value counts as missing when it rounds to -9999999, so values such as -9999999.4 are caught as
// well.
bool missing(double v) { return common::fio::nint_checked(v) == -9999999; }

}  // namespace

void open_moment_file(common::IoContext& ctx, MOMENT_FILE& mom, std::string_view PARFILE,
                      const std::vector<std::string>& inputs) {
    mom.XYZFILE = moment_file_name(PARFILE);
    // An output named like an input is refused before anything is written over it.
    refuse_clash(ctx, MOMENT_FILE_REFUSAL, mom.XYZFILE, inputs);
    // The refusal names the file the sink reports as written, which may differ from XYZFILE.
    if (!mom.out.open(common::published_file(mom.XYZFILE)))
        common::text::stopWith(ctx, {std::string(MOMENT_FILE_REFUSAL) + mom.out.file().written(), "Sorvane stopped!", ""});
}

void write_record(common::IoContext& ctx, MOMENT_FILE& mom, std::string_view text) {
    mom.out.line(text);
    if (mom.out.failed()) cannot_write(ctx, mom);
}

void write_first_header(common::IoContext& ctx, MOMENT_FILE& mom, std::string_view COMPILEDATECHAR,
                        std::string_view COMPILETIMECHAR, const parameters::AEM_PARAMETERS& P,
                        const parameters::ROTATION_SETTINGS& ROT) {
    using common::text::trim_right;
    write_record(ctx, mom,
                 std::string("/Sorvane : version = ") + driver::VERSION + "  build date = " +
                     std::string(trim_right(COMPILEDATECHAR)) + "  build time = " + std::string(trim_right(COMPILETIMECHAR)));
    write_record(ctx, mom, "/Processed from AEM sources");
    std::string data = P.DATAFILE;
    // Short data-file names are blank-padded to 260 characters, which gives this record a fixed
    // minimum width. Longer names are kept whole.
    if (data.size() < 260) data.resize(260, ' ');
    write_record(ctx, mom, "/" + data);
    write_record(ctx, mom,
                 formatLine(Overflow::Widen, "(A,F10.4,1X,F10.4,1X)",
                            "/!!IntegrationTimeWindow #max#  (start-end time in ms):", float(P.TWINSTART),
                            float(P.TWINEND)));
    // The radius is written only for ISTEP from -5 to -1; every other step writes 0.
    const float radius = (P.ISTEP >= -5 && P.ISTEP <= -1) ? P.X0 : 0.0f;
    write_record(ctx, mom, formatLine(Overflow::Widen, "(A,F6.2,1X,E13.6)", "/TXradius(m) TXmoment(Am2):", radius, P.TXMOMI));
    write_record(ctx, mom,
                 formatLine(Overflow::Widen, "(A,F7.1,1X,F7.2)", "/Tx-Rx horizontal offset(m)  Tx-Rx vertical offset(m):",
                            float(P.OFFSET), P.DEL0));
    // Rotation records go into this header only when the coordinates are rotated and IDEF is 0.
    if (ROT.rotated() && ROT.IDEF == 0)
        for (const auto& r : rotation_records(ROT.BEARING, ROT.XORIG, ROT.YORIG, ROT.ADDLOCAL)) write_record(ctx, mom, r);
}

std::vector<std::string> rotation_records(float BEARING, double XORIG, double YORIG, std::string_view ADDLOCAL) {
    return {formatLine(Overflow::Widen, "(A,F7.2,A)", "/Flight line orientation: ", BEARING, " (deg)"),
            formatLine(Overflow::Widen, "(A,F11.2,A,F11.2,A)", "/Local coord origin: (", XORIG, ",", YORIG, ")"),
            "/Add local origin: " + std::string(ADDLOCAL)};
}

std::string extents_record(double XLOW, double XHIGH, double YLOW, double YHIGH) {
    return formatLine(Overflow::Widen, "(A,F11.2,1X,F11.2,1X,A,F11.2,1X,F11.2,1X)", "/Data easting min & max:", XLOW,
                      XHIGH, "  Data northing min & max:", YLOW, YHIGH);
}

std::string rotation_note_record(float BEARING) {
    return formatLine(Overflow::Widen, "(A,F7.2,A)", "/>>> N.B.: coordinates are rotated, with local east along bearing ",
                      BEARING, " (deg) <<<");
}

std::string spacing_record(int LINESPACING, int LCOUNT) {
    return formatLine(Overflow::Widen, "(A,I6,A,I4)", "/Estimated line spacing:", LINESPACING,
                      " (m)   Flight lines accepted:", LCOUNT);
}

std::string altitude_record(double ALTEST, int NUMTXALT) {
    return formatLine(Overflow::Widen, "(A,F8.2,A,I7)", "/System altitude estimate:", ALTEST,
                      " (m)   Number of stations accepted:", NUMTXALT);
}

std::string prism_record(int LINESPACING, float DIMALONG) {
    return formatLine(Overflow::Widen, "(A,F7.1,A,F6.1)", "/Across-line prism dimension:", double(LINESPACING),
                      " (m)   Along-line prism dimension:", DIMALONG);
}

std::string model_extents_record(float XMODMIN, float XMODMAX, float YMODMIN, float YMODMAX) {
    return formatLine(Overflow::Widen, "(A,F11.2,1X,F11.2,1X,A,F11.2,1X,F11.2,1X)", "/Model easting min & max:", XMODMIN,
                      XMODMAX, "  Model northing min & max:", YMODMIN, YMODMAX);
}

std::string column_names(int ITXTYPE, int MODE, int NCMPT) {
    const std::string tx = ITXTYPE == 3 ? "VDX VDY VDZ" : "CLX CLY CLZ";
    // The single moment column follows the mode: RLT for mode 0, RLX for modes 1, -1 and 12, and
    // RLZ for modes 2, -2, 20 and 22. This matches the value that format_row picks for those
    // modes.
    if (MODE == 0) return "RXX RXY RXZ RLT " + tx + " LINE DEM NTGT RLTE";
    if (MODE == 1 || MODE == -1 || MODE == 12) return "RXX RXY RXZ RLX " + tx + " LINE DEM NTGX RLXE";
    if (MODE == 2 || MODE == -2 || MODE == 20 || MODE == 22) return "RXX RXY RXZ RLZ " + tx + " LINE DEM NTGZ RLZE";
    // Modes 3, -3 and 32 carry two moment components, or three when NCMPT is 3. Each has its own
    // NTG and error column, in the same order that format_row writes them.
    if (MODE == 3 || MODE == -3 || MODE == 32) {
        if (NCMPT == 3) return "RXX RXY RXZ RLX RLY RLZ " + tx + " LINE DEM NTGX NTGY NTGZ RLXE RLYE RLZE";
        return "RXX RXY RXZ RLX RLZ " + tx + " LINE DEM NTGX NTGZ RLXE RLZE";
    }
    return std::string();
}

void WRITE_HEADER(common::IoContext& ctx, MOMENT_FILE& mom, int ITXTYPE, int MODE, int NCMPT) {
    const std::string names = column_names(ITXTYPE, MODE, NCMPT);
    // An unlisted mode yields no names, so no column record is written for it.
    if (!names.empty()) write_record(ctx, mom, names);
}

void line_step(common::IoContext& ctx, MOMENT_FILE& mom, int LINE, std::string_view label) {
    // The "Line" record is written only when the line number changes, so consecutive stations of
    // one line share a single header.
    if (LINE == mom.LASTLINE) return;
    std::string l(label);
    if (l.size() < 10) l.resize(10, ' ');
    write_record(ctx, mom, "Line " + l);
    ctx.console.line(common::fio::freeLine("Line ", LINE));
    // LASTLINE is updated only after the record is written; a failed write has already stopped the
    // run.
    mom.LASTLINE = LINE;
}

// Checks run in a fixed order: offset, then transmitter elevation, ground and altitudes. The first
// missing value is returned. ZTX and ZRX are set only when NONE is returned.
ROW_GAP elevation_gap(const parameters::AEM_PARAMETERS& P, const STATION_ROW& r, float& ZTX, float& ZRX) {
    if (r.DEL0missing) return ROW_GAP::OFFSET;
    if (P.ITXRL != 0) {
        if (missing(r.TXRL)) return ROW_GAP::TX_ELEVATION;
        ZTX = float(r.TXRL);
    } else {
        // Heights above the ground: the ground elevation when known, else 0, plus the
        // transmitter's altitude (or the receiver's plus the vertical offset, or the
        // nominal altitude; ISTEP -4 and -5 hold an offset in ALT0, not an altitude).
        double G = 0.0, H = 0.0;
        if (P.IDEM > 0) {
            if (missing(r.DEM)) return ROW_GAP::GROUND;
            G = r.DEM;
        }
        if (P.IALT > 0) {
            if (missing(r.ALT)) return ROW_GAP::TX_ALTITUDE;
            H = r.ALT;
        } else if (P.IRXALT > 0) {
            if (missing(r.RXALT)) return ROW_GAP::RX_ALTITUDE;
            // The receiver altitude is raised by the vertical offset to reach the transmitter: an
            // RXALT of 15 with a DEL0 of 20 gives H = 35.
            H = r.RXALT + double(r.DEL0);
        } else {
            H = (P.ISTEP == -4 || P.ISTEP == -5) ? 0.0 : double(P.ALT0);
        }
        ZTX = float(G + H);
    }
    // The receiver sits DEL0 below the transmitter. For example, DEM 120, ALT 35 and DEL0 20 give
    // ZTX 155 and ZRX 135.
    ZRX = ZTX - r.DEL0;
    return ROW_GAP::NONE;
}

void format_row(std::string& out, const parameters::AEM_PARAMETERS& P, const STATION_ROW& r, float ZTX, float ZRX) {
    const int m = P.MODE;
    const double DEM = r.DEM;
    // The three layouts carry the same columns, in the same order, as the names from column_names
    // for the mode and NCMPT.
    if ((m == 3 || m == -3 || m == 32) && P.NCMPT == 3) {
        common::fio::formatAppend(out, Overflow::Widen,
                                  "(3(F12.2,1X),3(E13.6,1X),3(F12.2,1X),I8,1X,F9.2,1X,3(I4,1X),E13.6,1X,E13.6,1X,E13.6)",
                                  r.XRXL, r.YRXL, ZRX, r.RLX, r.RLY, r.RLZ, r.XTXL, r.YTXL, ZTX, r.LINE, DEM, r.NTG1[0],
                                  r.NTG1[1], r.NTG1[2], r.SD[0], r.SD[1], r.SD[2]);
    } else if (m == 3 || m == -3 || m == 32) {
        common::fio::formatAppend(out, Overflow::Widen,
                                  "(3(F12.2,1X),2(E13.6,1X),3(F12.2,1X),I8,1X,F9.2,1X,2(I4,1X),E13.6,1X,E13.6)", r.XRXL,
                                  r.YRXL, ZRX, r.RLX, r.RLZ, r.XTXL, r.YTXL, ZTX, r.LINE, DEM, r.NTG1[0], r.NTG1[1],
                                  r.SD[0], r.SD[1]);
    } else {
        // Any mode outside 0, 1, -1 and 12 takes RLZ.
        const float moment = (m == 1 || m == -1 || m == 12) ? r.RLX : (m == 0 ? r.RLT : r.RLZ);
        common::fio::formatAppend(out, Overflow::Widen, "(3(F12.2,1X),E13.6,1X,3(F12.2,1X),I8,1X,F9.2,1X,I4,1X,E13.6)",
                                  r.XRXL, r.YRXL, ZRX, moment, r.XTXL, r.YTXL, ZTX, r.LINE, DEM, r.NTG1[0], r.SD[0]);
    }
}

void row_step(common::IoContext& ctx, MOMENT_FILE& mom, const parameters::AEM_PARAMETERS& P, const STATION_ROW& r,
              float ZTX, float ZRX) {
    // The row buffer is reused across stations, so it is cleared first because format_row only
    // appends.
    mom.row.clear();
    format_row(mom.row, P, r, ZTX, ZRX);
    mom.out.write(mom.row);
    if (mom.out.failed()) cannot_write(ctx, mom);
}

void complete_moment_file(common::IoContext& ctx, MOMENT_FILE& mom) {
    // This does nothing when the sink is not open, so a second call adds nothing. A failed close
    // stops the run before any publishing.
    if (!mom.out.isOpen()) return;
    if (!mom.out.close()) cannot_write(ctx, mom);
}

void close_moment_file(common::IoContext& ctx, MOMENT_FILE& mom) {
    complete_moment_file(ctx, mom);
    // Publishing happens only after a successful close. On failure, stop_unpublished names the
    // working file when the new file stayed there.
    if (!mom.out.publish()) stop_unpublished(ctx, "Error: could not write the output file: " + mom.XYZFILE, mom.out);
}

void refuse_empty_result(common::IoContext& ctx, MOMENT_FILE& mom, std::string_view DATAFILE,
                         common::PublishedFileSink& par) {
    // A moment data file without data would pass for a result; a parameter file naming it
    // would point at nothing. Files written in place are removed.
    for (common::PublishedFileSink* f : {&mom.out, &par}) {
        // Whether the file was written in place is recorded before discard. Such a file is deleted
        // after the discard, and a failed removal is ignored through ec.
        const bool inPlace = f->file().inPlace() && !f->file().name.empty();
        f->discard();
        std::error_code ec;
        if (inPlace) std::filesystem::remove(f->file().name, ec);
    }
    // The run stops only after both the moment file and the parameter file have been dropped, so
    // no partial result is left behind.
    common::text::stopWith(ctx, {"",
                                 ">>>>> ERROR: no station of the data file " +
                                     std::string(common::text::trim_right(DATAFILE)) + " gave a data row",
                                 "      (none lay in the line and coordinate windows, or each one missed a channel",
                                 "      value or kept too few channels): no moment data file is written.",
                                 "Sorvane stopped!", ""});
}

}  // namespace sorvane::output
