/*
 * Runs the processing phase in a fixed order, each step filling structures the later steps read.
 * The reader state st, the component block b, the geometry g and the rows in out carry data
 * forward. The writer's data d is then copied together from all of them, and the report follows.
 * set is passed by reference, so geometry and output-form steps can change values before they
 * reach d.
 */
#include "pelgrin/driver/processing.hpp"

#include "pelgrin/driver/component_blocks.hpp"
#include "pelgrin/driver/final_report.hpp"
#include "pelgrin/driver/paths.hpp"
#include "pelgrin/driver/station_moments.hpp"
#include "pelgrin/driver/survey_geometry.hpp"
#include "pelgrin/driver/survey_lines.hpp"
#include "pelgrin/driver/tx_setup.hpp"
#include "pelgrin/output/moment_file.hpp"
#include "pelgrin/tem_file/tem_file_pass.hpp"

namespace pelgrin::driver {

void PROCESS_AVERAGED_FILE(common::IoContext& ctx, tem_file::ReaderState& st, RUN_SETTINGS& set,
                           const RUN_FILES& files, const BUILD_STAMP& stamp, int MULTILINECOUNT,
                           const COLUMN_LAYOUT& cols, int NAMEDSTATIONCOUNT, const REPEAT_GROUPS& grp,
                           MOMENT_OUTPUT& out) {
    // Survey lines and component blocks, interleaved: header, block set-up, line table,
    // then the records.
    ANNOUNCE_PROCESSING(ctx);
    bool MULTILINE_YN = false, UTEM_YN = false;
    int NDATACOLUMNS = 0, NCOLUMNHEADERS = 0;
    common::Array1<int> NROWS(3, 0);
    std::string CMP;
    double largestRxArea = 0.0;
    // The header gives the multi-line flag, the data column count, the row count per component in
    // NROWS (three entries) and the column-header count. Later steps size and read by these.
    tem_file::GETSIZEANDHEADER(ctx, st, files.TEMFILE, MULTILINE_YN, NDATACOLUMNS, NROWS, CMP, UTEM_YN, set.CHA,
                               set.CHB, NCOLUMNHEADERS, st.DATATYPE, largestRxArea);
    REPORT_LINE_COUNT(ctx, MULTILINE_YN, MULTILINECOUNT);

    COMPONENT_BLOCK b;
    // Blocks are sized from NROWS first but filled only after the line table, because
    // READ_COMPONENT_BLOCKS needs lines.LINEKEEP to pick records and writes positions and stations
    // into out.
    CREATE_COMPONENT_BLOCKS(ctx, st, NROWS, NDATACOLUMNS, MULTILINE_YN, b);
    SURVEY_LINES lines;
    double FIRSTLINELENGTH = 0.0;
    READ_SURVEY_LINES(ctx, MULTILINECOUNT, MULTILINE_YN, lines, FIRSTLINELENGTH);
    READ_COMPONENT_BLOCKS(ctx, st, files.TEMFILE, CMP, NROWS, NCOLUMNHEADERS, MULTILINE_YN, lines.LINEKEEP, b,
                          out.EAST, out.NRTH, out.LEVL, out.STNS);

    // Geometry, output form, transmitter, rotation and channel order.
    SURVEY_GEOMETRY g;
    // Geometry works on the positions just read into out and on set's DEC, XREF, YREF, IADD and
    // LSPAC, which are taken by reference.
    SET_SURVEY_GEOMETRY(ctx, st, lines, MULTILINE_YN, set.DEC, set.XREF, set.YREF, set.IADD, set.LSPAC, out.EAST,
                        out.NRTH, g);
    SET_OUTPUT_FORM(ctx, set.OUTFMT, st.survey.CONFIGURATION);
    geometry::TX_GEOMETRY tx;
    SET_TRANSMITTER(ctx, st, g, set.OUTFMT, out.EAST, out.NRTH, out.LEVL, tx);
    ROTATE_AND_ORDER_CHANNELS(ctx, st, b.MASKSTN, NROWS, b);

    // Moments and errors.
    STATION_MOMENTS(ctx, st, b, b.MASKSTN, out.STNS, UTEM_YN, grp.AVGRAWRESLIMEPS, grp.AVGCOMPONENT, grp.AVGSTATION,
                    out.MOMX, out.MOMY, out.MOMZ, out.FINALEPS, out.FINALSTN, out.FINALRESLIMEPS, out.FINALCOMPONENT,
                    out.FINALSTATION, out.NSTATIONSOUT);

    // The moment data file.
    output::MOMENT_FILE_DATA d;
    d.TEMFILE = files.TEMFILE;
    // The writer opens the moment data file by name: either separator is a folder.
    d.OUTFILE = native_path(files.OUTFILE);
    // An empty OUTPUT name is not copied, so d.OUTPUT keeps its default.
    if (!files.OUTPUT.name.empty()) d.OUTPUT = files.OUTPUT;
    d.OUTFMT = set.OUTFMT;
    d.PRESENTX = b.PRESENTX;
    d.PRESENTY = b.PRESENTY;
    d.PRESENTZ = b.PRESENTZ;
    d.EAST = out.EAST;
    d.NRTH = out.NRTH;
    d.LEVL = out.LEVL;
    d.STN = out.STNS;
    d.MOMX = out.MOMX;
    d.MOMY = out.MOMY;
    d.MOMZ = out.MOMZ;
    d.HEADERLINESTRING = b.HEADERLINESTRING;
    d.AUV = set.AUV;
    d.BUILDDATE = stamp.BUILDDATE;
    d.BUILDTIME = stamp.BUILDTIME;
    d.DATATYPE = st.DATATYPE;
    d.FINALEPS = out.FINALEPS;
    d.FINALSTN = out.FINALSTN;
    d.SAMFLAG = g.SAMFLAG;
    d.LSPAC = set.LSPAC;
    d.STATIONSPACING = g.STATIONSPACING;
    d.DECUSED = g.DECUSED;
    d.XREF = set.XREF;
    d.YREF = set.YREF;
    d.IADD = set.IADD;
    d.SINDEC = g.SINDEC;
    d.COSDEC = g.COSDEC;
    d.EASTMIN = g.EASTMIN;
    d.EASTMAX = g.EASTMAX;
    d.NORTHMIN = g.NORTHMIN;
    d.NORTHMAX = g.NORTHMAX;
    d.DECCOPY = g.DECCOPY;
    d.FIRSTLINELENGTH = FIRSTLINELENGTH;
    d.LINENAME = lines.LINENAME;
    // Line index of each output row: the line of the record the row took from each component.
    d.LINEINDEXAFTERAVG.resize(3, b.NROW, 0);
    // For example, if component 2's row 4 maps through MASKSTN(2,4) to record 7, the cell takes
    // LINEINDEXAFTERAVG(2,7). Absent components keep 0.
    for (int I = 1; I <= b.NROW; ++I)
        for (int c = 1; c <= 3; ++c)
            if (b.present(c)) d.LINEINDEXAFTERAVG(c, I) = b.LINEINDEXAFTERAVG(c, b.MASKSTN(c, I));
    d.MULTILINE_YN = MULTILINE_YN;
    d.RXZMIN = b.RXZMIN;
    d.rxTransform = g.rxTransform;
    const output::HEADER_VIEW hdr{st.header.channels.CHNTIMES, st.header.channels.CHNWDTHS,
                                  st.header.channels.NCHN, st.header.text.TEMVALS, st.survey.CONFIGURATION};
    output::WRITEOUT(ctx, hdr, tx, d);

    // The report gets the station column's name only when that column exists with a valid 1-based
    // number; otherwise it gets an empty name.
    const std::string stationColumn =
        cols.COLUMNPRESENTSTATION_YN && cols.COLNUMSTATION >= 1 ? cols.name(cols.COLNUMSTATION) : std::string();
    FINAL_REPORT(ctx, st.SUPPRESSINFO, cols.COLUMNPRESENTSTATION_YN, stationColumn, NAMEDSTATIONCOUNT,
                 out.NSTATIONSOUT, set.TOLE, set.TOLN, set.TOLRL, files.INFILE, files.OUTFILE);
}

}  // namespace pelgrin::driver
