/*
 * Builds the pieces of the domain step's perimeter work: console message lines, neighbour flag
 * strings, the choice of in-plane face letters, the boundary edges and exposed length of one cell,
 * the resizing of the domain array, and the neighbour of a slice cell across a face. DOMAINLENGTH
 * takes a plane's letters from letters_of and its side lengths from the settings, passes them to
 * PERIMETER, and turns PERIMETER's corner marker (CELLLEN = -1) into a length and a corner saving.
 * GET_NRFACES and GET_CELLFACEID both filter through kept_letter, so they keep the same letters.
 */
#include "kalvor/hybrid/perimeter_routines.hpp"

#include <cmath>
#include <new>
#include <vector>

#include "common/fortran_io/free_form.hpp"
#include "kalvor/parallel/omp_settings.hpp"

namespace kalvor::hybrid {

namespace {

// The in-plane letters of a plane in the order L1 .. L4 (top, bottom, left, right).
struct plane_letters {
    // Indexed 0..3 as L1..L4 and handed to PERIMETER in that order as TOP, BOT, LEFT, RIGHT.
    char L[4];
};

plane_letters letters_of(Plane p) {
    switch (p) {
        case Plane::YZ: return {{'A', 'B', 'S', 'N'}};
        case Plane::XZ: return {{'A', 'B', 'W', 'E'}};
        case Plane::XY: return {{'N', 'S', 'W', 'E'}};
        default: return {{'\0', '\0', '\0', '\0'}};
    }
}

// The letters GET_NRFACES keeps for a plane.
bool kept_letter(Plane p, char ch) {
    switch (p) {
        case Plane::YZ: return ch == 'S' || ch == 'N' || ch == 'A' || ch == 'B';
        case Plane::XZ: return ch == 'W' || ch == 'E' || ch == 'A' || ch == 'B';
        case Plane::XY: return ch == 'W' || ch == 'E' || ch == 'S' || ch == 'N';
        default: return false;
    }
}

}  // namespace

// For example, "Leaving now ..." becomes " Leaving now ...", while " ERROR..." is returned
// unchanged.
std::string console_text(std::string_view text) {
    if (!text.empty() && text.front() == ' ') return std::string(text);
    return " " + std::string(text);
}

std::string console_text(std::string_view text, long long number) {
    // At most one leading blank is removed before freeLine formats the text with the number.
    const std::string_view t = !text.empty() && text.front() == ' ' ? text.substr(1) : text;
    return common::fio::freeLine(t, number);
}

void REC_NEIGHB(int I, int J, int K1, int K2, int K3, int K4, common::Array2<std::string>& NEIGHB, int N,
                int /*M*/) {
    std::string STRING = NEIGHB(I, J);
    // The copy is padded with blanks or cut to N characters, so every stored string ends up
    // exactly N long.
    STRING.resize(std::size_t(N), ' ');
    // A K of 0 or beyond N is ignored, so unused slots can be passed as 0.
    for (int K : {K1, K2, K3, K4})
        if (K > 0 && K <= N) STRING[std::size_t(K - 1)] = '1';
    NEIGHB(I, J) = STRING;
}

void GET_NRFACES(const FACE_TEXT& FACE, std::string_view PLANE, CELL_FACES& CELLFACEID, int& NFACE) {
    // The early return leaves CELLFACEID holding the caller's previous value.
    if (FACE.blank()) {
        NFACE = -1;
        return;
    }
    CELLFACEID = GET_CELLFACEID(FACE, PLANE);
    // Because GET_CELLFACEID left-justifies the kept letters, the trimmed length is their count,
    // from 0 to 4.
    NFACE = CELLFACEID.len_trim();
}

CELL_FACES GET_CELLFACEID(const FACE_TEXT& FACE, std::string_view PLANE) {
    const Plane p = plane_of(PLANE);
    CELL_FACES out;
    int kept = 0;
    const int n = FACE.len_trim();
    // Only the trimmed part of FACE is scanned, and the scan stops after four kept letters; a
    // letter repeated in FACE is kept each time it appears.
    for (int i = 1; i <= n && kept < 4; ++i) {
        if (!kept_letter(p, FACE(i))) continue;
        out(++kept) = FACE(i);
    }
    return out;
}

void PERIMETER(int NF, const CELL_FACES& FACEID, char TOP, char BOT, char LEFT, char RIGHT, double g, double h,
               int NODE, int NROW, int& NEDG, std::array<int, 2>& EDGS, std::array<int, 2>& EDGE, int& ICORNER,
               double& CELLLEN) {
    // For example, NODE = 5 and NROW = 10 give corners 5 and 6 on the top row and 15 and 16 on the
    // row below.
    const int c1 = NODE, c2 = NODE + 1, c3 = NODE + NROW, c4 = NODE + NROW + 1;
    // These defaults stand when no case matches, including NF outside 1..4: one edge with nodes 0
    // and length 0.
    NEDG = 1;
    EDGS = {0, 0};
    EDGE = {0, 0};
    ICORNER = 0;
    CELLLEN = 0.0;
    const bool f1 = FACEID.holds(TOP, NF), f2 = FACEID.holds(BOT, NF);
    const bool f3 = FACEID.holds(LEFT, NF), f4 = FACEID.holds(RIGHT, NF);
    auto one = [&](int s, int e, double len) {
        NEDG = 1;
        EDGS[0] = s;
        EDGE[0] = e;
        CELLLEN = len;
    };
    auto corner = [&](int s, int e, int c) {
        one(s, e, -1.0);
        ICORNER = c;
    };
    auto opposite = [&](int s1, int e1, int s2, int e2, double len) {
        NEDG = 2;
        EDGS = {s1, s2};
        EDGE = {e1, e2};
        CELLLEN = len;
    };
    switch (NF) {
        case 1:
            // The single edge follows the exposed side with the cell on its left; for the top side
            // that is c2 -> c1, of length g.
            if (f1) one(c2, c1, g);
            else if (f2) one(c3, c4, g);
            else if (f3) one(c1, c3, h);
            else if (f4) one(c4, c2, h);
            break;
        case 2:
            // Three groups, a later one overwriting an earlier one.
            if (f1) {
                if (f2) opposite(c2, c1, c3, c4, g);
                else if (f3) corner(c2, c3, c1);
                else if (f4) corner(c4, c1, c2);
            }
            if (f2) {
                if (f3) corner(c1, c4, c3);
                else if (f4) corner(c3, c2, c4);
            }
            // Left and right faces give two edges, each of length h.
            if (f4 && f3) opposite(c1, c3, c4, c2, h);
            break;
        case 3:
            // The length is the sum of the three exposed sides; with g = 10 and h = 5, a missing
            // top gives 10 + 2*5 = 20.
            if (!f1) one(c1, c2, g + 2 * h);
            else if (!f2) one(c4, c3, g + 2 * h);
            else if (!f3) one(c3, c1, 2 * g + h);
            else if (!f4) one(c2, c4, 2 * g + h);
            break;
        case 4:
            // With all four sides exposed, no edge is recorded and the nodes stay 0.
            CELLLEN = 2 * g + 2 * h;
            break;
        default:
            break;
    }
}

void DOMAINLENGTH(std::string_view PLANE, int NODE, int NROW, const CELL_FACES& FACEID, double DZ,
                  const CONTROL_SETTINGS& cs, int& NEDG, std::array<int, 2>& EDGS, std::array<int, 2>& EDGE,
                  int& ICORNER, double& CELLLEN, double& CELLDEL, int& NCORNER) {
    const Plane p = plane_of(PLANE);
    const plane_letters L = letters_of(p);
    // Only "YZ" uses DY for g, and only "XY" uses DY for h; on "XZ" with DX = 10 and DZ = 5, g =
    // 10 and h = 5.
    const double g = p == Plane::YZ ? cs.DY : cs.DX;
    const double h = p == Plane::XY ? cs.DY : DZ;
    CELLDEL = 0.0;
    PERIMETER(FACEID.len_trim(), FACEID, L.L[0], L.L[1], L.L[2], L.L[3], g, h, NODE, NROW, NEDG, EDGS, EDGE, ICORNER,
              CELLLEN);
    if (CELLLEN < 0.0) {
        // Two adjacent faces: the edge cuts the corner; the saving is what the
        // diagonal is shorter than the two sides.
        CELLLEN = g + h;
        // For example, g = 3 and h = 4 give CELLLEN = 7 and CELLDEL = 7 - 5 = 2.
        CELLDEL = g + h - std::sqrt(g * g + h * h);
        // NCORNER only accumulates, so the caller has to start it at zero.
        ++NCORNER;
    }
}

void RESIZEDOMAINS(common::Array1<DOMAIN_REC>& DOMAINS, int NEWSIZE, common::IoContext& io) {
    const long long S = DOMAINS.size();
    if (NEWSIZE < 0) {
        common::fatalStop(io, {console_text(" "), console_text(" ERROR(ResizeDomains@mod_Domains:)"),
                               console_text(" The new size of the Domains structure is negative."),
                               console_text("Original size :", S), console_text("The new size  :", NEWSIZE),
                               console_text("Leaving now ..."), console_text(" ")});
    }
    // The exact value 2147483647 is read as an overflowed size rather than a real request.
    if (NEWSIZE == 2147483647) {
        common::fatalStop(io, {console_text("ERROR (ResizeDomains@mod_Domains):"),
                               console_text("Possible integer-overflow."), console_text("Original size :", S),
                               console_text("The new size  :", NEWSIZE), console_text("Leaving now ..."),
                               console_text(" ")});
    }
    // The new array is built in a local vector, so DOMAINS is still intact if the allocation
    // throws.
    std::vector<DOMAIN_REC> DMNCOPY;
    try {
        DMNCOPY.assign(std::size_t(NEWSIZE), DOMAIN_REC{});
    } catch (const std::bad_alloc&) {
        common::fatalStop(io, {console_text(" "), console_text(" ERROR(ResizeDomains@mod_Domains:)"),
                               console_text(" Re-allocation of \"DmnCopy\" failed."),
                               console_text(" Trying to allocate with size:", NEWSIZE),
                               console_text(" Allocation status:", 1), console_text(" Leaving now ..."),
                               console_text(" ")});
    }
    // A shrink, or a call with the same size, prints nothing; a growth also prints the calling
    // thread's number.
    if (NEWSIZE > S) {
        const std::vector<std::string> notice = {
            console_text(" "),
            console_text("      OMP thread number: ", parallel::thread_number()),
            console_text("      MESSAGE (ResizeDomains@mod_Domains) :"),
            console_text("      Re-allocated SubDomain array ..."),
            console_text("      Original size:", S),
            console_text("      Updated  size:", NEWSIZE),
            console_text(" "),
        };
        for (const auto& l : notice) io.console.line(l);
    }
    // Records past min(S, NEWSIZE) keep their zeroed defaults, and the swap hands the old storage
    // to DMNCOPY, which releases it.
    for (long long i = 1; i <= std::min<long long>(S, NEWSIZE); ++i) DMNCOPY[std::size_t(i - 1)] = DOMAINS(i);
    DOMAINS.vec().swap(DMNCOPY);
}

int GET_NRCELLS(const common::Array1<SLICE_REC>& SLICES) {
    int n = 0;
    // This counts the size of each list, spare records included; a horizontal element allocated
    // with 20 records counts 20 even when it holds a single entry.
    for (const auto& el : SLICES) n += int(el.CELLS.size());
    return n;
}

namespace domains {

void GET_SLICEINDEX(const common::Array1<SLICE_REC>& SLICES, std::string_view PLANE, int i, int k, char letter,
                    int NLX, int& entry, int& cell) {
    // In "XY" the elements are columns stored row by row, NLX to a row, so "S" and "N" step a
    // whole row; on vertical planes every lateral letter steps one element.
    const bool xy = plane_of(PLANE) == Plane::XY;
    entry = i;
    cell = k;
    switch (letter) {
        case 'A': cell = k - 1; break;
        case 'B': cell = k + 1; break;
        case 'S': entry = xy ? i - NLX : i - 1; break;
        case 'W': entry = i - 1; break;
        case 'N': entry = xy ? i + NLX : i + 1; break;
        case 'E': entry = i + 1; break;
        default: break;
    }
    // For example, "S" on element 1 of a vertical slice gives entry 0, so both results become -1.
    // A letter outside the six leaves i and k as they were.
    if (entry < 1 || entry > SLICES.size() || cell < 1 || cell > SLICES(entry).CELLS.size()) {
        entry = -1;
        cell = -1;
    }
}

}  // namespace domains

}  // namespace kalvor::hybrid
