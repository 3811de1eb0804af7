#pragma once
// Two steps of an inversion iteration: the sizing of the sparse sensitivity matrix (its row
// starts and value arrays) and the derivative pass (the parameter weights of the first
// iteration, the inducing field of every transmitter at the cells, and the sensitivity rows of
// its stations). The routines the pass calls are handed in, so that the step can be driven
// by stand-ins; the driver binds them to the run.
#include <functional>

#include "common/fortran_io/record_source.hpp"
#include "common/io_context.hpp"
#include "kalvor/state/cell_fields.hpp"
#include "kalvor/state/column_grid.hpp"
#include "kalvor/state/control_settings.hpp"
#include "kalvor/state/data_points.hpp"
#include "kalvor/state/sens_matrix.hpp"
#include "kalvor/state/tx_loops.hpp"

namespace kalvor::driver {

// The factor from the primary field at a cell to the inducing field the kernels take,
// 795.7747154594767/pi/1000 = 10/(4 pi^2): the current factor of the resistive limit.
inline constexpr double FDH = 795.7747154594767 / 3.141592653589793 / 1000;

// Sizing of the matrix. IA(J + 1) holds the entry count of station J on entry (IA(1) is
// ignored); on return IA holds the row starts (IA(1) = 1, IA(J + 1) = IA(J) + count), NTA the
// entry count, A (and JA for ILD > 0) exist with NTA zeros, and A1 is cleared when NPAR is 1
// or 2. The log gets "NPAR=" NPAR "  NTA=" NTA. No entries, or arrays that cannot be created,
// stop the run (console, log, a wait for Enter on a terminal).
void size_sensitivity_matrix(CONTROL_SETTINGS& s, SENS_MATRIX& sens, common::IoContext& io);

// What the derivative pass calls. Each acts on the run its creator bound it to.
struct DERIVATIVE_ROUTINES {
    std::function<void()> LOAD_ZS;                          // ZSF rebuilt from the moved interfaces
    std::function<void(int& IB0SET)> SET_LOOP_WTS;          // transmitter-wire weights
    std::function<void()> SET_DHDATA_WTS;                   // downhole-data weights (cells)
    std::function<void()> SET_HET_WTS;                      // fixed-cell weights
    std::function<void()> SET_DHGEOM_WTS;                   // downhole-data weights (interfaces)
    std::function<void()> SET_WTS;                          // pierce-point weights
    std::function<void(int ITX, int ILOOP)> PRIMARYFIELD2;  // B0X, B0Y, B0Z of loop ILOOP
    std::function<void(int ILOOP)> VMD1;                    // DHX, DHY, DHZ of dipole ILOOP in the window
    std::function<void(int ILOOP)> CIRCULAR;                // the same for a circular loop
    std::function<void(int ILOOP)> COMPUTE_TEM_DERIVATIVES; // rows of the stations of ILOOP
};

// The driver's values the pass reads.
struct DERIVATIVE_PASS {
    int IFWD = 0;          // 1: a full forward calculation was made since the last update
    int ITX = 1;           // transmitter kind (>= 2: a small transmitter per station)
    double RUNCODE = 0.0;  // run mode (its integer part selects the proximity weights)
    int NFIXC = 0;         // fixed cells listed in FIXED_CELL.LK
    double EXT = 0.0, XEXT = 0.0, YEXT = 0.0;  // window half-width and model extents (small transmitters)
};

// The derivative pass of an iteration, transmitter by transmitter:
//  - contact geometry of loop transmitters after an update (ILINEAR 0, IFWD 0): LOAD_ZS;
//  - first iteration (ITER_COUNT 0): the weights of heterogeneous-cell inversion (run modes
//    -1, 199 and 299, not when ROI_RUNTIME and IBACKG0 are both set) or of contact geometry
//    (NFREE >= 1), each weight then at least 1e-4;
//  - loop transmitters: B0 = primary field (skipped for a single loop once IB0SET is 1),
//    DH = FDH B0 at every cell, then, outside linear mode, the hybrid-corrected fields of the
//    loop's cells from the factor file: the output factor file when IFWD is 1, else the input
//    one (the output one when none is open); its count record gives NTC;
//  - small transmitters: the window around the station and the source field in DH;
//  - FGD = FG, then the rows of the transmitter's stations.
// The log gets "  Deriv. runtime: " with the seconds the pass took, from `clock` (seconds
// since midnight). The factor file stops the run with a message naming the file and the
// record when its header is missing, when a record does not read as two integers and three
// finite numbers, names a cell outside the model, or names a transmitter outside the run's or
// lower than one already read, and when the file was cut short: it ends while a transmitter has
// had fewer than its NTC records, or its last record has no LF.
void derivative_pass(const DERIVATIVE_PASS& v, int& IB0SET, double& FGD, CONTROL_SETTINGS& s,
                     const COLUMN_GRID& grid, const TX_LOOPS& tx, const DATA_POINTS& pts, CELL_FIELDS& cells,
                     SENS_MATRIX& sens, common::fio::RecordSource* inputFactor,
                     common::fio::RecordSource* outputFactor, const DERIVATIVE_ROUTINES& r,
                     const std::function<double()>& clock, common::IoContext& io);

}  // namespace kalvor::driver
