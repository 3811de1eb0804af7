// The model body after its basement section: the core and the columns outside it, the
// heterogeneous sections, the data block of an earlier run, the trailers and the
// hand-over of the inversion parameters.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/fortran_io/fio.hpp"
#include "kalvor/model_file/load_icell_lix.hpp"
#include "kalvor/model_file/read_het.hpp"
#include "kalvor/model_file/read_mod_body.hpp"

namespace kalvor::model_file::detail {

namespace {

using common::fio::freeLine;

// The first n characters of a record, blank-padded: what an (An) read gives.
std::string field(const std::string& rec, std::size_t from, std::size_t n) {
    std::string w = from < rec.size() ? rec.substr(from, n) : std::string();
    w.resize(n, ' ');
    return w;
}

bool het_keyword(const std::string& w) {
    for (const char* k : {"HETEROGN", "Heterogn", " HETEROG", " Heterog", "  HETERO", "  Hetero"})
        if (w == k) return true;
    return false;
}

// The data block's header: "EAST" after zero to three blanks (upper case only).
bool data_block_header(const std::string& w) {
    for (std::size_t b = 0; b <= 3; ++b)
        if (w.compare(0, b, std::string(b, ' ')) == 0 && w.compare(b, 4, "EAST") == 0) return true;
    return false;
}

}  // namespace

// The core count, and the columns without a record: stations over them are reported,
// tops lowered under them, and the columns appended to the scan order.
void BodyReader::core_and_outside() {
    src.backspace();  // the record that ended the basement records is read again
    int core;
    if (s.NUNITS == 1) {
        body.NP = NB;
        core = NB;
    } else {
        // Only the records in the grid were accepted; the driver's count also holds those
        // outside it, and IDSCAN has no room for more than the grid's columns.
        core = std::min(body.NP, N);
    }
    ctx.log.line("");
    ctx.log.line(common::fio::formatLine("(A,I6)", " >>>>> Actual NP for active model (core) = ", int32_t(core)));
    if (core >= s.NLP) return;

    int k = core, outside = 0;
    const bool airborne = std::abs(body.IAEM) == 1;
    for (int LIX = 1; LIX <= s.NLP; ++LIX) {
        if (LSCAN(LIX) != 0) continue;
        buckets.in_column(LIX, near);
        for (int st : near) {
            ctx.log.line(freeLine("Data point outside \"core\" of active model:"));
            ++outside;
            const double xg = data.XG(st) + s.X0, yg = data.YG(st) + s.Y0;
            if (airborne) {
                ctx.log.line(freeLine("Rx at XG=", xg, " YG=", yg, " Index=", int32_t(st)));
                ctx.log.line(freeLine("Delete point with index ", int32_t(st), " from the RESAMPLED_AEM.DAT file"));
            } else {
                ctx.log.line(freeLine(" XG=", xg, "  YG=", yg, "  Index=", int32_t(st)));
                ctx.log.line(freeLine("This point should be deleted from the data file"));
            }
            if (s.IDH < 1 && data.ZG(st) < grid.ZL(LIX, 1)) {
                ctx.log.line(freeLine("Basement lowered to accommodate extraneous data point"));
                ctx.log.line(freeLine("ZL=", grid.ZL(LIX, 1), "  L=", int32_t(st), "  ZG=", data.ZG(st)));
                grid.ZL(LIX, 1) = data.ZG(st) - s.TOLZ / 10;
            }
            ctx.log.line("");
        }
        ++k;
        grid.IDSCAN(k) = LIX;
    }
    if (airborne && outside >= 1) {
        ctx.log.line("");
        ctx.log.line(freeLine("Total number of data reduced by ", int32_t(outside)));
        ctx.log.line(freeLine("Edit the header in RESAMPLED_AEM.DAT accordingly:"));
        ctx.log.line(freeLine(" First number on 3rd line should be ", int32_t(NSTN - outside)));
        ctx.log.line("");
    }
}

// Up to NUNITS records are scanned for section keywords; each section goes to READ_HET.
void BodyReader::het_sections() {
    int NHC = creation() ? NSUBTOT : 0;
    if (s.ILD == -1) s.NPAR = 0;
    if (body.IPFL_RD != 1) return;
    for (int i = 1; i <= s.NUNITS; ++i) {
        std::string rec;
        if (src.read(rec) != common::fio::Ok) return;  // the data block comes next
        if (!het_keyword(field(rec, 0, 8))) continue;
        ctx.log.line("");
        ++sections;
        if (body.role == HeaderRole::RegionalModel)
            ctx.log.line(freeLine("Heterogeneous unit detected in regional model file"));
        else if (body.role == HeaderRole::LocalModel)
            ctx.log.line(freeLine("Heterogeneous unit detected in local model file"));
        src.backspace();
        std::string word(8, ' ');
        int32_t a = 0, b = 0, unit = 0;
        if (common::fio::listRead(src, common::fio::chars(word, 8), a, b, unit) != common::fio::Ok) {
            const std::vector<std::string> lines = {
                freeLine("**** Problem reading heterogeneous unit header in model file: " + fileName),
                freeLine(STOP_READ_MOD)};
            common::fatalStop(ctx, lines, lines);
        }
        READ_HET(src, body.role, fileName, 1, NHC, units.DMIN, units.DMAX, body.IAEM, body.DREF, body.TCMIN, s,
                 grid, het, tables, data, ctx);
    }
    src.backspace(s.NUNITS);
}

// The responses of the run that wrote the file: per station the background and, in the
// modes that reuse it (IBACKG >= 1), the computed response.
void BodyReader::data_block() {
    if (s.IBACKG == 0 || body.role == HeaderRole::OutputModel) return;
    const int code = body.PARFLAG == 1 ? 872 : 565;

    src.backspace(s.NUNITS);
    std::string rec;
    while (true) {
        if (src.read(rec) != common::fio::Ok) data_block_error(565, 0);
        std::string word = field(rec, 0, 8);
        std::replace(word.begin(), word.end(), '\t', ' ');
        ctx.log.line(freeLine("DBLOCK:"));
        ctx.log.line(word);
        if (data_block_header(word)) break;
    }
    ctx.log.line(field(rec, 0, 80));  // the header as (20A4)

    const int rows = s.ITMAX < 0 ? s.NSTAT : NSTN;
    const int NCOMP = s.NCOMP;
    const bool tem = s.IGRAV >= 2;
    const auto need = [](bool ok) {
        if (!ok) throw std::invalid_argument("READ_MOD: response arrays smaller than the data block");
    };
    need(data.XG.size() >= rows && data.YG.size() >= rows && resp.BACKG.size1() >= rows &&
         resp.BACKG.size2() >= 3 && resp.BX.size() >= rows && resp.BY.size() >= rows && resp.BZ.size() >= rows &&
         resp.BT.size() >= int64_t(rows) * (tem ? NCOMP : 1) && NCOMP <= obs.IDCH.size());

    int sign = s.INLINE_SIGN;
    std::vector<double> TEMP(std::size_t(std::max(NCOMP, 3)));
    for (int L = 1; L <= rows; ++L) {
        if (body.PARFLAG == 1) {  // a line record may stand before the row
            if (src.read(rec) != common::fio::Ok) data_block_error(872, L);
            const std::string key = field(rec, 0, 4);
            if (key == "LINE" || key == "Line" || key == "line") {
                if (body.IAEM == 1) {
                    sign = s.INLINE_SIGN;
                    if (field(rec, 5, 128).substr(0, 20).find('<') != std::string::npos) sign = -s.INLINE_SIGN;
                }
            } else {
                src.backspace();
            }
        }

        double XGLD = 0, YGLD = 0, elevation = 0, observed = 0;
        common::fio::Status st = common::fio::BadValue;  // no row layout for other types
        std::vector<double*> values = {&XGLD, &YGLD, &elevation};
        if (s.IGRAV == 0 || s.IGRAV == -6) {
            st = common::fio::listRead(src, XGLD, YGLD, elevation, observed, resp.BT(L), resp.BX(L), resp.BY(L),
                                       resp.BZ(L), TEMP[0], TEMP[1], TEMP[2]);
            for (double* v : {&observed, &resp.BT(L), &resp.BX(L), &resp.BY(L), &resp.BZ(L), &TEMP[0], &TEMP[1],
                              &TEMP[2]})
                values.push_back(v);
        } else if (s.IGRAV == 1) {
            st = common::fio::listRead(src, XGLD, YGLD, elevation, observed, resp.BT(L), TEMP[0]);
            for (double* v : {&observed, &resp.BT(L), &TEMP[0]}) values.push_back(v);
        } else if (tem) {
            common::fio::ListReader list(src);
            st = list.begin();
            if (st == common::fio::Ok) st = list.read(XGLD, YGLD, elevation);
            for (int j = 1; j <= NCOMP && st == common::fio::Ok && !list.stopped(); ++j)
                st = list.read(observed, resp.BT((L - 1) * NCOMP + j));
            for (int j = 1; j <= NCOMP && st == common::fio::Ok && !list.stopped(); ++j)
                st = list.read(TEMP[std::size_t(j - 1)]);
            for (int j = 1; j <= NCOMP; ++j) {
                values.push_back(&resp.BT((L - 1) * NCOMP + j));
                values.push_back(&TEMP[std::size_t(j - 1)]);
            }
        }
        if (st != common::fio::Ok) data_block_error(code, L);
        for (const double* v : values)
            if (common::fio::require_finite(*v) != common::fio::Ok) data_block_error(code, L);

        if (s.IGRAV == 0 || s.IGRAV == -6) {
            const auto missing = [](double v) {
                const auto n = common::fio::nint_checked(v);
                return n && *n == -999;
            };
            // From the first row without a computed response on, backgrounds are added.
            if (missing(resp.BX(L)) && missing(resp.BY(L)) && missing(resp.BZ(L)) && s.IBACKG == 2) s.IBACKG = 0;
            for (int m = 1; m <= 3; ++m)
                resp.BACKG(L, m) = s.IBACKG < 1 ? resp.BACKG(L, m) + TEMP[std::size_t(m - 1)] : TEMP[std::size_t(m - 1)];
        } else if (s.IGRAV == 1) {
            resp.BACKG(L, 1) = s.IBACKG < 1 ? resp.BACKG(L, 1) + TEMP[0] : TEMP[0];
            resp.BT(L) /= s.DATA_SCALE;  // written times the data scale
        } else {
            for (int j = 1; j <= NCOMP; ++j) {
                const int K = (L - 1) * NCOMP + j;
                const int c = obs.IDCH(j);
                const double t = TEMP[std::size_t(j - 1)];
                // A code-4 channel carries the first background component with IDH -4
                // or -5, and nothing otherwise; a code outside 1..4 is passed over.
                const int column = c >= 1 && c <= 3 ? c : (c == 4 && (s.IDH == -4 || s.IDH == -5) ? 1 : 0);
                if (s.IBACKG < 1) {
                    if (column > 0) resp.BACKG(L, column) += t;
                } else if (c == 4) {
                    if (column > 0) resp.BACKG(L, 1) = t;
                } else if (column > 0) {
                    if (c < 3) resp.BT(K) *= sign;
                    resp.BACKG(L, c) = t;
                    (c == 1 ? resp.BX : c == 2 ? resp.BY : resp.BZ)(L) = resp.BT(K);
                }
            }
        }

        // The rows must belong to the stations of the data file.
        const double dx = std::fabs(data.XG(L) - (XGLD - s.X0)), dy = std::fabs(data.YG(L) - (YGLD - s.Y0));
        if (dx > 1.1 * s.TOLZ || dy > 1.1 * s.TOLZ) {
            const std::string what = freeLine("**** Data locations at end of active model fileinconsistent with data file");
            const std::string where = freeLine("     L = ", int32_t(L), "   XG: ", data.XG(L) + s.X0, XGLD, "   YG: ",
                                               data.YG(L) + s.Y0, YGLD);
            ctx.log.line("");
            ctx.log.line(what);
            ctx.log.line(where);
            if (dx > 10 * s.TOLZ || dy > 10 * s.TOLZ) {
                ctx.log.line("");
                ctx.log.line(freeLine("**** STOP called ****"));
                common::fatalStop(ctx, {"", what, where, freeLine("Possible solution: set IBACKG=0"),
                                        freeLine("**** STOP called ****")});
            }
        }
    }
}

// DC level, and with ILINEAR = 1 the data normalisation, from the last records.
void BodyReader::trailers() {
    body.C00 = 1.0e10;
    if (body.IPFL_RD != 1) return;
    const auto search = [&](std::initializer_list<const char*> keys, double& value, const char* item) {
        std::string word(8, ' ');
        while (common::fio::listRead(src, common::fio::chars(word, 8)) == common::fio::Ok) {
            if (std::none_of(keys.begin(), keys.end(), [&](const char* k) { return word == k; })) continue;
            src.backspace();
            double v = 0;
            if (common::fio::listRead(src, common::fio::chars(word, 8), v) != common::fio::Ok ||
                common::fio::require_finite(v) != common::fio::Ok)
                bad_value(item);
            value = v;
            return;
        }
    };
    src.backspace(3);
    search({"DC_SHIFT", "  DC_SHI", " DC_SHIF"}, body.C00, "DC_SHIFT value");
    if (s.ILINEAR == 1) {
        src.backspace(2);
        search({"DAT_NORM", " DAT_NOR", "  DAT_NO"}, s.FG_FACT, "DAT_NORM value");
    }
}

// The inversion parameters: the columns with their own basement property, the active
// heterogeneous cells, or the free units numbered.
void BodyReader::hand_over() {
    if (s.ILD == 0 && s.ITMAX >= 1 && s.ITER_COUNT == 0 && std::abs(s.ISTYLE) == 3 && grid.DENB.size() >= 2) {
        number_basement_columns(tables.ICELL_LIX, basementSeen, s, data, sens);
        return;
    }
    if (sections < 1) return;
    if (s.ILD == -1 && s.ITMAX >= 1 && s.ITER_COUNT == 0) {
        if (!fixedCells) {  // FIXED_CELL.LK is not open: nothing could be written
            const std::vector<std::string> lines = {freeLine("**** Error writing FIXED_CELL.LK ****"),
                                                    freeLine("**** STOP called from subr. LOAD_ICELL_LIX ****")};
            common::fatalStop(ctx, lines, lines);
        }
        LOAD_ICELL_LIX(tables.ICELL_LIX, tables.LHET, s.NHETU, body.NFIXC, body.RUNCODE, *fixedCells, s, grid, het,
                       units, data, sens, ctx);
    } else if (s.ILD == 1 && s.ITMAX >= 1) {
        const int last = s.ISTYLE == -2 ? s.NUNITS : s.NUNITS - 1;  // the basement left out
        int n = 0;
        for (int i = 1; i <= last; ++i)
            if (units.IDD(i) >= 1) units.IDD(i) = ++n;
        s.NDACTIVE = n;
    }
}

}  // namespace kalvor::model_file::detail
