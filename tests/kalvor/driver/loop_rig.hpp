#pragma once
// A main loop on one station with one datum (z component, observed 0, standard deviation
// 1) and one transmitter loop, driven by stand-ins: each forward calculation adds the next
// scripted value to BZ, each update sets BT and BZ to the next scripted value. With r the
// response, CHI2 = r^2, the L1 misfit 1.2533 |r| and the RMS misfit |r|. The rig records
// the states entered, the model writes, the reloads and the calls of the inversion steps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/io_context.hpp"
#include "kalvor/driver/main_loop.hpp"

namespace kalvor_driver_test {

using kalvor::driver::LOOP_STATE;
using Strings = std::vector<std::string>;

struct LoopRig {
    common::StringSink console, log;
    common::IoContext io{console, log};
    kalvor::driver::RUN_STATE st;
    kalvor::driver::RUN_OPTIONS opt;

    std::vector<double> forward;  // BZ added by each forward calculation (FWD_TEM)
    std::vector<double> updates;  // BT = BZ after each update
    std::size_t nf = 0, nu = 0;

    Strings trace;                 // states entered
    std::vector<int> writes;       // ITER_COUNT at each model write
    std::vector<double> writeC, writeFGF;
    std::vector<int> inverts;      // ITER_COUNT at each update
    std::vector<int> afterForward; // ITER_COUNT when the misfit follows a forward calculation
    int reloadHeaders = 0, reloadBodies = 0, stepW = 0, stepD = 0, fwdTem = 0, hybrid = 0, primary = 0,
        loadZs = 0;
    std::vector<int> itsaveAtP;    // ITSAVE, RELOAD and CHI2MIN when the reload step is entered
    std::vector<int> reloadAtP;
    std::vector<double> chi2minAtP;

    LoopRig() {
        auto& s = st.s;
        s.NSTAT = s.ND = s.NDBT = 1;
        s.NCOMP = s.NCH = 1;
        s.NTXG = 1;
        s.LDH_SIZE = 2;
        s.ILD = -1;
        s.PROP_MIN = 1e10;
        s.PROP_MAX = -1e10;
        st.obs.GOBS.resize(2, 0.0);
        st.obs.SD.resize(2, 1.0);
        st.obs.IDCH(1) = 3;
        st.resp.BX.resize(1, 0.0);
        st.resp.BY.resize(1, 0.0);
        st.resp.BZ.resize(1, 0.0);
        st.resp.BT.resize(1, 0.0);
        st.resp.BACKG.resize(1, 3, 0.0);
        st.tx.LNGS.resize(2);
        st.tx.LNGS(1) = 1;
        st.tx.LNGS(2) = 2;
        st.sens.IA.resize(2, 0);
        st.pts.XG.resize(2);
        st.pts.YG.resize(2);
        st.pts.ZG.resize(2);
        st.pts.LIX_STAT.resize(2);
        st.d.par.ITX = 1;
        st.d.ITRUN = 32767;
        st.d.LFWD = 1;
        st.s.DELD = 1.0;

        auto& h = st.hooks;
        h.on_state = [this](LOOP_STATE x) {
            if (x == LOOP_STATE::B && !trace.empty() && trace.back() == "A") afterForward.push_back(st.s.ITER_COUNT);
            if (x == LOOP_STATE::P) {
                itsaveAtP.push_back(st.loop.ITSAVE);
                reloadAtP.push_back(st.loop.RELOAD);
                chi2minAtP.push_back(st.loop.CHI2MIN);
            }
            trace.push_back(kalvor::driver::state_name(x));
        };
        h.LOAD_ZS = [this] { ++loadZs; };
        h.INITHYBRIDMOM = [this](int, int) {
            ++hybrid;
            st.s.NTC = 1;
        };
        h.PRIMARYFIELD2 = [this](int, int) { ++primary; };
        h.FWD_TEM = [this](int) {
            ++fwdTem;
            st.resp.BZ(1) += forward.at(nf++);
        };
        h.WRITE_MOD = [this](double C, double FGF) {
            writes.push_back(st.s.ITER_COUNT);
            writeC.push_back(C);
            writeFGF.push_back(FGF);
        };
        h.READ_MOD_PAR = [this] { ++reloadHeaders; };
        h.READ_MOD = [this] { ++reloadBodies; };
        h.STEP_W = [this] { ++stepW; };
        h.STEP_D = [this] { ++stepD; };
        h.INVERT = [this] { inverts.push_back(st.s.ITER_COUNT); };
        h.ADVANCE_RESPONSE = [this] {
            const double v = updates.at(nu++);
            st.resp.BT(1) = v;
            st.resp.BZ(1) = v;
        };
    }

    // Iterations as control record 5 gives them; ITMAX as the model set-up derives it.
    void iterations(int ITMAX0) {
        st.d.ITMAX0 = ITMAX0;
        st.s.ITMAX = ITMAX0 > 0 ? ITMAX0 : 0;
    }

    void run() { kalvor::driver::run_main_loop(st, io, opt); }

    std::string states() const {
        std::string out;
        for (const auto& s : trace) out += (out.empty() ? "" : " ") + s;
        return out;
    }

    // The outcome, announcement and status lines of the console.
    Strings messages() const {
        Strings out;
        for (const auto& l : console.lines()) {
            const bool stars = l.find("*****") != std::string::npos && l.find("ITER =") == std::string::npos;
            if (stars || l == "  Begin final forward calculation ..." || l == "  Begin forward calculation ..." ||
                l == "     ...(after stall, trigger, or when due in subset inversion) ..." ||
                l == "  Final forward calculation ..." || l.rfind(" Final RMS misfit =", 0) == 0)
                out.push_back(l);
        }
        return out;
    }
};

// A subset inversion (10 % of the data, a forward calculation every third iteration, seven
// iterations) whose all-data file holds the one station and its loop; the forward values are
// the caller's.
inline void subset_inversion(LoopRig& r) {
    r.iterations(7);
    r.st.d.ITRUN = 2;
    r.st.d.IDATA_PC = 10;
    r.st.d.NDOLD = 1;
    r.st.s.NLP = 3;  // the station's column is the last of the model
    r.st.s.NVERT = 4;
    r.st.tx.TXX.resize(2, 5);
    r.st.tx.TXY.resize(2, 5);
    r.st.tx.TXZ.resize(2, 5);
    r.st.f.tovoAll = common::fio::RecordSource::fromLines(
        {"10 20 30 0 0 0 0 7 3", "0 0 5 100 0 5 100 100 5 0 100 5"}, "TOVO_ALL.DAT");
    r.updates = {90.0, 81.0, 63.0, 56.0, 45.0};
}

// Repeats a group of states n times.
inline std::string repeat(const std::string& group, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += (out.empty() ? "" : " ") + group;
    return out;
}

}  // namespace kalvor_driver_test
