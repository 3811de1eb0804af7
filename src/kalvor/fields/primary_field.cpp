/*
 * Chooses the primary field of one transmitter by its kind, from a strided view of loop NG's
 * vertex slots in the run's transmitter arrays. loop_vertices feeds every field routine. For
 * closed and open loops the rectangle test picks the closed-form routine or the polygon sum.
 * primary_field_writes tells in advance whether a call will write the notes of a short rectangle
 * side.
 */
#include "kalvor/fields/primary_field.hpp"

namespace kalvor::fields {

LoopVertices loop_vertices(const TX_LOOPS& tx, int NG, int FTYPE) {
    LoopVertices v;
    v.x = &tx.TXX(NG, 1);
    v.y = &tx.TXY(NG, 1);
    v.z = &tx.TXZ(NG, 1);
    // The arrays are column-major over (loop, slot), so one loop's consecutive slots lie size1
    // elements apart.
    v.stride = tx.TXX.size1();
    v.slots = int(tx.TXX.size2());
    // When NG is beyond the JVERT table, N is 0, the polygon loop runs no sides, and B comes out
    // zero.
    v.N = FTYPE == 1 ? 4 : (NG <= tx.JVERT.size() ? tx.JVERT(NG) : 0);
    v.NG = NG;
    return v;
}

// The rectangle test reads only the slot count and coordinates, never N, so FTYPE 1 changes
// nothing here.
bool ISREGULARLOOP(const TX_LOOPS& tx, int NG) { return ISREGULARLOOP(loop_vertices(tx, NG, 1)); }

void PRIMARYFIELD(int ITX, int NG, const Vec3& P, Vec3& B, const TX_LOOPS& tx, const CONTROL_SETTINGS& cs,
                  common::IoContext& io) {
    switch (ITX) {
        case 1: {
            const LoopVertices loop = loop_vertices(tx, NG, cs.FTYPE);
            if (ISREGULARLOOP(loop))
                REGULARLOOP(loop, P, B, io);
            else
                GENERALLOOP(loop, P, B);
            return;
        }
        case 2:
            CIRCULARLOOP(loop_vertices(tx, NG, cs.FTYPE), tx.TXRADIUS, P, B);
            return;
        case 3:
            VMD(loop_vertices(tx, NG, cs.FTYPE), tx.TXMOMENT, P, B);
            return;
        case -1:
        case 4: {
            const LoopVertices loop = loop_vertices(tx, NG, cs.FTYPE);
            if (ISREGULARLOOP(loop))
                REGULARDIP(loop, P, B, io);
            else
                GENERALDIP(loop, P, B);
            return;
        }
        default:
            return;  // not a transmitter kind: B keeps what the caller put there
    }
}

bool primary_field_writes(int ITX, int NG, const TX_LOOPS& tx, const CONTROL_SETTINGS& cs) {
    // Only kinds 1, 4 and -1 can reach REGULARLOOP or REGULARDIP, the only routines that write
    // lines.
    if (ITX != 1 && ITX != 4 && ITX != -1) return false;
    const LoopVertices loop = loop_vertices(tx, NG, cs.FTYPE);
    return ISREGULARLOOP(loop) && rectangle_has_short_side(loop);
}

}  // namespace kalvor::fields
