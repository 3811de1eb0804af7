#pragma once
// Station masks: which entries of the per-component station lists belong to stations that
// every component of the survey has, and which entries of the components go together.
#include "common/arrays.hpp"

namespace pelgrin::tem_file {

// Builds MASK (STATIONMASK, 3 x n): column k holds the indices in STNX, STNY, STNZ of the
// k-th common station, 0 for a component that is not present. An entry is retained when its
// station value occurs in every other present component; entries are paired by station
// value (duplicates in order of occurrence), the first present component giving the column
// order. Entries not retained become NaN. With one component present every entry is a
// column. Each array is used over its own length.
void SETDATAMASKS(bool XPRESENT, bool YPRESENT, bool ZPRESENT, common::Array1<double>& STNX,
                  common::Array1<double>& STNY, common::Array1<double>& STNZ,
                  common::Array2<int>& MASK);

}  // namespace pelgrin::tem_file
