/*
 * Derives the three per-component conversion factors, the error factors, the data type and the
 * time power from a TEM file's data unit. GETDATAUNITS takes the unit from the header's UNITS
 * value, and GETDATACOLUNITS takes one the caller supplies. Both classify the unit as volts or
 * teslas, may rewrite a UTEM unit to teslas per ampere, and get the transmitter current when the
 * unit is not per ampere. They then call SETCONVERSIONFACTORNEW, which sets CONV_FACTOR from the
 * prefix, before ADJUSTCONVERSIONFACTORNEW, which scales it in place and fills st.ERRFACTOR.
 * Unreadable units, prefixes, receiver areas and header currents end the run through STOPONERROR.
 */
#include "pelgrin/tem_file/data_units.hpp"

#include <algorithm>
#include <cmath>

#include "pelgrin/tem_file/messages.hpp"
#include "pelgrin/tem_file/survey_config.hpp"
#include "pelgrin/tem_file/reader_text.hpp"

namespace pelgrin::tem_file {

namespace {

bool has(const std::string& s, std::string_view what) { return s.find(what) != std::string::npos; }

// 1-based position of the first occurrence, 0 when absent.
std::size_t pos(const std::string& s, std::string_view what) {
    const std::size_t p = s.find(what);
    return p == std::string::npos ? 0 : p + 1;
}

// Teslas per second, with any prefix, are the time derivative of B: dB/dt data.
bool tesla_per_second(const std::string& unit) { return has(unit, "T/S"); }

// Decimal multiplier prefix to pico units; false when the letter is not a prefix.
bool prefix_factor(char c, double& factor) {
    // Upper-casing makes m and M both milli, so the prefix never means mega: mV/A gives 1e9 pico
    // units per unit.
    switch (txt::TOUPPERCASE(std::string(1, c))[0]) {
        case 'M': factor = 1.0e9; return true;
        case 'U': factor = 1.0e6; return true;
        case 'N': factor = 1.0e3; return true;
        case 'P': factor = 1.0; return true;
        case 'F': factor = 1.0e-3; return true;
        default: return false;
    }
}

// A unit not normalised by the transmitter current: no "/", or no A from the first "/" on.
bool needs_current(const std::string& unit) {
    const std::size_t slash = unit.find('/');
    // Examples: NV/AM2 has an A after the slash and needs no current, while NV/M2 and NT/S need
    // one.
    return slash == std::string::npos || unit.find('A', slash) == std::string::npos;
}

// Volts (V anywhere, or teslas per second) or teslas (T anywhere); false when neither.
bool classify(const std::string& unit, bool& volts, bool& teslas) {
    volts = teslas = false;
    // Any V counts as volts and is tested before T, so a unit holding both letters is taken as
    // volts; teslas per second also count as volts.
    if (has(unit, "V") || txt::rtrim(unit) == "(NT/S)" || tesla_per_second(unit))
        volts = true;
    else if (has(unit, "T"))
        teslas = true;
    return volts || teslas;
}

std::string cut20(const std::string& s) { return s.substr(0, std::min<std::size_t>(20, s.size())); }

void lower_at(std::string& s, std::size_t k1) {
    // Lower-cases the 1-based position k1, which shows the prefix letter in lower case in
    // messages; positions outside the string are ignored.
    if (k1 >= 1 && k1 <= s.size()) s[k1 - 1] = txt::TOLOWERCASE(std::string(1, s[k1 - 1]))[0];
}

// Closing lines of the unit and area errors: " Leaving now..." (with a blank of its own),
// three empty lines, the fatal exit.
[[noreturn]] void close_units_error(common::IoContext& ctx) {
    msg::text(ctx, " Leaving now...");
    msg::empty(ctx);
    msg::empty(ctx);
    msg::empty(ctx);
    txt::STOPONERROR(ctx);
}

[[noreturn]] void error_U(common::IoContext& ctx, const std::string& unit) {
    msg::empty(ctx);
    msg::text(ctx, ">>>>> ERROR (getDataUnits or getDataColUnits; UTEM data units)");
    msg::text(ctx, "      At present UTEM data units must be one of: xV/AM2 or xV/A or xT/AS");
    msg::text(ctx, "      where \"x\" is the decimal multiplier prefix (Greek m,u,n,p,f)");
    msg::empty(ctx);
    msg::text(ctx, "      Data units specified on TEM file are: " + txt::rtrim(unit));
    msg::empty(ctx);
    msg::text(ctx, " Leaving now...");
    msg::empty(ctx);
    msg::empty(ctx);
    txt::STOPONERROR(ctx);
}

// Time power and conversion note, shared by both unit routines.
void finish_units(common::IoContext& ctx, const ReaderState& st, bool volts, bool teslas,
                  const std::string& unitWritten, double& TIMEPOWER) {
    // Volts give time power 1 and teslas 0; with neither, TIMEPOWER keeps the caller's -1.
    if (volts)
        TIMEPOWER = 1.0;
    else if (teslas)
        TIMEPOWER = 0.0;
    if (st.SUPPRESSINFO) return;
    if (volts || teslas) {
        msg::empty(ctx);
        msg::text(ctx, "Data converted from " + txt::rtrim(unitWritten) + " to (pT.ms/A)");
    }
}

}  // namespace

void GETDATAUNITS(common::IoContext& ctx, ReaderState& st,
                  const common::Array2<std::string>& TEMVALS,
                  const common::Array1<std::string>& COLNDEFS, common::Array1<double>& CONV_FACTOR,
                  double& TIMEPOWER, bool UTEM, std::string& DATA_UNIT, std::string& DATATYPE) {
    // With no UNITS key the outputs are time power -1 and three NaN factors, and DATA_UNIT and
    // DATATYPE are left as passed in.
    TIMEPOWER = -1.0;
    CONV_FACTOR.resize(3, txt::SETNAN());
    const int col = find_keyword(TEMVALS, "UNITS");
    if (col < 1) return;

    // The unit is upper-cased and padded with five blanks; messages trim them off again.
    DATA_UNIT = txt::TOUPPERCASE(TEMVALS(2, col)) + "     ";
    bool volts = false, teslas = false;
    if (!classify(DATA_UNIT, volts, teslas)) {
        msg::empty(ctx);
        msg::text(ctx, ">>>>> ERROR (getDataUnits@m_TemFile): ");
        msg::text(ctx, "      Could not identify data units as Volts or Teslas");
        msg::empty(ctx);
        msg::text(ctx, "      Data units specified on TEM file are: " + txt::rtrim(DATA_UNIT));
        msg::empty(ctx);
        msg::leaving(ctx, 2);
        msg::empty(ctx);
        txt::STOPONERROR(ctx);
    }
    std::string DATA_UNIT_READ = cut20(DATA_UNIT);
    std::string DATA_UNIT_WRITE = DATA_UNIT_READ;

    if (UTEM) {
        // UTEM receivers give B-field data whatever the unit says: xV/AM2, xV/A and xT/AS
        // become xT/A.
        volts = false;
        // With volts false, no receiver area is looked up later and TIMEPOWER becomes 0.
        teslas = true;
        // k is the 1-based start of V/ or T/, whichever lies later, or 1 if neither is present; n
        // is the trimmed length, less one when a ) is present. Example: (NV/AM2) gives k 3, n 7
        // and body V/AM2; the unit becomes (NT/A), padded back to its old length, and the note
        // reads (nV/AM2) to (nT/A).
        const std::size_t k = std::max<std::size_t>({pos(DATA_UNIT, "V/"), pos(DATA_UNIT, "T/"), 1});
        std::size_t n = txt::rtrim(DATA_UNIT).size();
        char c = ' ';
        if (has(DATA_UNIT, ")")) {
            c = ')';
            --n;
        }
        const std::string body = n >= k ? DATA_UNIT.substr(k - 1, n - k + 1) : std::string();
        // Any body other than V/AM2, V/A or T/AS stops the run, with the unit quoted.
        if (body != "V/AM2" && body != "V/A" && body != "T/AS") error_U(ctx, DATA_UNIT);
        const std::size_t len = DATA_UNIT.size();
        DATA_UNIT = DATA_UNIT.substr(0, k - 1) + "T/A" + c;
        if (DATA_UNIT.size() < len) DATA_UNIT.resize(len, ' ');
        DATA_UNIT_WRITE = cut20(DATA_UNIT);
        lower_at(DATA_UNIT_READ, k - 1);
        lower_at(DATA_UNIT_WRITE, k - 1);
        if (txt::rtrim(DATA_UNIT_READ) != txt::rtrim(DATA_UNIT_WRITE)) {
            msg::empty(ctx);
            msg::text(ctx, " info: UTEM data units {header record} modified from " +
                               txt::rtrim(DATA_UNIT_READ) + " to " + txt::rtrim(DATA_UNIT_WRITE));
            msg::empty(ctx);
        }
    }

    // The transmitter current is needed, and must be usable, exactly when the unit is not
    // per ampere; a zero current would make every factor infinite.
    double CURRENT = 1.0;
    // After a UTEM rewrite the unit ends in T/A and needs no current. status starts at 1, so a
    // missing CURRENT key counts as unreadable; a CURRENT data column is named in the message but
    // not used.
    if (needs_current(DATA_UNIT)) {
        const int ccol = find_keyword(TEMVALS, "CURRENT");
        int status = 1;
        if (ccol > 0) txt::CHAR2REALSCALAR(cut20(TEMVALS(2, ccol)), CURRENT, status);
        if (status != 0 || !std::isfinite(CURRENT) || CURRENT == 0.0) {
            msg::empty(ctx);
            msg::text(ctx, ">>>>> ERROR (getDataUnits@m_TemFile): ");
            msg::text(ctx, "      Could not read Tx-Current from TEM file header records.");
            msg::empty(ctx);
            const int cc = txt::FINDSTRELEMENT(COLNDEFS, "CURRENT");
            if (cc > 0) {
                msg::text(ctx, "      Although data CURRENT is defined in data column" +
                                   common::fio::formatLine("(I3)", cc));
                msg::text(ctx, "      this column cannot be utilised in this program version.");
            }
            msg::empty(ctx);
            msg::text(ctx, "      You need to add a \"CURRENT:value\" entry to the TEM file header.");
            msg::text(ctx, "      Please edit the file and re-run.");
            msg::empty(ctx);
            msg::leaving(ctx, 2);
            msg::empty(ctx);
            txt::STOPONERROR(ctx);
        }
    }

    // The factor is set from the prefix before it is scaled, so these two calls must keep this
    // order.
    SETCONVERSIONFACTORNEW(ctx, DATA_UNIT, CONV_FACTOR, DATATYPE);
    ADJUSTCONVERSIONFACTORNEW(ctx, st, volts, DATA_UNIT, TEMVALS, CONV_FACTOR, CURRENT);
    finish_units(ctx, st, volts, teslas, DATA_UNIT_WRITE, TIMEPOWER);
}

void SETCONVERSIONFACTORNEW(common::IoContext& ctx, const std::string& DATA_UNIT,
                            common::Array1<double>& CONV_FACTOR, std::string& DATATYPE) {
    // k is the later of the volt and tesla positions, each found as V/ or V) and T/ or T).
    // Examples: (NT/A) gives k 3 and prefix N, factor 1e3; MV/A gives k 2 and prefix M, factor
    // 1e9.
    const std::size_t iV = std::max(pos(DATA_UNIT, "V/"), pos(DATA_UNIT, "V)"));
    const std::size_t iT = std::max(pos(DATA_UNIT, "T/"), pos(DATA_UNIT, "T)"));
    const std::size_t k = std::max(iV, iT);
    if (k == 0) {
        msg::empty(ctx);
        msg::text(ctx, ">>>>> ERROR (getDataUnits or getDataColUnits; SetConversionFactor)");
        msg::text(ctx, "    Could not identify the basic data unit V/ or T/");
        msg::empty(ctx);
        msg::text(ctx, "    Data units on TEM file are: " + txt::rtrim(DATA_UNIT));
        msg::empty(ctx);
        msg::text(ctx, "    Expected basic data units are V/A : volts-per-amp");
        msg::text(ctx, "                               or T/A : teslas-per-amp");
        msg::text(ctx, "                               or T/S : teslas-per-second (=V/M2)");
        msg::text(ctx, "    Also required is a decimal multiplier prefix (ie. Greek m,u,n,p,f)");
        msg::text(ctx, "    with or without an Rx area normalisation suffix (eg. nV/AM2).");
        msg::text(ctx, "    {upper and lower case characters can be used and are treated as equivalent}");
        msg::empty(ctx);
        close_units_error(ctx);
    }
    // A base unit at the first character has no prefix letter: refused like a bad prefix.
    const std::string prefix = k >= 2 ? std::string(1, DATA_UNIT[k - 2]) : std::string();
    double factor = 0.0;
    const bool known = !prefix.empty() && prefix_factor(prefix[0], factor);
    const bool isVolt = iV != 0;
    // Any volt unit, or teslas per second, is dB/dt; anything else is B-field.
    if (isVolt || tesla_per_second(DATA_UNIT))
        DATATYPE = "dB/dt";
    else
        DATATYPE = "B-field";
    if (!known) {
        msg::empty(ctx);
        msg::text(ctx, ">>>>> ERROR (getDataUnits or getDataColUnits; SetConversionFactor)");
        msg::text(ctx, isVolt ? "      Could not identify the correct data unit for VOLTS."
                              : "      Could not identify the correct data unit for TESLAS.");
        msg::empty(ctx);
        msg::text(ctx, "      Data units specified on TEM file are:    " + txt::rtrim(DATA_UNIT));
        msg::empty(ctx);
        msg::text(ctx, "      Decimal multiplier: " + prefix);
        msg::text(ctx, "      Decimal multiplier prefix (Greek m,u,n,p,f) not recognised.");
        msg::empty(ctx);
        close_units_error(ctx);
    }
    // CONV_FACTOR is resized to three entries, with the prefix factor as fill value.
    CONV_FACTOR.resize(3, factor);
}

void ADJUSTCONVERSIONFACTORNEW(common::IoContext& ctx, ReaderState& st, bool VOLTS,
                               const std::string& DATA_UNIT,
                               const common::Array2<std::string>& TEMVALS,
                               common::Array1<double>& CONV_FACTOR, double CURRENT) {
    if (needs_current(DATA_UNIT))
        for (int i = 1; i <= 3; ++i) CONV_FACTOR(i) /= CURRENT;
    // st.ERRFACTOR is taken after the current division and before the multiplication by 1000; for
    // volts it is the factor divided by 1000.
    for (int i = 1; i <= 3; ++i)
        st.ERRFACTOR(i) = VOLTS ? float(CONV_FACTOR(i) / 1000.0) : float(CONV_FACTOR(i));
    // Example: NV/A with an Rx area of 100 goes 1e3, error factor 1.0, then 1e6, and 1e4 after the
    // area division. NT/A gives error factor 1e3 and factor 1e6, with no area step.
    for (int i = 1; i <= 3; ++i) CONV_FACTOR(i) *= 1000.0;
    if (!VOLTS) return;

    // The area look-up runs quietly; the caller's quiet flag (the user's SUPPRESS or the
    // driver's quiet stretch) is given back unchanged, and the driver's saved copy is not
    // touched.
    common::Array1<double> area;
    {
        const bool saved = st.SUPPRESSINFO;
        st.SUPPRESSINFO = true;
        GETRXAREA(ctx, st.SUPPRESSINFO, TEMVALS, area);
        st.SUPPRESSINFO = saved;
    }
    // Non-positive areas take the largest of the three, so areas 0, 0, 50 become 50, 50, 50. Only
    // when all three are non-positive does the check below stop the run.
    const double m = std::max({area(1), area(2), area(3)});
    for (int i = 1; i <= 3; ++i)
        if (area(i) <= 0.0) area(i) = m;
    if (area(1) <= 0.0 || area(2) <= 0.0 || area(3) <= 0.0) {
        msg::empty(ctx);
        msg::text(ctx, ">>>>> ERROR (getDataUnits or getDataColUnits; AdjustConversionFactor)");
        msg::text(ctx, "      Invalid value for RxArea");
        msg::items(ctx, "      Values: ", area(1), area(2), area(3));
        msg::empty(ctx);
        close_units_error(ctx);
    }
    // Units already per square metre (M2) or per second (/S) are not divided by the area.
    if (!has(DATA_UNIT, "/S") && !has(DATA_UNIT, "M2"))
        for (int i = 1; i <= 3; ++i) CONV_FACTOR(i) /= area(i);
}

void GETDATACOLUNITS(common::IoContext& ctx, ReaderState& st,
                     const common::Array2<std::string>& TEMVALS,
                     common::Array1<double>& CONV_FACTOR, double& TIMEPOWER, bool UTEM,
                     std::string& UNIT, const std::string& RECORD, std::string& DATATYPE) {
    // Same flow as GETDATAUNITS, but the unit comes from the caller, is not upper-cased here, and
    // is changed in place by the UTEM step.
    TIMEPOWER = -1.0;
    CONV_FACTOR.resize(3, txt::SETNAN());
    bool volts = false, teslas = false;
    if (!classify(UNIT, volts, teslas)) {
        msg::empty(ctx);
        msg::text(ctx, ">>>>> ERROR (getDataColUnits@m_TemFile): ");
        msg::text(ctx, "      Could not identify data units as Volts or Teslas");
        msg::text(ctx, "      Data units specified on TEM file are: " + txt::rtrim(UNIT));
        msg::empty(ctx);
        msg::leaving(ctx, 2);
        msg::empty(ctx);
        txt::STOPONERROR(ctx);
    }
    msg::empty(ctx);
    for (int i = 0; i < 8; ++i)
        msg::text(ctx, "xxxx this UTEM part needs to be made the same as in \"getDataUnits\"");
    msg::empty(ctx);

    std::string READ = cut20(UNIT), WRITE = READ;
    if (UTEM) {
        volts = false;
        teslas = true;
        // Only the first V/ becomes T/; the rest of the unit is not checked, and no note is
        // written when there is no V/.
        const std::size_t k = pos(UNIT, "V/");
        if (k > 0) {
            UNIT[k - 1] = 'T';
            WRITE = cut20(UNIT);
            lower_at(READ, k - 1);
            lower_at(WRITE, k - 1);
            msg::empty(ctx);
            msg::text(ctx, " info: UTEM data units {column} modified from " + txt::rtrim(READ) +
                               " to " + txt::rtrim(WRITE));
        }
    }

    double CURRENT = 1.0;
    // A current is sought only for volts with no A anywhere in the unit: first the header's
    // CURRENT value, otherwise the record's word in the CURRENT data column. If both fail, a
    // warning is written and the current stays 1, leaving the data unnormalised.
    if (volts && !has(UNIT, "A")) {
        int status = 1;
        const int ccol = find_keyword(TEMVALS, "CURRENT");
        if (ccol > 0) {
            txt::CHAR2REALSCALAR(cut20(TEMVALS(2, ccol)), CURRENT, status);
        } else {
            const int dcol = txt::FINDSTRELEMENT(st.header.text.COLNDEFS, "CURRENT");
            // RECORD is split at blanks after its leading blanks are removed, and the chosen word
            // is upper-cased before it is parsed.
            const std::vector<std::string> words = txt::SPLITSTRING(txt::ltrim(RECORD), ' ');
            if (dcol > 0 && std::size_t(dcol) <= words.size())
                txt::CHAR2REALSCALAR(cut20(txt::TOUPPERCASE(words[std::size_t(dcol) - 1])), CURRENT,
                                     status);
        }
        if (status != 0 || !std::isfinite(CURRENT) || CURRENT == 0.0) {
            CURRENT = 1.0;
            msg::empty(ctx);
            msg::text(ctx, ">>>>> WARNING (getDataColUnits@m_TemFile): ");
            msg::text(ctx, "      Could not identify value for Tx-Current");
            msg::text(ctx, "      Data is not normalized!");
            msg::empty(ctx);
        }
    }

    SETCONVERSIONFACTORNEW(ctx, UNIT, CONV_FACTOR, DATATYPE);
    // For teslas CURRENT stays 1, so any division by it in ADJUSTCONVERSIONFACTORNEW changes
    // nothing.
    ADJUSTCONVERSIONFACTORNEW(ctx, st, volts, UNIT, TEMVALS, CONV_FACTOR, CURRENT);
    finish_units(ctx, st, volts, teslas, WRITE, TIMEPOWER);
}

}  // namespace pelgrin::tem_file
