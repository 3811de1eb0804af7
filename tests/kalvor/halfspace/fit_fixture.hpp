#pragma once
// A small run state for the background fits: one 100 m square loop about the origin at z = 0
// and four surface stations of that loop, all well off the wires, with channels, data and
// response vectors sized by set_channels.
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/io_context.hpp"
#include "kalvor/halfspace/initehsmom.hpp"
#include "kalvor/state/control_settings.hpp"
#include "kalvor/state/data_points.hpp"
#include "kalvor/state/model_response.hpp"
#include "kalvor/state/obs_data.hpp"
#include "kalvor/state/tx_loops.hpp"

namespace fit_test {

struct fit_state {
    kalvor::CONTROL_SETTINGS cs;
    kalvor::TX_LOOPS tx;
    kalvor::DATA_POINTS pts;
    kalvor::OBS_DATA obs;
    kalvor::MODEL_RESPONSE resp;
    common::StringSink console, log;
    common::IoContext ctx{console, log};

    static constexpr int NSTAT = 4;

    fit_state() {
        cs.IGRAV = 4;
        cs.NTXG = 1;
        cs.NSTAT = NSTAT;
        cs.JIM(1) = 0.6;
        cs.JIM(2) = 0.0;
        cs.JIM(3) = 0.8;
        tx.TXX.resize(1, 5);
        tx.TXY.resize(1, 5);
        tx.TXZ.resize(1, 5);
        tx.JVERT.resize(1, 4);
        tx.LNGS.resize(2, 0);
        tx.LNGS(1) = 1;
        const double vx[4] = {50.0, 50.0, -50.0, -50.0}, vy[4] = {-50.0, 50.0, 50.0, -50.0};
        for (int k = 1; k <= 4; ++k) {
            tx.TXX(1, k) = vx[k - 1];
            tx.TXY(1, k) = vy[k - 1];
        }
        const double st[NSTAT][3] = {{10.0, 20.0, 0.0}, {-30.0, 5.0, 0.0}, {80.0, -40.0, 0.0}, {20.0, 90.0, 0.0}};
        pts.XG.resize(NSTAT + 1);
        pts.YG.resize(NSTAT + 1);
        pts.ZG.resize(NSTAT + 1);
        for (int i = 1; i <= NSTAT; ++i) {
            pts.XG(i) = st[i - 1][0];
            pts.YG(i) = st[i - 1][1];
            pts.ZG(i) = st[i - 1][2];
        }
        resp.BX.resize(NSTAT, 0.0);
        resp.BY.resize(NSTAT, 0.0);
        resp.BZ.resize(NSTAT, 0.0);
        resp.BACKG.resize(NSTAT, 3, 0.0);
        set_channels({3});
    }

    // Channel codes of every station; sizes GOBS, SD (1.0) and BT for NSTAT * NCOMP data.
    void set_channels(const std::vector<int>& codes) {
        cs.NCOMP = int(codes.size());
        int j = 0;
        for (int c : codes) obs.IDCH(++j) = c;
        cs.ND = cs.NDBT = NSTAT * cs.NCOMP;
        obs.GOBS.resize(cs.ND + 1, 0.0);
        obs.SD.resize(cs.ND + 1, 1.0);
        resp.BT.resize(cs.NDBT, 0.0);
    }

    void set_window(double T1, double T2) {
        cs.T1 = T1;
        cs.T2 = T2;
    }

    // Half-space moment of the loop at station n (windowed when a window is set).
    std::array<double, 3> moment(double sigma, int n) {
        std::array<double, 3> m{};
        kalvor::halfspace::INITEHSMOM(m, sigma, 1, n, tx, pts, cs, ctx);
        return m;
    }
    double projected(double sigma, int n) {
        const auto m = moment(sigma, n);
        return m[0] * cs.JIM(1) + m[1] * cs.JIM(2) + m[2] * cs.JIM(3);
    }

    std::vector<std::string> log_lines() const { return log.lines(); }
    // The log records that begin (after the leading blank) with the given label.
    std::vector<std::string> records(const std::string& label) const {
        std::vector<std::string> out;
        for (const auto& l : log.lines())
            if (l.compare(0, label.size() + 1, " " + label) == 0) out.push_back(l);
        return out;
    }
};

// The elements of a two-dimensional array in storage order.
inline std::vector<double> values(const common::Array2<double>& a) { return {a.data(), a.data() + a.size()}; }

// The number written after the label in a free-form record.
inline double value_after(const std::string& line, const std::string& label) {
    const auto p = line.find(label);
    if (p == std::string::npos) return std::nan("");
    return std::strtod(line.c_str() + p + label.size(), nullptr);
}

}  // namespace fit_test
