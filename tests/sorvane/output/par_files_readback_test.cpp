// The parameter file <stem>_MOM.PAR as the modelling program reads it: every moment and
// error column it lists is the column of that name in the moment data file.
#include <sstream>

#include "../support/sorvane_support.hpp"
#include "common/fortran_io/record_source.hpp"
#include "common/text/text_basics.hpp"
#include "kalvor/parameter_file/read_par_file.hpp"
#include "kalvor/state/state.hpp"
#include "sorvane/output/moment_file.hpp"
#include "sorvane/output/par_files.hpp"

using namespace sorvane_test;

// Writes the moment file's column-name record as the second record of survey_MOM.XYZ. It then runs
// WRITEPARFILES and reads the produced survey_MOM.PAR with the modelling reader, which checks that
// the reader's moment and error column numbers point at the columns of those names.
TEST(ParFilesReadBack, KalvorReaderFindsTheColumns) {
    struct Case {
        int mode, ncmpt, txtype;
        std::vector<std::string> moments;
    } cases[] = {{12, 1, 2, {"RLX"}}, {2, 1, 3, {"RLZ"}}, {3, 2, 3, {"RLX", "RLZ"}},
                 {32, 3, 2, {"RLX", "RLY", "RLZ"}}, {0, 1, 3, {"RLT"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        TempFolder dir("readback");
        const std::string names = sorvane::output::column_names(c.txtype, c.mode, c.ncmpt);
        // Only a header and the names record are needed: the reader opens the data file and must
        // leave its source at the first record.
        write_file(dir.path() / "survey_MOM.XYZ", {"/ header", names});
        sorvane::output::PAR_FILE_REQUEST r;
        r.VIEWERLAUNCH = true;
        r.PARFILE = dir / "survey.par";
        r.RUNDATE = "20240105";
        r.XYZFILE = dir / "survey_MOM.XYZ";
        r.MODE = c.mode;
        r.NCMPT = c.ncmpt;
        r.ITXTYPE = c.txtype;
        Console con;
        sorvane::output::WRITEPARFILES(con.ctx, r, {});

        // The names are split on blanks so that a 1-based column number from the reader can index
        // them.
        std::istringstream in(names);
        std::vector<std::string> cols;
        for (std::string w; in >> w;) cols.push_back(w);

        kalvor::CONTROL_SETTINGS s;
        s.IGRAV = 4;
        kalvor::DRIVER_TABLES tables;
        kalvor::OBS_DATA obs;
        kalvor::parameter_file::ParFileResult par;
        common::fio::RecordSource data;
        auto src = common::fio::RecordSource::openOld(dir / "survey_MOM.PAR");
        ASSERT_TRUE(src);
        kalvor::parameter_file::READ_PAR_FILE(*src, "survey_MOM.PAR", dir.path().string(), s, tables, obs, par, data,
                                              con.ctx);
        // The file lists NCH as -M; the reader gives the positive moment count.
        const int M = int(c.moments.size());
        EXPECT_EQ(s.NCH, M);
        EXPECT_EQ(par.ISDCOL, 1);
        EXPECT_EQ(par.ITX, c.txtype);
        for (int k = 1; k <= M; ++k) {
            // JCH(k) is a 1-based column number, hence the minus one; the error columns are the
            // last M entries of ECH, each the moment name with E appended.
            EXPECT_EQ(cols[std::size_t(tables.JCH(k) - 1)], c.moments[std::size_t(k - 1)]);
            EXPECT_EQ(cols[std::size_t(tables.ECH(par.NUMID - M + k) - 1)], c.moments[std::size_t(k - 1)] + "E");
        }
        std::string rec;
        // The data source returned by the reader is positioned at the first record of
        // survey_MOM.XYZ.
        ASSERT_EQ(data.read(rec), common::fio::Ok);
        EXPECT_EQ(rec, "/ header");
    }
}
