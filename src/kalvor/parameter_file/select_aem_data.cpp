#include "kalvor/parameter_file/select_aem_data.hpp"

#include <cmath>
#include <filesystem>
#include <span>
#include <string_view>
#include <system_error>

#include "common/file_identity.hpp"
#include "common/fortran_io/fio.hpp"
#include "common/text/text_basics.hpp"
#include "kalvor/state/encodings.hpp"
#include "kalvor/state/limits.hpp"

namespace kalvor::parameter_file {

namespace {

using common::fio::RecordSource;

constexpr const char* STOP_LINE = "**** STOP called from subr. SELECT_AEM_DATA ****";
constexpr std::size_t NEXTREC_KEEP = 96;  // characters of a data-file record looked at
constexpr std::size_t LINEID_LEN = 60;
constexpr std::size_t HEADER_COPY_LEN = 128;
constexpr std::size_t STORED_NAME_LEN = 256;

// One station of the reading pass: receiver and transmitter position (eastings and
// northings relative to the origin), its column, line and channel values.
struct Station {
    double XG = 0, YG = 0, ZG = 0;
    double TXX = 0, TXY = 0, TXZ = 0;
    int LIX = 0;       // -1 once absorbed by the selection
    int IX = 0, IY = 0;
    std::size_t line = 0;   // index into the line identifiers met
    std::size_t value = 0;  // first of its NCH values in the value list
};

std::string padded(std::string_view s, std::size_t n) {
    std::string out(s.substr(0, std::min(s.size(), n)));
    out.resize(n, ' ');
    return out;
}

std::string trimmed(std::string_view s) {
    return std::string(common::text::trim_left(common::text::trim_right(s)));
}

// The last entry whose 4-character identifier is one of the two words; 0 for none.
int columnOf(int NUMID, const common::Array1<std::string>& NAME_CH, const common::Array1<int>& JCH,
             const char* a, const char* b) {
    int column = 0;
    for (int j = 1; j <= NUMID; ++j)
        if (common::text::blank_equal(NAME_CH(j), a) || common::text::blank_equal(NAME_CH(j), b))
            column = JCH(j);
    return column;
}

// The reuse test on an existing file: its stored name and the count of its first record
// that is neither a comment nor a column-name record. True when the file can be reused;
// countRecord is then that record's number.
bool reusable(RecordSource& res, const std::string& FILE4, int NSTAT, int& countRecord,
              common::IoContext& ctx) {
    std::string rec;
    if (res.read(rec) != common::fio::Ok) return false;
    const std::string stored = rec.substr(0, std::min(rec.size(), STORED_NAME_LEN));
    int number = 1;
    for (;;) {
        if (res.read(rec) != common::fio::Ok) return false;
        ++number;
        if ((!rec.empty() && rec[0] == '/') || rec.find("RXX") != std::string::npos) continue;
        break;
    }
    int32_t count = 0;
    if (common::fio::listRead(std::string_view(rec), count) != common::fio::Ok) return false;
    ctx.log.line(common::fio::freeLine("Old data file=", std::string(common::text::trim_right(stored)),
                                       "  Current data file=", std::string(common::text::trim_right(FILE4))));
    ctx.log.line(common::fio::freeLine("Old # data=", count, "  Current # data=", NSTAT));
    countRecord = number;
    return trimmed(stored) == trimmed(FILE4) && count == NSTAT;
}

}  // namespace

void SELECT_AEM_DATA(int& NHEAD, int NUMID, const common::Array1<std::string>& NAME_CH,
                     const common::Array1<int>& JCH, int NVAR, const std::string& FILE4, int& INEW, int ITMAX,
                     CONTROL_SETTINGS& s, DATA_POINTS& pts, RecordSource& data, const std::string& folder,
                     const std::vector<std::string>& inputs, common::IoContext& ctx) {
    namespace fs = std::filesystem;
    const int NCH = s.NCH;

    // The transmitter position of every station comes from three entries; without one
    // of them every station would land in a wrong column.
    const int jtx = columnOf(NUMID, NAME_CH, JCH, "VDX", "CLX");
    const int jty = columnOf(NUMID, NAME_CH, JCH, "VDY", "CLY");
    const int jtz = columnOf(NUMID, NAME_CH, JCH, "VDZ", "CLZ");
    if (jtx == 0 || jty == 0 || jtz == 0) {
        const std::vector<std::string> lines = {
            "**** Transmitter position columns missing in parameter file (VDX/CLX, VDY/CLY, VDZ/CLZ)", STOP_LINE};
        common::fatalStop(ctx, lines, lines);
    }

    // Step 1.
    pts.ZREF.resize(s.NLP + 1, NO_ZREF);

    // Step 2: write a new file, rewrite an existing one, or reuse it.
    const std::string path = folder.empty() ? std::string(RESAMPLED_FILE) : (fs::path(folder) / RESAMPLED_FILE).string();
    for (const auto& input : inputs) {
        if (common::same_file(path, input)) {
            const std::vector<std::string> lines = {
                "**** RESAMPLED_AEM.DAT would overwrite the input file " + input, STOP_LINE};
            common::fatalStop(ctx, lines, lines);
        }
    }
    std::error_code ec;
    const bool exists = fs::exists(path, ec);
    auto opened = RecordSource::openForWrite(path, exists ? RecordSource::Mode::Unknown : RecordSource::Mode::Replace);
    if (!opened) {
        const std::vector<std::string> lines = {"**** Error opening RESAMPLED_AEM.DAT: STOP called ****"};
        common::fatalStop(ctx, lines, lines);
    }
    RecordSource res = std::move(*opened);
    if (exists && ITMAX != -22 && ITMAX != -23 && ITMAX != -32) {
        int countRecord = 0;
        if (reusable(res, FILE4, s.NSTAT, countRecord, ctx)) {
            res.rewind();
            data = std::move(res);
            NHEAD = countRecord;
            INEW = 0;
            return;
        }
    }

    // Step 4: the name and a copy of the data file's header records.
    res.rewind();
    res.write(trimmed(FILE4));
    std::string rec;
    data.rewind();
    int copied = 0;
    for (; copied < NHEAD; ++copied) {
        if (data.read(rec) != common::fio::Ok) break;
        res.write(padded(rec, HEADER_COPY_LEN));
    }
    NHEAD = copied;

    // Step 5: the reading pass.
    std::vector<Station> st;
    std::vector<double> values;  // NCH per station
    std::vector<std::string> lineIds{padded("NO_ID", LINEID_LEN)};
    std::size_t currentLine = 0;
    std::vector<double> VCH(std::size_t(std::max(NVAR, MAX_VALUES)) + 1, 0.0);
    const int nread = NVAR >= 4 ? NVAR - 3 : 0;  // columns 4 .. NVAR
    for (;;) {
        if (data.read(rec) != common::fio::Ok) break;
        const std::string_view next = std::string_view(rec).substr(0, std::min(rec.size(), NEXTREC_KEEP));
        if (!next.empty() && (next[0] == '/' || next[0] == '\\')) continue;
        // A blank record is no data record: passed over, so that a list read does not
        // run on into the record after it (a line record would be lost).
        if (common::text::trimmed_length(next) == 0) continue;
        const std::string_view key = next.substr(0, std::min<std::size_t>(4, next.size()));
        if (key == "LINE" || key == "Line" || key == "line") {
            const std::size_t last = common::text::trimmed_length(next);
            const std::string_view id = last > 4 ? next.substr(4, last - 4) : std::string_view();
            lineIds.push_back(padded(id, LINEID_LEN));
            currentLine = lineIds.size() - 1;
            // The record after a line record is read at once as a data record.
        } else {
            data.backspace();
        }
        double X = 0, Y = 0, Z = 0;
        const common::fio::Status rs =
            common::fio::listRead(data, X, Y, Z, std::span<double>(VCH.data() + 4, std::size_t(nread)));
        if (rs == common::fio::End || rs == common::fio::AfterEnd) break;
        if (rs != common::fio::Ok) continue;  // a record that cannot be read is dropped

        Station t;
        t.XG = X - s.X0;
        t.YG = Y - s.Y0;
        t.ZG = Z;
        t.TXX = VCH[std::size_t(jtx)] - s.X0;
        t.TXY = VCH[std::size_t(jty)] - s.Y0;
        t.TXZ = VCH[std::size_t(jtz)];
        bool finite = common::fio::require_finite(t.ZG, t.TXZ) == common::fio::Ok;
        for (int k = 1; k <= NCH; ++k)
            finite = finite && common::fio::require_finite(VCH[std::size_t(JCH(k))]) == common::fio::Ok;
        if (!finite) continue;  // a value that is not finite is no value: dropped like an unreadable record

        // The column of the transmitter-receiver midpoint; outside the grid: dropped.
        const auto ix = axis_index((t.XG + t.TXX) / 2, s.DX, s.XPMIN);
        const auto iy = axis_index((t.YG + t.TXY) / 2, s.DY, s.YPMIN);
        if (!ix || !iy || *ix < 1 || *ix > s.NLX || *iy < 1 || *iy > s.NLY) continue;
        t.IX = *ix;
        t.IY = *iy;
        t.LIX = (t.IY - 1) * s.NLX + t.IX;
        t.line = currentLine;
        t.value = values.size();
        for (int k = 1; k <= NCH; ++k) values.push_back(VCH[std::size_t(JCH(k))]);
        st.push_back(t);
    }

    // Step 6: the selection, in place. Each run of consecutive stations in one column
    // keeps the one whose midpoint is nearest the column centre (the earliest of equally
    // near ones), moved so that its midpoint is the centre.
    const auto centreX = [&](const Station& t) { return s.XPMIN + (t.IX - 0.5) * s.DX; };
    const auto centreY = [&](const Station& t) { return s.YPMIN + (t.IY - 0.5) * s.DY; };
    const auto distance = [&](const Station& t) {
        const double dx = (t.TXX + t.XG) / 2 - centreX(t), dy = (t.TXY + t.YG) / 2 - centreY(t);
        return std::sqrt(dx * dx + dy * dy);
    };
    std::size_t M = 0;
    const std::size_t n = st.size();
    for (std::size_t w = 0; w < n; ++w) {
        if (st[w].LIX <= 0) continue;
        const int E = st[w].LIX;
        std::size_t best = w;
        double d = distance(st[w]);
        std::size_t j = w + 1;
        for (; j < n && st[j].LIX == E; ++j) {
            const double dj = distance(st[j]);
            if (dj < d) {
                best = j;
                d = dj;
            }
            st[j].LIX = -1;
        }
        // Slot M takes the chosen station, its line identifier that of the run's first.
        Station kept = st[best];
        const double hx = (kept.TXX - kept.XG) / 2, hy = (kept.TXY - kept.YG) / 2;
        const double xc = centreX(kept), yc = centreY(kept);
        kept.XG = xc - hx;
        kept.YG = yc - hy;
        kept.TXX = xc + hx;
        kept.TXY = yc + hy;
        kept.line = st[w].line;
        kept.LIX = E;
        pts.ZREF(E) = (kept.ZG + kept.TXZ) / 2;
        st[M++] = kept;
        w = j - 1;
    }

    // Step 7: the stations.
    s.NSTAT = int(M);
    res.write(common::fio::freeLine(int32_t(M)));
    const std::string fmt =
        "(3(F12.3,1X)," + common::fio::formatLine("(I2)", NCH + 3) + "(F12.3,1X),I8)";
    std::string previous = padded("NONE", LINEID_LEN);
    std::string out;
    for (std::size_t j = 0; j < M; ++j) {
        const Station& t = st[j];
        const std::string& id = lineIds[t.line];
        if (id != previous) {
            res.write(common::fio::formatLine("(A4,1X,A60)", "Line", id));
            previous = id;
        }
        out.clear();
        common::fio::formatAppend(out, common::fio::Overflow::Widen, fmt, t.XG + s.X0, t.YG + s.Y0, t.ZG,
                                  std::span<const double>(values.data() + t.value, std::size_t(NCH)),
                                  t.TXX + s.X0, t.TXY + s.Y0, t.TXZ, int32_t(j + 1));
        if (!out.empty() && out.back() == '\n') out.pop_back();
        res.write(out);
    }

    // Step 8: the resampled file becomes the data file.
    if (!res.flush()) {
        const std::vector<std::string> lines = {"**** Error writing RESAMPLED_AEM.DAT: STOP called ****"};
        common::fatalStop(ctx, lines, lines);
    }
    res.rewind();
    data = std::move(res);
    NHEAD += 2;
    INEW = 1;
}

}  // namespace kalvor::parameter_file
