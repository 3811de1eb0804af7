#pragma once
// The linearised advance of the computed response after a model update: between full forward
// calculations the response moves by the change that the sensitivities predict for the
// parameter change of the update.
#include "common/arrays.hpp"
#include "kalvor/state/control_settings.hpp"
#include "kalvor/state/data_points.hpp"
#include "kalvor/state/model_response.hpp"
#include "kalvor/state/obs_data.hpp"
#include "kalvor/state/sens_matrix.hpp"

namespace kalvor::driver {

// The field scale now over the one at which the sensitivities were computed.
inline double field_scale_ratio(double FG, double FGD) { return FG / FGD; }

// Advances BT (and BX, BY, BZ) by the predicted change, RATIO times the stored sensitivities:
//  - a one-unit inversion (ILD 1, NPAR 1): with |IDCFIX| = 100 the DC level C0 is first taken
//    off every datum; DSOLN becomes RATIO DSOLN; a component 1..3 datum moves by -DSOLN
//    A1(J, code) and sets its station component; a total component (code 4) moves the three
//    station components by -DSOLN A1(J, .) and becomes their projection on JIM plus C times the
//    x background (IDH -4, -5) or their vector length;
//  - otherwise station by station: the change of component K is SD times the sum of RATIO A
//    SOLN over the station's entries of that component (unit rows by JA, interface rows by JA
//    over JANOW entries, cell rows in the catchment order of ICELL_LIX); BX, BY or BZ follow
//    the datum of a component 1..3, a total component changes BT only.
void linearised_advance(double RATIO, double& DSOLN, double C0, double C, const common::Array1<double>& SOLN,
                        const common::Array1<int>& ICELL_LIX, const CONTROL_SETTINGS& s, const OBS_DATA& obs,
                        const DATA_POINTS& pts, const SENS_MATRIX& sens, MODEL_RESPONSE& resp);

}  // namespace kalvor::driver
