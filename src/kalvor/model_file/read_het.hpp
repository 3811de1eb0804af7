#pragma once
// Reader of one heterogeneous section of a model file: the column records of one
// heterogeneous unit, whose cells are cut into sub-cells with a property and a flag each.
#include <string>

#include "common/arrays.hpp"
#include "common/fortran_io/record_source.hpp"
#include "common/io_context.hpp"
#include "kalvor/model_file/read_mod_par.hpp"
#include "kalvor/state/state.hpp"

namespace kalvor::model_file {

// Reads the column records that follow a section keyword record, up to the first record
// that does not read as easting, northing and run count (the next keyword, the data
// block header, a trailer), and leaves src at that record.
//
// Per column record (all of it on one line): the runs of sub-cells (unit, top and bottom
// elevation, count) and per sub-cell its property and flag digit. Every sub-cell gets
// the next heterogeneous-cell number j = NHC + 1, ...: PHET(j) is its property (for an
// even IGRAV with DEMAG != 0 converted with x/(1 + |x| DEMAG), as the basement property),
// PFLAG(j) = unit + digit/10 (digit 1: fixed cell), and the column cell that holds it
// gets INDD = -j. NHC (in/out) is the last number used; the numbers must stay within
// NHETC and the arrays' size.
//
// frameSelector 2 locates columns in the reference frame (XRMIN, DXR, IXR1..IXR2, ...;
// rows NLX long), any other value in the active grid. DMIN, DMAX are the property bounds
// per unit (the clamp of heterogeneous inversion). IAEM = 1 for airborne data, DREF the
// reference height above the column top and TCMIN the offset of two weighting variants.
// role names the file in the consistency stop ("regional", "*local* ", "output  ").
//
// In the weighting modes (ITMAX -2..-5, -20 and below) each free sub-cell of a unit of
// the control file's list gets a depth and/or conductivity weight below 0.1 in the
// fraction of its PFLAG. When the header listed no heterogeneous units (HET_LISTED = 0)
// the units met are added to LHET/NHETU, and in the creation mode (ITMAX -1, -10..-19) a
// section of a unit the control file lists stops the run. PROP_MIN and PROP_MAX are
// lowered and raised to every property read.
void READ_HET(common::fio::RecordSource& src, HeaderRole role, const std::string& fileName,
              int frameSelector, int& NHC, const common::Array1<double>& DMIN,
              const common::Array1<double>& DMAX, int IAEM, double DREF, double TCMIN,
              CONTROL_SETTINGS& s, COLUMN_GRID& grid, HET_UNITS& het, DRIVER_TABLES& tables,
              DATA_POINTS& data, common::IoContext& ctx);

}  // namespace kalvor::model_file
