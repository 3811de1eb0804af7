#pragma once
// The moment data file <TEM base name>_MOM.XYZ: comment records on the run, the time
// window and the survey geometry; the loop-definition block (polygon form "#KALV2");
// the column names; line records; one row per output station with the receiver,
// the moments of the present components, the loop corners ("#KALV#" form only), the
// proxy station and the moment errors. The modelling program reads the rows
// list-directed, so a value too wide for its field is widened, never starred.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/arrays.hpp"
#include "common/io_context.hpp"
#include "common/published_file.hpp"
#include "pelgrin/geometry/tx_geometry.hpp"
#include "pelgrin/tem_file/reader_state.hpp"

namespace pelgrin::output {

using common::Array1;
using common::Array2;

// The transform that carried the receivers into the output frame: with dx = E - XREF,
// dy = N - YREF, x = IADD*XREF + dx*SINDEC + dy*COSDEC and y = IADD*YREF + dy*SINDEC
// - dx*COSDEC. Loop vertices go through exactly the same transform (identity when the
// receivers were not rotated), so loop and receivers share one frame.
struct RECEIVER_TRANSFORM {
    bool applied = false;
    double XREF = 0.0, YREF = 0.0, SINDEC = 1.0, COSDEC = 0.0;
    int IADD = 0;
    void apply(double E, double N, double& x, double& y) const;
};

// The header values the writer reads: the selected channels and the keyword table.
struct HEADER_VIEW {
    const Array1<double>& CHNTIMES;
    const Array1<double>& CHNWDTHS;
    int NCHN;
    const Array2<std::string>& TEMVALS;
    std::string CONFIGURATION;

    static HEADER_VIEW of(const tem_file::TEM_HEADER& h, const tem_file::SURVEY_SETTINGS& s) {
        return HEADER_VIEW{h.channels.CHNTIMES, h.channels.CHNWDTHS, h.channels.NCHN, h.text.TEMVALS, s.CONFIGURATION};
    }
};

// What the driver hands to the writer (besides the transmitter geometry).
struct MOMENT_FILE_DATA {
    std::string TEMFILE;   // the converted TEM-format file: only for the fallback line name
    std::string OUTFILE;
    // How OUTFILE is published (written under its working file and renamed once whole), as
    // named when the run started; none: named when the file is written.
    std::optional<common::PUBLISHED_FILE> OUTPUT;
    std::string OUTFMT;    // blank: "#KALV#" 4-vertex form; otherwise the "#KALV2" polygon form
    bool PRESENTX = false, PRESENTY = false, PRESENTZ = false;
    Array1<double> EAST, NRTH, LEVL;  // receiver of each output row (output frame)
    Array1<double> STN;
    Array1<double> MOMX, MOMY, MOMZ;  // exchanged/negated in place when AUV is false
    std::string HEADERLINESTRING;     // LINE value; scratch for line names of a multi-line file
    bool AUV = true;                  // false: downhole A positive down
    std::string BUILDDATE, BUILDTIME;
    std::string DATATYPE;             // "dB/dt" or "B-field"
    Array2<double> FINALEPS;          // (row, component) moment errors
    Array1<double> FINALSTN;          // proxy station of each row
    int SAMFLAG = 0;
    double LSPAC = 0.0, STATIONSPACING = 0.0;
    double DECUSED = 90.0, XREF = 0.0, YREF = 0.0;
    int IADD = 0;
    double SINDEC = 1.0, COSDEC = 0.0;
    double EASTMIN = 1e10, EASTMAX = -1e10, NORTHMIN = 1e10, NORTHMAX = -1e10;
    double DECCOPY = 90.0;
    double FIRSTLINELENGTH = 0.0;
    Array1<std::string> LINENAME;
    // Line index of each output row per component (component, row): the line of the
    // record that the row took from that component; 0 for an absent component.
    Array2<int> LINEINDEXAFTERAVG;
    bool MULTILINE_YN = false;
    double RXZMIN = 0.0;
    RECEIVER_TRANSFORM rxTransform;
};

// Writes the whole file; stops the run on no component, no row, a number that is not
// finite (before the file is opened, naming the row and column or the header value), a
// file that cannot be written or loop corners beyond their field. The file is written under
// its working file and renamed over OUTFILE once whole: a stop keeps the older file.
void WRITEOUT(common::IoContext& ctx, const HEADER_VIEW& hdr, const geometry::TX_GEOMETRY& tx, MOMENT_FILE_DATA& d);

// The column-name record (each name right-aligned in its field, no trailing blanks).
std::string column_name_record(bool fourVertex, bool PRESENTX, bool PRESENTY, bool PRESENTZ);

// Writes the column-name record to out; the logical does not change "PROXYSTN".
void WRITECOLINFO(common::LineSink& out, std::string_view OUTFMT, bool proxy, bool PRESENTX, bool PRESENTY,
                  bool PRESENTZ);

// One line record: "LINE <name>" with, by configuration and form, the loop id and the
// drill-hole collar parts.
void WRITELINEINFO(common::IoContext& ctx, const HEADER_VIEW& hdr, std::string_view name, common::LineSink& out,
                   std::string_view TEMFILE, const std::optional<std::string>& LOOPID, std::string_view OUTFMT);

// The loop vertices of the polygon form as the file holds them: the header's vertices
// carried by the receiver transform, anticlockwise. Stops on a vertex that does not read.
std::vector<std::array<double, 3>> loop_vertices_out(common::IoContext& ctx, const HEADER_VIEW& hdr,
                                                     const RECEIVER_TRANSFORM& rx, bool CLOCKWISE_YN);

// The loop-definition block of the polygon form, or the placeholder block when the
// header has no vertices; sets LOOPID (the header's LOOP value, "LOOP1" for a loop
// with vertices but no LOOP key).
void WRITELOOPINFO(common::IoContext& ctx, const HEADER_VIEW& hdr, const RECEIVER_TRANSFORM& rx,
                   bool CLOCKWISE_YN, common::LineSink& out, std::optional<std::string>& LOOPID);

}  // namespace pelgrin::output
