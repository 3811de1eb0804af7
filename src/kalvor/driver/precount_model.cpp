/*
 * Makes one pass over the body of the active model file and keeps only counts, plus the column
 * tops for airborne data. precount_model first resets the counters and runs Precount::report. It
 * then runs basement for a one-unit model or columns otherwise, sets NP from the record counter,
 * and scans for heterogeneous-unit headers from the record that ended the column pass. For
 * contact-geometry inversion, columns builds a bucket grid of the stations once and counts each
 * column's catchment through it, growing IA and NCDERIV. NP is finally checked against NLP except
 * when ISTYLE is -2 or -3.
 */
#include "kalvor/driver/precount_model.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <span>
#include <vector>

#include "common/fortran_io/fio.hpp"
#include "common/text/text_basics.hpp"
#include "kalvor/driver/output.hpp"
#include "kalvor/state/encodings.hpp"

namespace kalvor::driver {

namespace {

using common::fio::freeLine;
using common::fio::Status;

constexpr int TITLE_FIELD = 80;
constexpr std::array<const char*, 6> HET_HEADERS = {"HETEROGN", "Heterogn", " Heterog", " HETEROG", "  HETERO",
                                                    "  Hetero"};

// Bucket index of a coordinate, clamped to 0..n-1 (also for far-off or huge values).
int bucket(double v, double origin, double side, int n) {
    // Example: with origin 0 and side 10, v = 25 gives q = 2 and bucket 2, while v = -3 gives q =
    // -1 and so bucket 0. A NaN also fails q >= 0 and goes to 0, and a huge v lands in n-1.
    const double q = std::floor((v - origin) / side);
    if (!(q >= 0)) return 0;
    if (q >= n - 1) return n - 1;
    return int(q);
}

}  // namespace

CatchmentBuckets catchment_buckets(const DATA_POINTS& pts, int NSTN, double radius) {
    CatchmentBuckets b;
    // With no stations, start holds two zeros and members is empty, so catchment_count returns 0
    // at once.
    if (NSTN < 1) {
        b.start.assign(2, 0);
        return b;
    }
    double xmin = pts.XG(1), xmax = xmin, ymin = pts.YG(1), ymax = ymin;
    for (int i = 2; i <= NSTN; ++i) {
        xmin = std::min(xmin, pts.XG(i));
        xmax = std::max(xmax, pts.XG(i));
        ymin = std::min(ymin, pts.YG(i));
        ymax = std::max(ymax, pts.YG(i));
    }
    // A bucket is at least the catchment radius wide (with a margin for the rounding of
    // the exact test), so a column's candidates lie in the 3 x 3 buckets around it.
    double side = radius * (1 + 1e-6) + 1e-6;
    // The bucket count is capped at 4·NSTN + 64, and side doubles until nx·ny fits under it.
    // Example: NSTN = 10 gives a cap of 104; a 1000 by 1000 extent with side 10 needs 101²
    // buckets, and doubling reaches side 160 with 7² = 49.
    const double maxBuckets = 4.0 * NSTN + 64;
    const auto count = [&](double extent) { return std::floor(extent / side) + 1; };
    // A NaN, zero, negative or infinite side becomes infinity, which skips the doubling and puts
    // every station in one bucket.
    if (!std::isfinite(side) || !(side > 0)) side = std::numeric_limits<double>::infinity();
    while (std::isfinite(side) && count(xmax - xmin) * count(ymax - ymin) > maxBuckets) side *= 2;
    b.x0 = xmin;
    b.y0 = ymin;
    b.side = side;
    b.nx = std::isfinite(side) ? int(count(xmax - xmin)) : 1;
    b.ny = std::isfinite(side) ? int(count(ymax - ymin)) : 1;
    const std::size_t nb = std::size_t(b.nx) * std::size_t(b.ny);
    std::vector<int> cell(static_cast<std::size_t>(NSTN));
    // This is a counting sort. First each bucket's size is counted into start[c+1], then a prefix
    // sum turns the sizes into starting offsets, and then stations are scattered in ascending
    // order.
    b.start.assign(nb + 1, 0);
    for (int i = 1; i <= NSTN; ++i) {
        const int c = std::isfinite(side)
                          ? bucket(pts.XG(i), b.x0, side, b.nx) + b.nx * bucket(pts.YG(i), b.y0, side, b.ny)
                          : 0;
        cell[std::size_t(i - 1)] = c;
        ++b.start[std::size_t(c) + 1];
    }
    for (std::size_t k = 1; k <= nb; ++k) b.start[k] += b.start[k - 1];
    b.members.resize(std::size_t(NSTN));
    std::vector<int> fill(b.start.begin(), b.start.end() - 1);
    // fill starts as a copy of each bucket's start and moves forward past each station placed in
    // that bucket.
    for (int i = 1; i <= NSTN; ++i) b.members[std::size_t(fill[std::size_t(cell[std::size_t(i - 1)])]++)] = i;
    return b;
}

int64_t catchment_count(const CatchmentBuckets& b, const DATA_POINTS& pts, const CONTROL_SETTINGS& s, double XC,
                        double YC, int freeCount, common::Array1<int64_t>& IA) {
    // With no members, IA is left untouched.
    if (b.members.empty()) return 0;
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    // With an infinite side, the range stays at bucket 0 alone, which holds every station.
    if (std::isfinite(b.side)) {
        const int cx = bucket(XC, b.x0, b.side, b.nx), cy = bucket(YC, b.y0, b.side, b.ny);
        // Because a bucket is at least the catchment radius wide, every station within the radius
        // lies in the column's bucket or one of its neighbours, clamped at the grid's edges.
        x0 = std::max(cx - 1, 0);
        x1 = std::min(cx + 1, b.nx - 1);
        y0 = std::max(cy - 1, 0);
        y1 = std::min(cy + 1, b.ny - 1);
    }
    int64_t n = 0;
    for (int by = y0; by <= y1; ++by) {
        for (int bx = x0; bx <= x1; ++bx) {
            const std::size_t c = std::size_t(bx + b.nx * by);
            for (int k = b.start[c]; k < b.start[c + 1]; ++k) {
                const int IS = b.members[std::size_t(k)];
                const double DXS = (pts.XG(IS) - XC) / s.DL, DYS = (pts.YG(IS) - YC) / s.DL;
                if (DXS * DXS + DYS * DYS <= s.DISTMAX2) {
                    // Each station in reach gains freeCount·NCOMP entries in IA. The return value
                    // counts stations, and the caller multiplies it by freeCount for NCDERIV.
                    IA(IS + 1) += int64_t(freeCount) * s.NCOMP;
                    ++n;
                }
            }
        }
    }
    return n;
}

namespace {

struct Precount {
    RUN_STATE& st;
    common::IoContext& io;
    CONTROL_SETTINGS& s;
    DRIVER_VALUES& d;
    common::fio::RecordSource& src;
    std::string name;
    int counter = 0;

