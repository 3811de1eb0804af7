#include "kalvor/driver/factor_reuse.hpp"

#include <algorithm>
#include <cmath>

#include "common/fortran_io/fio.hpp"
#include "common/text/text_basics.hpp"
#include "kalvor/driver/factor_pairing.hpp"
#include "kalvor/driver/output_files.hpp"
#include "kalvor/driver/run_frame.hpp"
#include "kalvor/inversion/cell_pointers.hpp"

namespace kalvor::driver {

namespace {

using common::fio::freeLine;

// A data block title: "EAST" after zero to three blanks in the first eight characters,
// TABs taken as blanks.
bool data_block_title(const std::string& rec) {
    std::string w = rec.substr(0, std::min<std::size_t>(rec.size(), 8));
    std::replace(w.begin(), w.end(), '\t', ' ');
    for (std::size_t b = 0; b <= 3; ++b)
        if (w.compare(0, b, std::string(b, ' ')) == 0 && w.compare(b, 4, "EAST") == 0) return true;
    return false;
}

// The first record of a factor file as the name it holds: the whole record without leading
// and trailing blanks and without one pair of enclosing quotes, so that a name with folders
// or blanks compares whole. Empty: "XXX".
std::string first_record_name(const std::string& rec) {
    std::string n(common::text::trim_left(common::text::trim_right(rec)));
    if (n.size() >= 2 && (n.front() == '\'' || n.front() == '"') && n.back() == n.front()) n = n.substr(1, n.size() - 2);
    return n.empty() ? "XXX" : n;
}

// The expected data-block name of a channel's component code; none outside 1..4.
std::string channel_name(int IDCH) {
    switch (IDCH) {
        case 1: return "RLXobs";
        case 2: return "RLYobs";
        case 3: return "RLZobs";
        case 4: return "RLTobs";
        default: return "";
    }
}

struct FactorChecks {
    RUN_STATE& st;
    common::IoContext& io;
    CONTROL_SETTINGS& s;
    DRIVER_VALUES& d;

    // The factors of the input model are not used after all.
    void no_reuse() {
        d.LDMF = 0;
        st.f.factorIn.reset();
        st.f.factorOut.reset();
    }

    // Step 5: the input model's factor file, and the output one when it is reused.
    void input_factor_file() {
        s.DMF_FILE = inversion::factor_file_name(s.INPUTFILE);
        // Both factor files are streamed: they hold a record per hybrid cell for every transmitter.
        auto in = common::fio::RecordSource::openOldStreamed(file_path(s.DMF_FILE));
        if (!in) {
            s.IBACKG = 0;
            d.LDMF = 0;
            return;
        }
        std::string rec;
        d.FIRSTREC = in->read(rec) == common::fio::Ok ? first_record_name(rec) : "XXX";
        const std::string input(common::text::trim_right(s.INPUTFILE));
        if (d.FIRSTREC != input) {
            io.log.line("");
            io.log.line(freeLine("*** Factors stored in DMF file not related to input model file ", input));
            io.log.line(freeLine(">>> Full forward calc performed: IBACKG set to zero"));
            s.IBACKG = 0;
            d.LDMF = 0;
            return;
        }
        st.f.factorIn = std::move(*in);
        s.DMF_FILE = inversion::factor_file_name(s.OUTPFILE);
        refuse_output_overwrite(st, io);
        open_output_factor_file(st, io);
    }

    // Step 6.5, and an end of file within the station records: no usable data block.
    void no_data_block() {
        s.IBACKG = 0;
        no_reuse();
        if (s.ITMAX >= 0) {
            io.console.line(freeLine("**** Data locations do not exist at end of active model file..."));
            io.console.line(freeLine("  => Initial forward calc invoked"));
            io.log.line("");
            io.log.line(freeLine("**** WARNING ****"));
            io.log.line(freeLine("**** Data locations do not exist at end of active model file..."));
            io.log.line(freeLine("  => Initial forward calc invoked: IBACKG reset to 0"));
        }
    }

    // Step 6.2: every channel's observed-data name in the data block title.
    bool channel_names(const std::string& title) {
        io.log.line(freeLine("Checking multi-channel data names..."));
        io.log.line(freeLine(title));
        for (int N = 1; N <= s.NCH; ++N) {
            const int code = N <= st.obs.IDCH.size() ? st.obs.IDCH(N) : 0;
            const std::string name = channel_name(code);
            io.log.line(freeLine("N=", int32_t(N), "  IDCH(N)", int32_t(code), "  MCH_NAME=", name));
            if (name.empty() || title.find(name) == std::string::npos) {
                io.console.line(freeLine("**** Multi channel data at end of active model differ from the data file..."));
                io.console.line(freeLine("  => Initial forward calc invoked"));
                io.log.line(freeLine("*** Multi channel data at end of active model differ from the data file..."));
                io.log.line(freeLine(" => Initial forward calc invoked: IBACKG reset to 0"));
                s.IBACKG = 0;
                if (d.ITMAX0 > 0 && d.par.ITX < 2) no_reuse();
                return false;
            }
            io.log.line(freeLine("N=", int32_t(N), "  IBACKG=", int32_t(s.IBACKG), "  IBACKG OK!"));
        }
        return true;
    }

