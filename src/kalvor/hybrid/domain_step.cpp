#include "kalvor/hybrid/domain_step.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "common/fortran_io/free_form.hpp"
#include "kalvor/parallel/parallel_loop.hpp"

namespace kalvor::hybrid {

using common::fio::freeLine;

namespace {

constexpr double FIELD_MIN = 0.1;                // |normal field| a cell needs to take part
constexpr std::size_t SCAN_RECORD_BLOCK = 16384;  // log records of the scan made ahead at once
constexpr long long SERIAL_RECORDS = 2048;        // fewer are made on the calling thread
const double CORNER_WEIGHT = double(1.2f);      // weight of the corner savings in the length
const double SHAPE_DIVISOR = double(5.51f);
constexpr double PI = 3.141592653589793;
const std::string NEW_DOMAIN = "New Domain: " + std::string(96, '-');

struct cell_ref {
    int N, M;  // element, cell
};

// What the set-up fixes for the whole call, and the state shared by its domains.
struct step {
    common::Array1<SLICE_REC>& SLICES;
    common::Array1<DOMAIN_REC>& DOMAINS;
    std::string_view PLANE;
    Plane plane;
    int NDOM;
    int NBI;  // levels of a vertical slice
    const COLUMN_GRID& grid;
    const TX_LOOPS& tx;
    const CONTROL_SETTINGS& cs;
    HYBRID_WORK& hw;
    common::IoContext& io;
    common::LineSink& PTS;
    int ILOOP;

    int CMPT = 0;        // field component normal to the plane
    double DIM = 0.0;    // cell width along the plane's horizontal axis (vertical planes)
    double AREA = 0.0;   // in-plane area of the cell in hand ("XY": DX * DY throughout)
    int JEND = 1;        // rows of the scan
    int NH = 0;          // vertices per vertex row
    double X0S = 0.0, Y0S = 0.0, Z0S = 0.0;  // position of vertex 1
    int IFIN = 0;        // survivor of the last merge of this call
    int NCORNER = 0;     // L-shaped edges (counted, read by nobody)
    CELL_FACES CELLFACEID;  // in-plane faces of the cell in hand

    step(common::Array1<SLICE_REC>& slices, common::Array1<DOMAIN_REC>& domains, std::string_view plane_name, int ndom,
         int nbi, const COLUMN_GRID& g, const TX_LOOPS& t, const CONTROL_SETTINGS& s, HYBRID_WORK& h,
         common::IoContext& ctx, common::LineSink& pts, int iloop)
        : SLICES(slices), DOMAINS(domains), PLANE(plane_name), plane(plane_of(plane_name)), NDOM(ndom), NBI(nbi),
          grid(g), tx(t), cs(s), hw(h), io(ctx), PTS(pts), ILOOP(iloop) {}

