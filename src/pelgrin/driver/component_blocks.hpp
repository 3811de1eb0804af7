#pragma once
// Per-component data blocks of the processing phase: every data record of the averaged
// working file sorted into the block of its receiver component (X, Y, Z or, downhole,
// U, V, A), with its station, receiver position, survey-line index, channel values in
// the reader's converted units and per-channel validity flags. Records of rejected lines
// of a multi-line file are left out. The stations common to all present components are
// then listed in the station mask, and their receiver positions and station values
// gathered into the station arrays.
#include <climits>
#include <string>

#include "common/arrays.hpp"
#include "common/io_context.hpp"
#include "pelgrin/tem_file/reader_state.hpp"

namespace pelgrin::driver {

// Line index of a block row that no record has written (the most negative 32-bit value).
inline constexpr int LINEINDEX_UNSET = INT_MIN;

struct COMPONENT_BLOCK {
    int NROWSMAX = 0;
    bool PRESENTX = false, PRESENTY = false, PRESENTZ = false;
    int NCOMPPRESENT = 0;
    int NRECX = 0, NRECY = 0, NRECZ = 0;   // kept records per component
    int NRVERTICES = 0;                    // loop vertices the header defines
    common::Array1<double> STNX, STNY, STNZ;          // NROWSMAX each: station of row n
    common::Array2<double> RXX, RXY, RXZ;             // (component, row): receiver position
    common::Array2<int> LINEINDEXAFTERAVG;            // (component, row): survey-line index
    common::Array2<double> DATX, DATY, DATZ;          // (row, channel); only for a present component
    common::Array2<int> MASKCHNX, MASKCHNY, MASKCHNZ; // (row, channel): c valid, -1 missing
    // Alternative coordinates from the header's LINE value, and the height column.
    bool ALTCOORDAVAILABLE_YN = false, ALTCOORDUSED_YN = false;
    int HEADERLINEVALUE = 0, HeaderLINEdirection = 0;
    std::string HEADERLINESTRING;
    bool HEIGHTPRESENT_YN = false;
    int OUTSIDELINESCOUNT = 0;  // multi-line records outside every survey line, not used
    // Stations common to all present components, one column per output row: the block row
    // of the station in each component, 0 for an absent component.
    common::Array2<int> MASKSTN;
    int NROW = 0;
    double RXZMIN = 0.0;  // smallest receiver elevation of the kept rows

    bool present(int k) const { return k == 1 ? PRESENTX : k == 2 ? PRESENTY : PRESENTZ; }
    int& nrec(int k) { return k == 1 ? NRECX : k == 2 ? NRECY : NRECZ; }
    int nrec(int k) const { return k == 1 ? NRECX : k == 2 ? NRECY : NRECZ; }
    common::Array1<double>& stn(int k) { return k == 1 ? STNX : k == 2 ? STNY : STNZ; }
    common::Array2<double>& dat(int k) { return k == 1 ? DATX : k == 2 ? DATY : DATZ; }
    common::Array2<int>& maskchn(int k) { return k == 1 ? MASKCHNX : k == 2 ? MASKCHNY : MASKCHNZ; }
    const common::Array2<double>& dat(int k) const { return k == 1 ? DATX : k == 2 ? DATY : DATZ; }
    const common::Array2<int>& maskchn(int k) const { return k == 1 ? MASKCHNX : k == 2 ? MASKCHNY : MASKCHNZ; }
};

// Checks the record, column, component and channel counts of the header just read (stops on
// none), counts the loop vertices, creates the blocks (and the drill angles of a downhole
// survey), reads the alternative-coordinate settings and the height-column flag.
// NROWS: records per component from the header pass; NDATACOLUMNS: columns of the header.
void CREATE_COMPONENT_BLOCKS(common::IoContext& ctx, tem_file::ReaderState& st, const common::Array1<int>& NROWS,
                             int NDATACOLUMNS, bool MULTILINE_YN, COMPONENT_BLOCK& b);

// Reads the data records of TEMFILE after its header into the blocks (CMP: the three
// component letters; LINEKEEP: the line table's keep flags, consulted in a multi-line file
// only), prints the record counts and the alternative-coordinate note, builds the station
// mask and the station arrays EAST, NRTH, LEVL, STNS (receiver and station of every output
// row, created here). Stops on a file that cannot be opened, more records of a
// component than NROWS counted, a faulty record (in the reader) or a negative mask entry.
void READ_COMPONENT_BLOCKS(common::IoContext& ctx, tem_file::ReaderState& st, const std::string& TEMFILE,
                           const std::string& CMP, const common::Array1<int>& NROWS, int NCOLUMNHEADERS,
                           bool MULTILINE_YN, const common::Array1<int>& LINEKEEP, COMPONENT_BLOCK& b,
                           common::Array1<double>& EAST, common::Array1<double>& NRTH, common::Array1<double>& LEVL,
                           common::Array1<double>& STNS);

}  // namespace pelgrin::driver
