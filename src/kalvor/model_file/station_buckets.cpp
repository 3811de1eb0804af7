/*
 * Indexes stations by plan-grid bucket with a counting sort, so that the column queries of the
 * model body reader look only at nearby stations. The constructor counts the stations per bucket,
 * turns the counts into start offsets and places the station numbers bucket by bucket. in_column
 * and any_within then scan a window of buckets around the column and apply the same tests as the
 * plain scans, which give the reference results. The object keeps pointers to the caller's arrays,
 * so those arrays must outlive it, and positions moved after construction are not re-bucketed.
 */
#include "kalvor/model_file/station_buckets.hpp"

#include <algorithm>
#include <cmath>

namespace kalvor::model_file {

namespace {

// Bucket index 1..n of a coordinate measured from the grid's outer edge in cells;
// coordinates beyond the grid are clamped to the edge buckets.
int clamp_index(double cells, int n) {
    // For example, cells = 2.7 gives f = 3 and bucket 3 when n >= 3; cells = -0.2 gives f = 0 and
    // bucket 1. A NaN fails the f >= 1 test and also gives 1.
    const double f = std::floor(cells) + 1;
    if (!(f >= 1)) return 1;
    if (f >= n) return n;
    return int(f);
}

}  // namespace

StationBuckets::StationBuckets(const common::Array1<double>& XP, const common::Array1<double>& YP,
                               int NLX, int NLY, double DX, double DY,
                               const common::Array1<double>& XG, const common::Array1<double>& YG,
                               int NSTN)
    : XP_(&XP), YP_(&YP), XG_(&XG), YG_(&YG), NLX_(NLX), NLY_(NLY), DX_(DX), DY_(DY) {
    // With no columns start_ stays empty, and both queries then return nothing.
    if (NLX < 1 || NLY < 1) return;
    xWest_ = XP(1) - DX / 2;
    ySouth_ = YP(1) - DY / 2;
    const std::size_t nb = std::size_t(NLX) * std::size_t(NLY);
    std::vector<int> bucketOf(std::size_t(std::max(NSTN, 0)), -1);
    start_.assign(nb + 1, 0);
    for (int j = 1; j <= NSTN; ++j) {
        if (!std::isfinite(XG(j)) || !std::isfinite(YG(j))) continue;
        // Buckets are row-major with x fastest, counted from 0: with NLX = 4, bucket_x 3 and
        // bucket_y 2 give b = 2 + 4 = 6.
        const int b = (bucket_x(XG(j)) - 1) + NLX * (bucket_y(YG(j)) - 1);
        bucketOf[std::size_t(j - 1)] = b;
        // Each count goes into the slot after its bucket, so that the prefix sum below leaves each
        // bucket's begin in start_[b].
        ++start_[std::size_t(b) + 1];
    }
    // Counts 0, 2, 0, 3 in slots 1..4 become start_ = 0, 0, 2, 2, 5, and start_[nb] is the number
    // of stations placed.
    for (std::size_t b = 0; b < nb; ++b) start_[b + 1] += start_[b];
    stations_.resize(std::size_t(start_[nb]));
    // fill[b] is the next free slot of bucket b, and it starts at the bucket's begin.
    std::vector<int> fill(start_.begin(), start_.end() - 1);
    for (int j = 1; j <= NSTN; ++j) {  // ascending, so each bucket is in station order
        const int b = bucketOf[std::size_t(j - 1)];
        if (b >= 0) stations_[std::size_t(fill[std::size_t(b)]++)] = j;
    }
}

int StationBuckets::bucket_x(double x) const { return clamp_index((x - xWest_) / DX_, NLX_); }
int StationBuckets::bucket_y(double y) const { return clamp_index((y - ySouth_) / DY_, NLY_); }

void StationBuckets::in_column(int LIX, std::vector<int>& out) const {
    out.clear();
    if (start_.empty()) return;
    // LIX counts columns row by row: with NLX = 4, LIX = 6 gives ix = 2, iy = 2.
    const int ix = (LIX - 1) % NLX_ + 1, iy = (LIX - 1) / NLX_ + 1;
    const double xp = (*XP_)(LIX), yp = (*YP_)(LIX);
    // A station in the footprint lies in this column's bucket or, through rounding at
    // a shared edge, in a neighbour's.
    for (int by = std::max(iy - 1, 1); by <= std::min(iy + 1, NLY_); ++by) {
        for (int bx = std::max(ix - 1, 1); bx <= std::min(ix + 1, NLX_); ++bx) {
            const std::size_t b = std::size_t(bx - 1) + std::size_t(NLX_) * std::size_t(by - 1);
            for (int k = start_[b]; k < start_[b + 1]; ++k) {
                const int j = stations_[std::size_t(k)];
                if (in_footprint((*XG_)(j), (*YG_)(j), xp, yp, DX_, DY_)) out.push_back(j);
            }
        }
    }
    // The neighbour buckets interleave station numbers, so sorting restores the order the plain
    // scan produces.
    std::sort(out.begin(), out.end());
}

bool StationBuckets::any_within(int LIX, double R) const {
    // A negative or NaN R can match no station in the plain scan either, so false is returned at
    // once.
    if (start_.empty() || !(R >= 0)) return false;
    const int ix = (LIX - 1) % NLX_ + 1, iy = (LIX - 1) / NLX_ + 1;
    const double xp = (*XP_)(LIX), yp = (*YP_)(LIX);
    // Buckets reach: a station within R lies at most ceil(R/DX) buckets away, one more
    // for rounding at the edges; stations beyond the grid sit in the edge buckets.
    const double rx = std::ceil(R / DX_) + 1, ry = std::ceil(R / DY_) + 1;
    // For example, R = 25 and DX = 10 give rx = 4; the window is capped at the grid's width.
    const int wx = rx < NLX_ ? int(rx) : NLX_;
    const int wy = ry < NLY_ ? int(ry) : NLY_;
    for (int by = std::max(iy - wy, 1); by <= std::min(iy + wy, NLY_); ++by) {
        for (int bx = std::max(ix - wx, 1); bx <= std::min(ix + wx, NLX_); ++bx) {
            const std::size_t b = std::size_t(bx - 1) + std::size_t(NLX_) * std::size_t(by - 1);
            for (int k = start_[b]; k < start_[b + 1]; ++k) {
                const int j = stations_[std::size_t(k)];
                if (within_distance((*XG_)(j), (*YG_)(j), xp, yp, R)) return true;
            }
        }
    }
    return false;
}

void stations_in_column_plain(const common::Array1<double>& XP, const common::Array1<double>& YP,
                              double DX, double DY, const common::Array1<double>& XG,
                              const common::Array1<double>& YG, int NSTN, int LIX,
                              std::vector<int>& out) {
    out.clear();
    for (int j = 1; j <= NSTN; ++j)
        if (in_footprint(XG(j), YG(j), XP(LIX), YP(LIX), DX, DY)) out.push_back(j);
}

bool any_station_within_plain(const common::Array1<double>& XP, const common::Array1<double>& YP,
                              const common::Array1<double>& XG, const common::Array1<double>& YG,
                              int NSTN, int LIX, double R) {
    for (int j = 1; j <= NSTN; ++j)
        if (within_distance(XG(j), YG(j), XP(LIX), YP(LIX), R)) return true;
    return false;
}

}  // namespace kalvor::model_file
