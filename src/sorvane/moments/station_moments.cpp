#include "sorvane/moments/station_moments.hpp"

#include <cmath>

#include "common/fortran_io/conversions.hpp"
#include "common/fortran_io/free_form.hpp"
#include "common/text/console_lines.hpp"

namespace sorvane::moments {

using common::fio::freeLine;

namespace {

// The missing-value marker: a value whose nearest integer is -9999999.
bool missing(double v) { return v > -9999999.5 && v <= -9999998.5; }

[[noreturn]] void refuse(common::IoContext& ctx, const std::string& text) {
    common::text::stopWith(ctx, {"", text, "Sorvane stopped!", ""});
}

// The system factor rules, tried in order, each overwriting what an earlier one left
// (single-precision arithmetic, stored as double).
double system_factor(common::IoContext& ctx, const parameters::AEM_PARAMETERS& P, std::string_view PARFILE) {
    const int absIDAT = std::abs(P.IDAT);
    auto perArea = [&] {
        // A zero receiver area would make every moment infinite.
        if (P.RXAREA == 0.0f)
            refuse(ctx, ">>>>> ERROR: RXAREA = 0 in parameter file " + std::string(PARFILE) +
                            ": the moments of this system are normalised by the receiver area.");
        return double(1.0e9f / P.RXAREA);
    };
    double f = -999.0;
    if (P.ISTEPIN == -3) f = 1.0e6;
    if (P.ISTEPIN == -6) f = perArea();
    if (P.ISTEPIN == 1 && P.IDAT == -2) f = double(1000.0f * std::max(1.0f, P.TXMOMI / 1000.0f));
    if (P.ISTEP == -4 && absIDAT == 1) f = perArea();
    if (P.ISTEP == -1 && absIDAT == 1) f = perArea();
    if (P.ISTEP == -5) f = double(absIDAT == 1 ? P.TXMOMI * 1000.0f : P.TXMOMI);
    if (P.ISTEP == 0 && P.IDAT == -1) f = 1.0e6;
    // An overflow in single precision (a huge TXMOMI, a tiny RXAREA) would scale every
    // moment to an infinity.
    if (!std::isfinite(f))
        refuse(ctx, ">>>>> ERROR: the moment factor of ISTEP " + std::to_string(P.ISTEPIN) + " is not finite: TXMOMI or " +
                        "RXAREA in parameter file " + std::string(PARFILE) + " is out of range.");
    return f;
}

// The primary-field factors overflow for extreme offsets or moments; they are refused
// before anything is logged.
void require_finite_field(common::IoContext& ctx, float B, double factor, std::string_view PARFILE) {
    if (!std::isfinite(B) || !std::isfinite(factor))
        refuse(ctx, ">>>>> ERROR: the primary field of the Tx-Rx geometry (X0, DEL0, TXMOMI) in parameter file " +
                        std::string(PARFILE) + " is not finite.");
}

}  // namespace

void SETMOMENTFACTORS(common::IoContext& ctx, const parameters::AEM_PARAMETERS& P, MOMENT_STATE& M,
                      std::string_view PARFILE) {
    // Step 1: the system factor.
    M.SYSFACTOR = system_factor(ctx, P, PARFILE);
    if (M.SYSFACTOR > 0.0) {
        M.FACTORX = M.FACTORZ = M.SYSFACTOR;
        M.FJ = {M.SYSFACTOR, M.SYSFACTOR, M.SYSFACTOR};
        M.factorsSet = true;
    }

    // Step 2: the primary field of a vertical magnetic dipole of moment TXMOMI at horizontal
    // distance X0 and height difference DEL0; 100 = 1e-7 (mu0 / 4 pi) times 1e9 (nT).
    if ((P.ISTEP == 0 || P.ISTEP == 1) && P.IDAT > 0) {
        const float R2 = P.X0 * P.X0 + P.DEL0 * P.DEL0;
        if (!(R2 > 0.0f))
            refuse(ctx, ">>>>> ERROR: X0 = DEL0 = 0 in parameter file " + std::string(PARFILE) +
                            ": the primary field (ISTEP 0 or 1, IDAT above 0) needs a Tx-Rx offset.");
        const float R = std::sqrt(R2);
        const std::string BUNIT = P.IDAT == 1 ? "pT/s" : "pT  ";
        const int m = P.MODE;
        if (m == 3 || m == 12 || m == 22 || m == 32) {
            float BZ = P.TXMOMI * (2.0f * P.DEL0 * P.DEL0 - P.X0 * P.X0) / R2;
            if (P.IDAT == 1) BZ = BZ * P.WPULSE;
            M.FACTORZ = double(std::fabs(BZ * (100.0f / R2) / R));
            require_finite_field(ctx, BZ, M.FACTORZ, PARFILE);
            ctx.log.line("");
            ctx.log.line(freeLine("Primary vertical field =", BZ, " " + BUNIT));
            ctx.log.line("");
            ctx.log.line(freeLine("FACTORZ =", float(M.FACTORZ)));
            ctx.log.line("");
            if (P.NCMPT == 1) M.FJ = {M.FACTORZ, M.FACTORZ, M.FACTORZ};
            M.factorsSet = true;
        }
        if (m == 1 || m == 2 || m == 3) {
            float BX = 3.0f * P.DEL0 * P.X0 * P.TXMOMI / R2;
            if (P.IDAT == 1) BX = BX * P.WPULSE;
            M.FACTORX = double(std::fabs(BX * (100.0f / R2) / R));
            require_finite_field(ctx, BX, M.FACTORX, PARFILE);
            ctx.log.line("");
            ctx.log.line(freeLine("Primary horizontal field =", BX, " " + BUNIT));
            ctx.log.line("");
            ctx.log.line(freeLine("FACTORX =", float(M.FACTORX)));
            ctx.log.line("");
            if (P.NCMPT == 1) M.FJ = {M.FACTORX, M.FACTORX, M.FACTORX};
            M.factorsSet = true;
        }
    }

    // Step 3, when the factors hold a value: x (and y) and z of a multi-component mode.
    if (!M.factorsSet) return;
    if (P.MODE == 32) {
        M.FACTORX = double(float(M.FACTORZ));
        M.FJ = {M.FACTORZ, M.FACTORZ, M.FACTORZ};
    } else if (P.MODE == 3) {
        for (int K = 1; K <= P.NCMPT - 1; ++K) M.FJ[std::size_t(K - 1)] = M.FACTORX;
        M.FJ[std::size_t(P.NCMPT - 1)] = M.FACTORZ;
    }
}

void STATIONMOMENTS(const parameters::AEM_PARAMETERS& P, const CHANNEL_VALUES& DB, MOMENT_STATE& M, double XQ,
                    double YQ, double X1, double Y1) {
    M.IMISS = 0;
    const bool timeWeighted = std::abs(P.IDAT) == 1;
    for (int K = 1; K <= P.NCMPT && M.IMISS == 0; ++K) {
        const std::size_t k = std::size_t(K - 1);
        M.SUMA[k] = 0.0;
        M.VSUM[k] = 0.0;
        M.NTG1[k] = P.NCHNL;
        double prev = double(1.0e12f);  // the previous magnitude
        for (int J = 1; J <= P.NCHNL; ++J) {
            const double d = DB(J, K);
            if (missing(d)) {
                // A missing value drops the station: nothing more is examined.
                M.IMISS = 1;
                break;
            }
            // Weight: t * dt for dB/dt data (the first time moment), dt otherwise.
            const double w = timeWeighted ? double(float(P.TIMES(J) * P.CHW(J))) : P.CHW(J);
            const double A = double(float(std::fabs(d)));
            // Decay test (SDMIN > 0): the magnitude must fall below 1.1 times the previous
            // one; noise-floor test (SDMIN <= 0): at least |SDMIN|.
            const bool accepted = P.SDMIN > 0.0f ? A < 1.1 * prev : P.SDMINABS <= A;
            prev = A;
            if (accepted) {
                M.SUMA[k] += w * d;
                const double e = (P.CONDY(J) < 0.0 && P.PCERR > 0.0f) ? w * (double(P.PCERR) * A + P.SDMINABS)
                                                                      : w * (P.CONDY(J) * A + P.Z(J));
                const float ef = float(e);
                M.VSUM[k] += double(ef * ef);
            } else {
                --M.NTG1[k];
                if (P.SDMIN > 0.0f) break;  // the decay has ended: later channels are not counted
            }
        }
    }
    for (int K = 1; K <= P.NCMPT; ++K) {
        const std::size_t k = std::size_t(K - 1);
        M.SD[k] = M.FJ[k] * std::sqrt(M.VSUM[k]);
        M.SUMA[k] = M.FJ[k] * M.SUMA[k];
    }
    const int m = P.MODE;
    if (m == 3 || m == -3 || m == 32) {
        M.RLX = float(M.SUMA[0]);
        if (P.NCMPT == 3) M.RLY = float(M.SUMA[1]);
        M.RLZ = float(M.SUMA[std::size_t(P.NCMPT - 1)]);
    } else if (m == 1 || m == -1 || m == 12) {
        M.RLX = float(M.SUMA[0]);
    } else if (m == 0) {
        M.RLT = float(M.SUMA[0]);
    } else if (m == 2 || m == -2 || m == 20 || m == 22) {
        M.RLZ = float(M.SUMA[0]);
    }
    M.DIST = float(std::sqrt((X1 - XQ) * (X1 - XQ) + (Y1 - YQ) * (Y1 - YQ)));
}

bool STATIONACCEPTED(const parameters::AEM_PARAMETERS& P, MOMENT_STATE& M) {
    M.IOK = 1;
    for (int K = 1; K <= P.NCMPT; ++K)
        if (M.NTG1[std::size_t(K - 1)] < P.NTGMIN) M.IOK = 0;
    return M.IOK == 1 && M.IMISS == 0;
}

void NOTIONALCURRENTREPORT(common::IoContext& ctx, bool nodata, const parameters::AEM_PARAMETERS& P, float X0) {
    if (nodata) {
        ctx.console.line("");
        ctx.console.line(freeLine(" ERROR >>>>> No data in file. <<<<<"));
    }
    if (!(P.TXMOMI < 0.0f)) return;
    ctx.log.line("");
    if (X0 == 0.0f) {
        // A current from a moment needs the loop's area.
        ctx.log.line(freeLine(" Notional (specified) Tx current: not derived, the loop radius X0 is 0"));
        return;
    }
    // The moment of the loop is |TXMOMI|; the radius line gives the loop radius back.
    const double pi = 3.1415927410125732;
    const double M = std::fabs(double(P.TXMOMI));
    const double I = M / (pi * double(X0) * double(X0));
    ctx.log.line(freeLine(" Notional (specified) Tx current = ", I, " (A)"));
    ctx.log.line(freeLine(" Optimal moment = ", M, " (A.m2)"));
    ctx.log.line(freeLine(" Optimal Tx radius = ", std::sqrt(M / (pi * I)), " (m)"));
}

}  // namespace sorvane::moments
