#include "kalvor/parameter_file/read_par_file.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "common/fortran_io/fio.hpp"
#include "common/text/text_basics.hpp"
#include "kalvor/state/limits.hpp"

namespace kalvor::parameter_file {

namespace {

using common::fio::Status;

constexpr const char* PROBLEM = "**** Problem reading parameter file ****";
constexpr const char* STOP_LINE = "**** STOP called from subr. READ_PAR_FILE ****";
constexpr int FIRST_VALUE_COLUMN = 4;  // columns 1 to 3 are the receiver position

// The read stop: a record that is missing or cannot be read. Waits on a terminal.
[[noreturn]] void readStop(common::IoContext& ctx) {
    const std::vector<std::string> lines = {"", PROBLEM, STOP_LINE};
    common::fatalStop(ctx, lines, lines, true);
}

// A table limit, checked before anything is stored (the entry tables hold 40, a data
// record's value array 100 columns).
[[noreturn]] void limitStop(common::IoContext& ctx, const std::string& what, const std::string& parName) {
    const std::vector<std::string> lines = {"", PROBLEM, "     " + what + " in " + parName, STOP_LINE};
    common::fatalStop(ctx, lines, lines, true);
}

void checkColumn(common::IoContext& ctx, int column, const std::string& parName) {
    if (column < FIRST_VALUE_COLUMN || column > MAX_VALUES)
        limitStop(ctx, "Column outside 4 to 100", parName);
}

void checkEntryCount(common::IoContext& ctx, int64_t n, const std::string& parName) {
    if (n > MAX_CHANNELS) limitStop(ctx, "More than 40 entries", parName);
}

// One "column identifier" record of the channel list or the geometry block; anything
// short of both items is the read stop.
void readEntry(common::fio::RecordSource& src, int32_t& column, std::string& id, common::IoContext& ctx) {
    if (common::fio::listRead(src, column, common::fio::chars(id, NAME_CH_LEN)) != common::fio::Ok)
        readStop(ctx);
}

// An identifier held as 4 characters matches a three-letter word only when its fourth
// character is blank.
bool is(const std::string& id, const char* word) { return common::text::blank_equal(id, word); }

// Component code of a receiver identifier or of its standard deviation, 0 for none.
int componentCode(const std::string& id) {
    if (is(id, "RLX") || is(id, "RLXE")) return 1;
    if (is(id, "RLY") || is(id, "RLYE")) return 2;
    if (is(id, "RLZ") || is(id, "RLZE")) return 3;
    if (is(id, "RLT") || is(id, "RLTE")) return 4;
    return 0;
}

bool isSmallTxId(const std::string& id) {
    for (const char* w : {"VDX", "VDY", "VDZ", "CLX", "CLY", "CLZ"})
        if (is(id, w)) return true;
    return false;
}

bool isLoopVertexId(const std::string& id) {
    for (const char* w : {"LX1", "LX2", "LX3", "LX4", "LY1", "LY2", "LY3", "LY4", "LZ1", "LZ2", "LZ3", "LZ4"})
        if (is(id, w)) return true;
    return false;
}

std::string blankName() { return std::string(NAME_CH_LEN, ' '); }

}  // namespace

std::string data_file_path(const std::string& name, const std::string& folder) {
    std::string n(common::text::trim_left(common::text::trim_right(name)));
    std::replace(n.begin(), n.end(), '\\', '/');
    std::filesystem::path p(n);
    if (p.is_absolute() || folder.empty()) return n;
    return (std::filesystem::path(folder) / p).string();
}

std::optional<std::string> named_data_path(const std::string& parPath, const std::string& folder) {
    auto src = common::fio::RecordSource::openOld(parPath);
    if (!src) return std::nullopt;
    std::string magic, name;
    if (common::fio::readFormatted(*src, "(A6)", common::fio::chars(magic, 6)) != common::fio::Ok ||
        common::fio::readFormatted(*src, "(A256)", common::fio::chars(name, FILE_NAME_LEN)) != common::fio::Ok)
        return std::nullopt;
    return data_file_path(std::string(common::text::trim_right(name)), folder);
}

bool names_transmitter_per_station(const std::string& parPath) {
    auto src = common::fio::RecordSource::openOld(parPath);
    if (!src) return false;
    std::string magic, name;
    int32_t nvar = 0;
    double chRead = 0.0;
    if (common::fio::readFormatted(*src, "(A6)", common::fio::chars(magic, 6)) != common::fio::Ok ||
        common::fio::readFormatted(*src, "(A256)", common::fio::chars(name, FILE_NAME_LEN)) != common::fio::Ok ||
        common::fio::listRead(*src, nvar) != common::fio::Ok || common::fio::listRead(*src, chRead) != common::fio::Ok ||
        common::fio::require_finite(chRead) != common::fio::Ok)
        return false;
    if (magic != "#KALV#" && magic != "#TOVO#") return false;  // type 2 has loops, never a transmitter per station
    const double chCount = std::fabs(std::trunc(chRead));
    if (chCount > MAX_CHANNELS) return false;
    // The channel list, then the first record of the geometry block.
    std::string id = blankName();
    for (int i = 0; i <= int(chCount); ++i) {
        int32_t column = 0;
        id = blankName();
        if (common::fio::listRead(*src, column, common::fio::chars(id, NAME_CH_LEN)) != common::fio::Ok) return false;
    }
    return id[0] == 'C' || id[0] == 'V';
}

void LOAD_ECH(common::fio::RecordSource& src, const std::string& parName, int NCH, int NVAR,
              common::Array1<int>& ECH, common::Array1<std::string>& NAME_CH, int& NUMID, int& ISDCOL,
              common::IoContext& ctx) {
    ECH.fill(0);
    int n = NUMID;
    for (int64_t r = 0; r < int64_t(NVAR) - int64_t(NUMID); ++r) {
        int32_t column = 0;
        std::string id = blankName();
        if (common::fio::listRead(src, column, common::fio::chars(id, NAME_CH_LEN)) != common::fio::Ok)
            break;  // end of file, or a record such as the closing comment
        if (id[0] != 'R' || id[3] != 'E') continue;  // "LINE" and the like are passed over
        checkEntryCount(ctx, int64_t(n) + 1, parName);
        checkColumn(ctx, column, parName);
        ++n;
        ECH(n) = column;
        NAME_CH(n) = id;
    }
    if (n - NUMID == NCH) {
        NUMID = n;
        ISDCOL = 1;
    } else {
        ECH.fill(0);  // an incomplete set: the default standard deviation applies
    }
}

void READ_PAR_FILE(common::fio::RecordSource& src, const std::string& parName, const std::string& folder,
                   CONTROL_SETTINGS& s, DRIVER_TABLES& tables, OBS_DATA& obs, ParFileResult& par,
                   common::fio::RecordSource& dataFile, common::IoContext& ctx) {
    auto& JCH = tables.JCH;
    auto& ECH = tables.ECH;
    auto& NAME_CH = tables.NAME_CH;

    // Step 1: the magic gives the format type.
    s.FTYPE = 0;
    std::string magic;
    if (common::fio::readFormatted(src, "(A6)", common::fio::chars(magic, 6)) != common::fio::Ok)
        readStop(ctx);
    const bool type2 = magic == "#KALV2";
    if (!type2 && magic != "#KALV#" && magic != "#TOVO#") {
        const std::vector<std::string> lines = {"", "**** Unknown PAR file type: " + magic, STOP_LINE};
        common::fatalStop(ctx, lines, lines, true);
    }

    // Step 2: the data file, opened now and left open for the data passes.
    std::string name;
    if (common::fio::readFormatted(src, "(A256)", common::fio::chars(name, FILE_NAME_LEN)) != common::fio::Ok)
        readStop(ctx);
    par.FILE4 = std::string(common::text::trim_right(name));
    par.dataPath = data_file_path(par.FILE4, folder);
    auto opened = common::fio::RecordSource::openOld(par.dataPath);
    if (!opened) {
        common::fatalStop(ctx,
                          {"", "**** Error opening data file: STOP called ****", "file = \"" + par.FILE4 + "\""},
                          {"", "**** Error opening data file: STOP called ****"});
    }
    dataFile = std::move(*opened);

    // Step 3: NVAR and the channel count (a real: |integer part|).
    int32_t nvarRead = 0;
    double chRead = 0.0;
    if (common::fio::listRead(src, nvarRead) != common::fio::Ok) readStop(ctx);
    if (common::fio::listRead(src, chRead) != common::fio::Ok || common::fio::require_finite(chRead) != common::fio::Ok)
        readStop(ctx);
    const double chCount = std::fabs(std::trunc(chRead));
    checkEntryCount(ctx, chCount > MAX_CHANNELS ? MAX_CHANNELS + 1 : int64_t(chCount), parName);
    const int NCH = int(chCount);
    if (s.IGRAV != 4 && nvarRead > MAX_VALUES) limitStop(ctx, "Column outside 4 to 100", parName);
    s.NCH = NCH;

    // Step 4: the format type and, for type 2, the transmitter kind.
    s.NVERT = 0;
    if (type2) {
        s.FTYPE = 2;
        par.ITX = s.IDH == -5 ? -1 : 1;
    } else {
        s.FTYPE = 1;
    }

    // Step 5: echo of the data file.
    if (s.IGRAV == 0)
        ctx.console.line(" TMI data file = " + par.FILE4);
    else if (s.IGRAV == 4)
        ctx.console.line(" Kalvor resistive limit data file = " + par.FILE4);

    // Step 6: the channel list.
    JCH.fill(0);
    NAME_CH.fill(blankName());
    par.NUMID = NCH;
    for (int i = 1; i <= NCH; ++i) {
        int32_t column = 0;
        std::string id = blankName();
        readEntry(src, column, id, ctx);
        checkColumn(ctx, column, parName);
        JCH(i) = column;
        NAME_CH(i) = id;
    }

    // Step 7.
    ctx.log.line("");
    ctx.log.line(common::fio::freeLine("Data read from these columns (JCH): ",
                                       std::span<const int>(JCH.data(), std::size_t(NCH)),
                                       "  Data file format type (FTYPE):", s.FTYPE));

    // Step 8: the geometry block of a type-1 file, its length set by its first letter.
    if (s.FTYPE == 1) {
        int32_t column = 0;
        std::string id = blankName();
        readEntry(src, column, id, ctx);
        int nvert = 0;
        switch (id[0]) {
            case 'L':
                par.ITX = s.IDH == -5 ? -1 : 1;
                nvert = 4;
                break;
            case 'C':
                par.ITX = 2;
                nvert = 1;
                break;
            case 'V':
                par.ITX = 3;
                nvert = 1;
                break;
            default:
                break;  // no column-defined transmitter: the record is read and ignored
        }
        s.NVERT = nvert;
        if (nvert > 0) {
            checkEntryCount(ctx, int64_t(NCH) + 3 * nvert, parName);
            checkColumn(ctx, column, parName);
            JCH(NCH + 1) = column;
            NAME_CH(NCH + 1) = id;
            par.NUMID = NCH + 3 * nvert;
            for (int j = NCH + 2; j <= par.NUMID; ++j) {
                std::string idj = blankName();
                readEntry(src, column, idj, ctx);
                checkColumn(ctx, column, parName);
                JCH(j) = column;
                NAME_CH(j) = idj;
            }
        }
    }

    // Step 9.
    const int numGeometry = par.NUMID;
    LOAD_ECH(src, parName, NCH, nvarRead, ECH, NAME_CH, par.NUMID, par.ISDCOL, ctx);

    // Step 10: the standard-deviation columns are the last NCH entries.
    ctx.log.line(common::fio::freeLine(
        "SDs read from these columns (ECH): ",
        std::span<const int>(ECH.data() + (par.NUMID - NCH), std::size_t(NCH))));
    ctx.log.line(common::fio::freeLine("Total columns to be read (including 3 defining Rx position) =",
                                       par.NUMID + 3));
    ctx.log.line("");

    // Step 11: the identifier check of TEM data.
    int recognised = 0;
    s.NVAR = nvarRead;
    if (s.IGRAV == 4) {
        obs.IDCH.fill(0);
        int slot = 1;
        int largest = 0;
        for (int j = 1; j <= par.NUMID; ++j) {
            const std::string& id = NAME_CH(j);
            if (const int code = componentCode(id); code > 0) {
                ++recognised;
                obs.IDCH(slot++) = code;
            } else if (isSmallTxId(id) || (s.FTYPE == 1 && par.ITX < 2 && isLoopVertexId(id))) {
                ++recognised;
            }
            largest = std::max(largest, j > numGeometry ? ECH(j) : JCH(j));
        }
        s.NVAR = largest;
    }

    // Step 12: the projected-component mode holds only for a single "RLT" channel.
    if (s.IDH == -5 && !(NCH == 1 && is(NAME_CH(1), "RLT"))) s.IDH = 0;

    // Step 13.
    if (s.IGRAV == 4 && recognised != par.NUMID) {
        common::fatalStop(ctx,
                          {"", PROBLEM,
                           common::fio::freeLine("     Only ", recognised, " channels recognised but", par.NUMID,
                                                 " expected."),
                           "     Check channel identifiers", STOP_LINE},
                          {"", PROBLEM, common::fio::freeLine("     Only ", recognised, " channels recognised"),
                           "     Check channel identifiers", STOP_LINE},
                          true);
    }
}

}  // namespace kalvor::parameter_file
