/*
 * Moves the free contact interfaces of each column record by their share of the inversion update.
 * It then restores the downward order of the column's interfaces, rebuilds the sub-cell stacks
 * beside a moved contact, and stops the run on any overlap that remains. update_contact_geometry
 * walks the records in order and keeps three values across them: the slot base b, the cursor p
 * into the sorted flagged-slot list IS, and c, the flagged slots passed so far, so that a free
 * slot's parameter index is its slot less c. The two helpers in the unnamed namespace only format
 * fatal messages and never return. Last, SOLN is rewritten in place with the move actually made.
 */
#include "kalvor/inversion/geometry_update.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/fortran_io/free_form.hpp"
#include "kalvor/state/encodings.hpp"

namespace kalvor::inversion {

namespace {

using common::fio::freeLine;

// Reached when the cell above a stack contact has a non-negative INDD entry, or when its decoded
// flag names no valid unit; the same lines are passed as both message lists.
[[noreturn]] void contradiction(int indd, common::IoContext& ctx) {
    const std::vector<std::string> lines = {
        freeLine(" "), freeLine("**** Contradiction in subr. INVERT: IUNIT=", int32_t(indd), " should be negative ****"),
        freeLine("**** STOP called ****")};
    common::fatalStop(ctx, lines, lines, true);
}

// Ends the run when interface K of record L still lies above K-1 after every repair. The second
// message list adds the column's position (grid coordinates plus the X0, Y0 origin), TOLZ, both
// elevations and both codes.
[[noreturn]] void overlap(int L, int LIX, int K, const std::vector<int>& KFLAG, const CONTROL_SETTINGS& cs,
                          const COLUMN_GRID& grid, common::IoContext& ctx) {
    const std::string head = freeLine("**** Interfaces overlap: N=", int32_t(L), "  K=", int32_t(K));
    const std::string stop = freeLine("**** STOP called from subr. INVERT ****");
    common::fatalStop(
        ctx, {head, stop},
        {head, freeLine("EAST=", grid.XP(LIX) + cs.X0, "  NORTH=", grid.YP(LIX) + cs.Y0),
         freeLine("LIX=", int32_t(LIX), "  EDL=", cs.TOLZ, "  KFLAG(K)=", int32_t(KFLAG[std::size_t(K)])),
         freeLine("ZL(LIX,K)=", grid.ZL(LIX, K), "  ZL(LIX,K-1)=", grid.ZL(LIX, K - 1), "  KFLAG(K-1)=",
                  int32_t(KFLAG[std::size_t(K) - 1])),
         stop},
        true);
}

}  // namespace

// Works in place on grid.ZL, grid.ZLAYER and SOLN. p and c are not reset between records, so the
// parameter numbering agrees with slot_parameter only if IS is sorted and the records are met in
// slot order.
void update_contact_geometry(int NP, common::Array1<double>& SOLN, double PERT, double DEPTH0, CONTROL_SETTINGS& cs,
                             COLUMN_GRID& grid, const HET_UNITS& het, const SENS_MATRIX& sm, common::IoContext& ctx) {
    // With no free parameter or no record, both the grid and SOLN are left as they are.
    if (cs.NFREE < 1 || NP < 1) return;
    const double TOLZ = cs.TOLZ;
    // b is the slot base of the current record; lastSlots holds the previous record's slot count,
    // which is added to b only under NHREC 2.
    int b = 0, p = 1, c = 0, lastSlots = 0;
    std::vector<int> KFLAG, JC, IHUFB;
    for (int L = 1; L <= NP; ++L) {
        const int LIX = grid.IDSCAN(L);
        // A placeholder record has no column and owns no slots.
        if (LIX <= 0) continue;
        // With fewer than two units, the NLYR already held in cs is used for every record.
        if (cs.NUNITS >= 2) cs.NLYR = std::abs(grid.NC(LIX));
        // b grows before this record's slots are used, so the first record starts at slot b + 1 =
        // 1.
        if (cs.NHREC == 2) b += lastSlots;
        const int NLYR = cs.NLYR;
        // A record with NLYR 4 owns three slots, b+1 .. b+3, for interfaces 2 .. 4; one with NLYR
        // 1 owns none.
        lastSlots = NLYR > 1 ? NLYR - 1 : 0;
        // ZLAYER keeps the elevations from before the move, and step 6 measures the realised move
        // against them.
        grid.ZLAYER(1) = grid.ZL(LIX, 1);
        if (NLYR < 2) continue;

        // The column base stands in for the interface below the last one.
        const double base = (cell_count(grid.NC(LIX)) <= 1 && cs.MINEL == 3) ? grid.ELM(LIX) : cs.ZMIN;
        auto zl = [&](int k) { return k <= NLYR ? grid.ZL(LIX, k) : base; };

        // 2. Codes: 1 fixed (the top, and every flag but 0 and -3), 0 free, -3 sub-cell boundary.
        KFLAG.assign(std::size_t(NLYR) + 1, 0);
        // JC(K) is the parameter index of interface K, or 0 for a flagged one; step 6 rewrites
        // SOLN only where it is nonzero.
        JC.assign(std::size_t(NLYR) + 1, 0);
        IHUFB.clear();
        // Code 1 on the top means the ordering repair never lowers the top, since no code is
        // higher.
        KFLAG[1] = 1;
        for (int K = 2; K <= NLYR; ++K) {
            const int f = grid.IFL(b + K - 1);
            KFLAG[std::size_t(K)] = (f == 0 || f == -3) ? f : 1;
            // A jump of 3 occurs only between 0 and -3, that is, at a free contact bounding a
            // stack; codes 1, 0, -3, -3, 0 record K = 3 and K = 5.
            if (std::abs(KFLAG[std::size_t(K)] - KFLAG[std::size_t(K) - 1]) == 3) IHUFB.push_back(K);
        }

        // 3. Moves and the ordering repair.
        for (int K = 2; K <= NLYR; ++K) {
            grid.ZLAYER(K) = grid.ZL(LIX, K);
            const int slot = b + K - 1;
            // Past the last flagged slot there is none further, as with the zero padding.
            if (p <= cs.NFIXED && slot == grid.IS(p)) {
                c = p;
                ++p;
            } else {
                // For example, slot 7 after two flagged slots is parameter 5.
                const int j = slot - c;
                JC[std::size_t(K)] = j;
                const double z0 = grid.ZL(LIX, K);
                // d is the depth below the column top plus DEPTH0, so the same SOLN value moves a
                // deeper interface further.
                const double d = grid.ZL(LIX, 1) - z0 + DEPTH0;
                const double dz = SOLN(j) * d * sm.WEIGHT(j);
                const double s = dz < 0 ? -1.0 : 1.0;
                grid.ZL(LIX, K) = z0 + dz;
                // The cap keeps the direction but limits the move to PERT·d: with d = 200, PERT =
                // 0.1 and SOLN·WEIGHT = -0.3, the result is z0 - 20 instead of z0 - 60.
                if (std::fabs(SOLN(j) * sm.WEIGHT(j)) > PERT) grid.ZL(LIX, K) = z0 + s * d * PERT;
                if (grid.ZL(LIX, K) <= cs.ZMIN) grid.ZL(LIX, K) = cs.ZMIN;
                if (grid.ZL(LIX, K) > grid.ZL(LIX, 1)) grid.ZL(LIX, K) = grid.ZL(LIX, 1);
            }
            // Elevations decrease downward, so this is a broken order; it is checked for flagged
            // interfaces too, since K-1 may have moved.
            if (grid.ZL(LIX, K) > grid.ZL(LIX, K - 1)) {
                const int code = KFLAG[std::size_t(K)];
                if (KFLAG[std::size_t(K) - 1] < code) {
                    // The higher code holds; it lifts the interfaces above it that now lie
                    // above their upper neighbour, unless that neighbour's code is higher.
                    grid.ZL(LIX, K - 1) = grid.ZL(LIX, K);
                    if (K >= 4) {
                        // The walk runs upward from K-1 to 3. At each broken pair, m-1 is lifted
                        // to m unless m-1 has a code above code, in which case m is put back on
                        // m-1; interface 1 is never touched.
                        for (int m = K - 1; m >= 3; --m) {
                            if (!(grid.ZL(LIX, m) > grid.ZL(LIX, m - 1))) continue;
                            if (code < KFLAG[std::size_t(m) - 1]) {
                                grid.ZL(LIX, m) = grid.ZL(LIX, m - 1);
                            } else {
                                grid.ZL(LIX, m - 1) = grid.ZL(LIX, m);
                            }
                        }
                    }
                } else {
                    // An equal or lower code yields: two crossing free interfaces meet at the
                    // upper one's elevation.
                    grid.ZL(LIX, K) = grid.ZL(LIX, K - 1);
                }
            }
        }

        // 4. Heterogeneous stacks whose bounding contact moved.
        for (const int kb : IHUFB) {
            // Evaluated once per stack: the negated INDD of the cell above kb indexes PFLAG, and
            // the decoded unit's DZSC becomes the boundary spacing t.
            auto unit_thickness = [&] {
                const int ind = grid.INDD(LIX, kb - 1);
                if (ind >= 0) contradiction(ind, ctx);
                const auto pv = decode_pflag(het.PFLAG(-ind));
                if (!pv || pv->unit < 1 || pv->unit > MAX_UNITS) contradiction(ind, ctx);
                return het.DZSC(pv->unit);
            };
            if (KFLAG[std::size_t(kb)] == -3 && KFLAG[std::size_t(kb) - 1] == 0) {
                // Top contact kb - 1 above the stack: count the boundaries collapsed below it.
                int k2 = kb + 1, n = 1;
                if (kb < NLYR) {
                    while (k2 <= NLYR) {
                        if (std::fabs(grid.ZL(LIX, k2) - grid.ZL(LIX, k2 - 1)) > TOLZ) break;
                        if (KFLAG[std::size_t(k2)] != -3) break;
                        ++k2;
                        ++n;
                    }
                }
                const double t = unit_thickness();
                // With n = 2, kb = 3 and k2 = 5, room allows ZL(4) = ZL(5)+t and then ZL(3) =
                // ZL(5)+2t; each pass releases the lowest boundary and measures the next one from
                // it.
                while (n > 0) {
                    if (grid.ZL(LIX, kb - 1) - zl(k2) < t - TOLZ) {
                        // Less than t - TOLZ is left below the contact, so the remaining
                        // boundaries kb .. k2-1 are laid on it.
                        for (int m = k2 - 1; m >= kb; --m) grid.ZL(LIX, m) = grid.ZL(LIX, kb - 1);
                        break;
                    }
                    for (int i = 1; i <= n; ++i) grid.ZL(LIX, k2 - i) = zl(k2) + t;
                    --n;
                    --k2;
                }
            } else if (KFLAG[std::size_t(kb)] == 0 && KFLAG[std::size_t(kb) - 1] == -3) {
                // Base contact kb below the stack: count the boundaries collapsed above it.
                int k2 = kb - 2, n = 1;
                if (kb >= 4) {
                    do {
                        if (std::fabs(grid.ZL(LIX, k2) - grid.ZL(LIX, k2 + 1)) > TOLZ) break;
                        if (KFLAG[std::size_t(k2)] != -3) break;
                        --k2;
                        ++n;
                    } while (k2 >= 2);
                }
                const double t = unit_thickness();
                // This mirrors the top case downward: with n = 2, k2 = 2 and kb = 5, ZL(3) =
                // ZL(2)-t and ZL(4) = ZL(2)-2t, unless less than t - TOLZ remains above kb.
                while (n > 0) {
                    if (grid.ZL(LIX, k2) - grid.ZL(LIX, kb) < t - TOLZ) {
                        for (int m = k2 + 1; m <= kb - 1; ++m) grid.ZL(LIX, m) = grid.ZL(LIX, kb);
                        break;
                    }
                    for (int i = 1; i <= n; ++i) grid.ZL(LIX, k2 + i) = grid.ZL(LIX, k2) - t;
                    --n;
                    ++k2;
                }
            }
        }

        // 5. Overlap test.
        for (int K = 2; K <= NLYR; ++K)
            if (grid.ZL(LIX, K) > grid.ZL(LIX, K - 1) + TOLZ) overlap(L, LIX, K, KFLAG, cs, grid, ctx);

        // 6. The realised relative move, with the new depth (at least 0.001 DL).
        for (int K = 2; K <= NLYR; ++K) {
            const int j = JC[std::size_t(K)];
            if (j <= 0) continue;
            // The new depth is used, so SOLN holds the move made, scaled like the step; with DL =
            // 10, a sum of 0.005 becomes e = 0.01.
            double e = grid.ZL(LIX, 1) - grid.ZL(LIX, K) + DEPTH0;
            if (e / cs.DL < 0.001) e = 0.001 * cs.DL;
            SOLN(j) = (grid.ZL(LIX, K) - grid.ZLAYER(K)) / (e * sm.WEIGHT(j));
        }
    }
}

}  // namespace kalvor::inversion
