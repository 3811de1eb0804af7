#pragma once
// Reader of a model file header: tag, title, extents, prism size, unit count with
// the optional heterogeneous-unit list, unit table, surface record and base record.
// From them it derives the grid and control settings the rest of Kalvor relies on
// and fills the unit table.
#include <string>

#include "common/arrays.hpp"
#include "common/fortran_io/record_source.hpp"
#include "common/io_context.hpp"
#include "kalvor/state/control_settings.hpp"
#include "kalvor/state/unit_table.hpp"

namespace kalvor::model_file {

// Where the header comes from. The role stands for the unit number the header is
// read on wherever that changes behaviour.
enum class HeaderRole {
    LocalModel,     // the local model file, unit 3
    ControlFile,    // a header that follows the control file's own records
    OutputModel,    // the output model file on reload, unit 16: the surface record's
                    // fourth item (BACK_FACTOR) is read
    RegionalModel,  // the regional model file, unit 2 (the body of a regional model
                    // read alone)
};

// What the header hands back to the driver beyond the shared state.
struct ModelHeader {
    std::string MOD_3D = std::string(8, ' ');  // tag of the first record, not checked
    common::Array1<std::string> TITLE =       // title: 20 words of 4 characters
        common::Array1<std::string>(20, std::string(4, ' '));
    double BACK_FACTOR = 0.0;  // factor on the background response; set only in the output-model role
    double QMAX = 0.0;         // largest Q of a long-form TEM unit table, 0 when none is larger
};

// Reads one header from src, starting at its cursor. fileName names the file in the
// error messages. CM is the driver's constant of the data scale (1/(4 pi) for TEM).
// IFIRST = 1 on the first call resets the unit table; it is 0 on return.
// Reads ILD, ILOCAL, IREGNL, ISTYLE, IGRAV, ILINEAR, IDH, ITMAX, JIM and DEMAG from s;
// writes the grid, unit-count, surface and base-record settings, NHREC, NHETU and
// HET_LISTED. LHET (99) receives the listed heterogeneous units with their sign,
// DZSC (99) their sub-cell thickness at the unit's magnitude. Stops the run with a
// message on a header it cannot use.
void READ_MOD_PAR(common::fio::RecordSource& src, HeaderRole role, const std::string& fileName,
                  double CM, int& IFIRST, CONTROL_SETTINGS& s, UNIT_TABLE& units,
                  common::Array1<int>& LHET, common::Array1<double>& DZSC, ModelHeader& header,
                  common::IoContext& ctx);

}  // namespace kalvor::model_file
