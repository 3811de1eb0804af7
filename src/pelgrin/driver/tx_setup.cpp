/*
 * Settles the output format from the survey configuration and builds the transmitter geometry. For
 * fixed loops that geometry is moved into the frame SET_SURVEY_GEOMETRY rotated the receivers
 * into, using its recorded rxTransform. For downhole data, the component data are rotated by drill
 * angles before channel times are checked for increase.
 */
#include "pelgrin/driver/tx_setup.hpp"

#include <vector>

#include "pelgrin/moments/dh_rotation.hpp"
#include "pelgrin/output/console_lines.hpp"
#include "pelgrin/tem_file/channel_order.hpp"
#include "pelgrin/tem_file/drill_angles.hpp"

namespace pelgrin::driver {

using console::say;

namespace {

std::string rtrim(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && s[n - 1] == ' ') --n;
    return std::string(s.substr(0, n));
}

void form_warning(common::IoContext& ctx, bool requested, const std::string& C) {
    console::sayAll(ctx, {"", ">>>>> WARNING (Pelgrin): ",
                          requested ? "      KALV2 output format *was* requested - but"
                                    : "      KALV2 output format *was not* requested - but",
                          requested ? "      this format is only applicable to Fixed Loop or Downhole data."
                                    : "      this format should be used for Fixed Loop or Downhole data.",
                          "      The input TEM file specifies survey type = " + rtrim(C),
                          requested ? "      Therefore output format will be KALV not KALV2."
                                    : "      Therefore output format will be KALV2 not KALV.",
                          ""});
}

}  // namespace

// Trimmed values are compared. KALV2 on a moving configuration (ML, SL) warns and is cleared, and
// KALV is always cleared; an empty format on FL or DH warns and becomes KALV2. Any other value is
// left unchanged.
void SET_OUTPUT_FORM(common::IoContext& ctx, std::string& OUTFMT, const std::string& CONFIGURATION) {
    const std::string F = rtrim(OUTFMT), C = rtrim(CONFIGURATION);
    const bool fixed = C == "FL" || C == "DH";
    const bool moving = C == "ML" || C == "SL";
    if (F == "KALV2") {
        if (moving) {
            form_warning(ctx, true, C);
            OUTFMT.clear();
        }
    } else if (F == "KALV") {
        OUTFMT.clear();
    } else if (F.empty()) {
        if (fixed) {
            form_warning(ctx, false, C);
            OUTFMT = "KALV2";
        }
    }
}

void SET_TRANSMITTER(common::IoContext& ctx, const tem_file::ReaderState& st, const SURVEY_GEOMETRY& g,
                     const std::string& OUTFMT, common::Array1<double>& EAST, common::Array1<double>& NRTH,
                     const common::Array1<double>& LEVL, geometry::TX_GEOMETRY& tx) {
    say(ctx, "");
    // The set-up's RXX, RXY, RXZ are EAST, NRTH, LEVL; OUTPUTFORMAT is OUTFMT, LOOPAREA is
    // TXLOOPAREA and CLOCKWISEFLAG (-1: clockwise) is CLOCKWISE_YN.
    tx.LINEDIRECTIONFLAG = g.LINEDIRECTIONFLAG;
    tx.TxRxSeparationAlong = g.TxRxSeparationAlong;
    tx.OUTPUTFORMAT = OUTFMT;
    geometry::SETTXCOORDINATES(ctx, st.header.text.TEMVALS, g.LINEDIRECTIONFLAG, g.TxRxSeparationAlong, EAST, NRTH,
                               LEVL, tx.TXX, tx.TXY, tx.TXZ, OUTFMT, tx.CLOCKWISEFLAG, tx.TXCONFIG, tx.NRVERTICES,
                               tx.VERTEXARRAY, tx.LOOPAREA, tx.LSIDE, tx.LSIDEACROSS);
    // The fixed loop's 4-corner form is built in survey coordinates: carry it into the
    // receivers' frame (identity when the receivers were not rotated).
    if (tx.TXCONFIG == "FL" && g.rxTransform.applied) {
        for (std::ptrdiff_t i = 1; i <= tx.TXX.size1(); ++i)
            for (std::ptrdiff_t k = 1; k <= tx.TXX.size2(); ++k) {
                double x = 0.0, y = 0.0;
                g.rxTransform.apply(tx.TXX(i, k), tx.TXY(i, k), x, y);
                tx.TXX(i, k) = x;
                tx.TXY(i, k) = y;
            }
    }
    say(ctx, "");
}

void ROTATE_AND_ORDER_CHANNELS(common::IoContext& ctx, tem_file::ReaderState& st,
                               const common::Array2<int>& MASKSTN, const common::Array1<int>& NROWS,
                               COMPONENT_BLOCK& b) {
    if (st.survey.CONFIGURATION == "DH") {
        std::vector<int> ICOL;
        std::string kind;
        tem_file::GETDRILLCOL(st.header, ICOL, kind);
        // With no drill angles, an empty array is passed; being static, it outlives the call.
        static const common::Array2<double> none;
        moments::ROTATEDATADH_KIND(ctx, kind, st.DRILLANGLE ? *st.DRILLANGLE : none, MASKSTN, b.DATX, b.DATY,
                                   b.DATZ);
    }
    // The check runs for every configuration, after any downhole rotation of DATX, DATY and DATZ.
    tem_file::CHECKCHANNELTIMESINCREASE(ctx, st.header, b.DATX, b.DATY, b.DATZ, b.MASKCHNX, b.MASKCHNY, b.MASKCHNZ,
                                        NROWS);
}

}  // namespace pelgrin::driver
