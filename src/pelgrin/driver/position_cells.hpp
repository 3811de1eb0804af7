#pragma once
// Numbering of readings by position: the proxy stations and the repeat groups of the
// averaging stretch. A reading takes the number of the earliest earlier reading of its
// run of equal line index that lies within the position tolerances (and, for repeat
// groups, has its component); a reading without such a neighbour takes the next new
// number, in reading order.
#include <cstdint>

#include "common/arrays.hpp"
#include "pelgrin/driver/reading_table.hpp"
#include "pelgrin/driver/run_settings.hpp"

namespace pelgrin::driver {

// Reading j lies within the tolerances of the earlier reading i: inclusive bounds formed
// from reading i's coordinates; a NaN coordinate fails every comparison, so such a
// reading is nobody's neighbour.
inline bool within_tolerances(const READING_TABLE& t, const RUN_SETTINGS& s, int64_t i, int64_t j) {
    return t.TMPEAST(j) >= t.TMPEAST(i) - s.TOLE && t.TMPEAST(i) + s.TOLE >= t.TMPEAST(j) &&
           t.TMPNORTH(j) >= t.TMPNORTH(i) - s.TOLN && t.TMPNORTH(i) + s.TOLN >= t.TMPNORTH(j) &&
           t.TMPLEVEL(j) >= t.TMPLEVEL(i) - s.TOLRL && t.TMPLEVEL(i) + s.TOLRL >= t.TMPLEVEL(j);
}

// Numbers readings 1 .. DATAOUTPUTCOUNT into id (entries that already hold a number,
// 0 or more, keep it and pass it on). byComponent: neighbours must also have the same
// component (trailing blanks aside). The earlier readings near a reading are found through
// cells of the position (each axis divided into cells twice its tolerance wide, so that a
// neighbour lies in the same or an adjacent cell), so a run costs a few look-ups per
// reading, not a comparison with every earlier reading of the run.
void number_by_position_cells(const READING_TABLE& t, const RUN_SETTINGS& s, bool byComponent,
                              common::Array1<int32_t>& id);

// The same numbering by comparing every pair of readings of a run: the reference for
// number_by_position_cells, and its method for a run with an infinite coordinate or a
// tolerance that is not a finite number.
void number_by_scan(const READING_TABLE& t, const RUN_SETTINGS& s, bool byComponent, common::Array1<int32_t>& id);

}  // namespace pelgrin::driver
