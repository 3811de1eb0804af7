#pragma once
// The small column model set up for the resistive-limit forward calculation: every column in
// the scan list, a smoothly varying cell field B0, four stations in two loops, and the two
// side files (TIME_CONST.TMP in memory, the factor file on a temporary path).
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/fortran_io/free_form.hpp"
#include "common/fortran_io/record_source.hpp"
#include "common/io_context.hpp"
#include "kalvor/forward/fwd_tem.hpp"
#include "model_fixture.hpp"

namespace kalvor::forward::testing {

struct Io {
    common::StringSink console, log;
    common::IoContext ctx{console, log};
};

inline bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Scan list = all columns in index order, B0 per cell, stations 1-2 in loop 1 and 3-4 in
// loop 2, linear mode off, the driver's current factor.
inline void prepare_resistive(SmallModel& m) {
    CONTROL_SETTINGS& s = m.settings;
    s.NPACT = s.NLP;
    m.grid.IDSCAN.resize(s.NLP);
    for (int L = 1; L <= s.NLP; ++L) m.grid.IDSCAN(L) = L;
    m.fields.B0X.resize(s.LDH_SIZE);
    m.fields.B0Y.resize(s.LDH_SIZE);
    m.fields.B0Z.resize(s.LDH_SIZE);
    for (int c = 1; c <= s.LDH_SIZE; ++c) {
        m.fields.B0X(c) = 0.7 + 0.2 * std::sin(0.37 * c);
        m.fields.B0Y(c) = -0.3 + 0.1 * std::cos(0.23 * c);
        m.fields.B0Z(c) = 1.3 + 0.2 * std::sin(0.11 * c + 0.5);
    }
    s.NSTAT = 4;
    s.ND = 12;
    s.NTXG = 2;
    s.ILINEAR = 0;
    s.SMIN = 1.0;
    s.OUTPFILE = "out model.mod  ";
    const double xs[4] = {33.0, 47.0, 21.0, 66.0}, ys[4] = {41.0, 52.0, 30.0, 20.0}, zs[4] = {120.0, 104.0, 101.0, 130.0};
    m.stations.XG.resize(5);
    m.stations.YG.resize(5);
    m.stations.ZG.resize(5);
    for (int j = 1; j <= 4; ++j) {
        m.stations.XG(j) = xs[j - 1];
        m.stations.YG(j) = ys[j - 1];
        m.stations.ZG(j) = zs[j - 1];
    }
    m.loops.LNGS.resize(3);
    m.loops.LNGS(1) = 1;
    m.loops.LNGS(2) = 3;
    m.loops.LNGS(3) = 5;
    m.response.BX.resize(4, 0.25);
    m.response.BY.resize(4, -0.5);
    m.response.BZ.resize(4, 1.0);
}

// Columns of a x a in plan with layers of thickness a below elevation 100 (the basement down to
// ZMIN), so that every cell above the basement is a cube.
inline void cube_cells(SmallModel& m, double a, double ZMIN) {
    CONTROL_SETTINGS& s = m.settings;
    s.DX = s.DY = a;
    s.DL = std::sqrt(2.0) * a;
    s.TOLZ = std::fmax(1e-4 * s.DL, 0.01);
    s.ZMIN = ZMIN;
    for (int iy = 1; iy <= s.NLY; ++iy)
        for (int ix = 1; ix <= s.NLX; ++ix) {
            const int L = ix + s.NLX * (iy - 1);
            m.grid.XP(L) = (ix - 0.5) * a;
            m.grid.YP(L) = (iy - 0.5) * a;
            for (int k = 1; k <= SmallModel::LAYERS; ++k) m.grid.ZL(L, k) = 100.0 - a * (k - 1);
        }
}

// One TIME_CONST.TMP record: the cell's field and its index, read back exactly.
inline std::string time_constant_record(double x, double y, double z, int c) {
    return common::fio::freeLine(common::fio::ReadBack{x}, common::fio::ReadBack{y}, common::fio::ReadBack{z}, c);
}

// The side files of a forward calculation.
struct SideFiles {
    common::fio::RecordSource timeConstants;
    common::fio::RecordSource factor = *common::fio::RecordSource::openForWrite(
        "out.mod.DMF", common::fio::RecordSource::Mode::Unknown);
    explicit SideFiles(std::vector<std::string> records = {})
        : timeConstants(common::fio::RecordSource::fromLines(std::move(records), "TIME_CONST.TMP")) {}
};

inline void fwd_tem(SmallModel& m, int loop, SideFiles& files, Io& io, int threads = 1, int tensorSwitch = 1) {
    FWD_TEM(m.grid, m.units, m.het, m.fields, m.stations, m.loops, m.settings, m.response, tensorSwitch, loop,
            files.timeConstants, files.factor, io.ctx, threads);
}

}  // namespace kalvor::forward::testing
