/*
 * Runs the hybrid step over the "YZ", then "XZ", then "XY" slices, building each slice and running
 * its domain step through a SliceServices that holds either the real routines or fakes. All passes
 * add into the shared hw.ACCUM_DH, which is cleared between orientations. After each pass the sums
 * become one field component of every cell. The "XY" pass also checks all three components, writes
 * the time-constant records and frees the work arrays. Vertical slices may run side by side, each
 * thread on its own slice and work arrays, with each slice's output buffered and replayed by a
 * final callback.
 */
#include "kalvor/hybrid/hybrid_driver.hpp"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common/fortran_io/free_form.hpp"
#include "kalvor/hybrid/domain_step.hpp"
#include "kalvor/hybrid/init_slices.hpp"
#include "kalvor/parallel/omp_settings.hpp"
#include "kalvor/parallel/parallel_loop.hpp"
#include "kalvor/state/encodings.hpp"

namespace kalvor::hybrid {

using common::fio::freeLine;

namespace {

// The slices of one orientation, each built and handed at once to the domain step
// (also when it has no domains). Vertical slices go side by side when the services can;
// their lines and vertices are written in slice order.
void slice_pass(std::string_view PLANE, int count, int size, int NG, int ITX, HYBRID_WORK& hw, common::IoContext& io,
                const SliceServices& services) {
    // The orientation's header line starts with ten spaces.
    io.log.line(std::string(10, ' ') + std::string(PLANE) + "-Slices");
    const bool xy = plane_of(PLANE) == Plane::XY;
    // The side-by-side path is taken only for vertical planes with a VERTICAL_SLICE service. "XY"
    // slices always run one after the other here.
    if (!xy && services.VERTICAL_SLICE) {
        // A Scratch belongs to one thread and is reused for every slice that thread runs.
        struct Scratch {
            common::Array1<SLICE_REC> SLICES;
            common::Array1<DOMAIN_REC> DOMAINS;
            HYBRID_WORK work;
            bool made = false;  // SLICES, work.ZSF and work.ACCUM_DH are set up
        };
        // Each slice buffers its console, log and vertex lines here, so the threads never write to
        // io or PTS themselves.
        struct SliceOutput {
            common::StringSink console, log, PTS;
            std::vector<double> ZSI;  // the levels of the last slice, which the run keeps
        };
        // Each thread's ACCUM_DH gets the run's size, so cell numbers index it directly.
        const std::ptrdiff_t cells = hw.ACCUM_DH.size();
        parallel::ordered_for<SliceOutput>(
            1, count, services.threads,
            [] { return Scratch(); },
            [&](int ISLICE, Scratch& sc, SliceOutput& out) {
                out.ZSI.clear();
                // The thread's own slice and work arrays, made at its first slice, where a
                // failure to allocate them is that slice's failure.
                if (!sc.made) {
                    sc.SLICES.resize(size);
                    sc.work.ZSF = hw.ZSF;
                    sc.work.ACCUM_DH.resize(cells, 0.0);
                    sc.made = true;
                }
                common::IoContext ctx{out.console, out.log};
                services.VERTICAL_SLICE(PLANE, ISLICE, NG, ITX, sc.SLICES, sc.DOMAINS, sc.work, ctx, out.PTS);
                // Only the last slice's levels are copied out. The drain moves them into hw.ZSI,
                // so hw.ZSI ends holding that slice's levels.
                if (ISLICE == count) out.ZSI = sc.work.ZSI.vec();
            },
            [&](int ISLICE, SliceOutput& out) {
                // A slice's lines are replayed together, console, then log, then vertices.
                for (const std::string& l : out.console.take()) io.console.line(l);
                for (const std::string& l : out.log.take()) io.log.line(l);
                for (const std::string& l : out.PTS.take()) services.PTS->line(l);
                if (ISLICE == count) hw.ZSI.vec() = std::move(out.ZSI);
            });
        return;
    }
    // On the sequential path, one SLICES array of `size` elements is reused for every slice.
    // DOMAINS is rebuilt by each domain step.
    common::Array1<SLICE_REC> SLICES(size);
    common::Array1<DOMAIN_REC> DOMAINS;
    for (int ISLICE = 1; ISLICE <= count; ++ISLICE) {
        int NDOM = 0, NZSI = 0;
        services.INIT_SLICES(SLICES, NDOM, NZSI, PLANE, ISLICE, NG, ITX);
        // Only "XY" passes the slice index as horizontal.
        services.GET_DOMAINPARAM(ITX, NG, SLICES, DOMAINS, PLANE, NDOM, NZSI,
                                 xy ? std::optional<int>(ISLICE) : std::nullopt);
    }
}

// An accumulation of magnitude above T replaces the field component; smaller ones leave
// it as the caller set it.
void copy_above_threshold(const common::Array1<double>& ACCUM_DH, common::Array1<double>& B, int LDH_SIZE) {
    for (int c = 1; c <= LDH_SIZE; ++c)
        if (std::fabs(ACCUM_DH(c)) > HYBRID_T) B(c) = ACCUM_DH(c);
}

}  // namespace

SliceServices slice_services(const COLUMN_GRID& grid, const UNIT_TABLE& units, const HET_UNITS& het,
                             const TX_LOOPS& tx, const CONTROL_SETTINGS& cs, HYBRID_WORK& hw, common::IoContext& io,
                             common::LineSink& PTS, int threads) {
    SliceServices s;
    // threads is copied into the lambda because it is a value parameter that ends with this call.
    // The other objects are referred to, so they must outlive the returned services.
    s.INIT_SLICES = [&, threads](common::Array1<SLICE_REC>& SLICES, int& NDOM, int& NZSI, std::string_view PLANE,
                                 int ISLICE, int ILOOP, int ITX) {
        INIT_SLICES(SLICES, NDOM, NZSI, PLANE, ISLICE, ILOOP, ITX, grid, units, het, tx, cs, hw, io, threads);
    };
    s.GET_DOMAINPARAM = [&, threads](int ITX, int ILOOP, common::Array1<SLICE_REC>& SLICES,
                            common::Array1<DOMAIN_REC>& DOMAINS, std::string_view PLANE, int NDOM, int NZSI,
                            std::optional<int> horizontal) {
        GET_DOMAINPARAM(ITX, ILOOP, SLICES, DOMAINS, PLANE, NDOM, NZSI, horizontal, grid, tx, cs, hw, io, PTS, nullptr,
                        threads);
    };
    // No thread count is passed on here, so GET_DOMAINPARAM makes its log records on one thread
    // while slices run side by side.
    s.VERTICAL_SLICE = [&](std::string_view PLANE, int ISLICE, int ILOOP, int ITX, common::Array1<SLICE_REC>& SLICES,
                           common::Array1<DOMAIN_REC>& DOMAINS, HYBRID_WORK& work, common::IoContext& ctx,
                           common::LineSink& pts) {
        int NDOM = 0, NZSI = 0;
        INIT_SLICES(SLICES, NDOM, NZSI, PLANE, ISLICE, ILOOP, ITX, grid, units, het, tx, cs, work, ctx);
        GET_DOMAINPARAM(ITX, ILOOP, SLICES, DOMAINS, PLANE, NDOM, NZSI, std::nullopt, grid, tx, cs, work, ctx, pts);
        // The domain step adds into the cells of the slice's own columns only.
        common::Array1<int> IDX;
        int NTOT = 0;
        // IDX lists the slice's columns. A column whose IC is below 0 has no cells and is skipped.
        GET_SLICEINDEX(PLANE, ISLICE, IDX, NTOT, ITX, grid, cs);
        for (const int LIX : IDX) {
            if (grid.IC(LIX) < 0) continue;
            const int n = cell_count(grid.NC(LIX));
            for (int K = 1; K <= n; ++K) {
                // The cells of column LIX are numbered IC + 1 .. IC + n, with n taken from
                // cell_count(NC).
                const int c = grid.IC(LIX) + K;
                hw.ACCUM_DH(c) = work.ACCUM_DH(c);
                // Zeroing leaves work.ACCUM_DH all zero for the next slice this thread runs, whose
                // domain step adds into it.
                work.ACCUM_DH(c) = 0.0;
            }
        }
    };
    s.PTS = &PTS;
    s.threads = threads;
    return s;
}

void SLICEYZ(int NG, int ITX, CONTROL_SETTINGS& cs, HYBRID_WORK& hw, CELL_FIELDS& fields, common::IoContext& io,
             const SliceServices& services) {
    slice_pass("YZ", cs.NLX, cs.NLY, NG, ITX, hw, io, services);
    copy_above_threshold(hw.ACCUM_DH, fields.B0X, cs.LDH_SIZE);
}

void SLICEXZ(int NG, int ITX, CONTROL_SETTINGS& cs, HYBRID_WORK& hw, CELL_FIELDS& fields, common::IoContext& io,
             const SliceServices& services) {
    slice_pass("XZ", cs.NLY, cs.NLX, NG, ITX, hw, io, services);
    copy_above_threshold(hw.ACCUM_DH, fields.B0Y, cs.LDH_SIZE);
}

void SLICEXY(int NG, int ITX, CONTROL_SETTINGS& cs, HYBRID_WORK& hw, CELL_FIELDS& fields, common::IoContext& io,
             common::LineSink& TIME_CONST, const SliceServices& services) {
    // LASTK starts as NPACT zeros before the first "XY" slice.
    hw.LASTK.resize(cs.NPACT, 0);
    slice_pass("XY", cs.NBDY - 1, cs.NPACT, NG, ITX, hw, io, services);

    // Every XY accumulation, however small, is the z component.
    for (int c = 1; c <= cs.LDH_SIZE; ++c) {
        // A cell with x = 0, y = 0 and z = 5e-8 keeps 5e-8 in B0Z. Its magnitude is below T,
        // though, so it gets no record.
        fields.B0Z(c) = hw.ACCUM_DH(c);
        // No record of the scratch file may hold a value that is not a number.
        if (!std::isfinite(fields.B0X(c)) || !std::isfinite(fields.B0Y(c)) || !std::isfinite(fields.B0Z(c)))
            common::fatalStop(io,
                              {"", freeLine("**** ERROR: the hybrid field of cell", c, " is not finite."),
                               freeLine("**** Stopped in INITHYBRIDMOM")},
                              {"", freeLine("**** ERROR: the hybrid field of cell", c, " is not finite."),
                               freeLine("**** Stopped in INITHYBRIDMOM")});
    }
    // NTC is recounted from zero on every call.
    cs.NTC = 0;
    for (int c = 1; c <= cs.LDH_SIZE; ++c) {
        const double x = fields.B0X(c), y = fields.B0Y(c), z = fields.B0Z(c);
        // With x = 3e-7, y = 4e-7 and z = 0, the magnitude is 5e-7, which is above T, so one
        // record is written.
        if (std::sqrt(x * x + y * y + z * z) > HYBRID_T) {
            // Each record holds the three components, then the cell number as a 32-bit integer.
            TIME_CONST.line(freeLine(common::fio::ReadBack{x}, common::fio::ReadBack{y}, common::fio::ReadBack{z},
                                     int32_t(c)));
            ++cs.NTC;
        }
    }
    // Both arrays are freed here; INIT_HYBRID sizes ACCUM_DH again on its next call.
    hw.ACCUM_DH.release();
    hw.LASTK.release();
}

void INIT_HYBRID(int ITX, int NG, CONTROL_SETTINGS& cs, HYBRID_WORK& hw, CELL_FIELDS& fields, common::IoContext& io,
                 common::LineSink& TIME_CONST, const SliceServices& services) {
    // ACCUM_DH is sized and zeroed here because the "XY" pass releases it.
    hw.ACCUM_DH.resize(cs.LDH_SIZE, 0.0);
    SLICEYZ(NG, ITX, cs, hw, fields, io, services);
    // Clearing between passes keeps the "XZ" sums from adding onto the "YZ" sums, which B0X has
    // already taken.
    hw.ACCUM_DH.fill(0.0);
    SLICEXZ(NG, ITX, cs, hw, fields, io, services);
    hw.ACCUM_DH.fill(0.0);
    SLICEXY(NG, ITX, cs, hw, fields, io, TIME_CONST, services);
}

void INITHYBRIDMOM(int ITX, int NG, CONTROL_SETTINGS& cs, HYBRID_WORK& hw, CELL_FIELDS& fields,
                   common::IoContext& io, common::LineSink& TIME_CONST, const SliceServices& services) {
    parallel::allow_nested_regions();
    // The "Gather #" line is logged before any slice.
    io.log.line(freeLine("Gather #", NG));
    INIT_HYBRID(ITX, NG, cs, hw, fields, io, TIME_CONST, services);
}

void INITHYBRIDMOM(int ITX, int NG, const COLUMN_GRID& grid, const UNIT_TABLE& units, const HET_UNITS& het,
                   const TX_LOOPS& tx, CONTROL_SETTINGS& cs, HYBRID_WORK& hw, CELL_FIELDS& fields,
                   common::IoContext& io, common::LineSink& TIME_CONST, common::LineSink& PTS, int threads) {
    // Services are built fresh for each call over this call's objects.
    INITHYBRIDMOM(ITX, NG, cs, hw, fields, io, TIME_CONST,
                  slice_services(grid, units, het, tx, cs, hw, io, PTS, threads));
}

}  // namespace kalvor::hybrid
