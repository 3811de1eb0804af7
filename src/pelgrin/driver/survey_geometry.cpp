#include "pelgrin/driver/survey_geometry.hpp"

#include <cmath>
#include <cstdint>

#include "common/fortran_io/fio.hpp"
#include "pelgrin/driver/survey_lines.hpp"
#include "pelgrin/output/console_lines.hpp"

namespace pelgrin::driver {

namespace fio = common::fio;
using console::say;

namespace {
// Multiplying by DEG turns degrees into radians; atand and atan2d divide by it to give degrees
// back.
constexpr double DEG = M_PI / 180.0;
}

double sind(double deg) { return std::sin(deg * DEG); }
double cosd(double deg) { return std::cos(deg * DEG); }
double atand(double x) { return std::atan(x) / DEG; }
double atan2d(double y, double x) { return std::atan2(y, x) / DEG; }

namespace {

// Nearest integer, halves away from zero; a NaN, an infinity or a value beyond 32 bits
// stops the run naming the value instead of converting.
int checked_nint(common::IoContext& ctx, const char* name, double value) {
    if (const auto r = fio::nint_checked(value)) return *r;
    say(ctx, "");
    say(ctx, std::string(">>>>> ERROR (Pelgrin): ") + name + " cannot be rounded to a whole number:");
    ctx.console.line(fio::freeLine(std::string("      ") + name + " =", value));
    console::stopWith(ctx, {"", "Leaving now...", ""});
}

void slingram(common::IoContext& ctx, const tem_file::ReaderState& st, bool MULTILINE_YN, SURVEY_GEOMETRY& g) {
    const double DE = g.DELTAEAST, DN = g.DELTANORTH;
    // Passing DE as y and DN as x gives a compass bearing clockwise from north: DE=10, DN=0 prints
    // 90.00.
    ctx.console.line(fio::formatLine("(A,F8.2)", " Line bearing (degrees) of first line:", atan2d(DE, DN)));
    ctx.console.line(fio::formatLine("(A,F20.2)", " Delta East :", DE));
    ctx.console.line(fio::formatLine("(A,F20.2)", " Delta North:", DN));

    // Both deltas above 1 m means the line is neither east-west nor north-south; DE=50, DN=0.4
    // passes because 0.4 is not above 1. A multi-line file only warns and goes on, a single line
    // stops.
    if (std::min(std::fabs(DE), std::fabs(DN)) > 1.0) {
        if (MULTILINE_YN) {
            console::sayAll(ctx, {"", ">>>>> WARNING : Cannot yet handle ANGLED LINES for SLINGRAM data",
                                  "                This is a MULTI:LINE file but at present the",
                                  "                angled line test just uses first and last",
                                  "                coordinates on the whole file.",
                                  "                Pelgrin still needs to be modified to fix this.",
                                  "      Continuing anyway...", ""});
        } else {
            console::stopWith(ctx, {"", ">>>>> ERROR : Cannot yet handle ANGLED LINES for SLINGRAM data",
                                    "              where Delta East AND Delta North both exceed 1 metre.",
                                    "Leaving now...", ""});
        }
    }

    // East-west is tested first, so any nonzero DE decides the direction even when DN is large:
    // DE=-0.3, DN=200 reports WEST.
    if (DE < 0.0) say(ctx, "Line direction is WEST");
    else if (DE > 0.0) say(ctx, "Line direction is EAST");
    else if (DN < 0.0) say(ctx, "Line direction is SOUTH");
    else if (DN > 0.0) say(ctx, "Line direction is NORTH");
    else
        console::stopWith(ctx, {"", "Cannot determine LINE DIRECTION for SLINGRAM data",
                                "The line seems to have the same start and end coordinate", "Leaving now...", ""});

    console::sayAll(ctx, {"", "        IMPORTANT: ### Slingram Tx-Rx separation \"SEP\" ###", "",
                          "For Slingram data the SIGN of the along-line Tx-Rx separation is important.",
                          "It is expected to be consistent with the definition used by Maxwell.",
                          "The line direction is determined by the sort order of coordinates in",
                          "the TEM file, starting at the top of the file.", "",
                          "The Tx-Rx separation \"SEP\" is;",
                          "    +ve if the Tx is ahead of the Rx when moving in the line direction",
                          "    -ve if the Rx is ahead of the Tx when moving in the line direction", "",
                          "The line direction reported above is determined from the TEM file.",
                          "You may need to change the sign of SEP if the TEM file has been re-sorted.",
                          "IF NEEDED this can be done by editing the TEM file SEP value and re-running", ""});

    // The header value is cut to 100 characters, and an all-blank result stops the run before any
    // number is read.
    std::string SEPTEXT = tem_file::GETTEMVAL(st.header, "SEP");
    if (SEPTEXT.size() > 100) SEPTEXT.resize(100);
    if (SEPTEXT.find_first_not_of(' ') == std::string::npos)
        console::stopWith(ctx, {">>>>> ERROR : Tx-Rx separation parameter SEP was not detected on TEM file.",
                                "              Edit the TEM file and re-run.", ""});
    float SEP = 0.0f;
    // A value that is no number ends the run in order, after the note block.
    if (fio::listRead(std::string_view(SEPTEXT), SEP) != fio::Ok)
        console::stopWith(ctx, {">>>>> ERROR : Tx-Rx separation parameter SEP could not be read as a number.",
                                "              Edit the TEM file and re-run.", ""});
    g.SEP = SEP;
    ctx.console.line(fio::freeLine("          SEP (Tx-Rx separation read from file) =", SEP));

    g.TxRxSeparationAlong = {0.0f, 0.0f};
    // The branches follow the same order as the direction report, so the sign of SEP matches it:
    // DE<0 gives (-SEP, 0), DE=0 with DN>0 gives (0, SEP).
    if (DE < 0.0) g.TxRxSeparationAlong[0] = -SEP;
    else if (DE > 0.0) g.TxRxSeparationAlong[0] = SEP;
    else if (DN < 0.0) g.TxRxSeparationAlong[1] = -SEP;
    else if (DN > 0.0) g.TxRxSeparationAlong[1] = SEP;
    // Only one slot is set above, so the product is nonzero only if both slots hold values, and
    // that stops the run.
    const float product = g.TxRxSeparationAlong[0] * g.TxRxSeparationAlong[1];
    if (!(product == 0.0f))
        console::stopWith(ctx, {"", "Cannot properly set LINE DIRECTION for SLINGRAM data",
                                "Problem with \"TxRxSeparationAlong\"", "Leaving now...", ""});
}

}  // namespace

void SET_SURVEY_GEOMETRY(common::IoContext& ctx, const tem_file::ReaderState& st, const SURVEY_LINES& L,
                         bool MULTILINE_YN, double DEC, double& XREF, double& YREF, int& IADD, double& LSPAC,
                         common::Array1<double>& EAST, common::Array1<double>& NRTH, SURVEY_GEOMETRY& g) {
    // Downhole data adds level to the length, forces LSPAC to 100 and skips both the rotation and
    // the first-line report.
    const bool DH = st.survey.CONFIGURATION == "DH";
    // NRTH is indexed with the same row count, so it must have at least as many rows as EAST.
    const std::ptrdiff_t NROW = EAST.size();

    // 1. Line 1.
    g.DELTAEAST = L.LINEENDEAST(1) - L.LINESTARTEAST(1);
    g.DELTANORTH = L.LINEENDNORTH(1) - L.LINESTARTNORTH(1);
    g.DELTALEVEL = L.LINEENDLEVEL(1) - L.LINESTARTLEVEL(1);
    // Worked case: DE=300, DN=400 gives length 500, and for downhole a level difference is added
    // under the root.
    double length = g.DELTAEAST * g.DELTAEAST + g.DELTANORTH * g.DELTANORTH;
    if (DH) length += g.DELTALEVEL * g.DELTALEVEL;
    length = std::sqrt(length);

    // 2. Station spacing.
    if (L.LINEPROXYSTNCOUNT(1) <= 1)
        console::stopWith(ctx, {" ", ">>>>> Problem with data: less than 2 stations on first line ", " "});
    g.STATIONSPACING = double(checked_nint(ctx, "STATIONSPACING", length / double(L.LINEPROXYSTNCOUNT(1) - 1)));

    // 3. Line spacing; the along-line prism is at least a fifth of it (SAM).
    g.SAMFLAG = 0;
    // LSPAC below 1 only warns and leaves the spacing. Otherwise the spacing becomes LSPAC/5 when
    // that is larger: LSPAC 400 with spacing 50 gives 80 and SAMFLAG 1.
    if (DH) {
        LSPAC = 100.0;
    } else if (LSPAC < 1.0) {
        say(ctx, ">>>>> WARNING : Line spacing not defined");
        ctx.console.line(fio::freeLine("      LSPAC = ", LSPAC));
        say(ctx, " ");
    } else if (LSPAC / 5.0 > g.STATIONSPACING) {
        g.STATIONSPACING = LSPAC / 5.0;
        g.SAMFLAG = 1;
    }

    // 4. Bearing and local origin: the origin of a rotation is always the first row.
    g.DECUSED = DEC;
    g.DECCOPY = DEC;
    auto originLine = [&] {
        ctx.console.line(fio::formatLine("(A,F11.2,A,F11.2,A)", "/Local coord origin: (", XREF, ",", YREF, ")"));
    };
    auto orientationLine = [&] {
        ctx.console.line(fio::formatLine("(A,F7.2,A)", "/Survey line orientation: ", g.DECUSED, " (deg)"));
    };
    auto firstRowOrigin = [&] {
        if (NROW >= 1) {
            XREF = EAST(1);
            YREF = NRTH(1);
        }
    };
    if (checked_nint(ctx, "DEC", DEC) == -999) {
        g.DECUSED = std::fabs(g.DELTANORTH) > 1.0e-7 ? atand(g.DELTAEAST / g.DELTANORTH) : 90.0;
        g.DECCOPY = g.DECUSED;
        firstRowOrigin();
        IADD = 0;
        say(ctx, " ");
        orientationLine();
        originLine();
    } else {
        IADD = 0;
        say(ctx, " ");
        orientationLine();
        // With a given DEC that rounds to 90, the caller's XREF and YREF are kept and no origin
        // line is printed.
        if (checked_nint(ctx, "DEC", g.DECUSED) != 90) {
            firstRowOrigin();
            originLine();
        }
    }

    // 5. Rotation into the local frame: x along the bearing, y to its left.
    g.SINDEC = sind(g.DECUSED);
    g.COSDEC = cosd(g.DECUSED);
    g.rxTransform = output::RECEIVER_TRANSFORM{};
    // At bearing 0 (sin 0, cos 1), a station 100 m north of the origin becomes (100, 0) and one
    // 100 m east becomes (0, -100). Downhole data and bearing 90 leave EAST and NRTH untouched.
    if (!DH && checked_nint(ctx, "DEC", g.DECUSED) != 90) {
        for (std::ptrdiff_t i = 1; i <= NROW; ++i) {
            const double dx = EAST(i) - XREF, dy = NRTH(i) - YREF;
            EAST(i) = double(IADD) * XREF + dx * g.SINDEC + dy * g.COSDEC;
            NRTH(i) = double(IADD) * YREF + dy * g.SINDEC - dx * g.COSDEC;
        }
        // The record copies the exact values used above, so the transmitter can be moved by the
        // same transform; when no rotation ran, applied stays false.
        g.rxTransform.applied = true;
        g.rxTransform.XREF = XREF;
        g.rxTransform.YREF = YREF;
        g.rxTransform.SINDEC = g.SINDEC;
        g.rxTransform.COSDEC = g.COSDEC;
        g.rxTransform.IADD = IADD;
    }

    // 6. Extents of the output rows (before any Slingram receiver shift).
    g.EASTMIN = g.NORTHMIN = 1.0e10;
    g.EASTMAX = g.NORTHMAX = -1.0e10;
    for (std::ptrdiff_t i = 1; i <= NROW; ++i) {
        if (EAST(i) < g.EASTMIN) g.EASTMIN = EAST(i);
        if (NRTH(i) < g.NORTHMIN) g.NORTHMIN = NRTH(i);
        if (EAST(i) > g.EASTMAX) g.EASTMAX = EAST(i);
        if (NRTH(i) > g.NORTHMAX) g.NORTHMAX = NRTH(i);
    }

    // 7. Line direction from the unrotated end points of line 1.
    g.DELTAEAST = L.LINEENDEAST(1) - L.LINESTARTEAST(1);
    g.DELTANORTH = L.LINEENDNORTH(1) - L.LINESTARTNORTH(1);
    g.LINEDIRECTIONFLAG = g.DELTAEAST != 0.0 ? "EW" : g.DELTANORTH != 0.0 ? "NS" : "??";

    // 8. First-line report.
    if (!DH) {
        say(ctx, "");
        // Rounding goes through checked_nint, so a NaN end point stops the run here.
        ctx.console.line(fio::freeLine("First and last Easting  on 1st line :",
                                       checked_nint(ctx, "LINESTARTEAST", L.LINESTARTEAST(1)),
                                       checked_nint(ctx, "LINEENDEAST", L.LINEENDEAST(1))));
        ctx.console.line(fio::freeLine("First and last Northing on 1st line :",
                                       checked_nint(ctx, "LINESTARTNORTH", L.LINESTARTNORTH(1)),
                                       checked_nint(ctx, "LINEENDNORTH", L.LINEENDNORTH(1))));
    }

    // 9. Slingram separation.
    g.TxRxSeparationAlong = {0.0f, 0.0f};
    if (st.survey.CONFIGURATION == "SL") slingram(ctx, st, MULTILINE_YN, g);
}

}  // namespace pelgrin::driver
