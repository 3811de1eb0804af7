#pragma once
// The columns of the TEM file's data records: found by their accepted names in the
// column-name record, with the drill-angle source of a downhole survey and the run of
// channel columns.
#include <cstdint>
#include <string>
#include <vector>

#include "common/io_context.hpp"
#include "pelgrin/driver/cleaning_pass.hpp"

namespace pelgrin::driver {

// Column numbers count COLUMNNAMES from 1; 0 means the column is absent.
struct COLUMN_LAYOUT {
    std::vector<std::string> COLUMNNAMES;  // upper case, record order (0-based storage)
    int NCOLUMNS = 0;
    int COLNUMEAST = 0, COLNUMNORTH = 0, COLNUMLEVEL = 0;
    int64_t COLNUMSTATION = 0;
    bool COLUMNPRESENTSTATION_YN = false;
    int64_t COLNUMCOMPONENT = 0;
    int COLNUMDIP = 0, COLNUMAZ = 0;
    int COLNUMDIRCOSZ = 0, COLNUMDIRCOSE = 0, COLNUMDIRCOSN = 0;
    int COLNUMDIRCOSA = 0, COLNUMDIRCOSU = 0, COLNUMDIRCOSV = 0;
    int64_t COLNUMCH1 = 0, COLNUMLASTCH = 0;
    int64_t NUMBEROFCHANNELS = 0;

    // Name of column k (1-based) as the file gives it (after the A,U,V renaming).
    const std::string& name(int64_t k) const { return COLUMNNAMES[std::size_t(k - 1)]; }
};

// Splits hdr.RECIN into column names, looks up every column (printing what it finds and
// misses), settles the drill-angle source and the channel run. Stops the run on a
// negative header dip given as DIP:, and on a missing easting, northing, component or
// CH1 column.
void find_data_columns(common::IoContext& ctx, const CLEANED_HEADER& hdr, COLUMN_LAYOUT& cols);

// Name under which column k is written into the working files' column records: the
// file's name, except that the names the TEM reader does not know are written under the
// ones it does (EASTING as EAST, LEV as LEVEL, DIPANGLE as DIP, AZ as AZIMUTH).
std::string working_column_name(const COLUMN_LAYOUT& cols, int64_t k);

}  // namespace pelgrin::driver