    // For ISTYLE -3 the regional file is read and named RFILE in messages; for any other style the
    // local file is read under FILE3.
    Precount(RUN_STATE& r, common::IoContext& i)
        : st(r), io(i), s(r.s), d(r.d), src(r.s.ISTYLE == -3 ? r.f.regional : r.f.local),
          name(r.s.ISTYLE == -3 ? r.d.RFILE : r.d.FILE3) {}

    void finite(Status ok) {
        // Any failure from require_finite is reported as a bad value in this file.
        if (ok != common::fio::Ok) read_error(io, src, name, common::fio::BadValue);
    }

    void report() {
        say(io, freeLine(" No. prisms filling active model area =", int32_t(s.NLP)));
        io.log.line("");
        io.log.line(freeLine("XPMIN=", s.XPMIN, "  XPMAX=", s.XPMAX));
        io.log.line(freeLine("YPMIN=", s.YPMIN, "  YPMAX=", s.YPMAX));
        // NTXG is taken from NLOOP here, before the loop areas are listed.
        s.NTXG = d.NLOOP;
        io.log.line("");
        io.log.line(freeLine(" No. Tx locations =", int32_t(s.NTXG)));
        io.log.line("");
        // Loop areas are listed only when ITX < 2, and never past the size of TXAREA.
        if (d.par.ITX < 2)
            for (int L = 1; L <= s.NTXG && L <= st.tx.TXAREA.size(); ++L) {
                // Vertices far enough out (finite, read as they stand) overflow the area sum;
                // the loop's field would overflow too. The run stops here, naming the loop.
                if (!std::isfinite(st.tx.TXAREA(L)))
                    stop_run(io, {freeLine("**** ERROR: the area of Tx loop", int32_t(L), " is not finite.")});
                io.log.line(freeLine("Tx Loop #", int32_t(L), "  Area=", st.tx.TXAREA(L)));
            }
    }

