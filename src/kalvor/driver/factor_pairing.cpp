#include "kalvor/driver/factor_pairing.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "common/fortran_io/fio.hpp"
#include "kalvor/driver/output.hpp"
#include "kalvor/driver/run_frame.hpp"
#include "kalvor/inversion/cell_pointers.hpp"

namespace kalvor::driver {

namespace {

using common::fio::freeLine;

// The output factor file, opened for writing and emptied; no value when it cannot be opened.
std::optional<common::fio::RecordSource> open_emptied(const RUN_STATE& st) {
    return common::fio::RecordSource::openForWriteStreamed(file_path(inversion::factor_file_name(st.s.OUTPFILE)),
                                                           common::fio::RecordSource::Mode::Replace);
}

}  // namespace

void open_output_factor_file(RUN_STATE& st, common::IoContext& io) {
    st.f.factorOut.reset();
    auto opened = open_emptied(st);
    if (!opened) {
        const Lines lines = {freeLine(" "), freeLine("**** Error opening output file: STOP called ****"),
                             freeLine("file = \"" + inversion::factor_file_name(st.s.OUTPFILE) + "\"")};
        common::fatalStop(io, lines, lines);
    }
    st.f.factorOut = std::move(*opened);
    st.d.factorFileOpened = true;
}

void start_factor_calculation(RUN_STATE& st, common::IoContext& io) {
    DRIVER_VALUES& d = st.d;
    d.modelCalc = ++d.fwdCalcs;
    if (!(d.par.ITX < 2 && st.s.ILINEAR == 0 && st.f.factorOut)) return;
    open_output_factor_file(st, io);
    d.factorCalc = d.fwdCalcs;
}

void model_updated(RUN_STATE& st) { st.d.modelCalc = 0; }

void model_reloaded(RUN_STATE& st) { st.d.modelCalc = std::max(st.d.writtenCalc, 0); }

void write_output_model(RUN_STATE& st, double C, double FGF) {
    st.d.writtenCalc = 0;
    call_hook(st.hooks.WRITE_MOD, "WRITE_MOD", C, FGF);
    st.d.writtenCalc = st.d.modelCalc;
}

void settle_factor_file(RUN_STATE& st, common::IoContext& io, bool stopping) {
    DRIVER_VALUES& d = st.d;
    bool empty = false;
    if (d.factorFileOpened) {
        empty = d.factorCalc > 0 && d.factorCalc != d.writtenCalc;
    } else if (d.writtenCalc != -1 && !st.s.OUTPFILE.empty()) {
        std::error_code ec;
        empty = std::filesystem::exists(file_path(inversion::factor_file_name(st.s.OUTPFILE)), ec);
    }
    if (!empty) return;
    d.factorCalc = 0;
    if (!stopping) return open_output_factor_file(st, io);
    // A run that is stopping goes on stopping, emptied or not.
    st.f.factorOut.reset();
    open_emptied(st);
}

}  // namespace kalvor::driver
