#pragma once
// Loading the data file: the first pass classifies every record, acts on the header
// keywords and loop definitions, counts the stations inside the active model area and
// checks the lines and their loops; airborne data are resampled into RESAMPLED_AEM.DAT;
// the arrays are created by the counts; the second pass stores the stations, observed
// data, standard deviations, model columns, line starts and station transmitters.
#include "common/io_context.hpp"
#include "kalvor/driver/run_state.hpp"

namespace kalvor::driver {

// Both passes over st.f.data (a plain data file, or the moment data file the parameter
// file named). On return NSTAT, ND (NCH values per station), NDBT, NTXG and the data
// arrays hold the stations inside the active model area; NDOLD = ND.
void load_data(RUN_STATE& st, common::IoContext& io);

// Once the transmitters are counted (NTXG): a run that computes responses (ITMAX0 >= 0)
// but whose data file, or the parameter file and the data file it names, defines no
// transmitter stops here, before its first forward calculation, naming those files.
void require_transmitter(const RUN_STATE& st, common::IoContext& io);

}  // namespace kalvor::driver