    // Records beyond the column limit are read and dropped without counting.
    bool overLimit(const char* warning, bool bothSinks) {
        // Once the counter passes prismLimit, dropping turns on and the counter stops growing, so
        // NP ends at prismLimit.
        if (counter <= d.prismLimit) return false;
        const std::string line = freeLine(warning, int32_t(d.prismLimit));
        // columns reports the overflow through say, while basement reports it on the console
        // alone.
        if (bothSinks)
            say(io, line);
        else
            io.console.line(line);
        return true;
    }

    // A single-unit model: the basement records, column tops for airborne data.
    void basement() {
        s.NPFILE = s.NLP;
        std::string title;
        if (src.read(title) != common::fio::Ok) return;
        (void)TITLE_FIELD;
        // ZL gets NLP rows by one column so that each basement top can be stored under its column
        // index.
        if (d.IAEM == 1) st.grid.ZL.resize(s.NLP, 1);
        bool dropping = false;
        for (;;) {
            if (!dropping) {
                ++counter;
                dropping = overLimit("** WARNING: No. prisms in basement exceeds maximum,", false);
            }
            double X = 0, Y = 0, ZLBASE = 0, W = 0;
            if (common::fio::listRead(src, X, Y, ZLBASE, W) != common::fio::Ok) break;
            if (dropping) continue;
            finite(common::fio::require_finite(X, Y, ZLBASE));
            const auto col = column_of_position(X, Y, s);
            // A record whose position lies outside the grid gets no column and is skipped.
            if (col && d.IAEM == 1) st.grid.ZL(col->LIX, 1) = ZLBASE;  // the top of a one-unit column
        }
    }

    void columns() {
        io.console.line("");
        io.console.line(freeLine(" Preliminary read through active model ..."));
        const bool geometry = s.ILD == 2 && s.ITMAX > 0;
        if (geometry) io.console.line(freeLine(" ... & count of free interfaces ..."));
        if (d.IAEM == 1) st.grid.ZL.resize(s.NLP, 1);
        CatchmentBuckets buckets;
        if (geometry) buckets = catchment_buckets(st.pts, d.NSTN, std::sqrt(s.DISTMAX2) * s.DL);

        std::vector<double> pairs(2 * MAX_FLAGS);
        bool dropping = false;
        for (;;) {
            if (!dropping) {
                ++counter;
                dropping = overLimit("**** WARNING: No. model prisms exceeds maximum, ", true);
            }
            double X = 0, Y = 0, Z1 = 0, F1 = 0;
            if (common::fio::listRead(src, X, Y, Z1, F1) != common::fio::Ok) break;
            finite(common::fio::require_finite(X, Y, Z1, F1));
            // The truncated magnitude of F1 is the unit count. Example: F1 = -3.7 gives 3 units,
            // so the record is read again with 6 values after X and Y.
            const double layers = std::trunc(std::fabs(F1));
            if (layers < 2) {
                const Lines l = {freeLine(" "),
                                 freeLine("**** Number of units in any prism of active model must be 2 or more ****"),
                                 freeLine("     Easting =", X, "  Northing =", Y),
                                 freeLine("**** STOP called from MAIN ****")};
                stop_and_wait(io, l, l);
            }
            if (layers > MAX_FLAGS) limit_error(io, "More than 350 layers in a column record", name);
            s.NLYR = int(layers);
            // NLYR is set even for dropped records so that the reread consumes the right number of
            // values, but only counted records raise NLYRMAX.
            if (!dropping) s.NLYRMAX = std::max(s.NLYRMAX, s.NLYR);
            // The four-value read only learns the unit count; stepping back rereads the same
            // record in full.
            src.backspace();
            if (common::fio::listRead(src, X, Y, std::span<double>(pairs.data(), std::size_t(2 * s.NLYR))) !=
                common::fio::Ok)
                break;
            if (dropping) continue;
            finite(common::fio::require_finite(std::span<const double>(pairs.data(), std::size_t(2 * s.NLYR))));
            const auto col = column_of_position(X, Y, s);
            if (!col) continue;
            if (d.IAEM == 1) st.grid.ZL(col->LIX, 1) = pairs[0];
            // A column of NLYR units has NLYR - 1 interfaces. The flag of unit K sits at
            // pairs[2K-1]. Example: with NLYR = 3 and pairs (z1, f1, z2, 0, z3, 2.5), unit 2 is
            // free and unit 3 is fixed, since 2.5 truncates to 2.
            s.NINTF += s.NLYR - 1;
            int freeCount = 0;
            for (int K = 2; K <= s.NLYR; ++K) {
                if (std::trunc(pairs[std::size_t(2 * K - 1)]) == 0) {
                    ++s.NFREE;
                    ++freeCount;
                } else {
                    ++s.NFIXED;
                }
            }
            // The column position is made relative to the model origin X0, Y0 before the stations
            // are tested.
            if (geometry && freeCount > 0)
                d.NCDERIV += freeCount * catchment_count(buckets, st.pts, s, X - s.X0, Y - s.Y0, freeCount, st.sens.IA);
        }
    }

