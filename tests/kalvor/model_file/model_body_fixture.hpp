#pragma once
// A small model file as text and the run state a body read needs, shared by the tests
// of the model body reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "common/fortran_io/fio.hpp"
#include "common/io_context.hpp"
#include "kalvor/model_file/read_mod.hpp"
#include "kalvor/model_file/read_mod_par.hpp"
#include "kalvor/state/state.hpp"

namespace kalvor::model_file::testing {

// A 3 x 2 grid of 50 m columns at X 1000..1150, Y 2000..2100 (TOLZ 0.01): centres at
// easting 1025, 1075, 1125 and northing 2025, 2075. Two TEM units by default.
struct ModelText {
    std::string tag = "#KALVOR#";
    std::string extents = "1000 1150 2000 2100";
    std::string size = "50 50";
    std::string count = "2";
    std::vector<std::string> units = {"10 1 100 0 0 0 Cover", "5 5 5 0 0 0 Basement"};
    std::string surface = "400.0 2.5 0";
    std::string base = "0 0 0 0";  // IBACKG 0: no data block
    std::vector<std::string> body;

    std::vector<std::string> lines() const {
        std::vector<std::string> l = {tag, "Test model", extents, size, count};
        l.insert(l.end(), units.begin(), units.end());
        l.push_back(surface);
        l.push_back(base);
        l.insert(l.end(), body.begin(), body.end());
        return l;
    }
};

inline std::string basement_keyword() { return "Basement properties: Regional model = x   Local model = y"; }

// The run state of a body read, local model alone, TEM data.
struct BodyRun {
    CONTROL_SETTINGS s;
    UNIT_TABLE u;
    COLUMN_GRID grid;
    HET_UNITS het;
    DRIVER_TABLES tables;
    DATA_POINTS data;
    OBS_DATA obs;
    MODEL_RESPONSE resp;
    SENS_MATRIX sens;
    common::fio::UnformattedFile* fixedCells = nullptr;
    ModelHeader h;
    ModelBody body;
    common::StringSink console, log;
    common::IoContext ctx{console, log};
    bool terminal = false;
    int waits = 0;
    int NP = 6;
    int NLYRMAX = 40;
    int NINTF = 200;
    int NHETC = 0;
    std::optional<common::fio::RecordSource> src;

    BodyRun() {
        s.IGRAV = 4;
        s.ISTYLE = -2;
        s.ILOCAL = 1;
        for (int k = 1; k <= 3; ++k) s.JIM(k) = 1.0;
        body.fileName = "model.mod";
        ctx.stdinIsTerminal = [this] { return terminal; };
        ctx.readLine = [this] {
            ++waits;
            return std::optional<std::string>("");
        };
    }

    // Stations at absolute positions (easting, northing, elevation).
    void stations(const std::vector<std::array<double, 3>>& st) { pending = st; }

