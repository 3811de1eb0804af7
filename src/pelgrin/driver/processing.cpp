#include "pelgrin/driver/processing.hpp"

#include "pelgrin/driver/component_blocks.hpp"
#include "pelgrin/driver/final_report.hpp"
#include "pelgrin/driver/station_moments.hpp"
#include "pelgrin/driver/survey_geometry.hpp"
#include "pelgrin/driver/survey_lines.hpp"
#include "pelgrin/driver/tx_setup.hpp"
#include "pelgrin/output/moment_file.hpp"
#include "pelgrin/tem_file/tem_file_pass.hpp"

namespace pelgrin::driver {

void PROCESS_AVERAGED_FILE(common::IoContext& ctx, tem_file::ReaderState& st, PROCESSING_INPUT& in) {
    // Survey lines and component blocks, interleaved.
    ANNOUNCE_PROCESSING(ctx);
    bool MULTILINE_YN = false, UTEM_YN = false;
    int NDATACOLUMNS = 0, NCOLUMNHEADERS = 0;
    common::Array1<int> NROWS(3, 0);
    std::string CMP;
    double largestRxArea = 0.0;
    tem_file::GETSIZEANDHEADER(ctx, st, in.TEMFILE, MULTILINE_YN, NDATACOLUMNS, NROWS, CMP, UTEM_YN, in.CHA, in.CHB,
                               NCOLUMNHEADERS, st.DATATYPE, largestRxArea);
    REPORT_LINE_COUNT(ctx, MULTILINE_YN, in.MULTILINECOUNT);

    COMPONENT_BLOCK b;
    CREATE_COMPONENT_BLOCKS(ctx, st, NROWS, NDATACOLUMNS, MULTILINE_YN, b);
    SURVEY_LINES lines;
    double FIRSTLINELENGTH = 0.0;
    READ_SURVEY_LINES(ctx, in.MULTILINECOUNT, MULTILINE_YN, lines, FIRSTLINELENGTH);
    output::MOMENT_FILE_DATA d;
    READ_COMPONENT_BLOCKS(ctx, st, in.TEMFILE, CMP, NROWS, NCOLUMNHEADERS, MULTILINE_YN, lines.LINEKEEP, b, d.EAST,
                          d.NRTH, d.LEVL, d.STN);

    // Geometry, transmitter, rotation and channel order.
    SURVEY_GEOMETRY g;
    SET_SURVEY_GEOMETRY(ctx, st, lines, MULTILINE_YN, in.DEC, in.XREF, in.YREF, in.IADD, in.LSPAC, d.EAST, d.NRTH,
                        g);
    SET_OUTPUT_FORM(ctx, in.OUTFMT, st.survey.CONFIGURATION);
    geometry::TX_GEOMETRY tx;
    SET_TRANSMITTER(ctx, st, g, in.OUTFMT, d.EAST, d.NRTH, d.LEVL, tx);
    ROTATE_AND_ORDER_CHANNELS(ctx, st, b.MASKSTN, NROWS, b);

    // Moments, errors, the moment data file.
    common::Array1<double> FINALRESLIMEPS, FINALSTATION;
    common::Array1<std::string> FINALCOMPONENT;
    int NSTATIONSOUT = 0;
    STATION_MOMENTS(ctx, st, b, b.MASKSTN, d.STN, UTEM_YN, in.AVGRAWRESLIMEPS, in.AVGCOMPONENT, in.AVGSTATION, d.MOMX,
                    d.MOMY, d.MOMZ, in.FINALEPS, in.FINALSTN, FINALRESLIMEPS, FINALCOMPONENT, FINALSTATION,
                    NSTATIONSOUT);

    d.TEMFILE = in.TEMFILE;
    d.OUTFILE = in.OUTFILE;
    d.OUTFMT = in.OUTFMT;
    d.PRESENTX = b.PRESENTX;
    d.PRESENTY = b.PRESENTY;
    d.PRESENTZ = b.PRESENTZ;
    d.HEADERLINESTRING = b.HEADERLINESTRING;
    d.AUV = in.AUV;
    d.BUILDDATE = in.BUILDDATE;
    d.BUILDTIME = in.BUILDTIME;
    d.DATATYPE = st.DATATYPE;
    d.FINALEPS = in.FINALEPS;
    d.FINALSTN = in.FINALSTN;
    d.SAMFLAG = g.SAMFLAG;
    d.LSPAC = in.LSPAC;
    d.STATIONSPACING = g.STATIONSPACING;
    d.DECUSED = g.DECUSED;
    d.XREF = in.XREF;
    d.YREF = in.YREF;
    d.IADD = in.IADD;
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
    for (int I = 1; I <= b.NROW; ++I)
        for (int c = 1; c <= 3; ++c)
            if (b.present(c)) d.LINEINDEXAFTERAVG(c, I) = b.LINEINDEXAFTERAVG(c, b.MASKSTN(c, I));
    d.MULTILINE_YN = MULTILINE_YN;
    d.RXZMIN = b.RXZMIN;
    d.rxTransform = g.rxTransform;
    const output::HEADER_VIEW hdr{st.header.channels.CHNTIMES, st.header.channels.CHNWDTHS,
                                  st.header.channels.NCHN, st.header.text.TEMVALS, st.survey.CONFIGURATION};
    output::WRITEOUT(ctx, hdr, tx, d);

    FINAL_REPORT(ctx, st.SUPPRESSINFO, in.COLUMNPRESENTSTATION_YN, in.STATIONCOLUMNNAME, in.NAMEDSTATIONCOUNT,
                 NSTATIONSOUT, in.TOLE, in.TOLN, in.TOLRL, in.INFILE, in.OUTFILE);
}

}  // namespace pelgrin::driver
