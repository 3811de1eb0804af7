#pragma once
// The state of one Kalvor run, owned by the driver: the shared records of the program,
// the driver's own values, and the files it keeps open from start-up to the end.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/arrays.hpp"
#include "common/fortran_io/record_source.hpp"
#include "common/fortran_io/unformatted.hpp"
#include "common/io_context.hpp"
#include "common/published_file.hpp"
#include "kalvor/driver/inversion_values.hpp"
#include "kalvor/driver/loop_state.hpp"
#include "kalvor/model_file/read_mod_par.hpp"
#include "kalvor/parameter_file/read_par_file.hpp"
#include "kalvor/state/state.hpp"

namespace kalvor::driver {

// What a caller (main, or a test) hands to the run.
struct RUN_OPTIONS {
    std::string COMPILEDATECHAR;   // "Mmm dd yyyy"
    std::string COMPILETIMECHAR;   // "hh:mm:ss"
    std::function<double()> clock; // local time of day in seconds since midnight
    int threads = 0;               // threads of the parallel loops; 0: the runtime's count
};

// The options of a real run: the build stamp, the system clock, the runtime's thread count
// (OMP_NUM_THREADS, else one per processor).
RUN_OPTIONS default_run_options();

// The files of the run, kept open until the end of the run (numbers are the channels the
// messages and the other parts of the program refer to).
struct RUN_FILES {
    common::FileSink log;                                 // 19: TOVO.LOG, then <output model>.LOG
    common::fio::RecordSource control;                    // 1: control file
    common::fio::RecordSource regional;                   // 2: regional model (ISTYLE -3)
    common::fio::RecordSource local;                      // 3: local model
    common::fio::RecordSource data;                       // 4: data file (RESAMPLED_AEM.DAT for airborne data)
    common::fio::RecordSource par;                        // 14: parameter file
    std::optional<common::fio::RecordSource> remMag;      // 8: REM_MAG_DERIVS.DAT (data type -6)
    std::optional<common::fio::RecordSource> tovoAll;     // 20: TOVO_ALL.DAT when it exists (subset inversion)
    std::optional<common::fio::UnformattedFile> fixedCell;  // 7: FIXED_CELL.LK (ILD = -1)
    std::optional<common::fio::RecordSource> timeConst;   // 22: TIME_CONST.TMP (TEM data)
    common::fio::RecordSource outModel;                   // 16: output model file
    std::optional<common::fio::RecordSource> cbn;         // 24: <output model>.CBN (RUNCODE > 290)
    std::optional<common::fio::RecordSource> pts;         // point file <output model>.PTS (IGRAV 4 as read)
    std::optional<common::fio::RecordSource> factorIn;    // 17: <input model>.DMF while its factors are reused,
                                                          // positioned after its first record
    std::optional<common::fio::RecordSource> factorOut;   // 18: <output model>.DMF, written by the forward
                                                          // calculations
};

// A file the run publishes under the output model's name (the output model, its factor file):
// written under a working name beside it and renamed over it, so that it is always whole.
using common::PUBLISHED_FILE;

// Values the driver holds for itself (control file, model headers, data loading, set-up).
struct DRIVER_VALUES {
    // Run frame.
    double startTime = 0.0;   // seconds since midnight at start-up (a single-precision value)
    int threads = 0;
    std::string CTLFILE;      // control file name as given
    std::string LOGFNAME;     // OUTPFILE + ".LOG"
    std::string CBNFILE, PTSFILE;

    // Control file.
    int IGRAV_INI = 0;        // data type as read, before -4 becomes 4
    double DECL = 0.0, INCL = 0.0, FIELD = 0.0;  // record 1 items 2 to 4
    int ITRUN_PER = 10;       // forward-calculation period from the sixth item of record 1
    double RUNCODE = 0.0;     // record 2 item 3, kept whole
    int IDATA_PC = 0;         // subset percentage
    double CFRAC = 0.0;       // compact-inversion fraction
    std::string RFILE, FILE3, FILE4, FILE5;  // records 3, 4, 7, 8 (blanks trimmed)
    int ITMAX0 = 0;           // iteration setting as given (negative: heterogeneous-unit modes)
    int ITRUN = 32767;        // iterations between forward calculations
    double PERT = 0.0;        // record 6 item 1, fraction part
    int MINROI = 0;           // record 6 item 1, integer part
    int NDTM = 0;             // letters D, T, M of the model name's extension
    int PARFLAG = 0;          // 1 when record 7 names a parameter file
    double C6 = -100.0;       // control record 1 item 6 as given (-100 when absent); its integer part
                              // is IDCFIX, which the model set-up may rewrite

    // Model headers and run settings.
    int MODELF = 3;           // 3 local model, 2 regional model alone, 1 control record 9
    int IFIRST = 1;           // first call of the header reader
    model_file::ModelHeader header;  // tag, title, QMAX (SMINM) of the header read last
    UNIT_TABLE regional;      // the regional unit table (ISTYLE -3): RDENS ... STRATR, JMAGR
    double PERIODIC = 0.0;    // 1.0: a forward calculation every ITRUN iterations

