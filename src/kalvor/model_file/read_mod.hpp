#pragma once
// Reader of a model file body: everything after the header that READ_MOD_PAR reads.
// Column records (contacts, unit codes, interface numbering, the lowering of column
// tops under stations, the repair of crossing interfaces), in the heterogeneous-unit
// creation mode the sub-celling of the listed units, and the basement section.
#include <string>

#include "common/fortran_io/record_source.hpp"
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
// Reads from s: the grid and header settings, NP's companions NLYRMAX, NINTF, NHETC,
// and ND, NCOMP with data.XG, YG, ZG (the stations the column checks visit: ND/NCOMP).
// Writes: the column model (XP, YP, ZL, INDD, NC, IDSCAN, IFL, IS, DENB, ELM), the
// driver's INTF_LIX, s.NLYR, NFREE, NFIXED (contacts it fixes), NPFILE, HEXT,
// ZLBASE_MAX/ZLBASE_MIN (highest column top, lowest last interface), ZMIN (MINEL = 3),
// and in the creation mode (ITMAX -1 or -10..-19) PHET/PFLAG of the new
// heterogeneous cells. Every inconsistency it detects stops the run with its message.
void READ_MOD(common::fio::RecordSource& src, ModelBody& body, CONTROL_SETTINGS& s,
              UNIT_TABLE& units, COLUMN_GRID& grid, HET_UNITS& het, DRIVER_TABLES& tables,
              DATA_POINTS& data, common::IoContext& ctx);

}  // namespace kalvor::model_file
