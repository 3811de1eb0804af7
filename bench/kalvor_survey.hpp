#pragma once
// Kalvor runs at survey scale, written as a user would write them: a 5 km x 5 km model of
// `columns` square columns of five 100 m cells (tops at 300 m), a 2000 mS/m block of 800 m x
// 1200 m between 200 m and 0 m under the centre, and `stations` stations on a regular grid
// over the central 4 km x 4 km, one survey line per grid row.
//
//   moving loop   one 100 m square loop per station, centred on it, 20 m above the top
//                 (a #KALV# moment file that carries each station's loop corners);
//   fixed loop    one 1000 m x 2000 m loop on the surface round the centre for every
//                 station (a #KALV2 moment file with one loop definition).
//
// A forward run uses a 1 mS/m host (unit 1) round the block (unit 2) and computes the
// response once. A cell inversion starts from a heterogeneous host (every cell its own
// property, between 2 and 8 mS/m, the block's cells at 2000) and runs three iterations
// against moments that the block alone would not explain. The files are run.ctl (the
// control file), model.mod, survey.par and survey.xyz; the run writes out.mod and its side
// files beside them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace kalvor_survey {

enum class Loop { Moving, Fixed };
enum class Run { Forward, CellInversion };

struct Survey {
    Loop loop = Loop::Moving;
    Run run = Run::Forward;
    int columns = 400;  // rounded to the nearest square
    int stations = 5;
};

namespace detail {

constexpr double X0 = 2500.0, Y0 = 2500.0, SIDE = 5000.0, TOP = 300.0;

inline bool in_block(double x, double y) { return x > 4600 && x < 5400 && y > 4400 && y < 5600; }

// A smooth host property between 2 and 8 mS/m.
inline double host_property(double x, double y, int cell) {
    return 5.0 + 3.0 * std::sin(x / 700.0 + 0.9 * cell) * std::cos(y / 900.0 - 0.4 * cell);
}

inline std::string fmt(const char* f, double a = 0, double b = 0, double c = 0, double d = 0, double e = 0,
                       double g = 0) {
    char buf[256];
    std::snprintf(buf, sizeof buf, f, a, b, c, d, e, g);
    return buf;
}

inline void write_model(std::ofstream& out, const Survey& s) {
    const int n = std::max(1, int(std::lround(std::sqrt(double(s.columns)))));
    const double d = SIDE / n;
    const bool cells = s.run == Run::CellInversion;
    out << "#KALVOR#\n"
        << (cells ? "Heterogeneous host with a 2000 mS/m block\n" : "2000 mS/m block in a 1 mS/m host\n");
    out << fmt("%.3f %.3f %.3f %.3f\n", X0, X0 + SIDE, Y0, Y0 + SIDE) << fmt("%.5f %.5f\n", d, d);
    if (cells) {
        out << "-2 1 1 100.0\n"
               "0.500000E+01 0.000000E+00 0.100000E+05 0.000000E+00 0.000000E+00 0.000000E+00 Host\n"
               "0.000000E+00 0.000000E+00 0.000000E+00 0.000000E+00 0.000000E+00 0.000000E+00 Basement\n";
    } else {
        out << "3\n"
               "0.100000E+01 0.000000E+00 0.100000E+05 0.000000E+00 0.000000E+00 0.000000E+00 Host\n"
               "0.200000E+04 0.000000E+00 0.100000E+05 0.000000E+00 0.000000E+00 0.000000E+00 Conductor\n"
               "0.000000E+00 0.000000E+00 0.100000E+05 0.000000E+00 0.000000E+00 0.000000E+00 Basement\n";
    }
    out << "300.00 0.500 1\n0 0 0 0.00\n";
    const auto centre = [&](int i) { return d * (i + 0.5); };
    for (int iy = 0; iy < n; ++iy)
        for (int ix = 0; ix < n; ++ix) {
            const double x = X0 + centre(ix), y = Y0 + centre(iy);
            if (cells)
                out << fmt("%.2f %.2f 300.00 6.0 200.00 -3.01 100.00 -3.01 0.00 -3.01 -100.00 -3.01 -200.00 1.01\n", x,
                           y);
            else if (in_block(x, y))
                out << fmt("%.2f %.2f 300.00 6.0 200.00 1.01 100.00 1.02 0.00 1.02 -100.00 1.01 -200.00 1.01\n", x, y);
            else
                out << fmt("%.2f %.2f 300.00 6.0 200.00 1.01 100.00 1.01 0.00 1.01 -100.00 1.01 -200.00 1.01\n", x, y);
        }
    out << "Basement property uniform: ISTYLE =-2   Local model = model.mod\n";
    if (!cells) return;
    char head[64];
    std::snprintf(head, sizeof head, "Heterogn     1%12d     1\n", 5 * n * n);
    out << head;
    for (int iy = 0; iy < n; ++iy)
        for (int ix = 0; ix < n; ++ix) {
            const double x = X0 + centre(ix), y = Y0 + centre(iy);
            out << fmt("%.2f %.2f  1  1    300.00   -200.00   5", x, y);
            for (int c = 1; c <= 5; ++c) {
                const double p = in_block(x, y) && (c == 2 || c == 3) ? 2000.0 : host_property(x, y, c);
                out << fmt("  %.6E 0.0000", p);
            }
            out << "\n";
        }
}

// Station k of the grid: nx per row, rows 4 km apart in total.
struct Grid {
    int nx, ny;
    explicit Grid(int stations) {
        nx = std::max(1, int(std::ceil(std::sqrt(double(stations)))));
        ny = (stations + nx - 1) / nx;
    }
    double x(int k) const { return 3000.0 + 4000.0 * ((k % nx) + 0.5) / nx + 7.0; }
    double y(int k) const { return 3000.0 + 4000.0 * ((k / nx) + 0.5) / ny + 11.0; }
};

// Moments that a bigger, deeper conductor than the block would give: a smooth anomaly
// over a small background, with errors of 5 % + 0.2.
inline void moments(double x, double y, double& rx, double& ry, double& rz) {
    const double u = (x - 5100.0) / 700.0, v = (y - 4900.0) / 900.0, g = std::exp(-(u * u + v * v));
    rx = -8.0 * u * g;
    ry = -6.0 * v * g;
    rz = 1.5 + 40.0 * g;
}

inline void write_data(std::ofstream& out, const Survey& s) {
    const Grid grid(s.stations);
    const bool moving = s.loop == Loop::Moving;
    if (moving)
        out << "/ X Y Z RLX RLY RLZ LX1 LX2 LX3 LX4 LY1 LY2 LY3 LY4 LZ1 LZ2 LZ3 LZ4 PROXYSTN RLXE RLYE RLZE\n";
    else
        out << "/ X Y Z RLX RLY RLZ RLXE RLYE RLZE\n"
               "LOOP_DEF TX1 4\n4500.00 4000.00 301.00\n5500.00 4000.00 301.00\n"
               "5500.00 6000.00 301.00\n4500.00 6000.00 301.00\n";
    for (int k = 0; k < s.stations; ++k) {
        if (k % grid.nx == 0) out << "LINE L" << (k / grid.nx + 1) << (moving ? "\n" : "  LOOP=TX1\n");
        const double x = grid.x(k), y = grid.y(k), z = moving ? 320.0 : 305.0;
        double rx, ry, rz;
        moments(x, y, rx, ry, rz);
        out << fmt("%.3f %.3f %.3f %.6f %.6f %.6f", x, y, z, rx, ry, rz);
        if (moving)  // the loop's corners counter-clockwise from the north-east, then its proxy
            out << fmt(" %.3f %.3f %.3f %.3f", x + 50, x - 50, x - 50, x + 50)
                << fmt(" %.3f %.3f %.3f %.3f", y + 50, y + 50, y - 50, y - 50)
                << fmt(" %.3f %.3f %.3f %.3f 1.000", z, z, z, z);
        out << fmt(" %.6f %.6f %.6f\n", 0.2 + 0.05 * std::fabs(rx), 0.2 + 0.05 * std::fabs(ry),
                   0.2 + 0.05 * std::fabs(rz));
    }
}

}  // namespace detail