    // The heterogeneous-unit headers after the column section.
    void heterogeneousUnits() {
        // Stepping back puts the record that ended the column pass back in reach, so a header
        // there is scanned too.
        src.backspace();
        s.NHETC = 0;
        std::string rec;
        for (;;) {
            if (src.read(rec) != common::fio::Ok) break;
            // Only the first eight characters are compared, and they must match one of the six
            // spellings exactly; any other record is skipped.
            const std::string key = rec.substr(0, std::min<std::size_t>(rec.size(), 8));
            if (std::find_if(HET_HEADERS.begin(), HET_HEADERS.end(), [&](const char* h) { return key == h; }) ==
                HET_HEADERS.end())
                continue;
            // The header is reread as fields: an eight-character word followed by three integers.
            src.backspace();
            std::string word;
            int32_t NHETU_ = 0, NHETC_ = 0, IHU_ = 0;
            const Status rs = common::fio::listRead(src, common::fio::chars(word, 8), NHETU_, NHETC_, IHU_);
            // Reaching the end of the file ends the scan quietly, while any other read failure
            // stops the run.
            if (rs == common::fio::End || rs == common::fio::AfterEnd) break;
            if (rs != common::fio::Ok) {
                const Lines l = {freeLine(" "),
                                 freeLine("**** Problem reading heterogeneous unit header in active model file:"),
                                 freeLine(">>>> perhaps unit index is missing? <<<<"),
                                 freeLine("**** STOP called from MAIN ****")};
                stop_and_wait(io, l, l);
            }
            if (IHU_ < 1 || IHU_ > MAX_UNITS) limit_error(io, "Heterogeneous unit number outside 1 to 99", name);
            io.log.line(freeLine("NHETU_=", NHETU_, "  NHETC_=", NHETC_, "  IHU_=", IHU_));
            // The sum is formed in 64 bits so that an overflow, or a negative total from a
            // negative count, is caught before narrowing to int.
            const int64_t total = int64_t(s.NHETC) + NHETC_;
            if (total > INT32_MAX || total < 0) limit_error(io, "Too many heterogeneous cells", name);
            s.NHETC = int(total);
            // A unit that appears twice has its CELLSPERHU overwritten, while NHETC adds both
            // counts.
            st.tables.CELLSPERHU(IHU_) = NHETC_;
            io.log.line(freeLine("NHETC SO FAR (READ #577)...", int32_t(s.NHETC)));
        }
    }
};

}  // namespace

void precount_model(RUN_STATE& st, common::IoContext& io) {
    Precount P(st, io);
    auto& s = st.s;
    auto& d = st.d;
    P.report();
    s.ITER_COUNT = 0;
    s.NLYR = s.NUNITS;
    s.NLYRMAX = 1;
    s.NINTF = 0;
    // NSTN is the number of stations, ND/NCH, and is 0 when NCH is not positive.
    d.NSTN = s.NCH > 0 ? s.ND / s.NCH : 0;
    s.NCOMP = s.NCH;
    s.NFIXED = 0;
    s.NFREE = 0;
    d.NCDERIV = 0;
    if (s.NUNITS == 1)
        P.basement();
    else
        P.columns();
    // The counter also counts the read that failed at the end. Example: 5 records leave the
    // counter at 6, so NP = 5.
    s.NP = P.counter - 1;
    P.heterogeneousUnits();
    // The count check is skipped for ISTYLE -2 and -3.
    if (s.ISTYLE != -3 && s.ISTYLE != -2 && s.NP != s.NLP) {
        common::fatalStop(
            io,
            {common::fio::formatLine("(A,I6,A,I6,A)", "*** Discrepancy between no. of prisms in local model file (",
                                     int32_t(s.NP), ") and the no. required to fill the local model area (",
                                     int32_t(s.NLP), ")"),
             freeLine("*** STOP called ***")});
    }
}

}  // namespace kalvor::driver
