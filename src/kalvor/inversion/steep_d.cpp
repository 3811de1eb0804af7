/*
 * One steepest-descent step of the inversion is formed in SOLN. STEEP_D zeroes SOLN and, on
 * qualifying iterations, sums the squared sensitivities into BSUM_ and turns them into
 * derivative-based weights. It then accumulates the misfit direction from the residuals B over
 * each station's row block, in the unit, catchment or geometry layout. Next it applies the field
 * scale, freezes bounded parameters and, in a compact run, lets compact_select pick a cell.
 * predict_data_change then gives the predicted data change A·SOLN, from which the step length
 * FACTOR is fitted before SOLN is scaled. BSUM_ lives in SENS_MATRIX, so it carries from one call
 * to the next.
 */
#include "kalvor/inversion/steep_d.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "common/fortran_io/free_form.hpp"
#include "kalvor/inversion/compact_model.hpp"
#include "kalvor/inversion/parameter_walk.hpp"
#include "kalvor/inversion/sens_rows.hpp"
#include "kalvor/parallel/parallel_loop.hpp"
#include "kalvor/state/encodings.hpp"

namespace kalvor::inversion {

namespace {

// Strictly inside the bounds by more than 0.001 on both sides.
bool inside(double v, double lo, double hi) { return v - lo > 0.001 && hi - v > 0.001; }

}  // namespace

// Each station zeroes and fills only its own slots (s-1)·NCOMP+1 .. s·NCOMP of DB, so the parallel
// workers never write the same element; with NCOMP 3, station 2 owns slots 4 .. 6.
void predict_data_change(int NST, int NCOMP, bool cellKind, const common::Array1<double>& SOLN,
                         const common::Array1<int>& ICELL_LIX, const SENS_MATRIX& sm, const DATA_POINTS& stations,
                         const CONTROL_SETTINGS& cs, std::vector<double>& DB, int threads) {
    double* db = DB.data();
    // A matrix of a few hundred thousand entries is read sooner on the calling thread.
    constexpr long long SERIAL_ENTRIES = 1 << 18;
    // The work estimate is the total entry count of A; the init lambda's per-thread value is not
    // used by the body.
    parallel::static_for(
        1, NST, parallel::threads_for_work(threads, sm.A.size(), SERIAL_ENTRIES), [] { return 0; },
        [&](int s, int) {
            double* out = db + (s - 1) * NCOMP;  // out[c] is datum (s - 1) NCOMP + c
            for (int c = 1; c <= NCOMP; ++c) out[c] = 0.0;
            // A station without a row block keeps the zeros just written, so it predicts no
            // change.
            if (sm.JANOW(s) < 1) return;
            if (cellKind) {
                // Component by component over each column block: every datum still adds its
                // entries in storage order.
                const float* A = sm.A.data() - 1;
                const double* x = SOLN.data() - 1;
                // Entries of component c within a column block are NCOMP apart from e0+c-1: with
                // NCOMP 2, e0 100 and parameters 5 .. 7, component 1 reads A(100), A(102), A(104)
                // against SOLN(5), SOLN(6), SOLN(7). A and x are shifted by one so that 1-based
                // indices can be used.
                for_each_catchment_block(s, NCOMP, ICELL_LIX, sm, stations, cs, [&](int64_t e0, int p1, int p2) {
                    for (int c = 1; c <= NCOMP; ++c) {
                        double acc = out[c];
                        const float* a = A + e0 + (c - 1);
                        for (int p = p1; p < p2; ++p, a += NCOMP) acc += double(*a) * x[p];
                        out[c] = acc;
                    }
                });
            } else {
                // Integer division counts only whole blocks of NCOMP entries; entries whose JA is
                // below 1 add nothing.
                const int64_t blocks = sm.JANOW(s) / NCOMP;
                int64_t e = sm.IA(s);
                for (int64_t b = 1; b <= blocks; ++b)
                    for (int c = 1; c <= NCOMP; ++c, ++e) {
                        const int j = sm.JA(e);
                        if (j >= 1) out[c] += double(sm.A(e)) * SOLN(j);
                    }
            }
        });
}

// The steps must run in the order given: the weights change A in place before the direction is
// formed, and predict_data_change reads that weighted A.
void STEEP_D(const common::Array1<double>& B, double X, common::Array1<double>& SOLN, double CHI2, int& ITER,
             const common::Array1<int>& ICELL_LIX, double DCHI2_FRAC, double FGD_FACT, CONTROL_SETTINGS& cs,
             const COLUMN_GRID& grid, const UNIT_TABLE& units, HET_UNITS& het, SENS_MATRIX& sm,
             const DATA_POINTS& stations, common::LineSink* cbn, common::IoContext& ctx, int threads) {
    using common::fio::freeLine;
    const int ILD = cs.ILD, ND = cs.ND, NPAR = cs.NPAR, NSOLN = int(SOLN.size());
    const bool cellKind = ILD <= 0;

    // 1. Start.
    const int N1 = std::min(ILD == 1 ? cs.KFIN : NPAR, NSOLN);
    // Only parameters 1 .. N1 are reset; the cell kinds add the direction onto SOLN(p), so a
    // parameter left out would keep its old value.
    for (int i = 1; i <= N1; ++i) SOLN(i) = 0.0;
    const bool increaseOnly = X > 190.0 && X < 210.0;
    // The compact model selects cells: with unit or interface parameters it is off.
    const int ICOMPACT = (X > 290.0 && cellKind) ? 1 : 0;
    int NKEEP = ICOMPACT ? compact_nkeep(cs.DX, cs.DY) : 0;
    // ITIC is 1 only on iteration 1 of a compact run. IDBW is 1 only when its product is 1; for
    // example IBACKG0 0, IDH 1, ITER 1 and IDHWT 1 give (0+1)·1·1·1 = 1.
    const int64_t ITIC = int64_t(ICOMPACT) * ITER;
    const int64_t IDBW = (int64_t(cs.IBACKG0) * cs.ROI_RUNTIME + 1) * cs.IDH * ITER * cs.IDHWT;
    ctx.log.line(freeLine(" "));
    ctx.log.line(freeLine("STEEP_D:  ITER=", int32_t(ITER), "  ICOMPACT=", int32_t(ICOMPACT), "  IDH=",
                          int32_t(cs.IDH), "  IBACKG0=", int32_t(cs.IBACKG0)));
    ctx.log.line(freeLine("          FGD_FACT=", FGD_FACT, "  ITIC=", ITIC, "  IDBW=", IDBW));
    if (ITIC == 1 || IDBW == 1) sm.BSUM_.resize(NSOLN, 0.0);
    // A compact run that did not start on iteration 1 has no derivative sums: no candidates.
    if (ICOMPACT && sm.BSUM_.size() < NSOLN) sm.BSUM_.vec().resize(std::size_t(NSOLN), 0.0);

    int NST;
    // These data types keep one row block per station, with NCH channels (or 1 with a gradient).
    // The others keep one row per datum. The value written to cs.NCOMP is what later readers of
    // the settings see.
    if (cs.IGRAV == -2 || cs.IGRAV == -1 || cs.IGRAV == 2 || cs.IGRAV == 4) {
        NST = cs.NSTAT;
        cs.NCOMP = (cs.IGRAD > 0 || cs.IGRAD2 > 0) ? 1 : cs.NCH;
    } else {
        NST = ND;
        cs.NCOMP = 1;
    }
    const int NCOMP = cs.NCOMP;
    auto hasRow = [&](int s) { return sm.JANOW(s) >= 1; };
    auto catchment = [&](int s, auto&& fn) { for_each_catchment_entry(s, NCOMP, ICELL_LIX, sm, stations, cs, fn); };

    // 2. Derivative sums, squares of A times 1000 formed in single precision. They need the
    // catchment layout, so only the cell kinds form them.
    const bool derivWeights = IDBW == 1 && cellKind;
    // BSMIN and BSMAX are sampled when a parameter's last component has been added. They are
    // running sums at that point, so a parameter seen by several stations also contributes its
    // partial sums.
    if (cellKind && (ITIC == 1 || IDBW == 1)) {
        double BSMIN = 1e10, BSMAX = -1e10;
        for (int s = 1; s <= NST; ++s) {
            if (!hasRow(s)) continue;
            catchment(s, [&](int64_t e, int p, int c) {
                // The product by 1000 is formed in float before it is widened and squared.
                const double v = double(sm.A(e) * 1000.0f);
                sm.BSUM_(p) = sm.BSUM_(p) + v * v;
                if (c == NCOMP) {
                    BSMIN = std::min(BSMIN, sm.BSUM_(p));
                    BSMAX = std::max(BSMAX, sm.BSUM_(p));
                }
            });
        }
        // 3. Derivative-based weights.
        if (derivWeights) {
            // Shrinking BSMIN by 1% lets the smallest sum pass the strict test below. Example:
            // BSMAX 100 and USER_ROI 2 give DNOM 20; a sum of 1600 becomes min(1, 20/40) = 0.5,
            // which halves that WEIGHT. Sums not above BSMIN keep their raw value.
            BSMIN = 0.99 * BSMIN;
            const double DNOM = std::sqrt(BSMAX) * cs.USER_ROI;
            ctx.log.line(freeLine("BSMIN=", BSMIN, "  BSMAX=", BSMAX, "  DNOM=", DNOM));
            int below = 0;
            for (int p = 1; p <= NPAR; ++p) {
                if (sm.BSUM_(p) > BSMIN) {
                    sm.BSUM_(p) = std::min(1.0, DNOM / std::sqrt(sm.BSUM_(p)));
                    sm.WEIGHT(p) = sm.WEIGHT(p) * sm.BSUM_(p);
                }
                if (sm.BSUM_(p) < 1.0) ++below;
            }
            ctx.log.line(freeLine(" "));
            ctx.log.line(freeLine("Number of cells with derivative-based weight < 1 =", int32_t(below),
                                  "  Number of active cells =", int32_t(NPAR)));
        }
    }

    // 4. Direction. The residual factors of a station are formed once per station.
    std::vector<double> w(std::size_t(NCOMP) + 1);
    // Every component factor is sign·B(datum)/ND, taken from the residual of that station's datum.
    auto stationFactors = [&](int s, double sign) {
        for (int c = 1; c <= NCOMP; ++c) w[std::size_t(c)] = sign * B((s - 1) * NCOMP + c) / ND;
    };
    if (ILD == 1) {
        // Data type -6 accumulates the same rows three times. Each entry takes the
        // residuals of every component of its station.
        const int passes = cs.IGRAV == -6 ? 3 : 1;
        // Each unit-layout entry takes the residual factors of every component of its station.
        // Data type -6 adds the whole contribution three times.
        for (int pass = 1; pass <= passes; ++pass)
            for (int s = 1; s <= NST; ++s) {
                if (!hasRow(s)) continue;
                stationFactors(s, 2.0);
                const int64_t e1 = sm.IA(s), e2 = e1 + int64_t(NPAR) * NCOMP;
                for (int64_t e = e1; e < e2; ++e) {
                    const int j = sm.JA(e);
                    if (j < 1) continue;
                    for (int c = 1; c <= NCOMP; ++c) SOLN(j) = SOLN(j) - w[std::size_t(c)] * double(sm.A(e));
                }
            }
    } else if (cellKind) {
        // The sign is 3·ICOMPACT-2: -2 for the gradient, +1 in a compact run.
        const double sign = double(3 * ICOMPACT - 2);
        for (int s = 1; s <= NST; ++s) {
            if (!hasRow(s)) continue;
            for (int c = 1; c <= NCOMP; ++c) w[std::size_t(c)] = sign * (B((s - 1) * NCOMP + c) / ND);
            for_each_catchment_block(s, NCOMP, ICELL_LIX, sm, stations, cs, [&](int64_t e0, int p1, int p2) {
                int64_t e = e0;
                for (int p = p1; p < p2; ++p) {
                    double sp = SOLN(p);
                    for (int c = 1; c <= NCOMP; ++c, ++e) {
                        // The derivative weight is written into A here, so predict_data_change
                        // later uses the weighted entries.
                        if (derivWeights) sm.A(e) = float(double(sm.A(e)) * sm.BSUM_(p));
                        sp = sp + w[std::size_t(c)] * double(sm.A(e));
                    }
                    SOLN(p) = sp;
                }
            });
        }
    } else {
        for (int s = 1; s <= NST; ++s) {
            if (!hasRow(s)) continue;
            stationFactors(s, 2.0);
            const int64_t blocks = sm.JANOW(s) / NCOMP;
            int64_t e = sm.IA(s);
            for (int64_t b = 1; b <= blocks; ++b)
                for (int c = 1; c <= NCOMP; ++c, ++e) {
                    const int j = sm.JA(e);
                    if (j >= 1) SOLN(j) = SOLN(j) - w[std::size_t(c)] * double(sm.A(e));
                }
        }
    }

    // 5. Field-scale correction.
    for (int i = 1; i <= NSOLN; ++i) SOLN(i) = FGD_FACT * SOLN(i);
    // BSUM_ holds squares of sensitivities, so it is scaled by the square of the field factor.
    if (ICOMPACT) {
        const double f2 = FGD_FACT * FGD_FACT;
        for (int i = 1; i <= sm.BSUM_.size(); ++i) sm.BSUM_(i) = f2 * sm.BSUM_(i);
    }

    // 6. Active parameters and bounds.
    int active = 0;
    // An IDCFIX below 0 switches the bound test off, so every parameter reached stays free.
    const bool boundTest = cs.IDCFIX >= 0;
    // In increase-only mode a non-negative direction component is zeroed; only negative ones count
    // as active.
    auto increaseRule = [&](int p) {
        if (!increaseOnly || SOLN(p) < 0) {
            ++active;
        } else {
            SOLN(p) = 0.0;
        }
    };
    // Unit parameters bypass the increase-only rule, and data type -6 bypasses the bound test.
    if (ILD == 1) {
        for (int u = 1; u <= std::min(cs.KFIN, int(MAX_UNITS)); ++u) {
            const int p = units.IDD(u);
            if (p < 1) continue;
            if (!boundTest || cs.IGRAV == -6 || inside(units.DENS(u), units.DMIN(u), units.DMAX(u))) {
                ++active;
            } else {
                SOLN(p) = 0.0;
            }
        }
    } else if (ILD == 0) {
        // Each column with parameters has one basement parameter, ICELL_LIX(L), tested against the
        // bounds of the last unit.
        const int NU = cs.NUNITS;
        for (int L = 1; L <= cs.NLP; ++L) {
            if (ICELL_LIX(L + 1) <= ICELL_LIX(L)) continue;
            const int p = ICELL_LIX(L);
            if (!boundTest || inside(grid.DENB(L), units.DMIN(NU), units.DMAX(NU))) {
                increaseRule(p);
            } else {
                SOLN(p) = 0.0;
            }
        }
    } else if (ILD < 0) {
        // The integer part of PFLAG keeps the unit and the decimals keep (1-WEIGHT)/10 capped at
        // 0.09999: unit 3 with WEIGHT 0.6 gives 3.04. A WEIGHT of 1e-4 or less freezes the
        // parameter.
        const bool recordWeights = int64_t(cs.ROI_RUNTIME) * cs.IWTSET * ITER == 1;
        for (int j = 1; j <= cs.NPACT; ++j) {
            const int L = grid.IDSCAN(j);
            if (L <= 0) continue;  // a placeholder record
            for_each_parameter(L, ICELL_LIX, grid, units, het, [&](int p, int, int h, int u) {
                if (recordWeights) het.PFLAG(h) = double(u) + std::min(1.0 - sm.WEIGHT(p), 0.9999) / 10;
                if (!boundTest || (inside(het.PHET(h), units.DMIN(u), units.DMAX(u)) && sm.WEIGHT(p) > 1e-4)) {
                    increaseRule(p);
                } else {
                    SOLN(p) = 0.0;
                }
            });
        }
    }

    // 7. Compact-model selection.
    int NOPT = 0, IEDGE = 0;
    // compact_select sets NOPT and IEDGE, which the record and log below read, and takes NKEEP by
    // reference.
    if (ICOMPACT) compact_select(SOLN, sm.BSUM_, NPAR, ND, DCHI2_FRAC, ICELL_LIX, cs, NKEEP, IEDGE, NOPT, ctx);

    // 8. Step length.
    double FACTOR, MAXNORM = 1.0;
    // The denominator equals 2·ΣSOLN². Example: SOLN (1, 2) and CHI2 10 give den 2·4·(0.25+1) =
    // 10, so FACTOR = -1.
    if (ILD == 1) {
        double sum = 0.0;
        for (int i = 1; i <= NPAR; ++i) {
            const double q = SOLN(i) / NPAR;
            sum += q * q;
        }
        const double den = 2.0 * double(NPAR) * double(NPAR) * sum;
        // Every unit frozen or a zero gradient: no step (not 0 * infinity).
        FACTOR = den != 0.0 ? -CHI2 / den : 0.0;
    } else {
        // DB is sized to hold both the ND datum slots and the NST·NCOMP station slots.
        std::vector<double> DB(std::size_t(std::max(ND, NST * NCOMP)) + 1, 0.0);
        predict_data_change(NST, NCOMP, cellKind, SOLN, ICELL_LIX, sm, stations, cs, DB, threads);

        // The record names the column whose parameter range ICELL_LIX(l) .. ICELL_LIX(l+1)-1
        // contains NOPT; nothing is written when cbn is null.
        if (ICOMPACT && NOPT >= 1 && cbn) {
            int L = 0;
            for (int l = 1; l <= cs.NLP; ++l)
                if (ICELL_LIX(l) <= NOPT && NOPT < ICELL_LIX(l + 1)) {
                    L = l;
                    break;
                }
            if (L > 0) cbn->line(cbn_record(L, grid.XP(L) + cs.X0, grid.YP(L) + cs.Y0, NKEEP, IEDGE));
        }

        for (int d = 1; d <= ND; ++d) DB[std::size_t(d)] = FGD_FACT * DB[std::size_t(d)];
        double absSum = 0.0;
        for (int d = 1; d <= ND; ++d) absSum += std::fabs(DB[std::size_t(d)]);
        // MAXNORM is the mean absolute predicted change.
        MAXNORM = absSum / ND;
        ctx.log.line(freeLine("MAXNORM=", MAXNORM, " should not be zero!"));
        double BDBSUM = 0.0, DB2SUM = 0.0;
        for (int d = 1; d <= ND; ++d) {
            const double db = DB[std::size_t(d)];
            BDBSUM += B(d) * db;
            // Every predicted change zero: the quotient would be 0/0.
            if (MAXNORM != 0.0) DB2SUM += db * db / MAXNORM;
        }
        ctx.log.line(freeLine("ND=", int32_t(ND), "  BDBSUM=", BDBSUM, "  DB2SUM=", DB2SUM, "  MAXNORM=", MAXNORM));
        // Either way FACTOR comes out as BDBSUM/ΣDB². Example: DB (1, 3) and B (2, 2) give MAXNORM
        // 2 and DB2SUM 5, then 10 with MAXNORM 1, so S = FACTOR = 8/10 = 0.8.
        if (MAXNORM > 1) {
            DB2SUM = DB2SUM * MAXNORM;
            MAXNORM = 1.0;
        }
        double S;
        if (DB2SUM > 1e-15) {
            S = BDBSUM / DB2SUM;
        } else {
            const std::vector<std::string> warn = {
                freeLine(" "), freeLine("**** WARNING: "),
                freeLine("**** Pathological case encountered during inversion ****"),
                freeLine("**** Expected change in data residuals is (virtually) zero ****")};
            for (const auto& l : warn) ctx.console.line(l);
            for (const auto& l : warn) ctx.log.line(l);
            // Adding 1e-15 keeps the quotient finite when the predicted change vanishes.
            S = BDBSUM / (DB2SUM + 1e-15);
        }
        FACTOR = MAXNORM != 0.0 ? S / MAXNORM : 0.0;
        // IGRAV 0 with |IDH| 3 takes half the fitted step.
        if (cs.IGRAV == 0 && std::abs(cs.IDH) == 3) FACTOR = 0.5 * FACTOR;
    }

    // 9. Scaling.
    double S_MAX = -1e10, S_MIN = 1e10;
    // Only parameters 1 .. NPAR take the step; S_MAX and S_MIN are used only in the log line.
    for (int i = 1; i <= NPAR; ++i) {
        SOLN(i) = FACTOR * SOLN(i);
        S_MAX = std::max(S_MAX, SOLN(i));
        S_MIN = std::min(S_MIN, SOLN(i));
    }
    ctx.log.line(freeLine("NPRR=", int32_t(NPAR), "  MAXNORM=", MAXNORM, "  FACTOR=", FACTOR, "  S_MAX=", S_MAX,
                          "  S_MIN=", S_MIN));
    if (ICOMPACT && NOPT >= 1) ctx.log.line(freeLine("SOLN(NOPT)=", SOLN(NOPT)));

    // 10. No active parameter.
    if (active == 0 && ILD != 2) {
        // The interface kind (ILD 2) never counts active parameters, so it is exempt. Otherwise,
        // when nothing is active, ITER is set to ITMAX.
        const std::vector<std::string> msg = {
            freeLine(" "), freeLine("**** No active inversion parameters: check whether IDC > 0"),
            freeLine("     Resubmitting minimum misfit model to final forward calculation")};
        for (const auto& l : msg) ctx.console.line(l);
        for (const auto& l : msg) ctx.log.line(l);
        ITER = cs.ITMAX;
    }

    // 11. End.
    if (IDBW == 1) sm.BSUM_.release();
}

}  // namespace kalvor::inversion
