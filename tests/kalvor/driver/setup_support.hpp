#pragma once
// The set-up steps after the data loading on a state filled directly: a 2 x 1 grid of 100 m
// columns at the origin (1000, 5000), two TEM stations of one square loop over the columns
// at 300 m, one "RLZ" channel read through a parameter file, in a fresh working folder.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>

#include "common/fortran_io/fio.hpp"
#include "driver_support.hpp"
#include "kalvor/driver/output_files.hpp"

namespace kalvor_driver_test {

struct SetupState : StateRig {
    int status = 0;

    SetupState() {
        auto& s = st.s;
        auto& d = st.d;
        s.IGRAV = 4;
        s.X0 = 1000;
        s.Y0 = 5000;
        s.DX = s.DY = 100;
        s.NLX = 2;
        s.NLY = 1;
        s.NLP = s.NPACT = 2;
        s.DL = std::sqrt(20000.0);
        s.TOLZ = 0.25;
        s.ISTYLE = -2;
        s.ILOCAL = 1;
        s.NUNITS = 2;
        s.NCH = s.NCOMP = 1;
        st.obs.IDCH(1) = 3;
        s.NSTAT = 2;
        s.ND = s.NDBT = 2;
        s.NTXG = 1;
        s.BDEN = 10;
        s.ILD = 1;
        d.ITMAX0 = 5;
        s.ITMAX = 5;
        s.IBACKG = 2;
        d.PARFLAG = 1;
        d.par.ITX = 1;
        d.NSTN = 2;
        d.FILE3 = "model.mod";
        d.FILE4 = "data.par";
        d.CTLFILE = "run.ctl";
        d.txMoment = 1000;
        s.INPUTFILE = "model.mod";
        s.OUTPFILE = "out.mod";
        kalvor::driver::name_published_files(st);

        auto& pts = st.pts;
        pts.XG.vec() = {50, 150, 0};
        pts.YG.vec() = {50, 50, 0};
        pts.ZG.vec() = {300, 300, 0};
        pts.LIX_STAT.vec() = {1, 2, 0};
        auto& tx = st.tx;
        tx.TXX.resize(1, 4);
        tx.TXY.resize(1, 4);
        tx.TXZ.resize(1, 4, 300.0);
        const double xs[4] = {0, 200, 200, 0}, ys[4] = {0, 0, 100, 100};
        for (int k = 1; k <= 4; ++k) {
            tx.TXX(1, k) = xs[k - 1];
            tx.TXY(1, k) = ys[k - 1];
        }
        tx.JVERT.resize(1, 4);
        tx.TXAREA.resize(1, 20000.0);
        tx.TXPERIMETER.resize(1, 600.0);
        tx.LNGS.vec() = {1, 3};
        st.resp.BACKG.resize(2, 3, 0.0);
        st.resp.BT.resize(2, 0.0);
        st.resp.BX.resize(2, 0.0);
        st.resp.BY.resize(2, 0.0);
        st.resp.BZ.resize(2, 0.0);
        st.sens.IA.resize(3, 0);
        st.sens.IA(1) = 1;

    }

    // The active model file (only its records after the header matter here).
    void model(const Lines& records) {
        write_file("model.mod", records);
        st.f.local = *common::fio::RecordSource::openOld("model.mod");
    }

    // Runs one step, catching the run's stop.
    void go(const std::function<void()>& step) {
        try {
            step();
        } catch (const common::FatalStop& s) {
            stopped = true;
            status = s.status();
        }
    }
};

}  // namespace kalvor_driver_test
