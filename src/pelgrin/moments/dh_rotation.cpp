/*
 * Turns three component blocks of downhole data from probe axes into survey axes, using one 3x3
 * matrix per common station. rotate first checks MASK, whose columns pair the rows of the three
 * blocks that belong to one station. It then builds each station's matrix with one of two
 * builders, from direction cosines or from dip and azimuth, and multiplies every channel. The
 * results go into NaN-filled copies that replace the blocks at the end. The two public rotation
 * functions differ only in their message texts and builder; ROTATEDATADH_KIND chooses between them
 * from a kind string, and ROTATEDATADH takes that kind and the angle table from the reader state.
 */
#include "pelgrin/moments/dh_rotation.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/fortran_io/fio.hpp"
#include "pelgrin/output/console_lines.hpp"
#include "pelgrin/tem_file/drill_angles.hpp"

namespace pelgrin::moments {

namespace fio = common::fio;
using console::say;

namespace {

// Message texts for one rotation kind; the dip-and-azimuth kind opens its NaN block with an empty
// line.
struct Texts {
    const char* error;
    const char* warning;
    bool nanBlockOpensWithEmptyLine;
    const char* nanLine;
    const char* success;
};

const Texts kDirCos{">>>>> ERROR (RotateData_DirCos@m_TemFile):", ">>>>> WARNING (RotateData_DirCos@m_TemFile):",
                    false, "      NaN encountered during data rotation.", "Data rotation via direction cosines"};
const Texts kDipAzim{">>>>> ERROR (RotateData_DipAzim@m_TemFile):", ">>>>> WARNING (RotateData_DipAzim@m_TemFile):",
                     true, "      NaN encountered during data rotation", "Data rotation via dip and azimuths"};

// Value of a drill angle that was never supplied; it is compared for exact equality.
constexpr double kUnset = -999.0;

// The 3x3 matrix of one station: survey (x, y, z) = R * (U, V, A).
using Matrix = double[3][3];

// Fills R for mask column k; false (with the row that lacks them) when a drill angle
// the station needs was never supplied.
using StationMatrix = bool (*)(const Array2<double>& DA, int r1, int r2, int r3, Matrix& R, int& missingRow);

// Returns kUnset for a row outside the table's columns or a value index past its rows, so a table
// with no columns makes every station miss its angles.
double angleValue(const Array2<double>& DA, int v, int r) {
    return r >= 1 && r <= DA.size2() && v <= DA.size1() ? DA(v, r) : kUnset;
}

bool dirCosMatrix(const Array2<double>& DA, int r1, int r2, int r3, Matrix& R, int& missingRow) {
    const int rows[3] = {r1, r2, r3};
    for (int c = 0; c < 3; ++c) {  // column c: the axis of component c from its own record
        for (int a = 0; a < 3; ++a) {
            // Values 1-3 come from row r1, 4-6 from r2 and 7-9 from r3; each triple becomes one
            // column of R. E.g. U cosines (1,0,0) make U point along survey x.
            const double v = angleValue(DA, 3 * c + a + 1, rows[c]);
            if (v == kUnset) {
                missingRow = rows[c];
                return false;
            }
            R[a][c] = v;
        }
    }
    return true;
}

// Only the U record's row r1 is read; r2 and r3 are ignored.
bool dipAzimMatrix(const Array2<double>& DA, int r1, int, int, Matrix& R, int& missingRow) {
    const double dip = angleValue(DA, 1, r1), az = angleValue(DA, 2, r1);
    if (dip == kUnset || az == kUnset) {
        missingRow = r1;
        return false;
    }
    // Converts degrees to radians. E.g. dip 0 and azimuth 0 give the columns U = (0,0,1), V =
    // (-1,0,0) and A = (0,-1,0).
    const double D = dip * 0.017453292519943295, A = az * 0.017453292519943295;
    const double sD = std::sin(D), cD = std::cos(D), sA = std::sin(A), cA = std::cos(A);
    R[0][0] = sD * sA; R[0][1] = -cA; R[0][2] = -cD * sA;
    R[1][0] = sD * cA; R[1][1] = sA;  R[1][2] = -cD * cA;
    R[2][0] = cD;      R[2][1] = 0.0; R[2][2] = sD;
    return true;
}

void rotate(common::IoContext& ctx, const Texts& t, StationMatrix matrixOf, const Array2<double>& DA,
            const Array2<int>& MASK, Array2<double>& DATX, Array2<double>& DATY, Array2<double>& DATZ) {
    // Lets the range check reach block c by index.
    Array2<double>* blocks[3] = {&DATX, &DATY, &DATZ};
    const auto invalidIndices = [&] {
        console::stopWith(ctx, {"", t.error, "      Invalid indices detected in mask array", "",
                                "Leaving now...\n\n", ""});
    };
    // A negative entry anywhere, in any mask row, stops the run before the mask's shape is
    // checked.
    for (std::ptrdiff_t k = 1; k <= MASK.size2(); ++k)
        for (std::ptrdiff_t c = 1; c <= MASK.size1(); ++c)
            if (MASK(c, k) < 0) invalidIndices();
    // Fewer or more than three mask rows leave the data unrotated, with a warning.
    if (MASK.size1() != 3) {
        console::sayAll(ctx, {"", t.warning, "      Mask array must be defined for all three components",
                              "      No coordinate rotation will be carried out ...", ""});
        return;
    }
    // An absent component has 0 in every entry of its mask row: its count differs from the others
    // and the blocks are left as they are, with the warning.
    std::ptrdiff_t counts[3] = {0, 0, 0};
    // Counts the positive entries of each row; e.g. rows with 5, 5 and 4 give the unequal-length
    // warning.
    for (std::ptrdiff_t k = 1; k <= MASK.size2(); ++k)
        for (int c = 1; c <= 3; ++c)
            if (MASK(c, k) > 0) ++counts[c - 1];
    // The channel count comes from the first block; the other two must match it, but their row
    // counts may differ.
    const std::ptrdiff_t nch = DATX.size2();
    if (counts[0] != counts[1] || counts[1] != counts[2] || DATY.size2() != nch || DATZ.size2() != nch) {
        console::sayAll(ctx, {"", t.warning, "      Components do not have equal length",
                              "      No coordinate rotation will be carried out ...", ""});
        return;
    }
    // Every entry of the columns that are rotated must name a row of its block; an entry of 0 or
    // past the block's rows is refused like a negative one, before anything is indexed.
    for (std::ptrdiff_t k = 1; k <= counts[0]; ++k)
        for (int c = 1; c <= 3; ++c)
            if (MASK(c, k) < 1 || MASK(c, k) > blocks[c - 1]->size1()) invalidIndices();
    // Columns 1 to m are the stations rotated; each of them passed the range check above.
    const std::ptrdiff_t m = counts[0];
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Rows that no mask column names keep NaN.
    Array2<double> CHNX(DATX.size1(), nch, nan), CHNY(DATY.size1(), nch, nan), CHNZ(DATZ.size1(), nch, nan);
    for (std::ptrdiff_t k = 1; k <= m; ++k) {
        const int r1 = MASK(1, k), r2 = MASK(2, k), r3 = MASK(3, k);
        Matrix R;
        int missingRow = 0;
        // A drill angle that was never supplied (-999.0) must not enter the matrix.
        if (!matrixOf(DA, r1, r2, r3, R, missingRow)) {
            std::vector<std::string> lines{"", t.error};
            // The heading lines are written first, then the row number, then the closing lines
            // with the stop.
            for (const auto& l : lines) say(ctx, l);
            ctx.console.line(fio::freeLine("      Missing drill angle (-999.0) for data-block row", missingRow));
            console::stopWith(ctx, {"", "Leaving now...\n\n", ""});
        }
        // The results go into the copies, so a row named by more than one mask column still reads
        // its original data.
        for (std::ptrdiff_t j = 1; j <= nch; ++j) {
            const double U = DATX(r1, j), V = DATY(r2, j), A = DATZ(r3, j);
            const double x = R[0][0] * U + R[0][1] * V + R[0][2] * A;
            const double y = R[1][0] * U + R[1][1] * V + R[1][2] * A;
            const double z = R[2][0] * U + R[2][1] * V + R[2][2] * A;
            // A NaN in any rotated component stops the run and names the channel; a NaN angle or
            // datum leads here.
            if (std::isnan(x) || std::isnan(y) || std::isnan(z)) {
                if (t.nanBlockOpensWithEmptyLine) say(ctx, "");
                say(ctx, t.error);
                say(ctx, t.nanLine);
                ctx.console.line(fio::freeLine("      The error possibly occurs in CHANNEL :", int(j)));
                console::stopWith(ctx, {"      One cause can be an asterisk (dummy value) in this channel.",
                                        "      There are two workarounds if this is the problem;",
                                        "      1. Re-run with fewer channels by setting the command line parameter CHB",
                                        "         to the number of the channel immediately before the asterisk.",
                                        "      2. Comment out the data record, or whole station,",
                                        "         by inserting a \"/\" character at the start of those record(s).", "",
                                        "Leaving now...\n\n", ""});
            }
            CHNX(r1, j) = x;
            CHNY(r2, j) = y;
            CHNZ(r3, j) = z;
        }
    }
    // The blocks are replaced whole, NaN rows included. With no mask columns nothing is rotated
    // and every block becomes NaN.
    DATX = CHNX;
    DATY = CHNY;
    DATZ = CHNZ;
    say(ctx, t.success);
}

}  // namespace

void ROTATEDATADH_DIRCOS(common::IoContext& ctx, const Array2<double>& DRILLANGLE, const Array2<int>& MASK,
                         Array2<double>& DATX, Array2<double>& DATY, Array2<double>& DATZ) {
    rotate(ctx, kDirCos, dirCosMatrix, DRILLANGLE, MASK, DATX, DATY, DATZ);
}

void ROTATEDATADH_DIPAZIM(common::IoContext& ctx, const Array2<double>& DRILLANGLE, const Array2<int>& MASK,
                          Array2<double>& DATX, Array2<double>& DATY, Array2<double>& DATZ) {
    rotate(ctx, kDipAzim, dipAzimMatrix, DRILLANGLE, MASK, DATX, DATY, DATZ);
}

void ROTATEDATADH_KIND(common::IoContext& ctx, std::string_view kind, const Array2<double>& DRILLANGLE,
                       const Array2<int>& MASK, Array2<double>& DATX, Array2<double>& DATY, Array2<double>& DATZ) {
    // Only the first six characters are compared, so longer kind strings that start this way also
    // match.
    if (kind.substr(0, 6) == "COSDIR") {
        ROTATEDATADH_DIRCOS(ctx, DRILLANGLE, MASK, DATX, DATY, DATZ);
    } else if (kind.substr(0, 6) == "DIPAZM") {
        ROTATEDATADH_DIPAZIM(ctx, DRILLANGLE, MASK, DATX, DATY, DATZ);
    } else {
        console::stopWith(ctx, {"", ">>>>> ERROR (RotateData@m_EmaxFile):", "      No columns for drill angles found.",
                                "      No coordinate rotation will be carried out ...", "",
                                "      Either Dip/Azimuth data or Directional Cosines are required,",
                                "      however these data columns cannot be found.", "",
                                "      If DIRCOS data is in fact present in the TEM file then",
                                "      it may not be the required type, or it may be mislabelled.",
                                "      Pelgrin looks for DIRCOSE, DIRCOSN, DIRCOSZ.", ""});
    }
}

void ROTATEDATADH(common::IoContext& ctx, const tem_file::ReaderState& st, const Array2<int>& MASK,
                  Array2<double>& DATX, Array2<double>& DATY, Array2<double>& DATZ) {
    // GETDRILLCOL supplies the kind string; ICOL is not used further here.
    std::vector<int> ICOL;
    std::string kind;
    tem_file::GETDRILLCOL(st.header, ICOL, kind);
    // Without the drill-angle table every station misses its angles (a fatal block).
    static const Array2<double> none(tem_file::DRILLANGLE_VALUES, 0);
    // The table none has no columns, so angleValue reports every angle as unset, and the first
    // rotated station stops the run.
    ROTATEDATADH_KIND(ctx, kind, st.DRILLANGLE ? *st.DRILLANGLE : none, MASK, DATX, DATY, DATZ);
}

}  // namespace pelgrin::moments
