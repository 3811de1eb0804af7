#pragma once
// The moment data file <stem>_MOM.XYZ: header records beginning with "/", the column-name
// line, a "Line " record at every change of survey line and one row per accepted station
// (receiver position, moments, transmitter position, line, ground elevation, channel
// counts, moment errors). Every value is read back list-directed, so a value too wide for
// its field is written in a wider one, never as asterisks.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "common/io_context.hpp"
#include "common/published_file.hpp"
#include "sorvane/parameters/aem_parameters.hpp"

namespace sorvane::output {

struct MOMENT_FILE {
    common::PublishedFileSink out;  // unit 21: written under its working file until published
    std::string XYZFILE;
    int KLABEL = 1;               // the label of the next "Line " record (1-based)
    int LASTLINE = -9999999;      // line number of the last "Line " record
    std::string row;              // reused row buffer
};

// XYZFILE = <stem>_MOM.XYZ from PARFILE, opened: its working file made, or the file itself
// rewritten where it is written in place. A name that is one of inputs or a file that cannot
// be opened stops the run. The older file stays until the file is published.
void open_moment_file(common::IoContext& ctx, MOMENT_FILE& mom, std::string_view PARFILE,
                      const std::vector<std::string>& inputs);

// One record; a failed write stops the run naming the file.
void write_record(common::IoContext& ctx, MOMENT_FILE& mom, std::string_view text);

// Header records 1 to 9.
void write_first_header(common::IoContext& ctx, MOMENT_FILE& mom, std::string_view COMPILEDATECHAR,
                        std::string_view COMPILETIMECHAR, const parameters::AEM_PARAMETERS& P,
                        const parameters::ROTATION_SETTINGS& ROT);

// The texts of the orientation, origin and add-origin records (header records 7 to 9).
std::vector<std::string> rotation_records(float BEARING, double XORIG, double YORIG, std::string_view ADDLOCAL);
// The texts of header records 13 (data extents), 14 (rotation note), 15 (line spacing),
// 16 (altitude), 17 (prism dimensions) and 19 (model extents).
std::string extents_record(double XLOW, double XHIGH, double YLOW, double YHIGH);
std::string rotation_note_record(float BEARING);
std::string spacing_record(int LINESPACING, int LCOUNT);
std::string altitude_record(double ALTEST, int NUMTXALT);
std::string prism_record(int LINESPACING, float DIMALONG);
std::string model_extents_record(float XMODMIN, float XMODMAX, float YMODMIN, float YMODMAX);

// The column-name line for MODE and NCMPT ("CL" columns for a central loop, ITXTYPE 2;
// "VD" for a vertical dipole); nothing for a MODE outside the table.
std::string column_names(int ITXTYPE, int MODE, int NCMPT);
void WRITE_HEADER(common::IoContext& ctx, MOMENT_FILE& mom, int ITXTYPE, int MODE, int NCMPT);

// The "Line " record of a new line (LINE differs from LASTLINE): "Line " and the label
// (10 characters, or wider for a long line number), and "Line" with the number on the
// console. Nothing when the line did not change.
void line_step(common::IoContext& ctx, MOMENT_FILE& mom, int LINE, std::string_view label);

// What the row of one station holds.
struct STATION_ROW {
    double XRXL = 0, YRXL = 0;   // receiver, survey-line coordinates
    double XTXL = 0, YTXL = 0;   // transmitter
    double TXRL = 0, ALT = 0, RXALT = 0, DEM = -9999999.0;  // single-precision values, metres
    float DEL0 = 0;              // vertical Tx-Rx offset of the station
    bool DEL0missing = false;    // its offset column was missing at this station
    int LINE = 0;
    float RLX = 0, RLY = 0, RLZ = 0, RLT = 0;
    std::array<int, 3> NTG1{};
    std::array<double, 3> SD{};
};

// The value that the elevations of a row need and the station misses.
enum class ROW_GAP { NONE, OFFSET, TX_ELEVATION, GROUND, TX_ALTITUDE, RX_ALTITUDE };

// Transmitter and receiver elevations of a row (heights above the ground when no
// transmitter-elevation column is given); the first missing value they need, else NONE.
ROW_GAP elevation_gap(const parameters::AEM_PARAMETERS& P, const STATION_ROW& r, float& ZTX, float& ZRX);

// Appends the row (without its line end) to out in the form MODE and NCMPT select.
void format_row(std::string& out, const parameters::AEM_PARAMETERS& P, const STATION_ROW& r, float ZTX, float ZRX);

// The row step: writes the row of an accepted station with the elevations that
// elevation_gap gave it.
void row_step(common::IoContext& ctx, MOMENT_FILE& mom, const parameters::AEM_PARAMETERS& P, const STATION_ROW& r,
              float ZTX, float ZRX);

// Closes the file, unpublished; a failed close (the last buffered records) stops the run.
void complete_moment_file(common::IoContext& ctx, MOMENT_FILE& mom);

// Closes the file and publishes it (renamed over XYZFILE); a failed close or publishing
// stops the run.
void close_moment_file(common::IoContext& ctx, MOMENT_FILE& mom);

// An empty result is an error: when data pass 2 wrote no row, the file (header records
// only) is dropped unpublished, with par (the parameter file this run wrote to name it), so
// that the older files stay, and the run stops naming the data file. A file written in place
// is removed.
[[noreturn]] void refuse_empty_result(common::IoContext& ctx, MOMENT_FILE& mom, std::string_view DATAFILE,
                                      common::PublishedFileSink& par);

}  // namespace sorvane::output
