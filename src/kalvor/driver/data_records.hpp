#pragma once
// The records of a data file as the driver reads them. Each record is looked at through
// its first 192 columns with TABs as blanks; p is its first non-blank column:
//   blank            nothing in columns 1-192
//   header           "/" or "\" at p, or "RXX" at p..p+2; a keyword right after p
//                    ("Integrat", "DataType", "TXradius", "Tx-Rx ho") sets values
//   loop definition  "LOOP", "Loop" or "loop" at p..p+3 (parameter-file case): the loop
//                    name and vertex count from column p+8 on, then one record per vertex
//   line             "LINE", "Line" or "line" at p..p+3 (parameter-file case): the line
//                    tag is p+4 .. the last non-blank column; the record after it is data
//   data             anything else: easting, northing, elevation and the values
#include <string>
#include <string_view>

#include "kalvor/state/tx_loops.hpp"

namespace kalvor::driver {

inline constexpr int RECORD_WIDTH = 192;

enum class RecordKind { Blank, Header, LoopDefinition, Line, Data };

struct DataRecord {
    std::string NEXTREC;  // columns 1-192, TABs as blanks, padded with blanks
    int p = 0;            // first non-blank column (1-based), 0 for a blank record
    RecordKind kind = RecordKind::Blank;
};

// Classifies a record; loop definitions and lines are recognised only in the
// parameter-file case.
DataRecord classify_record(std::string_view record, bool parameterFile);

// True when the eight characters after column p are the keyword (exact, case kept).
bool header_keyword(const DataRecord& r, const char* keyword);

// The line tag: columns p+4 .. the last non-blank column, in 128 characters.
std::string line_tag(const DataRecord& r);

// The loop text of a loop definition record: from the first non-blank column after
// p+7 to the last non-blank column, in 128 characters.
std::string loop_text(const DataRecord& r);

// The sign of the horizontal components of an airborne line: -HOFFSIGN when a "<"
// stands in columns p+4 .. p+20 of its line record, else HOFFSIGN.
int direction_sign(const DataRecord& r, int HOFFSIGN);

// Area, orientation and perimeter of loop n from its NV vertices in TXX, TXY, TXZ:
// the signed plan area -1/2 sum (x_k - x_k-1)(y_k + y_k-1) over the sides (closing side
// included), positive counter-clockwise; a clockwise loop has its vertex order reversed
// and the positive area. The perimeter sums the 3-D side lengths.
void loop_geometry(TX_LOOPS& tx, int n, int NV);

}  // namespace kalvor::driver
