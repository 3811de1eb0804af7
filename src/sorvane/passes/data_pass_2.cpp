#include "sorvane/passes/data_pass_2.hpp"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/fortran_io/free_form.hpp"
#include "common/text/console_lines.hpp"
#include "sorvane/passes/data_pass_1.hpp"

namespace sorvane::passes {

using common::fio::freeLine;
using common::text::say;
using common::text::sayAll;

namespace {

// The next record that is not blank and holds no "/" (those are passed over without a
// message); false at the end of the file.
bool next_words(common::IoContext& ctx, common::fio::StreamRecordReader& data, DATA_RECORD& r) {
    std::string_view raw;
    while (data.read(raw) == common::fio::Ok) {
        if (prepare_record(raw, r) != RecordKind::Words) continue;
        check_word_count(ctx, data, r);
        return true;
    }
    return false;
}

// A record with a word that is not a number is skipped with a warning, and the pass goes
// on (as pass 1 drops the same record).
void bad_word(common::IoContext& ctx, const common::fio::StreamRecordReader& data, const DATA_RECORD& r, int column) {
    const std::string word = column <= int(r.RECOUT.size()) ? std::string(r.RECOUT[std::size_t(column - 1)]) : "";
    sayAll(ctx, {"",
                 ">>>>> WARNING: data record " + std::to_string(data.lastRecordNumber()) + ", column " +
                     std::to_string(column) + ": \"" + word + "\" is not a number; the record is skipped.",
                 ""});
}

// Decodes a data record and gives its line number; false (after the warning) when a word
// is not a number or the line column has no 32-bit nearest integer.
bool decode_station(common::IoContext& ctx, const common::fio::StreamRecordReader& data,
                    const parameters::AEM_PARAMETERS& P, const std::vector<char>& wanted, bool LINEREC, DATA_RECORD& r,
                    int& LINE) {
    if (const int col = decode_wanted_values(r, P.NVAR, wanted)) {
        bad_word(ctx, data, r, col);
        return false;
    }
    if (!LINEREC && !line_of_value(r.VAL(P.ILINE), LINE)) {
        bad_word(ctx, data, r, P.ILINE);
        return false;
    }
    return true;
}

double single(double v) { return double(float(v)); }

// The reason a station's row is missing for a value its elevations need.
DROP_REASON gap_reason(output::ROW_GAP gap) {
    switch (gap) {
        case output::ROW_GAP::OFFSET: return DROP_OFFSET;
        case output::ROW_GAP::TX_ELEVATION: return DROP_TX_ELEVATION;
        case output::ROW_GAP::GROUND: return DROP_GROUND;
        case output::ROW_GAP::TX_ALTITUDE: return DROP_TX_ALTITUDE;
        default: return DROP_RX_ALTITUDE;
    }
}

std::string column_note(int column) { return " (column " + std::to_string(column) + ")"; }

// No file holds an infinity: values of a station that overflow (single-precision sums,
// squares and elevations) stop the run there, before its row or log line is written.
[[noreturn]] void values_not_finite(common::IoContext& ctx, const common::fio::StreamRecordReader& data,
                                    const PASS2_STATE& s) {
    char at[96];
    std::snprintf(at, sizeof at, "(%.2f, %.2f)", s.XSTN, s.YSTN);
    common::text::stopWith(ctx, {"", ">>>>> ERROR: the station at " + std::string(at) + " on line " +
                                         std::to_string(s.LINE) + " (data record " +
                                         std::to_string(data.lastRecordNumber()) + ") gives values that are not finite:",
                                 "      its channel values, channel times and widths, or elevations are too large",
                                 "      for the moment data file.", "", "Sorvane stopped!", ""});
}

}  // namespace

void HANDLEFIRSTSTATION(common::IoContext& ctx, common::fio::StreamRecordReader& data,
                        const parameters::AEM_PARAMETERS& P, int& LINE, double& X2, double& Y2, bool& LINEREC,
                        DATA_RECORD& own) {
    int LINE2 = LINE;
    for (;;) {
        if (!next_words(ctx, data, own)) {
            sayAll(ctx, {"", common::text::freeText(">>>>> ERROR : reading station 2, FLTLINE", LINE),
                         "      Unexpected end-of-file.", ""});
            return;
        }
        if (!is_line_record(own)) break;
        LINE2 = line_record_or_stop(ctx, data, own, LINE2);
        LINEREC = true;
    }
    int bad = decode_wanted_values(own, P.NVAR, column_flags(P, {}, true));
    if (bad == 0 && !LINEREC && !line_of_value(own.VAL(P.ILINE), LINE2)) bad = P.ILINE;
    if (bad != 0) {
        // The record is lost for the main loop, as the station stage would drop it.
        const std::string word = bad <= int(own.RECOUT.size()) ? std::string(own.RECOUT[std::size_t(bad - 1)]) : "";
        ctx.console.line("");
        ctx.console.line(freeLine(">>>>> Problem reading RecOut: ", LINE2, LINE, own.VAL(P.IX), own.VAL(P.IY), bad, word));
        say(ctx, "      This record skipped (record " + std::to_string(data.lastRecordNumber()) + " of the data file)");
        ctx.console.line("");
        return;
    }
    data.backspace();
    X2 = own.VAL(P.IX);
    Y2 = own.VAL(P.IY);
    if (LINE2 != LINE) {
        sayAll(ctx, {"", common::text::freeText(">>>>> WARNING : only a single station on FLTLINE", LINE), ""});
        LINE = LINE2;
    }
}

void DATA_PASS_2(common::IoContext& ctx, common::fio::StreamRecordReader& data, parameters::AEM_PARAMETERS& P,
                 const parameters::ROTATION_SETTINGS& ROT, const SURVEY_GEOMETRY& geo, bool& LINEREC, DATA_RECORD& r,
                 output::MOMENT_FILE& mom, moments::MOMENT_STATE& M, moments::CHANNEL_VALUES& DB, PASS2_STATE& s) {
    // 1. Start: the header records ("/" or "\" in column 1) are passed over.
    data.rewind();
    std::string_view raw;
    for (;;) {
        if (data.read(raw) != common::fio::Ok) {
            s.nodata = true;
            return;
        }
        if (raw.empty() || (raw[0] != '/' && raw[0] != '\\')) break;
    }
    data.backspace();
    say(ctx, "Performing TEM moment calculation ... (data pass 2)");
    s.FIRSTSTN = true;
    mom.KLABEL = 1;
    s.X0 = P.X0;
    s.DEL0 = P.DEL0;
    DATA_RECORD ahead;  // HANDLEFIRSTSTATION's own record and words

    // The columns pass 2 uses; the words of the others are only checked.
    const int ncomp = P.MODE == 0 ? P.NCMPT0 : P.NCMPT;
    std::vector<char> wanted =
        column_flags(P, {P.ILINE, P.IX, P.IY, P.IALT, P.ITXRL, P.IOFFX, P.IOFFZ, P.ITXCRNT, P.IDEM, P.IRXALT});
    for (int K = 1; K <= ncomp; ++K)
        for (int I = 0; I < P.NCHNL; ++I) wanted[std::size_t(P.IDCOL[std::size_t(K - 1)] + I)] |= CONVERT;

    // 3. First stage: the first record in range.
    for (;;) {
        if (!next_words(ctx, data, r)) return;
        if (r.NWORDS > P.NVAR) {
            sayAll(ctx, {"Warning: number of columns not equal to specified NVAR in PAR file",
                         common::text::freeText("NVAR re-set to ", r.NWORDS)});
            P.NVAR = r.NWORDS;
        }
        if (is_line_record(r)) {
            s.LINE = s.LINEQ = line_record_or_stop(ctx, data, r, s.LINE);
            LINEREC = true;
            continue;
        }
        int L = s.LINE;
        if (!decode_station(ctx, data, P, wanted, LINEREC, r, L)) continue;
        s.LINEQ = L;
        if (s.LINEQ >= P.LMIN && s.LINEQ <= P.LMAX) {
            // Only a record that passes the station checks gives the reference position of
            // the first station (a GPS gap or a point off the survey would turn its flight
            // direction); otherwise that station is its own reference, as on a new line.
            const double X = r.VAL(P.IX), Y = r.VAL(P.IY);
            s.reference = !is_missing(X) && !is_missing(Y) && in_window(P, X, Y);
            if (s.reference) {
                s.XQ = s.X1 = X;
                s.YQ = s.Y1 = Y;
            }
            data.backspace();
            break;
        }
    }

    // 4. The station loop.
    s.STNCOUNT = 0;
    const double halfOffset = 0.5 * double(P.OFFSET);
    const bool flip = P.ISTEP == -4 && (P.MODE == 1 || P.MODE == 3);
    for (;;) {
        // Skip stage: NSKIP records, unless a line record ends it.
        bool ended = false;
        for (int skipped = 0; skipped < P.NSKIP;) {
            if (!next_words(ctx, data, r)) {
                ended = true;
                break;
            }
            if (is_line_record(r)) {
                s.LINE = line_record_or_stop(ctx, data, r, s.LINE);
                break;
            }
            ++skipped;
        }
        if (ended) return;
        // Station stage.
        if (!next_words(ctx, data, r)) return;
        if (is_line_record(r)) {
            s.LINE = line_record_or_stop(ctx, data, r, s.LINE);
            continue;
        }
        if (!decode_station(ctx, data, P, wanted, LINEREC, r, s.LINE)) continue;

        // 5. Values of the station.
        s.XSTN = r.VAL(P.IX);
        s.YSTN = r.VAL(P.IY);
        if (P.IALT >= 1) s.ALT = single(r.VAL(P.IALT));
        if (P.ITXRL >= 1) s.TXRL = single(r.VAL(P.ITXRL));
        if (P.IDEM >= 1) {
            s.DEM = single(r.VAL(P.IDEM));
        } else if (P.ITXRL * P.IALT > 0) {
            // The ground is unknown when either operand is missing.
            s.DEM = (is_missing(s.TXRL) || is_missing(s.ALT)) ? MISSING : single(s.TXRL - s.ALT);
        }
        if (P.IRXALT >= 1) s.RXALT = single(r.VAL(P.IRXALT));
        if (P.IOFFX >= 1 && !is_missing(r.VAL(P.IOFFX))) s.X0 = float(std::fabs(r.VAL(P.IOFFX)));
        s.DEL0missing = false;
        if (P.IOFFZ >= 1) {
            if (is_missing(r.VAL(P.IOFFZ)))
                s.DEL0missing = true;
            else
                s.DEL0 = float(std::fabs(r.VAL(P.IOFFZ)));
        }
        if (P.ITXCRNT >= 1) s.TXCRNT = float(r.VAL(P.ITXCRNT));
        for (int K = 1; K <= ncomp; ++K) {
            const int first = P.IDCOL[std::size_t(K - 1)];
            for (int I = 1; I <= P.NCHNL; ++I) {
                const float V = float(r.VAL(first + I - 1));
                // The marker stays unscaled, so that the moments recognise it.
                DB(I, K) = is_missing(double(V)) ? double(V) : double(V) * P.CONVERSIONFACTOR;
            }
        }
        if (flip) {
            double* d = DB.data();
            for (std::ptrdiff_t i = 0; i < DB.size(); ++i)
                if (!is_missing(d[i])) d[i] = -d[i];
        }

        // 6. Window; a missing position drops the station too (counted).
        if (s.LINE > P.LMAX || s.LINE < P.LMIN) continue;
        if (is_missing(s.XSTN) || is_missing(s.YSTN)) {
            ++s.dropped[DROP_POSITION];
            continue;
        }
        if (!in_window(P, s.XSTN, s.YSTN)) continue;
        ++s.stations;

        // 7. Total field: the magnitude of the components, channel by channel.
        if (P.MODE == 0) {
            for (int I = 1; I <= P.NCHNL; ++I) {
                float S = 0.0f;
                bool gap = false;
                for (int K = 1; K <= P.NCMPT0; ++K) {
                    gap = gap || is_missing(DB(I, K));
                    S = float(double(S) + DB(I, K) * DB(I, K));
                }
                const float total = gap ? float(MISSING) : std::sqrt(S);
                if (!std::isfinite(total)) values_not_finite(ctx, data, s);
                ctx.log.line(freeLine(s.XSTN, s.YSTN, I, DB(I, 1), DB(I, 2), float(P.SDMINABS), total));
                DB(I, 1) = double(total);
            }
        }

        // 8. Line start: the record after the first station gives the flight direction.
        if (s.LINE != s.LINEQ || s.FIRSTSTN) {
            s.X2 = s.XSTN;
            s.Y2 = s.YSTN;
            HANDLEFIRSTSTATION(ctx, data, P, s.LINE, s.X2, s.Y2, LINEREC, ahead);
            // A read-ahead position that is missing gives no direction.
            if (is_missing(s.X2) || is_missing(s.Y2)) {
                s.X2 = s.XSTN;
                s.Y2 = s.YSTN;
            }
            if (s.FIRSTSTN && !s.reference) {
                s.XQ = s.X1 = s.XSTN;
                s.YQ = s.Y1 = s.YSTN;
            }
            s.FIRSTSTN = false;
        }
        if (s.LINE != s.LINEQ) {
            s.STNCOUNT = 1;
            s.LINEQ = s.LINE;
            s.XQ = s.X1 = s.XSTN;
            s.YQ = s.Y1 = s.YSTN;
            s.haveStep = false;
        } else {
            ++s.STNCOUNT;
        }

        // 9. Geometry: half the Tx-Rx separation along the flight direction.
        if (s.STNCOUNT == 1) {
            s.DXLINE = s.X2 - s.X1;
            s.DYLINE = s.Y2 - s.Y1;
        } else {
            s.DXLINE = s.XSTN - s.X1;
            s.DYLINE = s.YSTN - s.Y1;
        }
        s.SQDIST = float(std::sqrt(s.DXLINE * s.DXLINE + s.DYLINE * s.DYLINE));
        // A step beyond single precision (a position near the largest double in the record
        // read ahead) gives no direction either.
        if (!std::isfinite(s.SQDIST)) s.SQDIST = 0.0f;
        if (s.SQDIST == 0.0f && halfOffset != 0.0 && s.haveStep) {
            // Two records at one position: the line's previous direction holds.
            s.DXLINE = s.lastDX;
            s.DYLINE = s.lastDY;
            s.SQDIST = float(std::sqrt(s.DXLINE * s.DXLINE + s.DYLINE * s.DYLINE));
        }
        if (s.SQDIST > 0.0f) {
            s.PR = float(halfOffset / double(s.SQDIST));
            s.haveStep = true;
            s.lastDX = s.DXLINE;
            s.lastDY = s.DYLINE;
        } else {
            s.PR = 0.0f;
            if (halfOffset != 0.0)
                sayAll(ctx, {"", ">>>>> WARNING : no flight direction at station " + std::to_string(s.STNCOUNT) +
                                     " of line " + std::to_string(s.LINE) +
                                     " (the next position is the same, out of range, or could not be read):",
                             "      transmitter and receiver placed at the station.",
                             ""});
        }
        s.X1 = s.XSTN;
        s.Y1 = s.YSTN;
        s.DISTX = s.DXLINE * double(s.PR);
        s.DISTY = s.DYLINE * double(s.PR);
        const double lag = double(P.POSLAG);
        s.TXX = s.XSTN + s.DISTX * (1.0 - lag);
        s.TXY = s.YSTN + s.DISTY * (1.0 - lag);
        s.XRX = s.XSTN - s.DISTX * (1.0 + lag);
        s.YRX = s.YSTN - s.DISTY * (1.0 + lag);
        LOCAL(s.TXX, s.TXY, ROT.SINB, ROT.COSB, ROT.XORIG, ROT.YORIG, ROT.IADD, s.XTXL, s.YTXL);
        LOCAL(s.XRX, s.YRX, ROT.SINB, ROT.COSB, ROT.XORIG, ROT.YORIG, ROT.IADD, s.XRXL, s.YRXL);

        // 10. Trace.
        if (P.IPRINT == 1) {
            ctx.log.line("");
            ctx.log.line(freeLine("LINE=", s.LINE, "  LINEQ=", s.LINEQ, "  X1=", s.X1, "  Y1=", s.Y1, "  StnCount=",
                                  s.STNCOUNT));
            ctx.log.line(freeLine("X=", s.XSTN, "  X2=", s.X2, "  Y=", s.YSTN, "  Y2=", s.Y2, "  DIST=", M.DIST, "  TXX=",
                                  s.TXX, "  TXY=", s.TXY));
            ctx.log.line(freeLine("DISTX=", s.DISTX, "  DISTY=", s.DISTY, "  PR=", s.PR, "  OFFSET=", P.OFFSET,
                                  "  SQDIST=", s.SQDIST));
        }

        // 11. Moments, the "Line " record of a new line, the row.
        moments::STATIONMOMENTS(P, DB, M, s.XQ, s.YQ, s.X1, s.Y1);
        if (s.LINE != mom.LASTLINE) {
            // The label pass 1 gave this line: the next one from KLABEL on with its number.
            std::string label;
            for (int k = mom.KLABEL; k <= int(geo.LINELABEL.size()); ++k) {
                if (geo.LINELABEL[std::size_t(k - 1)].LINE == s.LINE) {
                    label = geo.LINELABEL[std::size_t(k - 1)].text;
                    mom.KLABEL = k + 1;
                    break;
                }
            }
            if (label.empty()) {
                // A line pass 1 did not see: labelled from its first station and the record after it.
                const float DOT = float((s.X2 - s.XSTN) * double(ROT.SINREF) + (s.Y2 - s.YSTN) * double(ROT.COSREF));
                label = line_label(s.LINE, double(DOT));
                sayAll(ctx, {"", ">>>>> WARNING : line " + std::to_string(s.LINE) +
                                     " has no label from data pass 1; its direction is taken from its first station.",
                             ""});
            }
            output::line_step(ctx, mom, s.LINE, label);
        }
        if (!moments::STATIONACCEPTED(P, M)) {
            ++s.dropped[M.IMISS != 0 ? DROP_CHANNEL : DROP_FEW_CHANNELS];
            continue;
        }
        output::STATION_ROW row;
        row.XRXL = s.XRXL;
        row.YRXL = s.YRXL;
        row.XTXL = s.XTXL;
        row.YTXL = s.YTXL;
        row.TXRL = s.TXRL;
        row.ALT = s.ALT;
        row.RXALT = s.RXALT;
        row.DEM = s.DEM;
        row.DEL0 = s.DEL0;
        row.DEL0missing = s.DEL0missing;
        row.LINE = s.LINE;
        row.RLX = M.RLX;
        row.RLY = M.RLY;
        row.RLZ = M.RLZ;
        row.RLT = M.RLT;
        row.NTG1 = M.NTG1;
        row.SD = M.SD;
        float ZTX = 0, ZRX = 0;
        const output::ROW_GAP gap = output::elevation_gap(P, row, ZTX, ZRX);
        const bool elevations = gap == output::ROW_GAP::NONE;
        bool finite = std::isfinite(row.XRXL) && std::isfinite(row.YRXL) && std::isfinite(row.XTXL) &&
                      std::isfinite(row.YTXL) && std::isfinite(row.RLX) && std::isfinite(row.RLY) &&
                      std::isfinite(row.RLZ) && std::isfinite(row.RLT) && std::isfinite(row.DEM) &&
                      (!elevations || (std::isfinite(ZTX) && std::isfinite(ZRX)));
        for (int K = 0; K < P.NCMPT; ++K) finite = finite && std::isfinite(row.SD[std::size_t(K)]);
        if (!finite) values_not_finite(ctx, data, s);
        if (!elevations) {
            ++s.dropped[gap_reason(gap)];
            continue;
        }
        output::row_step(ctx, mom, P, row, ZTX, ZRX);
        ++s.rows;
    }
}

void report_dropped_stations(common::IoContext& ctx, const parameters::AEM_PARAMETERS& P, const PASS2_STATE& s) {
    int total = 0;
    for (const int n : s.dropped) total += n;
    if (total == 0) return;
    std::array<std::string, DROP_REASONS> what;
    what[DROP_POSITION] = "the easting or northing missing (columns " + std::to_string(P.IX) + ", " +
                          std::to_string(P.IY) + ")";
    what[DROP_CHANNEL] = "a channel value missing";
    what[DROP_FEW_CHANNELS] = "fewer than " + std::to_string(P.NTGMIN) + " channels kept in a component";
    what[DROP_OFFSET] = "the vertical Tx-Rx offset missing" + column_note(P.IOFFZ);
    what[DROP_TX_ELEVATION] = "the transmitter elevation missing" + column_note(P.ITXRL);
    what[DROP_GROUND] = "the ground elevation missing" + column_note(P.IDEM);
    what[DROP_TX_ALTITUDE] = "the transmitter altitude missing" + column_note(P.IALT);
    what[DROP_RX_ALTITUDE] = "the receiver altitude missing" + column_note(P.IRXALT);
    std::vector<std::string> lines{"", ">>>>> WARNING : " + std::to_string(total) +
                                           (total == 1 ? " station was" : " stations were") +
                                           " dropped (no data row written):"};
    for (int k = 0; k < DROP_REASONS; ++k)
        if (s.dropped[std::size_t(k)] > 0)
            lines.push_back("      " + std::to_string(s.dropped[std::size_t(k)]) + " with " + what[std::size_t(k)]);
    lines.push_back("");
    for (common::LineSink* sink : {&ctx.console, &ctx.log})
        for (const auto& l : lines) sink->line(common::text::listText(l));
}

}  // namespace sorvane::passes