    // Step 6: the data block at the end of the active model file.
    void data_block() {
        auto& src = s.ISTYLE == -3 ? st.f.regional : st.f.local;
        src.rewind();
        std::string rec;
        do {
            if (src.read(rec) != common::fio::Ok) return no_data_block();
        } while (!data_block_title(rec));
        if (d.PARFLAG == 1 && !channel_names(rec)) return;

        const int NSTN = std::min<std::ptrdiff_t>({std::ptrdiff_t(d.NSTN), st.pts.XG.size(), st.pts.YG.size()});
        for (int L = 1; L <= NSTN; ++L) {
            if (d.PARFLAG == 1) {  // a line record may stand before the station record
                if (src.read(rec) != common::fio::Ok) return no_data_block();
                const std::string key = rec.substr(0, std::min<std::size_t>(rec.size(), 4));
                if (key != "LINE" && key != "Line" && key != "line") src.backspace();
            }
            double X = 0, Y = 0, Z = 0;
            const common::fio::Status r = common::fio::listRead(src, X, Y, Z);
            if (r == common::fio::End || r == common::fio::AfterEnd) return no_data_block();
            // A record that cannot be read ends the checks; the model body reader reports it.
            if (r != common::fio::Ok || !std::isfinite(X) || !std::isfinite(Y)) return;
            if (L == 1) {
                io.log.line(freeLine("First data record in model file ..."));
                io.log.line(freeLine("X(1):", X));
                io.log.line(freeLine("Y(1):", Y));
            }
            if (std::fabs(st.pts.XG(L) - (X - s.X0)) > 10 * s.TOLZ || std::fabs(st.pts.YG(L) - (Y - s.Y0)) > 10 * s.TOLZ) {
                io.console.line(
                    freeLine("**** Data locations at end of active model file inconsistent with data file..."));
                io.console.line(freeLine("  => Initial forward calc invoked"));
                io.log.line("");
                io.log.line(freeLine("**** WARNING ****"));
                io.log.line(
                    freeLine("**** Data locations at end of active model file inconsistent with data file, e.g."));
                io.log.line(freeLine("    L = ", int32_t(L), "   XG: ", X, st.pts.XG(L) + s.X0, "   YG: ", Y,
                                     st.pts.YG(L) + s.Y0));
                io.log.line(freeLine("  => Initial forward calc invoked: IBACKG reset to 0"));
                s.IBACKG = 0;
                if (d.ITMAX0 >= 0) no_reuse();
                return;
            }
        }
    }
};

}  // namespace

Lines run_input_files(const RUN_STATE& st) {
    const auto& d = st.d;
    Lines in = {file_path(d.CTLFILE), file_path(st.s.ISTYLE == -3 ? d.RFILE : d.FILE3), file_path(d.FILE4)};
    if (d.PARFLAG == 1 && !d.par.dataPath.empty()) in.push_back(d.par.dataPath);
    in.push_back(file_path(inversion::factor_file_name(st.s.INPUTFILE)));  // the input model's factors
    return in;
}

void refuse_output_overwrite(const RUN_STATE& st, common::IoContext& io) {
    const Lines inputs = run_input_files(st);
    for (const std::string& out : published_file_names(st))
        refuse_input_overwrite(io, out, inputs, is_working_name(st, out));
}

void check_factor_reuse(RUN_STATE& st, common::IoContext& io) {
    FactorChecks c{st, io, st.s, st.d};
    auto& s = st.s;
    auto& d = st.d;

    // Step 1: the data block of a run does not hold the components that the single active
    // unit of projected-component inversion needs.
    s.IBACKG0 = s.IBACKG;
    if ((s.IDH == -5 || s.IDH == -4) && s.ILD == 1 && s.ITMAX > 0 && s.NDACTIVE == 1) {
        if (s.IBACKG == 2) {
            io.log.line("");
            io.log.line(freeLine(
                " **** Re-set IBACKG from 2 to 1 for hmgs unit inversion of sub-audio magnetic (SAM) data:"));
            io.log.line(freeLine("       BX,BY,BZ components are not currently recorded in the output file,"));
            io.log.line(freeLine("       but these are needed if a single hmgs unit is active."));
            io.log.line(freeLine("      With IBACKG=1, a forward calc will be performed,"));
            io.log.line(freeLine("       but background will be read from the starting model file."));
            io.log.line("");
            s.IBACKG = 1;
        } else {
            s.IBACKG = 0;
        }
    }

    // Steps 2 to 4.
    d.LFWD = s.IBACKG == 2 ? 0 : 1;
    d.LDMF = 0;
    io.log.line(freeLine("IGRAV=", int32_t(s.IGRAV), "  IBACKG=", int32_t(s.IBACKG)));
    io.log.line(freeLine("ITX=", int32_t(d.par.ITX), "  ITMAX0=", int32_t(d.ITMAX0)));
    if (s.IBACKG == 2 && d.ITMAX0 > 0 && d.par.ITX < 2 && s.ILINEAR == 0) d.LDMF = 1;
    d.FIRSTREC = "0000";

    // Step 5.
    if (d.LDMF == 1) c.input_factor_file();

    // Step 6.
    if (s.IBACKG == 2) c.data_block();
}

}  // namespace kalvor::driver
