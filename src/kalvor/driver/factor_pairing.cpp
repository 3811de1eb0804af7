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

// Opens the output factor file emptied; no value when it cannot be opened.
std::optional<common::fio::RecordSource> open_emptied(const RUN_STATE& st) {
    const std::string path = file_path(inversion::factor_file_name(st.s.OUTPFILE));
    return common::fio::RecordSource::openForWriteStreamed(path, common::fio::RecordSource::Mode::Replace);
}

[[noreturn]] void open_failure(const RUN_STATE& st, common::IoContext& io) {
    const std::string name = inversion::factor_file_name(st.s.OUTPFILE);
    const Lines lines = {freeLine(" "), freeLine("**** Error opening output file: STOP called ****"),
                         freeLine("file = \"" + name + "\"")};
    common::fatalStop(io, lines, lines);
}

}  // namespace

void start_factor_calculation(RUN_STATE& st, common::IoContext& io) {
    DRIVER_VALUES& d = st.d;
    d.modelCalc = ++d.fwdCalcs;
    if (!(d.par.ITX < 2 && st.s.ILINEAR == 0 && st.f.factorOut)) return;
    st.f.factorOut.reset();
    auto opened = open_emptied(st);
    if (!opened) open_failure(st, io);
    st.f.factorOut = std::move(*opened);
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
    st.f.factorOut.reset();
    d.factorCalc = 0;
    if (open_emptied(st)) return;
    if (!stopping) open_failure(st, io);
}

}  // namespace kalvor::driver
