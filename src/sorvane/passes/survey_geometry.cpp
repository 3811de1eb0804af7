/*
 * Works out the survey-line geometry shared by the data passes: the rotation taken from the first
 * line's direction, a label and rotated extents for each closed line, the across-line spread, and
 * the summary records that end the moment file. first_line_step runs once, when the first line
 * closes, and may set the rotation and the reference sine and cosine in ROT. close_line and
 * add_across_line_point then fold each line into geo using those ROT values. end_of_pass_summary
 * turns the sums and extents gathered in geo into the extents, spacing, altitude, prism and
 * model-extents records.
 */
#include "sorvane/passes/survey_geometry.hpp"

#include <algorithm>
#include <cmath>

#include "common/fortran_io/conversions.hpp"
#include "common/fortran_io/free_form.hpp"
#include "common/text/console_lines.hpp"

namespace sorvane::passes {

namespace {

// Nearest integer, halves away from zero, of a value known to be moderate; a value
// without a 32-bit nearest integer gives the sentinel 0x7fffffff so that callers can refuse it.
int nint_or_huge(double v) { return common::fio::nint_checked(v).value_or(2147483647); }

// Angle of the direction (DX, DY) from north, single precision, above -90 and at most 90
// degrees: pi/2 for a line with |DY| <= 1e-7.
float direction_angle(double DX, double DY) {
    // The default of pi/2 treats a line with almost no northing change as east-west instead of
    // dividing by a tiny DY; atan folds opposite directions together, so DX=100, DY=-100 and
    // DX=-100, DY=100 both give -45 degrees.
    float theta = 1.5707964f;
    if (std::fabs(DY) > 1.0e-7) theta = float(std::atan(DX / DY));
    return theta;
}

// The bearing counts as 90 when its nearest integer is 90, so 89.6 does and 89.4 does not.
bool bearing_is_90(float BEARING) { return common::fio::nint_checked(double(BEARING)) == 90; }

}  // namespace

// XL is the component along the direction (SIN, COS) and YL the component across it; with SIN=0
// and COS=1, a point 10 east and 20 north of the origin gives XL=20, YL=-10. MODE 1 adds the
// origin back.
void LOCAL(double X, double Y, double SIN, double COS, double X0, double Y0, int MODE, double& XL, double& YL) {
    const double DX = X - X0, DY = Y - Y0;
    XL = SIN * DX + COS * DY;
    YL = SIN * DY - COS * DX;
    if (MODE == 1) {
        XL += X0;
        YL += Y0;
    }
}

// The line number, then '<' for a negative DOT or '>' otherwise, blank-padded to at least 10
// characters: N=1010 with DOT=-3 gives "1010<" and five blanks. Longer labels are kept whole.
std::string line_label(int N, double DOT) {
    std::string s = std::to_string(N);
    s += DOT < 0 ? '<' : '>';
    if (s.size() < 10) s.resize(10, ' ');
    return s;
}

void DIR_ADVANCE(common::IoContext& ctx, double DISTX, double DISTY, double ST, double CT, int LINE,
                 std::string& STRING) {
    // DOT projects the line's step onto the reference direction, so a line flown against that
    // direction is labelled '<'; a DOT of zero counts as '>'.
    const double DOT = ST * DISTX + CT * DISTY;
    const int YMULT = DOT < 0 ? -1 : 1;
    ctx.log.line(common::fio::freeLine("DIR_ADVANCE:  ST=", ST, "  CT=", CT));
    ctx.log.line(common::fio::freeLine("DISTX=", DISTX, "  DISTY=", DISTY, "  DOT=", DOT, "  YMULT=", YMULT));
    STRING = line_label(LINE, double(YMULT));
}

void first_line_step(common::IoContext& ctx, output::MOMENT_FILE& mom, parameters::ROTATION_SETTINGS& ROT,
                     SURVEY_GEOMETRY& geo, double XQ, double YQ, double X1, double Y1) {
    geo.firstLineDone = true;
    const double DX = X1 - XQ, DY = Y1 - YQ;
    // With IDEF 1 the first line defines the rotation: the angle from (XQ, YQ) to (X1, Y1), with
    // its origin at XQ, YQ. IADD 0 makes LOCAL return coordinates relative to that origin.
    if (ROT.IDEF == 1) {
        const float theta = direction_angle(DX, DY);
        ROT.SINB = double(std::sin(theta));
        ROT.COSB = double(std::cos(theta));
        ROT.SINREF = std::sin(theta);
        ROT.COSREF = std::cos(theta);
        // Dividing by radians per degree gives the bearing in degrees.
        ROT.BEARING = theta / 0.017453292f;
        ROT.XORIG = XQ;
        ROT.YORIG = YQ;
        ROT.ADDLOCAL.assign(1, 'N');
        const std::vector<std::string> records = output::rotation_records(ROT.BEARING, ROT.XORIG, ROT.YORIG, "N");
        ctx.console.line("");
        ctx.console.line(records[0]);
        ctx.console.line(records[1]);
        for (const auto& r : records) output::write_record(ctx, mom, r);
        ROT.IADD = 0;
    }
    // Absolute values are kept so that end_of_pass_summary can test whether the first line runs
    // close to north-south or east-west, whatever way it was flown.
    if (!ROT.rotated() || bearing_is_90(ROT.BEARING)) {
        // Without a rotation the first line's own direction tells how each line was flown.
        const float theta1 = direction_angle(DX, DY);
        ROT.SINREF = std::sin(theta1);
        ROT.COSREF = std::cos(theta1);
        geo.SINEFIRSTLINEBEARING = double(std::fabs(ROT.SINREF));
        geo.COSFIRSTLINEBEARING = double(std::fabs(ROT.COSREF));
        geo.FIRSTLINELENGTH = double(float(std::sqrt(DX * DX + DY * DY)));
    }
}

void close_line(const parameters::ROTATION_SETTINGS& ROT, SURVEY_GEOMETRY& geo, int LINEQ, double XQ, double YQ,
                double X1, double Y1) {
    // The sign of this line's step along the reference direction chooses its '<' or '>' label.
    const float DOT = float((X1 - XQ) * double(ROT.SINREF) + (Y1 - YQ) * double(ROT.COSREF));
    geo.LINELABEL.push_back(LINE_LABEL{line_label(LINEQ, double(DOT)), LINEQ});
    double XQL, YQL, X1L, Y1L;
    // Both end points of the line are rotated, so the extents cover every closed line in
    // survey-line coordinates.
    LOCAL(XQ, YQ, ROT.SINB, ROT.COSB, ROT.XORIG, ROT.YORIG, ROT.IADD, XQL, YQL);
    LOCAL(X1, Y1, ROT.SINB, ROT.COSB, ROT.XORIG, ROT.YORIG, ROT.IADD, X1L, Y1L);
    geo.XLOW = std::min({geo.XLOW, XQL, X1L});
    geo.XHIGH = std::max({geo.XHIGH, XQL, X1L});
    geo.YLOW = std::min({geo.YLOW, YQL, Y1L});
    geo.YHIGH = std::max({geo.YHIGH, YQL, Y1L});
}

void add_across_line_point(const parameters::ROTATION_SETTINGS& ROT, SURVEY_GEOMETRY& geo, double X, double Y) {
    // A is the across-line coordinate of the point, as YL from LOCAL but with SINREF and COSREF,
    // plus YORIG when IADD is 1; the range ACRMIN..ACRMAX later gives the line spacing.
    const double A =
        double(ROT.IADD) * ROT.YORIG + double(ROT.SINREF) * (Y - ROT.YORIG) - double(ROT.COSREF) * (X - ROT.XORIG);
    geo.ACRMIN = std::min(geo.ACRMIN, A);
    geo.ACRMAX = std::max(geo.ACRMAX, A);
}

void end_of_pass_summary(common::IoContext& ctx, output::MOMENT_FILE& mom, const parameters::AEM_PARAMETERS& P,
                         const parameters::ROTATION_SETTINGS& ROT, SURVEY_GEOMETRY& geo, bool anySelected,
                         bool colonWarning) {
    using output::write_record;
    // The altitude estimate, midway between transmitter and receiver (DEL0: transmitter
    // above receiver). Sums without a value to divide by give no estimate.
    const float halfDel0 = P.DEL0 / 2.0f;
    // -999.25 means no estimate. Transmitter altitudes come first; receiver altitudes are used
    // only without an altitude column. For example ALTSUM=3000, NALT=10 and DEL0=20 give
    // 300-10=290.
    geo.ALTEST = -999.25;
    if (P.IALT >= 1 && geo.NALT > 0)
        geo.ALTEST = geo.ALTSUM / geo.NALT - double(halfDel0);
    else if (P.IALT < 1 && P.IRXALT >= 1 && geo.NRXALT > 0)
        geo.ALTEST = geo.RXALTSUM / geo.NRXALT + double(halfDel0);
    // Without an estimate the altitude parameter stands in, except for ISTEP -4 and -5.
    if (common::fio::nint_checked(geo.ALTEST) == -999 && P.ISTEP != -4 && P.ISTEP != -5)
        geo.ALTEST = double(P.ALT0 - halfDel0);

    if (anySelected)
        write_record(ctx, mom, output::extents_record(geo.XLOW, geo.XHIGH, geo.YLOW, geo.YHIGH));
    else
        write_record(ctx, mom, output::extents_record(-999.25, -999.25, -999.25, -999.25));
    // A bearing from the first line exists only when a record was selected.
    const bool note = ROT.rotated() && !bearing_is_90(ROT.BEARING) && (anySelected || ROT.IDEF == 0);
    if (note) write_record(ctx, mom, output::rotation_note_record(ROT.BEARING));

    const bool lines = anySelected && geo.LCOUNT >= 2;
    if (lines) {
        // The spacing is the across-line range over the gaps between lines: a range of 1800 over
        // LCOUNT=10 gives 200.
        geo.LINESPACING = nint_or_huge((geo.ACRMAX - geo.ACRMIN) / double(geo.LCOUNT - 1));
        write_record(ctx, mom, output::spacing_record(geo.LINESPACING, geo.LCOUNT));
    }
    write_record(ctx, mom, output::altitude_record(geo.ALTEST, geo.NUMTXALT));
    if (colonWarning)
        common::text::sayAll(ctx, {"", ">>>> COLON(s) WERE DETECTED in some data records.",
                                   "     These may cause those records to be seen as",
                                   "     invalid. It is recommended that you ABORT",
                                   "     this run (ctl-C), remove/replace the colons,", "     and then re-run.",
                                   "(if you Continue, the program will probably crash)."});

    // The prism length is half the altitude for ISTEP -5..-1, otherwise a quarter of altitude plus
    // |OFFSET|; ALTEST=290 with ISTEP=-1 gives 145.
    geo.DIMALONG = (P.ISTEP >= -5 && P.ISTEP <= -1) ? float(nint_or_huge(geo.ALTEST / 2.0))
                                                    : float(nint_or_huge((geo.ALTEST + std::abs(P.OFFSET)) / 4.0));
    if (lines) {
        write_record(ctx, mom, output::prism_record(geo.LINESPACING, geo.DIMALONG));
        // The pad across lines is two and a half line spacings.
        geo.PADACROSS = 2.5f * float(geo.LINESPACING);
        // No division by a zero spacing or prism: the extents stay unknown (-999.25).
        const bool sizes = geo.LINESPACING != 0 && geo.DIMALONG > 0.0f;
        if (sizes) {
            // PADALONG is a whole number of prisms plus a half, close to PADACROSS: PADACROSS=500
            // and DIMALONG=145 give M=nint(3.45)=3, PADALONG=145*3.5=507.5.
            const int M = nint_or_huge(double(geo.PADACROSS / geo.DIMALONG));
            geo.PADALONG = geo.DIMALONG * (float(M) + 0.5f);
        }
        const double S = double(geo.LINESPACING);
        const float D = geo.DIMALONG;
        // The value is snapped to a multiple of the spacing (or of the prism length in along),
        // then padded outward by sign.
        auto across = [&](double v, double sign) {
            return float(S * double(nint_or_huge(v / S)) + sign * double(geo.PADACROSS));
        };
        auto along = [&](double v, float sign) { return D * float(nint_or_huge(v / double(D))) + sign * geo.PADALONG; };

        const bool n90 = !ROT.rotated() || bearing_is_90(ROT.BEARING);
        enum { Rotated, NorthSouth, EastWest, Other } kind = Rotated;
        // Without a rotation, lines count as north-south when the first line's sine is at most 0.3
        // and its east-west travel is under a third of the spacing, with the same test on the
        // cosine for east-west.
        if (n90) {
            if (geo.SINEFIRSTLINEBEARING <= 0.3 &&
                double(geo.LINESPACING) / 3.0 > geo.FIRSTLINELENGTH * geo.SINEFIRSTLINEBEARING)
                kind = NorthSouth;
            else if (geo.COSFIRSTLINEBEARING <= 0.3 &&
                     double(geo.LINESPACING) / 3.0 > geo.FIRSTLINELENGTH * geo.COSFIRSTLINEBEARING)
                kind = EastWest;
            else
                kind = Other;
        }
        // These stay -999.25 when the sizes are unknown or the line direction is Other.
        geo.XMODMIN = geo.XMODMAX = geo.YMODMIN = geo.YMODMAX = -999.25f;
        if (sizes && kind == NorthSouth) {
            geo.XMODMIN = across(geo.XLOW, -1.0);
            geo.XMODMAX = across(geo.XHIGH, 1.0);
            geo.YMODMIN = along(geo.YLOW, -1.0f);
            geo.YMODMAX = along(geo.YHIGH, 1.0f);
        } else if (sizes && (kind == Rotated || kind == EastWest)) {
            geo.XMODMIN = along(geo.XLOW, -1.0f);
            geo.XMODMAX = along(geo.XHIGH, 1.0f);
            geo.YMODMIN = across(geo.YLOW, -1.0);
            geo.YMODMAX = across(geo.YHIGH, 1.0);
        }
        if (kind == Other)
            common::text::sayAll(ctx, {"", ">>>>> WARNING : ", "      Data rotation into survey line coordinates is recommended.",
                                       "      Model extents are not estimated in Pelgrin ...",
                                       "      ... unless survey lines are ~E-W or ~N-S.", ""});
        write_record(ctx, mom, std::string("/N-S survey lines without rotation: ") + (kind == NorthSouth ? "Yes" : "No"));
        if (kind == Other) write_record(ctx, mom, "/Data rotation into survey line coordinates is recommended");
        write_record(ctx, mom, output::model_extents_record(geo.XMODMIN, geo.XMODMAX, geo.YMODMIN, geo.YMODMAX));
    }
    // The note is repeated after the model extents.
    if (note) write_record(ctx, mom, output::rotation_note_record(ROT.BEARING));
}

}  // namespace sorvane::passes
