#pragma once
// Reader of a model file body: everything after the header that READ_MOD_PAR reads.
// Column records (contacts, unit codes, interface numbering, the lowering of column
// tops under stations, the repair of crossing interfaces), in the heterogeneous-unit
// creation mode the sub-celling of the listed units, the basement section, the columns
// outside the core, the heterogeneous sections, the data block of an earlier run, the
// DC level and data normalisation trailers, the derivative catchment and the hand-over
// of the inversion parameters.
#include <string>

#include "common/fortran_io/record_source.hpp"
#include "common/fortran_io/unformatted.hpp"
#include "common/io_context.hpp"
#include "kalvor/model_file/read_mod_par.hpp"
#include "kalvor/state/state.hpp"

namespace kalvor::model_file {

// What the driver passes to READ_MOD per call and what it gets back beyond the shared
// state.
struct ModelBody {
    // in: which file is read. RegionalModel (unit 2) and LocalModel (unit 3) at model
    // set-up, OutputModel (unit 16) on a reload. Picks the section messages and the
    // file word of the heterogeneous consistency stop.
    HeaderRole role = HeaderRole::LocalModel;
    std::string fileName;  // in: the model file's name, for messages
    int NP = 0;            // in: column records counted by the driver's preliminary pass
    int IPFL_RD = 1;       // in: 1 = look for heterogeneous sections and trailers
    int IAEM = 0;          // in: airborne-data flag; negative switches off the top lowering
    int PARFLAG = 0;       // in: 1 when the data file was named through a parameter file
    double RUNCODE = 0.0;  // in: item 3 of control record 2, the run-mode number
    double DREF = 0.0;     // in: airborne reference height above the column top (DZMEAN)
    double TCMIN = 0.0;    // in: offset of two weighting variants (DZMIN)

    int basementFound = 0;  // out: 1 once a basement record lies in the grid
    double C00 = 1.0e10;    // out: DC level of the DC_SHIFT trailer; 1e10 when none was read
    int NFIXC = 0;          // out: fixed heterogeneous cells written to FIXED_CELL.LK
};

// Reads the body of the model file src, whose header READ_MOD_PAR has read (its role,
// NHREC and NUNITS locate the body: the file is rewound and NUNITS + NHREC + 5 records
// are skipped).
//
// The driver creates the model arrays before the call, sized from its counts:
// grid.XP, YP (NLP + 1); NC, IDSCAN (NLP); ZL (NLP + 1, NLYRMAX); INDD (NLP, NLYRMAX,
// or 2 for a one-unit model); IFL, IS (NINTF, at least 1); DENB (NLP + 1 when ISTYLE
// is 3 or -3, else 1); ELM (a value per column when MINEL = 3, else 1); het.PHET,
// PFLAG (NHETC, at least 1); tables.INTF_LIX (NLP when ILD = 2 and ITMAX > 0, else
// 1). Too small an array is a programming error (std::invalid_argument).
//
// When the data block is read (IBACKG != 0, not the output model file) the response
// arrays hold a row per station: resp.BT (NSTAT or ND/NCOMP rows of NCOMP values for
// TEM data), BX, BY, BZ, BACKG (stations, 3).
//
// Reads from s: the grid and header settings, NLYRMAX, NINTF, NHETC, ITER_COUNT,
// INLINE_SIGN, DATA_SCALE, DISTMAX/DISTMAX2, NCATCH, and ND, NCOMP, NSTAT with
// data.XG, YG, ZG (the stations the column checks visit are the first ND/NCOMP) and
// obs.IDCH.
// Writes: the column model (XP, YP, ZL, INDD, NC, IDSCAN, IFL, IS, DENB, ELM; IDSCAN
// extended by the columns without a record), the driver's INTF_LIX, s.NLYR, NFREE,
// NFIXED (contacts it fixes), NPFILE, HEXT, ZLBASE_MAX/ZLBASE_MIN (highest column top,
// lowest last interface), ZMIN (MINEL = 3), body.NP (one-unit models: the basement
// records), the heterogeneous cells (PHET, PFLAG, INDD, NHETU/LHET when the header lists
// none, PROP_MIN/PROP_MAX; in the creation mode, ITMAX -1 or -10..-19, the new cells),
// from the data block BACKG and, when IBACKG >= 1, BT/BX/BY/BZ (IBACKG 2 may become 0),
// body.C00 and FG_FACT from the trailers, the catchment stencil (sens.MAXI, MAXJ,
// LXDEL, LYDEL, s.NCATCH; built once per run), and the parameters: for ILD = -1,
// LOAD_ICELL_LIX (tables.ICELL_LIX, s.NPAR, sens.WEIGHT, sens.IA, FIXED_CELL.LK, which
// fixedCells must then point to; body.NFIXC), for ILD = 1 the free units renumbered
// (units.IDD, s.NDACTIVE). Every inconsistency it detects stops the run with its
// message.
void READ_MOD(common::fio::RecordSource& src, ModelBody& body, CONTROL_SETTINGS& s,
              UNIT_TABLE& units, COLUMN_GRID& grid, HET_UNITS& het, DRIVER_TABLES& tables,
              DATA_POINTS& data, OBS_DATA& obs, MODEL_RESPONSE& resp, SENS_MATRIX& sens,
              common::fio::UnformattedFile* fixedCells, common::IoContext& ctx);

}  // namespace kalvor::model_file
