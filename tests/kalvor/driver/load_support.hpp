#pragma once
// The data loading and the model pre-count on a state set up directly: a 5 x 3 grid of
// 100 m columns at the origin (1000, 5000), TEM data, the parameter-file results read
// from a small parameter file, the data file written into a fresh working folder.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "common/fortran_io/fio.hpp"
#include "driver_support.hpp"
#include "kalvor/driver/load_data.hpp"
#include "kalvor/driver/precount_model.hpp"
#include "kalvor/parameter_file/read_par_file.hpp"

namespace kalvor_driver_test {

struct Load : StateRig {

    Load() {
        auto& s = st.s;
        s.IGRAV = 4;
        s.X0 = 1000;
        s.Y0 = 5000;
        s.XPMIN = 0;
        s.XPMAX = 500;
        s.YPMIN = 0;
        s.YPMAX = 300;
        s.DX = s.DY = 100;
        s.NLX = 5;
        s.NLY = 3;
        s.NLP = 15;
        s.DL = std::sqrt(20000.0);
        s.GERR = 0.5;
        s.DISTMAX = 28;
        s.NUNITS = 2;
        s.ISTYLE = -2;
        st.d.INCL = 10;      // transmitter radius (m) of airborne data
        st.d.FIELD = 1000;   // transmitter moment
        st.d.FILE4 = "data.xyz";
        st.d.FILE3 = "model.mod";
        st.d.CTLFILE = "run.ctl";
    }
    // A plain data file.
    void plain(const Lines& data) {
        write_file("data.xyz", data);
        st.f.data = *common::fio::RecordSource::openOld("data.xyz");
        st.d.PARFLAG = 0;
    }
    // A parameter file and the data file it names ("data.xyz").
    void param(const Lines& par, const Lines& data) {
        write_file("data.xyz", data);
        write_file("run.par", par);
        auto src = common::fio::RecordSource::openOld("run.par");
        kalvor::parameter_file::READ_PAR_FILE(*src, "run.par", "", st.s, st.tables, st.obs, st.d.par, st.f.data, io);
        st.d.PARFLAG = 1;
        st.d.FILE4 = "run.par";
        st.s.NCOMP = st.s.NCH;
        console.clear();
        log.clear();
    }
    void go() {
        try {
            kalvor::driver::load_data(st, io);
        } catch (const common::FatalStop&) {
            stopped = true;
        }
    }
    // The pre-count over a model body (the records after the header).
    void precount(const Lines& body) {
        write_file("model.mod", body);
        st.f.local = *common::fio::RecordSource::openOld("model.mod");
        try {
            kalvor::driver::precount_model(st, io);
        } catch (const common::FatalStop&) {
            stopped = true;
        }
    }
};

// A data record at a position relative to the origin, then the values.
inline std::string at(double x, double y, const std::string& rest = "300 1.5") {
    return std::to_string(1000 + x) + " " + std::to_string(5000 + y) + " " + rest;
}

}  // namespace kalvor_driver_test
