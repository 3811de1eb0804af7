#pragma once
// Small builders shared by the transmitter field tests.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "kalvor/fields/loop_vertices.hpp"
#include "kalvor/state/tx_loops.hpp"

namespace kalvor::fields::testutil {

using V3 = std::array<double, 3>;

// Vertices of one loop held in plain vectors, padded with zeros to `slots` slots.
struct PlainLoop {
    std::vector<double> x, y, z;
    int N = 0, slots = 0;
    LoopVertices view(int NG = 1) const { return {x.data(), y.data(), z.data(), 1, slots, N, NG}; }
};

inline PlainLoop plain_loop(const std::vector<V3>& v, int slots = 0) {
    PlainLoop l;
    l.N = int(v.size());
    l.slots = slots > 0 ? slots : l.N;
    l.x.assign(std::size_t(l.slots), 0.0);
    l.y = l.x;
    l.z = l.x;
    for (std::size_t j = 0; j < v.size(); ++j) {
        l.x[j] = v[j][0];
        l.y[j] = v[j][1];
        l.z[j] = v[j][2];
    }
    return l;
}

// One transmitter loop in `slots` vertex slots, stored as loop 2 of 2 so that the slot
// stride is exercised; unused slots hold -999.
inline TX_LOOPS one_loop(const std::vector<V3>& v, int slots, int jvert = -1) {
    TX_LOOPS tx;
    tx.TXX.resize(2, slots, -999.0);
    tx.TXY.resize(2, slots, -999.0);
    tx.TXZ.resize(2, slots, -999.0);
    tx.JVERT.resize(2, 0);
    tx.JVERT(2) = jvert >= 0 ? jvert : int(v.size());
    for (std::size_t j = 0; j < v.size(); ++j) {
        tx.TXX(2, int(j) + 1) = v[j][0];
        tx.TXY(2, int(j) + 1) = v[j][1];
        tx.TXZ(2, int(j) + 1) = v[j][2];
    }
    return tx;
}

inline std::vector<V3> reversed(std::vector<V3> v) { return {v.rbegin(), v.rend()}; }

// Vertices turned by `angle` (radians) about the plan point (cx, cy).
inline std::vector<V3> turned(const std::vector<V3>& v, double angle, double cx, double cy) {
    std::vector<V3> out;
    const double c = std::cos(angle), s = std::sin(angle);
    for (const V3& p : v)
        out.push_back({cx + c * (p[0] - cx) - s * (p[1] - cy), cy + s * (p[0] - cx) + c * (p[1] - cy), p[2]});
    return out;
}

// |a - b| <= rel * |b| in the Euclidean norm (a zero component is compared against
// the size of the whole vector).
inline ::testing::AssertionResult close3(const V3& a, const V3& b, double rel) {
    const double nb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
    const double d = std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                               (a[2] - b[2]) * (a[2] - b[2]));
    if (d <= rel * nb) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a[0] << ", " << a[1] << ", " << a[2] << ") vs ("
                                         << b[0] << ", " << b[1] << ", " << b[2] << "), rel diff "
                                         << d / nb;
}

inline bool finite3(const V3& a) { return std::isfinite(a[0]) && std::isfinite(a[1]) && std::isfinite(a[2]); }

inline V3 neg(const V3& a) { return {-a[0], -a[1], -a[2]}; }

// Whitespace-separated words of a record.
inline std::vector<std::string> words(const std::string& s) {
    std::vector<std::string> out;
    std::string w;
    for (char c : s) {
        if (c == ' ') {
            if (!w.empty()) out.push_back(w);
            w.clear();
        } else {
            w += c;
        }
    }
    if (!w.empty()) out.push_back(w);
    return out;
}

}  // namespace kalvor::fields::testutil