    // Parameter file: NUMID, ITX, ISDCOL (SDFLAG), the data file name and the name it
    // was opened under.
    parameter_file::ParFileResult par;

    // Data loading.
    int NHDR = 0;             // header records before the first station (airborne: of RESAMPLED_AEM.DAT)
    int IAEM = 0;             // 1 for airborne data (a transmitter per station, ITX 2 or 3)
    double AEM_FACTOR = 1.0;  // factor of the outcome tests: 0.5 for airborne data
    int NLOOP = 0;            // loops defined, then the loop of the line in hand; station transmitters
    int NVSUM = 0;            // vertex records of all loop definitions
    int NCOLS = 0;            // columns read per data record in the second pass
    double txRadius = 0.0;    // airborne transmitter radius (m) and moment (A m^2): control record 1
    double txMoment = 0.0;    // items 3 and 4, or the last "TXradius" header record
    double GOBSAV = 0.0;      // sum over stations of GOBS(station)/ND
    double EXT = 0.0, XEXT = 0.0, YEXT = 0.0;  // airborne extension distances
    int INEW = 0;             // 1 when RESAMPLED_AEM.DAT was written in this run
    int NDOLD = 0;            // ND as the loading leaves it (the full data of a subset inversion)
    int pass2Start = 0;       // record of the data file at which the second pass starts

    // Model file preliminary pass.
    int64_t NCDERIV = 0;      // free interfaces inside the stations' catchments (contact geometry)
    int NSTN = 0;             // stations of the catchment count
    int prismLimit = MAX_PRISMS;  // column records counted at most

    // Factor-file reuse and model set-up.
    int LFWD = 1;             // 0 when IBACKG was 2 as the factor-file checks began (the first pass
                              // then takes its response from the model file)
    int LDMF = 0;             // 1: the factors of the input model's factor file are reused
    std::string FIRSTREC = "0000";  // first record of the input factor file, trimmed ("XXX" unreadable)
    bool cellsNumbered = false;     // LOAD_IC has run (once per run, before the first forward calculation)
    // Whose factors stand beside the output model: full forward calculations are numbered from
    // 1 in the run (fwdCalcs, the last number given). modelCalc: the calculation whose model the
    // run holds (0: none, updated since); factorCalc: the one whose factors the output factor
    // file holds (0: none of this run's); writtenCalc: the one whose model the output model file
    // holds (0: none, -1: not written by this run).
    int fwdCalcs = 0, modelCalc = 0, factorCalc = 0, writtenCalc = -1;
    bool factorFileOpened = false;  // the run opened its factor file (the output one is emptied by the end)
    // The output model and its factor file, and the calculation whose factors the published
    // factor file holds (-1: what the run found there, 0: none, emptied or moved away). The run's
    // factor file (st.f.factorOut) is the working one, or the published one once its factors
    // were published with their model (publishedCalc = factorCalc); a factor file copied in
    // (factorFile.copiedIn) has the run's factors in its working file throughout.
    PUBLISHED_FILE modelFile, factorFile;
    int publishedCalc = -1;
    bool modelSaved = false;  // the run began a model save (so wrote the model's working file)
    // A publish failed: the working file keeps the whole new model or its factors (the message
    // names it), and the end of the run leaves it.
    bool modelKept = false, factorsKept = false;
    int IPFL_RD = 1;          // 1: the model body's heterogeneous sections and trailers are read
    double DZMEAN = 0.0;      // airborne: mean height of the reference level above the column tops
    double DZMIN = 1e10;      // airborne: smallest such height
    double C00 = 1e10;        // DC level of the active model file; above 9e9: none given
    double C0000 = 0.0;       // DC level the misfit starts from
    double C0FINAL = 0.0;     // DC level of the run as a whole
    int NFIXC = 0;            // fixed heterogeneous cells listed in FIXED_CELL.LK
    common::Array1<double> B; // (ND) normalised residuals of a pass

    // Inversion set-up: extents of the update's work arrays (SOLN, A1, WEIGHT, U, EIG).
    int NSOLN = 0, NA1 = 0, NWEIGHT = 1, NU1 = 0, NU2 = 0;
    int LACTIVE = 0;          // the free unit of a single-unit inversion
    common::Array2<double> U; // (NU1, NU2) work matrix of the update
    common::Array1<double> EIG;  // (NU2) work vector of the update
};

// Everything one run owns.
struct RUN_STATE {
    CONTROL_SETTINGS s;
    COLUMN_GRID grid;
    UNIT_TABLE units;
    HET_UNITS het;
    HYBRID_WORK hybrid;
    TX_LOOPS tx;
    DATA_POINTS pts;
    OBS_DATA obs;
    MODEL_RESPONSE resp;
    CELL_FIELDS cells;
    SENS_MATRIX sens;
    DRIVER_TABLES tables;
    DRIVER_VALUES d;
    RUN_FILES f;
    LOOP_VALUES loop;
    LOOP_HOOKS hooks;
    INVERSION_VALUES inv;
};

}  // namespace kalvor::driver
