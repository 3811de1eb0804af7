#pragma once
// Data records of a TEM survey file: component, position, station and channel values of one
// record, found by the names of their columns (the channels by position), with channel values
// converted on reading by the conversion factor of the record's component.
#include <string>
#include <vector>

#include "common/arrays.hpp"
#include "common/io_context.hpp"
#include "pelgrin/tem_file/reader_state.hpp"

namespace pelgrin::tem_file {

// Value of a coordinate or station that no column supplies.
inline constexpr double MISSING_COORD = -99999.0;

// The columns of the fields a data record is read by, found by name in the header's
// column names (-1 where no name of the field's list is a column name).
struct DATA_COLUMNS {
    int lineIndex = -1, component = -1, east = -1, north = -1, height = -1, station = -1;
};
DATA_COLUMNS data_columns(const TEM_HEADER& header);

// Reads one data record into the outputs. CHN(m) = channel m x CONVFACTOR(ICOMP) and
// VALID(m) = m where channel m holds a number, NaN and -1 otherwise (every element written).
// USEALTCOORD is set for the run when a record lacks the easting or northing column and the
// header's LINE value allows alternative coordinates (then easting and northing come from
// the line number and the station). In a downhole survey the record's drill angles are
// stored. TABs of the record become blanks in the caller's text.
// (The driver names ALTCOORDALLOWED ALTCOORDAVAILABLE_YN, USEALTCOORD ALTCOORDUSED_YN and
// HEIGHTPRESENT HEIGHTPRESENT_YN.)
void GETDATALINE(common::IoContext& ctx, ReaderState& st, std::string& DATALINESTRING,
                 const std::string& COMPONENTID, int RECORDINDEX, double& STATIONVALUE,
                 double& XCOORD, double& YCOORD, double& ZCOORD, common::Array1<double>& CHN,
                 common::Array1<int>& VALID, bool ALTCOORDALLOWED, bool& USEALTCOORD,
                 int HEADERLINENUMBER, int HeaderLINEdirection, bool HEIGHTPRESENT,
                 int NRCOLHEADERS, int& LINEINDEXVALUE);

// The same, with the channels written into row `row` of the driver's (station, channel)
// tables DAT and MASKCHN (every column of that row).
void GETDATALINE(common::IoContext& ctx, ReaderState& st, std::string& DATALINESTRING,
                 const std::string& COMPONENTID, int RECORDINDEX, double& STATIONVALUE,
                 double& XCOORD, double& YCOORD, double& ZCOORD, common::Array2<double>& DAT,
                 common::Array2<int>& MASKCHN, int row, bool ALTCOORDALLOWED, bool& USEALTCOORD,
                 int HEADERLINENUMBER, int HeaderLINEdirection, bool HEIGHTPRESENT,
                 int NRCOLHEADERS, int& LINEINDEXVALUE);

// The same, for a run of records under one header: the columns found once by the caller.
void GETDATALINE(common::IoContext& ctx, ReaderState& st, std::string& DATALINESTRING,
                 const std::string& COMPONENTID, int RECORDINDEX, double& STATIONVALUE,
                 double& XCOORD, double& YCOORD, double& ZCOORD, common::Array2<double>& DAT,
                 common::Array2<int>& MASKCHN, int row, bool ALTCOORDALLOWED, bool& USEALTCOORD,
                 int HEADERLINENUMBER, int HeaderLINEdirection, bool HEIGHTPRESENT,
                 int NRCOLHEADERS, int& LINEINDEXVALUE, const DATA_COLUMNS& columns);

// The header's LINE value as a line number and a direction (E 1, W -1, N 2, S -2) for
// alternative coordinates. NOINFO suppresses the info line. (HEADERLINESTRING is the
// driver's HEADERLINEVALUE.)
void CHECKALTERNATIVECOORD(common::IoContext& ctx, const TEM_HEADER& header,
                           bool& ALTCOORDALLOWED, bool& USEALTCOORD, int& HEADERLINENUMBER,
                           int& HeaderLINEdirection, std::string& HEADERLINESTRING, bool NOINFO);

// True when the file has a height column (Z, LEVEL, DEPTH, RL); otherwise notes that all
// heights are set to 0, whatever the quiet flag.
void CHECKHEIGHTPRESENT(common::IoContext& ctx, const TEM_HEADER& header, bool& HEIGHTPRESENT);

// Channel values of a record already split into fields (no caller).
void GETDATACHANNEL(const ReaderState& st, const std::vector<std::string>& DATACOL, int ICOMP,
                    common::Array1<double>& CHN, common::Array1<int>& VALID);

}  // namespace pelgrin::tem_file