    bool vertical() const { return plane != Plane::XY; }
    bool has_cells(int N) const { return N >= 1 && N <= SLICES.size() && !SLICES(N).CELLS.empty(); }
};

// ---------------------------------------------------------------- trace bookkeeping

void clear_trace(DOMAIN_TRACE& tr) {
    tr.NSEG = 0;
    tr.SEGS.clear();
    tr.SEGE.clear();
    tr.LENGTH.clear();
    tr.DELTA.clear();
    tr.ICLOSED.clear();
    tr.POINTS.clear();
    tr.NEIGHB.clear();
    tr.has_zero.clear();
    tr.NUMCELLS = 0;
    tr.SIGHAT = 0.0;
}

// Slot J at its initial values when the domain has not used it yet.
void ensure_slot(DOMAIN_TRACE& tr, int J) {
    while (tr.slots() < J) {
        tr.SEGS.push_back(0);
        tr.SEGE.push_back(0);
        tr.LENGTH.push_back(0.0);
        tr.DELTA.push_back(0.0);
        tr.ICLOSED.push_back(0);
        tr.POINTS.emplace_back();
        tr.NEIGHB.emplace_back();
        tr.has_zero.push_back(0);
    }
}

// Flags the positive neighbour numbers of a cell on segment J (the sparse form of the
// flag string of NDOM characters).
void rec_neighb(DOMAIN_TRACE& tr, int J, const std::array<int, 4>& NBDOM, int NDOM) {
    std::vector<int>& set = tr.NEIGHB[std::size_t(J - 1)];
    for (int K : NBDOM) {
        if (K <= 0 || K > NDOM) continue;
        const auto it = std::lower_bound(set.begin(), set.end(), K);
        if (it == set.end() || *it != K) set.insert(it, K);
    }
}

void append_points(DOMAIN_TRACE& tr, int J, const int* first, const int* last) {
    auto& pts = tr.POINTS[std::size_t(J - 1)];
    for (const int* p = first; p != last; ++p) {
        pts.push_back(*p);
        if (*p == 0) tr.has_zero[std::size_t(J - 1)] = 1;
    }
}

void set_points(DOMAIN_TRACE& tr, int J, const int* first, const int* last) {
    tr.POINTS[std::size_t(J - 1)].clear();
    tr.has_zero[std::size_t(J - 1)] = 0;
    append_points(tr, J, first, last);
}

// ------------------------------------------------------------------ perimeter step

// The edges of the cell in hand, as DOMAINLENGTH gives them, with their vertex paths.
struct cell_edges {
    int JNEW = 1, ICORNER = 0, m = 0;
    std::array<int, 2> EDGS{}, EDGE{};
    double DLEN = 0.0, DDEL = 0.0;
    std::array<std::array<int, 4>, 2> NEWPOINTS{};
};

// One merge of two segments that the edge J of the cell joins: rule 'A' (ISEG ends where
// the edge starts) or 'B' (ISEG starts where the edge ends). The longer segment survives,
// IJOIN1 (found first) on a tie.
void merge(step& st, DOMAIN_TRACE& tr, int ID, char rule, int IJOIN1, int ISEG, int J, const cell_edges& e,
           int NIX) {
    auto at = [](auto& v, int slot) -> auto& { return v[std::size_t(slot - 1)]; };
    const bool firstSurvives = at(tr.LENGTH, IJOIN1) >= at(tr.LENGTH, ISEG);
    const int surv = firstSurvives ? IJOIN1 : ISEG;
    const int other = firstSurvives ? ISEG : IJOIN1;
    const int junction = rule == 'A' ? e.EDGS[std::size_t(J - 1)] : e.EDGE[std::size_t(J - 1)];

    if (rule == 'A') {
        if (firstSurvives) at(tr.SEGS, IJOIN1) = at(tr.SEGS, ISEG);
        else at(tr.SEGE, ISEG) = at(tr.SEGE, IJOIN1);
    } else {
        if (firstSurvives) at(tr.SEGE, IJOIN1) = at(tr.SEGE, ISEG);
        else at(tr.SEGS, ISEG) = at(tr.SEGS, IJOIN1);
    }
    at(tr.LENGTH, surv) += at(tr.LENGTH, other);

    // The other segment's vertices, in their order, less the junction.
    auto& dst = at(tr.POINTS, surv);
    const auto& src = at(tr.POINTS, other);
    for (std::size_t k = 0; k < src.size(); ++k) {
        const int v = src[k];
        if (v == 0 && firstSurvives)
            st.io.log.line(freeLine(rule == 'A' ? "A: points(i,k)=0 when i=" : "B: points(i,k)=0 when i=", ISEG,
                                    "  k=", int(k + 1)));
        if (v != junction) dst.push_back(v);
    }
    if (at(tr.has_zero, other)) at(tr.has_zero, surv) = 1;

    // Consistency check of the survivor: no vertex may be 0.
    if (at(tr.has_zero, surv)) {
        for (std::size_t k = 0; k < dst.size(); ++k) {
            if (dst[k] != 0) continue;
            const std::string face(st.CELLFACEID.view());
            std::vector<std::string> block;
            if (firstSurvives) {
                block.push_back(freeLine(rule == 'A' ? "A: points(ijoin(1),k).eq.0 after connecting segment #"
                                                     : "B: points(ijoin(1),k).eq.0 after connecting segment #",
                                         ISEG));
                block.push_back(freeLine("plane=", st.PLANE, "  nix=", NIX, "  NH=", st.NH, "  CellFaceId=", face));
                block.push_back(freeLine("j=", J, "  jnew=", e.JNEW, "  id=", ID, "  i=", ISEG,
                                         "  ijoin(1)=", IJOIN1, "  k=", int(k + 1)));
            } else {
                block.push_back(freeLine("points(i,k).eq.0 after connecting segment #", IJOIN1));
                block.push_back(freeLine("plane=", st.PLANE, "  nix=", NIX, "  NH=", st.NH, "  CellFaceId=", face));
                block.push_back(freeLine("j=", J, "  jnew=", e.JNEW, "  id=", ID, "  i=", ISEG, "  k=", int(k + 1)));
            }
            block.push_back(freeLine(" "));
            for (const auto& l : block) st.io.console.line(l);
            for (const auto& l : block) st.io.log.line(l);
        }
    }

    st.IFIN = surv;
    if (rule == 'A' && firstSurvives)
        st.io.log.line(freeLine("id=", ID, "  j=", J, "  nseg=", tr.NSEG, "  ijoin(1)=", IJOIN1,
                                "  segs=", at(tr.SEGS, IJOIN1), "  length=", at(tr.LENGTH, IJOIN1), "  ifin=", st.IFIN));
    else if (rule == 'A')
        st.io.log.line(freeLine("id=", ID, "  j=", J, "  nseg=", tr.NSEG, "  i=", ISEG, "  sege=", at(tr.SEGE, ISEG),
                                "  length=", at(tr.LENGTH, ISEG), "  ifin=", st.IFIN));
    else if (firstSurvives)
        st.io.log.line(freeLine("id=", ID, "  j=", J, "  nseg=", tr.NSEG, "  ijoin(1)=", IJOIN1,
                                "  sege=", at(tr.SEGE, IJOIN1), "  length=", at(tr.LENGTH, IJOIN1), "  ifin=", st.IFIN));
    else
        st.io.log.line(freeLine("id=", ID, "  j=", J, "  nseg=", tr.NSEG, "  i=", ISEG, "  segs=", at(tr.SEGS, ISEG),
                                "  length=", at(tr.LENGTH, ISEG), "  ifin=", st.IFIN));

    at(tr.DELTA, surv) += at(tr.DELTA, other);
    at(tr.SEGE, other) = 0;
    at(tr.SEGS, other) = 0;
    std::vector<int> merged;
    std::set_union(at(tr.NEIGHB, surv).begin(), at(tr.NEIGHB, surv).end(), at(tr.NEIGHB, other).begin(),
                   at(tr.NEIGHB, other).end(), std::back_inserter(merged));
    at(tr.NEIGHB, surv).swap(merged);
    at(tr.NEIGHB, other).clear();
}

// Turns the free faces of one cell into edges and chains them into the domain's
// segments: an edge extends a segment at its end (test A) or front (test B), joins two
// segments, closes one, or starts a new one.
void perimeter_step(step& st, DOMAIN_TRACE& tr, int ID, int NRFACES, int NIX, double DZ,
                    const std::array<int, 4>& NBDOM) {
    cell_edges e;
    DOMAINLENGTH(st.PLANE, NIX, st.NH, st.CELLFACEID, DZ, st.cs, e.JNEW, e.EDGS, e.EDGE, e.ICORNER, e.DLEN, e.DDEL,
                 st.NCORNER);
    const int n = NIX, NH = st.NH;

    if (NRFACES == 4) {
        // A cell with all four faces free is a loop of its own.
        tr.NSEG = 1;
        ensure_slot(tr, 1);
        tr.LENGTH[0] = e.DLEN;
        rec_neighb(tr, 1, NBDOM, st.NDOM);
        const int loop[4] = {n, n + NH, n + NH + 1, n + 1};
        set_points(tr, 1, loop, loop + 4);
        return;
    }

    e.m = NRFACES - e.JNEW + 2;
    if (NRFACES == e.JNEW) {
        for (int J = 0; J < e.JNEW; ++J) e.NEWPOINTS[std::size_t(J)] = {e.EDGS[std::size_t(J)], e.EDGE[std::size_t(J)], 0, 0};
    } else if (NRFACES == 2 && e.JNEW == 1) {
        e.NEWPOINTS[0] = {e.EDGS[0], e.ICORNER, e.EDGE[0], 0};
    } else if (NRFACES == 3) {
        const int s = e.EDGS[0];
        int m1 = n, m2 = n + NH;  // start n+1
        if (s == n) m1 = n + NH, m2 = n + NH + 1;
        else if (s == n + NH) m1 = n + NH + 1, m2 = n + 1;
        else if (s == n + NH + 1) m1 = n + 1, m2 = n;
        e.NEWPOINTS[0] = {s, m1, m2, e.EDGE[0]};
    }

    auto new_segment = [&](int J, int ISEG) {
        ensure_slot(tr, ISEG);
        tr.SEGS[std::size_t(ISEG - 1)] = e.EDGS[std::size_t(J - 1)];
        tr.SEGE[std::size_t(ISEG - 1)] = e.EDGE[std::size_t(J - 1)];
        const int* p = e.NEWPOINTS[std::size_t(J - 1)].data();
        set_points(tr, ISEG, p, p + e.m);
        tr.LENGTH[std::size_t(ISEG - 1)] = e.DLEN;
    };

    if (tr.NSEG == 0) {
        // The domain's first edges: one segment each.
        for (int J = 1; J <= e.JNEW; ++J) {
            tr.NSEG = J;
            new_segment(J, J);
            st.io.log.line(freeLine(NEW_DOMAIN));
            st.io.log.line(freeLine("id=", ID, "  j=", J, "  nseg=", tr.NSEG, "  segs=", tr.SEGS[std::size_t(J - 1)],
                                    "  sege=", tr.SEGE[std::size_t(J - 1)], "  length=", e.DLEN, "  ifin=", st.IFIN));
            st.io.log.line(freeLine(" "));
            tr.DELTA[std::size_t(J - 1)] = e.DDEL;
            rec_neighb(tr, J, NBDOM, st.NDOM);
        }
        return;
    }

    for (int J = 1; J <= e.JNEW; ++J) {
        const int es = e.EDGS[std::size_t(J - 1)], ee = e.EDGE[std::size_t(J - 1)];
        const int* path = e.NEWPOINTS[std::size_t(J - 1)].data();
        int NJOIN = 0;
        int IJOIN[2] = {0, 0};
        const int S = tr.NSEG;
        bool finished = false;
        for (int ISEG = 1; ISEG <= S && !finished; ++ISEG) {
            const std::size_t s = std::size_t(ISEG - 1);
            if (tr.SEGE[s] == es) {  // test A: the segment ends where the edge starts
                IJOIN[NJOIN++] = ISEG;
                if (NJOIN == 2) {
                    merge(st, tr, ID, 'A', IJOIN[0], ISEG, J, e, NIX);
                    finished = true;
                    break;
                }
                tr.SEGE[s] = ee;
                append_points(tr, ISEG, path + 1, path + e.m);
                tr.LENGTH[s] += e.DLEN;
                tr.DELTA[s] += e.DDEL;
                rec_neighb(tr, ISEG, NBDOM, st.NDOM);
            }
            if (tr.SEGS[s] == ee) {  // test B: the segment starts where the edge ends
                IJOIN[NJOIN++] = ISEG;
                if (NJOIN == 2) {
                    if (IJOIN[0] == ISEG) {
                        // The edge closes the segment it extended.
                        tr.ICLOSED[s] = 1;
                        tr.SEGE[s] = 0;
                        tr.SEGS[s] = 0;
                    } else {
                        merge(st, tr, ID, 'B', IJOIN[0], ISEG, J, e, NIX);
                    }
                    finished = true;
                    break;
                }
                tr.SEGS[s] = es;
                append_points(tr, ISEG, path, path + e.m - 1);
                tr.LENGTH[s] += e.DLEN;
                tr.DELTA[s] += e.DDEL;
                rec_neighb(tr, ISEG, NBDOM, st.NDOM);
            }
        }
        if (NJOIN == 0) {
            const int ISEG = tr.NSEG + 1;
            new_segment(J, ISEG);
            tr.DELTA[std::size_t(ISEG - 1)] = e.DDEL;
            rec_neighb(tr, ISEG, NBDOM, st.NDOM);
            tr.NSEG = ISEG;
        }
    }
}

// ----------------------------------------------------------------------- cell scan

// One cell of domain ID in the scan: log record, counts, field test, face pruning,
// perimeter step and area sums.
// The log record of a cell in the scan (the scan changes none of its values).
std::string scan_record(const step& st, int ID, const cell_ref& c) {
    const SLICE_REC& el = st.SLICES(c.N);
    return freeLine("ID=", ID, "  n=", c.N, "  m =", c.M, "  X=", el.XP, "  Y=", el.YP, "  PROP=", el.CELLS(c.M).PROP);
}

void scan_cell(step& st, DOMAIN_TRACE& tr, int ID, const cell_ref& c, const std::string& record) {
    SLICE_REC& el = st.SLICES(c.N);
    CELL_REC& cell = el.CELLS(c.M);
    st.io.log.line(record);
    ++tr.NUMCELLS;
    tr.SIGHAT += cell.PROP;

    const double BVAL = cell.PFLD[std::size_t(st.CMPT - 1)];
    if (std::fabs(BVAL) <= FIELD_MIN) return;
    double DZ = 0.0;
    if (st.vertical()) {
        DZ = cell.SLAB;
        st.AREA = st.DIM * DZ;
    }

    int NRFACES = 0;
    GET_NRFACES(cell.FACEID, st.PLANE, st.CELLFACEID, NRFACES);
    const int F = NRFACES;
    std::array<int, 4> NBDOM{0, 0, 0, 0};

    // The faces in their order with the cell across (none: nullptr) and the slot of NBDOM.
    struct face {
        char letter;
        const CELL_REC* across;
        int slot;
    };
    std::array<face, 4> faces;
    if (st.vertical()) {
        const int MEND = st.NBI - 1;
        const int NEND = int(st.SLICES.size());
        const bool yz = st.plane == Plane::YZ;
        faces = {face{'A', c.M > 1 ? &el.CELLS(c.M - 1) : nullptr, 1},
                 face{'B', c.M < MEND ? &el.CELLS(c.M + 1) : nullptr, 2},
                 face{yz ? 'N' : 'E', c.N < NEND && st.has_cells(c.N + 1) ? &st.SLICES(c.N + 1).CELLS(c.M) : nullptr, 4},
                 face{yz ? 'S' : 'W', c.N > 1 && st.has_cells(c.N - 1) ? &st.SLICES(c.N - 1).CELLS(c.M) : nullptr, 3}};
    } else {
        const int NLX = st.cs.NLX;
        const int J = (c.N - 1) / NLX + 1;
        const int first = (J - 1) * NLX + 1, last = J * NLX;
        auto cell1 = [&](int N) -> const CELL_REC* { return st.has_cells(N) ? &st.SLICES(N).CELLS(1) : nullptr; };
        faces = {face{'N', J < st.JEND ? cell1(c.N + NLX) : nullptr, 1},
                 face{'S', J > 1 ? cell1(c.N - NLX) : nullptr, 2},
                 face{'E', c.N < last ? cell1(c.N + 1) : nullptr, 4},
                 face{'W', c.N > first ? cell1(c.N - 1) : nullptr, 3}};
    }
    for (const face& f : faces) {
        if (F <= 0 || !f.across || !st.CELLFACEID.holds(f.letter, F)) continue;
        if (f.across->ID == ID) {
            // A face inside the domain is no boundary.
            for (int i = 1; i <= F; ++i)
                if (st.CELLFACEID(i) == f.letter) st.CELLFACEID(i) = 'X';
            --NRFACES;
        } else {
            NBDOM[std::size_t(f.slot - 1)] = f.across->ID;
        }
    }
    if (NRFACES < F) {
        cell.FACEID = FACE_TEXT(st.CELLFACEID.view());
        GET_NRFACES(cell.FACEID, st.PLANE, st.CELLFACEID, NRFACES);
    }

    if (NRFACES > 0) {
        int NIX = 0;
        if (st.vertical()) {
            NIX = c.N + st.NH * (c.M - 1);
        } else {
            const int q = (el.LIX - 1) / st.cs.NLX, r = (el.LIX - 1) % st.cs.NLX;
            NIX = (r + 1) + st.NH * (st.cs.NLY - 1 - q);
        }
        perimeter_step(st, tr, ID, NRFACES, NIX, DZ, NBDOM);
    }

    st.DOMAINS(ID).AREAFILL += st.AREA;
    st.DOMAINS(ID).AREAOWN += st.AREA;
}

// ------------------------------------------------------------------ domain results

// Corrected lengths, mean property, log and point-file records, enclosed areas and the
// time-constant factor of domain ID. Returns JMAX, the slot of the outer perimeter.
int domain_parameters(step& st, DOMAIN_TRACE& tr, int ID) {
    int JMAX = 0;
    if (tr.NSEG == 0) return JMAX;
    double PMAX = 0.0;
    for (int J = 1; J <= tr.NSEG; ++J) {
        double& L = tr.LENGTH[std::size_t(J - 1)];
        L = L - CORNER_WEIGHT * tr.DELTA[std::size_t(J - 1)];
        if (L > PMAX) {
            JMAX = J;
            PMAX = L;
        }
    }
    tr.SIGHAT = tr.SIGHAT / tr.NUMCELLS;
    st.io.log.line(freeLine("id=", ID, "  sighat=", tr.SIGHAT));

    if (tr.SIGHAT > st.cs.SMIN) {
        // The outer perimeter of a conductive domain, vertex by vertex.
        const std::vector<int> none;
        const std::vector<int>& pts = JMAX > 0 ? tr.POINTS[std::size_t(JMAX - 1)] : none;
        st.io.log.line(freeLine("nseg=", tr.NSEG, "  jmax=", JMAX, "  npoints=", int(pts.size()), "  pmax=", PMAX));
        for (std::size_t k = 0; k < pts.size(); ++k) {
            const int P = pts[k];
            st.io.log.line(freeLine("k=", int(k + 1), "  points=", P));
            const int t = (P - 1) / st.NH;
            const int c = P - t * st.NH;
            double XNOW = st.X0S, YNOW = st.Y0S, ZNOW = st.Z0S;
            switch (st.plane) {
                case Plane::YZ:
                    YNOW = st.Y0S + (c - 1) * st.cs.DY;
                    break;
                case Plane::XZ:
                    XNOW = st.X0S + (c - 1) * st.cs.DX;
                    break;
                default:
                    XNOW = st.X0S + (c - 1) * st.cs.DX;
                    YNOW = st.Y0S - t * st.cs.DY;
                    break;
            }
            // Vertex row t of a vertical plane lies on level t + 1 of the slice (the
            // levels are not evenly spaced).
            if (st.vertical() && t + 1 >= 1 && t + 1 <= st.hw.ZSI.size()) ZNOW = st.hw.ZSI(t + 1);
            st.PTS.line(freeLine(st.PLANE, ID, XNOW, YNOW, ZNOW));
        }
    }

    // Inner closed perimeters add the areas of the domains they enclose (those already
    // done; a later domain still has 0).
    DOMAIN_REC& d = st.DOMAINS(ID);
    for (int L = 1; L <= tr.NSEG; ++L) {
        if (tr.ICLOSED[std::size_t(L - 1)] != 1 || L == JMAX) continue;
        for (int KD : tr.NEIGHB[std::size_t(L - 1)]) d.AREAFILL += st.DOMAINS(KD).AREAFILL;
    }

    if (JMAX > 0) {
        // Compactness 16 A / L^2 (1 for a square, at most 1) times an effective width.
        const double L = tr.LENGTH[std::size_t(JMAX - 1)];
        if (std::fabs(L) > 0.1) d.TCFACTOR = d.AREAFILL / L;
        d.TCFACTOR = 16 * d.TCFACTOR / L;
        if (d.TCFACTOR > 1) d.TCFACTOR = 1;
        const double a = d.AREAOWN / L, b = std::sqrt(st.tx.TXAREA(st.ILOOP));
        const double W = 1.5 * (a < b ? a : b);
        d.TCFACTOR = W * d.TCFACTOR;
    }
    d.TCFACTOR = std::sqrt(d.AREAFILL / PI) * d.TCFACTOR / SHAPE_DIVISOR;
    return JMAX;
}

// Each conductive slice cell adds its domain's factor times the overlap fraction of
// each of its list entries to the model cell of the entry. Columns without a model
// record (IC < 0) and entries naming no model cell (K = 0) add nothing.
void accumulate(step& st) {
    const double SMIN = st.cs.SMIN;
    auto add = [&](int LIX, const CELL_REC& entry, const CELL_REC& sliceCell) {
        if (entry.K <= 0 || !(sliceCell.PROP > SMIN) || sliceCell.ID <= 0 || sliceCell.ID > st.NDOM) return;
        st.hw.ACCUM_DH(st.grid.IC(LIX) + entry.K) += st.DOMAINS(sliceCell.ID).TCFACTOR * entry.FRAC;
    };
    for (int N = 1; N <= st.SLICES.size(); ++N) {
        const SLICE_REC& el = st.SLICES(N);
        if (el.CELLS.empty() || el.LIX < 1 || st.grid.IC(el.LIX) < 0) continue;
        const auto& cells = el.CELLS;
        if (st.plane == Plane::XY) {
            const int NE = int(std::min<long>(std::lround(cells(1).SLAB), cells.size()));
            for (int n = 1; n <= NE; ++n) add(el.LIX, cells(n), cells(1));
        } else {
            const int NE = std::min(cells(1).LINK, int(cells.size()) - 1);
            for (int n = 1; n <= NE; ++n) {
                const int k = cells(n + 1).LINK;
                if (cells(n).K > 0 && k >= 1 && k <= cells.size()) add(el.LIX, cells(n), cells(k));
            }
        }
    }
}

}  // namespace

std::string DOMAIN_TRACE::neighb_string(int J, int NDOM) const {
    std::string s(std::size_t(std::max(NDOM, 0)), '0');
    for (int K : NEIGHB[std::size_t(J - 1)]) s[std::size_t(K - 1)] = '1';
    return s;
}

void GET_DOMAINPARAM(int /*ITX*/, int ILOOP, common::Array1<SLICE_REC>& SLICES, common::Array1<DOMAIN_REC>& DOMAINS,
                     std::string_view PLANE, int NDOM, int NZSI, std::optional<int> /*horizontal*/,
                     const COLUMN_GRID& grid, const TX_LOOPS& tx, const CONTROL_SETTINGS& cs, HYBRID_WORK& hw,
                     common::IoContext& io, common::LineSink& PTS, const DomainTraceHook* hook, int threads) {
    DOMAINS.release();
    const Plane plane = plane_of(PLANE);
    if (plane == Plane::Other || SLICES.empty()) return;

    // Cells of the slice. The level count comes with the slice: a vertical slice whose
    // first element has no cells still has its levels.
    const int NBI = NZSI;
    const long long NRCELLS = plane == Plane::XY ? (long long)cs.NLX * cs.NLY
                              : plane == Plane::YZ ? (long long)(NBI - 1) * cs.NLY
                                                   : (long long)(NBI - 1) * cs.NLX;
    if (NDOM <= 0) return;
    if (NRCELLS < NDOM) {
        common::fatalStop(io, {console_text(""), console_text(" ERROR(get_DomainParam@mod_Domains:)"),
                               console_text(" Number of domains larger than number of cells in slice."),
                               console_text(" Number of domains:", NDOM),
                               console_text(" Number of slice-cells:", NRCELLS),
                               console_text(" This is wrong! Leaving now ..."), console_text(" ")});
    }
    DOMAINS.resize(NDOM);

    step st(SLICES, DOMAINS, PLANE, NDOM, NBI, grid, tx, cs, hw, io, PTS, ILOOP);
    switch (plane) {
        case Plane::YZ:
            st.CMPT = 1;
            st.DIM = cs.DY;
            st.X0S = SLICES(1).XP;
            st.Y0S = SLICES(1).YP - cs.DY / 2;
            break;
        case Plane::XZ:
            st.CMPT = 2;
            st.DIM = cs.DX;
            st.X0S = SLICES(1).XP - cs.DX / 2;
            st.Y0S = SLICES(1).YP;
            break;
        default: {
            st.CMPT = 3;
            st.AREA = cs.DX * cs.DY;
            st.JEND = cs.NLY;
            const int W = (cs.NLY - 1) * cs.NLX + 1;  // first column of the last (northern) row
            st.X0S = SLICES(W).XP - cs.DX / 2;
            st.Y0S = SLICES(W).YP + cs.DY / 2;
            break;
        }
    }
    st.Z0S = SLICES(1).ZLEV;
    st.NH = st.vertical() ? int(SLICES.size()) + 1 : cs.NLX + 1;

    // The cells of every domain in scan order (rows, then elements, then cells from the
    // top), bucketed once instead of a pass over the slice per domain.
    std::vector<int> start(std::size_t(NDOM) + 2, 0);
    std::vector<cell_ref> cells;
    auto for_each_cell = [&](auto&& f) {
        if (st.vertical()) {
            for (int N = 1; N <= SLICES.size(); ++N) {
                if (!st.has_cells(N)) continue;
                for (int M = 1; M <= NBI - 1; ++M) f(N, M);
            }
        } else {
            for (int J = 1; J <= st.JEND; ++J)
                for (int N = (J - 1) * cs.NLX + 1; N <= J * cs.NLX; ++N)
                    if (st.has_cells(N)) f(N, 1);
        }
    };
    for_each_cell([&](int N, int M) {
        const int ID = SLICES(N).CELLS(M).ID;
        if (ID >= 1 && ID <= NDOM) ++start[std::size_t(ID) + 1];
    });
    for (int ID = 1; ID <= NDOM + 1; ++ID) start[std::size_t(ID)] += start[std::size_t(ID - 1)];
    cells.resize(std::size_t(start[std::size_t(NDOM) + 1]));
    {
        std::vector<int> fill(start.begin(), start.end() - 1);
        for_each_cell([&](int N, int M) {
            const int ID = SLICES(N).CELLS(M).ID;
            if (ID >= 1 && ID <= NDOM) cells[std::size_t(fill[std::size_t(ID)]++)] = {N, M};
        });
    }

    // The log records of the scan are made ahead, a block of cells at a time, on `threads`
    // threads (the records of many cells take some milliseconds).
    std::vector<int> cellId(cells.size());
    for (int ID = 1; ID <= NDOM; ++ID)
        for (int i = start[std::size_t(ID)]; i < start[std::size_t(ID) + 1]; ++i) cellId[std::size_t(i)] = ID;
    std::vector<std::string> records;
    std::size_t recordsFrom = 0;
    auto record = [&](std::size_t i) -> const std::string& {
        if (i < recordsFrom || i >= recordsFrom + records.size()) {
            recordsFrom = i;
            records.resize(std::min(SCAN_RECORD_BLOCK, cells.size() - i));
            const int n = int(records.size());
            const int team = parallel::thread_count(parallel::threads_for_work(threads, n, SERIAL_RECORDS));
            parallel::LowestFailure failed;  // rethrown after the parallel region
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
            for (int k = 0; k < n; ++k) {
                try {
                    records[std::size_t(k)] = scan_record(st, cellId[i + std::size_t(k)], cells[i + std::size_t(k)]);
                } catch (...) {
                    failed.keep(k);
                }
            }
            failed.rethrow();
        }
        return records[i - recordsFrom];
    };

    DOMAIN_TRACE tr;
    int JMAXMAX = 0;
    for (int ID = 1; ID <= NDOM; ++ID) {
        clear_trace(tr);
        for (int i = start[std::size_t(ID)]; i < start[std::size_t(ID) + 1]; ++i)
            scan_cell(st, tr, ID, cells[std::size_t(i)], record(std::size_t(i)));
        if (hook) (*hook)(ID, tr);
        JMAXMAX = std::max(JMAXMAX, domain_parameters(st, tr, ID));
    }

    if (JMAXMAX > 0) accumulate(st);
    RESIZEDOMAINS(DOMAINS, NDOM, io);
}

}  // namespace kalvor::hybrid