    // Reads the header, creates the arrays as the driver does, and reads the body.
    void read(const ModelText& text, HeaderRole role = HeaderRole::LocalModel) {
        header(text, role);
        readBody();
    }
    // The two steps of read(), for tests that change the state in between.
    void header(ModelText text, HeaderRole role = HeaderRole::LocalModel) {
        // The output model file carries BACK_FACTOR as a fourth item of its surface record.
        if (role == HeaderRole::OutputModel && std::count(text.surface.begin(), text.surface.end(), ' ') == 2)
            text.surface += " 1.0";
        src = common::fio::RecordSource::fromLines(text.lines(), "model.mod");
        int IFIRST = 1;
        READ_MOD_PAR(*src, role, "model.mod", 1.0 / (4.0 * std::numbers::pi), IFIRST, s, u,
                     tables.LHET, het.DZSC, h, ctx);
        allocate();
        body.role = role;
        body.NP = NP;
    }
    // Reads a model file given as records (a file written by the writer).
    void readLines(const std::vector<std::string>& lines, HeaderRole role = HeaderRole::LocalModel) {
        src = common::fio::RecordSource::fromLines(lines, "model.mod");
        int IFIRST = 1;
        READ_MOD_PAR(*src, role, "model.mod", 1.0 / (4.0 * std::numbers::pi), IFIRST, s, u,
                     tables.LHET, het.DZSC, h, ctx);
        allocate();
        body.role = role;
        body.NP = NP;
        readBody();
    }
    void readBody() { READ_MOD(*src, body, s, u, grid, het, tables, data, obs, resp, sens, fixedCells, ctx); }
    void allocate() {
        const int NLP = s.NLP;
        s.NLYRMAX = NLYRMAX;
        s.NINTF = NINTF;
        s.NHETC = NHETC;
        s.NP = NP;
        grid.XP.resize(NLP + 1);
        grid.YP.resize(NLP + 1);
        grid.NC.resize(NLP);
        grid.IDSCAN.resize(NLP);
        grid.ZL.resize(NLP + 1, NLYRMAX);
        grid.INDD.resize(NLP, s.NUNITS > 1 ? NLYRMAX : 2);
        grid.IFL.resize(std::max(NINTF, 1));
        grid.IS.resize(std::max(NINTF, 1));
        grid.DENB.resize(std::abs(s.ISTYLE) == 3 ? NLP + 1 : 1);
        grid.ELM.resize(1);
        het.PHET.resize(std::max(NHETC, 1));
        het.PFLAG.resize(std::max(NHETC, 1));
        tables.INTF_LIX.resize(s.ILD == 2 && s.ITMAX > 0 ? NLP : 1);
        const int n = int(pending.size());
        s.NSTAT = n;
        s.ND = n * s.NCOMP;
        s.NDBT = s.ND;
        data.XG.resize(n + 1);
        data.YG.resize(n + 1);
        data.ZG.resize(n + 1);
        data.LIX_STAT.resize(n + 1);
        for (int j = 1; j <= n; ++j) {
            data.XG(j) = pending[std::size_t(j - 1)][0] - s.X0;
            data.YG(j) = pending[std::size_t(j - 1)][1] - s.Y0;
            data.ZG(j) = pending[std::size_t(j - 1)][2];
            // The column look-up of the data loading.
            data.LIX_STAT(j) = int(data.YG(j) / s.DY) * s.NLX + 1 + int(data.XG(j) / s.DX);
        }
        resp.BX.resize(n);
        resp.BY.resize(n);
        resp.BZ.resize(n);
        resp.BACKG.resize(n, 3);
        resp.BT.resize(s.ND);
        tables.ICELL_LIX.resize(s.ILD <= 0 && s.ITMAX >= 0 ? NLP + 1 : 1, 0);
        s.NPACT = NLP;
        if (s.ILD == -1 && s.NHETC >= 1) sens.WEIGHT.resize(s.NHETC, 0.0);
        sens.IA.resize(n + 1);
    }
    // Reads a model that must stop the run.
    void stop(const ModelText& text, HeaderRole role = HeaderRole::LocalModel) {
        EXPECT_THROW(read(text, role), common::FatalStop);
    }
    // The column of grid position (ix, iy).
    int lix(int ix, int iy) const { return ix + (iy - 1) * s.NLX; }
    bool logHas(const std::string& text) const {
        for (const auto& l : log.lines())
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    // True when the sink holds these lines one after the other.
    static bool holds(const common::StringSink& sink, const std::vector<std::string>& seq) {
        const auto l = sink.lines();
        return std::search(l.begin(), l.end(), seq.begin(), seq.end()) != l.end();
    }
    std::vector<std::string> tailOf(const common::StringSink& sink, std::size_t n) const {
        const auto l = sink.lines();
        return std::vector<std::string>(l.end() - std::ptrdiff_t(std::min(n, l.size())), l.end());
    }

private:
    std::vector<std::array<double, 3>> pending;
};

}  // namespace kalvor::model_file::testing
