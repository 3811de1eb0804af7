#pragma once
// Stations grouped by the column footprints of the plan grid, so that the checks of the
// model body reader that look for the stations over a column, or near it, visit a few
// candidates instead of every station for every column.
#include <cmath>
#include <vector>

#include "common/arrays.hpp"

namespace kalvor::model_file {

// The closed footprint of a column: the rectangle XP +- DX/2 by YP +- DY/2, its
// boundary included (a station on a corner lies in four footprints).
inline bool in_footprint(double XG, double YG, double XP, double YP, double DX, double DY) {
    return XG >= XP - DX / 2 && XG <= XP + DX / 2 && YG >= YP - DY / 2 && YG <= YP + DY / 2;
}

class StationBuckets {
public:
    StationBuckets() = default;
    // Stations 1..NSTN of XG, YG (relative to the origin) over the NLX x NLY columns with
    // centres XP, YP (ASSIGN_XPYP). A station beyond the grid goes into the nearest edge
    // bucket; one with a non-finite coordinate lies in no footprint and is left out.
    StationBuckets(const common::Array1<double>& XP, const common::Array1<double>& YP, int NLX,
                   int NLY, double DX, double DY, const common::Array1<double>& XG,
                   const common::Array1<double>& YG, int NSTN);

    // The stations whose position lies in the closed footprint of column LIX, in station
    // order (the order the plain scan over all stations meets them).
    void in_column(int LIX, std::vector<int>& out) const;

    // True when some station lies within the horizontal distance R of the centre of
    // column LIX (a distance of exactly R counts).
    bool any_within(int LIX, double R) const;

private:
    int bucket_x(double x) const;
    int bucket_y(double y) const;

    const common::Array1<double>* XP_ = nullptr;
    const common::Array1<double>* YP_ = nullptr;
    const common::Array1<double>* XG_ = nullptr;
    const common::Array1<double>* YG_ = nullptr;
    int NLX_ = 0, NLY_ = 0;
    double DX_ = 0, DY_ = 0;
    double xWest_ = 0, ySouth_ = 0;  // outer edges of the first column's footprint
    std::vector<int> start_;         // bucket b holds stations_[start_[b] .. start_[b+1])
    std::vector<int> stations_;
};

// The plain scans the buckets replace; the buckets must give exactly their results.
void stations_in_column_plain(const common::Array1<double>& XP, const common::Array1<double>& YP,
                              double DX, double DY, const common::Array1<double>& XG,
                              const common::Array1<double>& YG, int NSTN, int LIX,
                              std::vector<int>& out);
bool any_station_within_plain(const common::Array1<double>& XP, const common::Array1<double>& YP,
                              const common::Array1<double>& XG, const common::Array1<double>& YG,
                              int NSTN, int LIX, double R);

// Horizontal distance test of a station from a column centre: sqrt(dx^2 + dy^2) <= R.
inline bool within_distance(double XG, double YG, double XP, double YP, double R) {
    const double dx = XG - XP, dy = YG - YP;
    return std::sqrt(dx * dx + dy * dy) <= R;
}

}  // namespace kalvor::model_file
