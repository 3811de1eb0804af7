#pragma once
// Derivatives of the field of one column at a station with respect to the column's model
// parameters: the property of each selected layer (PMAG1) and the elevation of one interface
// (PMAG2). The sensitivity routine of the inversion fills the column arrays as the forward
// calculation does and turns the rows into sensitivity entries.
#include "common/arrays.hpp"
#include "kalvor/forward/column_field.hpp"

namespace common {
class LineSink;
}

namespace kalvor::forward {

// Derivatives with respect to layer properties, DBDS(k, c) = d(field component c)/d(property
// of layer k), c = 1..3 (x, y, z). DBDS must hold at least 351 rows and 10 columns; rows
// 1..N+1 of all 10 columns are zeroed and columns 1..3 written, rows beyond N+1 are left as
// they are. Rows of layers that are not selected keep intermediate kernel values and are not
// to be read.
//   ILD  0: only the last layer N is selected; 1 or -1: the layers with IDT(k) > 0.
//   IGRAV: data-type selector; -6, 2, 4 and 0 all mean moment data (all three face sets).
//   stationLayer = -M: the station lies in layer M of this column; row M then gains
//   4 pi times the inducing field DHX/DHY/DHZ(stationCell) of the station's cell.
//   IDT(N+1) is taken as 0 (and set to 0 when IDT has that slot), so at most 349 layers
//   can be flagged.
// Other inversion kinds and data types have no defined derivative here: such a call is a
// programming error (std::invalid_argument).
void PMAG1(int ILD, double DL, double xs, double ys, double zs, double xc, double yc, double DX, double DY, int N,
           COLUMN_ARRAYS& col, double baseElevation, common::Array2<double>& DBDS, common::Array1<int>& IDT,
           int farFlag, int IGRAV, int stationLayer, int stationCell, const common::Array1<double>& DHX,
           const common::Array1<double>& DHY, const common::Array1<double>& DHZ, double TOLZ,
           common::LineSink& log);

// Derivative with respect to the elevation of interface K (the top of layer K, K >= 2), the
// elevation measured in DL units: DBDE(K, 1..10) is zeroed and DBDE(K, 1..3) written. Moving the
// interface moves its horizontal sheet and hands a strip of every side face from layer K-1 to
// layer K; each edge line carries the difference of the two layers' side charges. Only the
// moment-data selector 0 is defined, so the selector and the arrays it would read are left out.
// Reads ZLAYER(K), SUSC(K-1..K) and JNOW(., K-1..K) of col.
void PMAG2(double DL, double xs, double ys, double zs, double xc, double yc, double DX, double DY, int K,
           const COLUMN_ARRAYS& col, common::Array2<double>& DBDE, int farFlag);

}  // namespace kalvor::forward