// Writes run.ctl, model.mod, survey.par and survey.xyz into dir (created when missing).
inline void write_survey(const std::filesystem::path& dir, const Survey& s) {
    namespace fs = std::filesystem;
    if (s.columns < 1 || s.stations < 1) throw std::invalid_argument("a survey needs columns and stations");
    fs::create_directories(dir);
    {
        std::ofstream out(dir / "model.mod", std::ios::binary);
        detail::write_model(out, s);
    }
    {
        std::ofstream out(dir / "survey.xyz", std::ios::binary);
        detail::write_data(out, s);
    }
    std::ofstream par(dir / "survey.par", std::ios::binary);
    if (s.loop == Loop::Moving)
        par << "#KALV#\nsurvey.xyz\n22\n3\n4 RLX\n5 RLY\n6 RLZ\n7 LX1\n8 LX2\n9 LX3\n10 LX4\n11 LY1\n12 LY2\n"
               "13 LY3\n14 LY4\n15 LZ1\n16 LZ2\n17 LZ3\n18 LZ4\n20 RLXE\n21 RLYE\n22 RLZE\n";
    else
        par << "#KALV2\nsurvey.xyz\n9\n3\n4 RLX\n5 RLY\n6 RLZ\n7 RLXE\n8 RLYE\n9 RLZE\n";
    std::ofstream ctl(dir / "run.ctl", std::ios::binary);
    if (s.run == Run::Forward)
        ctl << "4 0 90 1000 0\n0 1 1\nnone\nmodel.mod\n0 0.5\n0.1 1.0\nsurvey.par\nout.mod\n";
    else
        ctl << "-4 0 90 1000 0\n0 1 -1\nnone\nmodel.mod\n3 1.0\n0.1 50.0\nsurvey.par\nout.mod\n";
}

}  // namespace kalvor_survey
