#pragma once
// The sensitivity rows of one derivative pass: for every station of a transmitter loop, the
// derivatives of its data with respect to the inversion parameters of the model columns in
// its catchment, divided by the data's standard deviations and scaled for the update, written
// into the station's row block of the sparse matrix (layouts in sens_rows.hpp).
//
// Parameters by inversion kind ILD:
//    1  property of every free unit (IDD(u) > 0): dense blocks, NPAR groups of NCH values,
//       JA = the unit's parameter; with NPAR = 1 the three field derivatives go to A1 instead;
//    0  basement property of every column with its own (ICELL_LIX, models of style 3 or -3):
//       values appended in the walk order, one parameter per column;
//   -1  property of every free heterogeneous cell: values appended in the walk order (window
//       rows, columns, then the column's parameters top down), times the parameter weight;
//    2  elevation of every free interface: values appended with JA = the interface parameter,
//       times the weight and a depth factor.
// Value of a channel m (component code IDCH(m)) of station I, datum n = (I - 1) NCOMP + m,
// for a field derivative D = (Dx, Dy, Dz): codes 1..3 the component D(code)/SD(n); code 4
// the projection JIM . D / SD(n) for IDH -4 and -5, else the derivative of the field magnitude
// (BX, BY, BZ) . D / (BT(n) SD(n)). A zero denominator gives 0 (such a datum carries no
// weight; a response of zero magnitude has a zero numerator too).
#include <functional>
#include <memory>

#include "common/arrays.hpp"
#include "common/io_context.hpp"
#include "kalvor/forward/column_derivatives.hpp"
#include "kalvor/state/cell_fields.hpp"
#include "kalvor/state/column_grid.hpp"
#include "kalvor/state/control_settings.hpp"
#include "kalvor/state/data_points.hpp"
#include "kalvor/state/het_units.hpp"
#include "kalvor/state/model_response.hpp"
#include "kalvor/state/obs_data.hpp"
#include "kalvor/state/sens_matrix.hpp"
#include "kalvor/state/tx_loops.hpp"
#include "kalvor/state/unit_table.hpp"

namespace kalvor::inversion {

// The column kernels of the rows: forward::PMAG1 (layer properties) and forward::PMAG2
// (interface elevations) in a run; tests hand in kernels of traceable values. The kernels are
// called from several threads at once when the call runs on more than one.
struct DerivativeKernels {
    std::function<void(int ILD, double DL, double xs, double ys, double zs, double xc, double yc, double DX,
                       double DY, int N, forward::COLUMN_ARRAYS& col, double baseElevation,
                       common::Array2<double>& DBDS, common::Array1<int>& IDT, int farFlag, int IGRAV,
                       int stationLayer, int stationCell, const common::Array1<double>& DHX,
                       const common::Array1<double>& DHY, const common::Array1<double>& DHZ, double TOLZ,
                       common::LineSink& log)>
        PMAG1 = forward::PMAG1;
    std::function<void(double DL, double xs, double ys, double zs, double xc, double yc, double DX, double DY,
                       int K, const forward::COLUMN_ARRAYS& col, common::Array2<double>& DBDE, int farFlag)>
        PMAG2 = forward::PMAG2;
};

// Storage that the calls of one derivative pass hand on to one another: the columns prepared
// for the kernels and the calling thread's scratch keep their room from one transmitter's call
// to the next, so that a pass over many transmitters does not give that memory back and take
// it again for each. It carries no values from one call to the next.
class DerivativeStorage {
public:
    DerivativeStorage();
    ~DerivativeStorage();
    DerivativeStorage(const DerivativeStorage&) = delete;
    DerivativeStorage& operator=(const DerivativeStorage&) = delete;

    struct Parts;  // the routine's own
    Parts& parts() { return *parts_; }

private:
    std::unique_ptr<Parts> parts_;
};

// Fills the rows of the stations LNGS(ILOOP) .. (LNGS(ILOOP + 1) - 1, or NSTAT for the last
// loop) from the inducing field of loop ILOOP held in DHX, DHY, DHZ. Called for ILOOP = 1 ..
// NTXG in turn on every derivative pass: the call for ILOOP = 1 re-creates JANOW (zeros, one
// entry per station for every kind: the update reads each station's count, so for ILD 1 with
// NPAR >= 2 a loop's stations count their whole dense block, NPAR NCH) and for ILD 1 with
// free units clears A. Nothing happens when ITMAX <= 0 or ITER_COUNT > ITMAX.
//   IPROP       (out) 1 for the property kinds (ILD < 2), else 0: handed to INVERT.
//   INTF_LIX    first interface slot of every column, MINROI the depth offset (metres) of the
//               interface weights, NP the denominator of their progress lines (ILD 2).
//   ICELL_LIX   first parameter of every column (ILD 0 and -1).
//   ITX         transmitter kind; for ITX >= 2 the rows cover the column window LIX_FIRST,
//               LIX_ROWEND, LIX_LAST, else the whole grid.
//   IAEM        1: every derivative divided by pi.
// Column set-up writes DHX, DHY, DHZ of the cells of a unit with ILINEAR Q < -0.99 (the field
// projected on the unit's direction JMAG) and, with MINEL = 3, ZMIN (the last column's ELM).
// With NTXG = 1 the console gets a (I4,'%') line at every tenth of the columns.
// Every value goes into A in single precision; sums into the dense blocks read the stored
// value, add in double precision and round again. A station whose values would pass the end
// of its row block (IA(I + 1)) stops the run with a message naming it and its block size.
// Stations are shared out over `threads` threads (0: the runtime's count); each station's row
// is written by one thread in column order, so the rows do not depend on the thread count.
// `storage`, when given, is the pass's storage (see DerivativeStorage); without one the call
// takes its own.
void COMPUTE_TEM_DERIVATIVES(int& IPROP, const common::Array1<int>& INTF_LIX, int MINROI,
                             const common::Array1<int>& ICELL_LIX, int NP, int ILD, int ILOOP, int NTXG, int ITX,
                             int IAEM, CONTROL_SETTINGS& cs, const COLUMN_GRID& grid, const UNIT_TABLE& units,
                             const HET_UNITS& het, CELL_FIELDS& cells, const DATA_POINTS& stations,
                             const OBS_DATA& obs, const MODEL_RESPONSE& response, const TX_LOOPS& tx,
                             SENS_MATRIX& sm, common::IoContext& ctx, int threads = 1,
                             const DerivativeKernels& kernels = {}, DerivativeStorage* storage = nullptr);

}  // namespace kalvor::inversion
