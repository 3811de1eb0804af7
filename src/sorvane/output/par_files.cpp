#include "sorvane/output/par_files.hpp"

#include <filesystem>

#include "common/fortran_io/edit_format.hpp"
#include "common/fortran_io/free_form.hpp"
#include "common/text/console_lines.hpp"
#include "common/text/file_names.hpp"
#include "sorvane/output/input_clash.hpp"

namespace sorvane::output {

using common::fio::formatLine;
using common::fio::freeLine;

namespace {

// Writes the records to path, through out (its working file, or the file in place). A path
// that is an input file stops the run (the message names that input); a file that cannot be
// opened is reported and the run goes on without it (false). One that was opened but cannot
// be written whole (a full disk) is removed, as a cut parameter file would send kalvor to the
// wrong columns or none, and stops the run. created is path once the whole file was written.
bool write_file(common::IoContext& ctx, const std::string& path, const std::vector<std::string>& records,
                const std::vector<std::string>& inputs, std::string& created, common::PublishedFileSink& out) {
    refuse_clash(ctx, PAR_FILE_REFUSAL, path, inputs);
    if (!out.open(common::published_file(path))) {
        // Named as opened: the working file, where it was that one.
        common::text::sayAll(ctx, {std::string(PAR_FILE_REFUSAL) + out.file().written(),
                                   "Continue without writing a PAR file ...", ""});
        return false;
    }
    for (const auto& rec : records) out.line(rec);
    if (!out.close()) {
        const bool inPlace = out.file().inPlace();
        out.discard();
        std::error_code ec;
        if (inPlace) std::filesystem::remove(path, ec);
        stop_write_failed(ctx, path);
    }
    created = path;
    return true;
}

}  // namespace

std::vector<std::string> mom_par_records(const PAR_FILE_REQUEST& r) {
    std::vector<std::string> rec{"#KALV#", freeLine(common::text::GETFILENAME(r.XYZFILE))};
    const int m = r.MODE;
    const bool x = m == 1 || m == -1 || m == 12;
    const bool xz = m == 3 || m == -3 || m == 32;
    int M = 1;
    if (m == 0) {
        // The total field: RLT in column 4 and its error RLTE after LINE, DEM and the count.
        rec.insert(rec.end(), {" 8   ! NVAR", "-1   ! NCH", " 4 RLT"});
    } else if (x) {
        rec.insert(rec.end(), {" 8   ! NVAR", "-1   ! NCH", " 4 RLX"});
    } else if (xz && r.NCMPT == 3) {
        M = 3;
        rec.insert(rec.end(), {"10   ! NVAR", freeLine(-3), " 4 RLX", " 5 RLY", formatLine("(I3,A)", 6, " RLZ")});
    } else if (xz) {
        M = 2;
        rec.insert(rec.end(), {" 9   ! NVAR", freeLine(-2), " 4 RLX", formatLine("(I3,A)", 5, " RLZ")});
    } else {
        rec.insert(rec.end(), {" 8   ! NVAR", "-1   ! NCH", " 4 RLZ"});
    }
    const int K0 = 3 + M;
    const char* const tx[3] = {r.ITXTYPE == 3 ? " VDX" : " CLX", r.ITXTYPE == 3 ? " VDY" : " CLY",
                               r.ITXTYPE == 3 ? " VDZ" : " CLZ"};
    for (int k = 0; k < 3; ++k) rec.push_back(formatLine("(I2,A)", K0 + 1 + k, tx[k]));
    rec.push_back(formatLine("(I2,A)", K0 + 4, " LINE"));
    if (m == 0) {
        rec.push_back(formatLine("(I2,A)", K0 + 7, " RLTE"));
    } else if (x) {
        rec.push_back(formatLine("(I2,A)", K0 + 7, " RLXE"));
    } else if (xz) {
        rec.push_back(formatLine("(I2,A)", K0 + M + 6, " RLXE"));
        if (M == 3) rec.push_back(formatLine("(I2,A)", K0 + M + 7, " RLYE"));
        rec.push_back(formatLine("(I2,A)", K0 + 2 * M + 5, " RLZE"));
    } else {
        rec.push_back(formatLine("(I2,A)", K0 + 7, " RLZE"));
    }
    return rec;
}

std::vector<std::string> tem_par_records(const PAR_FILE_REQUEST& r) {
    const bool x = r.MODE == 1 || r.MODE == -1 || r.MODE == 12;
    return {"#KALV#",
            freeLine(common::text::GETFILENAME(r.XYZFILE)),
            freeLine(8),
            freeLine(x ? "4 RLX" : "4 RLZ"),
            freeLine("5 TXX"),
            freeLine("6 TXY"),
            freeLine("7 TXZ"),
            freeLine("8 LINE")};
}

std::string par_file_name(const PAR_FILE_REQUEST& r) {
    if (r.VIEWERLAUNCH) return mom_par_file_name(r.PARFILE);
    if (r.TEMPARSELECT) return tem_par_file_name(r.PARFILE, r.IDOT);
    return std::string();
}

std::string WRITEPARFILES(common::IoContext& ctx, const PAR_FILE_REQUEST& r, const std::vector<std::string>& inputs) {
    common::PublishedFileSink out;
    const std::string created = WRITEPARFILES(ctx, r, inputs, out);
    if (!out.publish()) stop_unpublished(ctx, "Error writing " + created, out);
    return created;
}

std::string WRITEPARFILES(common::IoContext& ctx, const PAR_FILE_REQUEST& r, const std::vector<std::string>& inputs,
                          common::PublishedFileSink& out) {
    std::string created;
    if (r.VIEWERLAUNCH) {
        const std::string MOMPARFILE = par_file_name(r);
        std::vector<std::string> rec = mom_par_records(r);
        rec.push_back("");
        const std::string& d = r.RUNDATE;
        rec.push_back(freeLine("! Kalv PAR file created by Sorvane on " + d.substr(0, 4) + "-" + d.substr(4, 2) + "-" +
                               d.substr(6, 2) + " (yr-mo-dy)"));
        if (!write_file(ctx, MOMPARFILE, rec, inputs, created, out)) return created;
        common::text::sayAll(ctx, {"", "Successfully written the Kalv PAR file: " + common::text::GETFILENAME(MOMPARFILE), ""});
    } else if (r.TEMPARSELECT) {
        // The folder and the name up to its first "." (the stem of a name with two dots
        // ends at its first one).
        write_file(ctx, par_file_name(r), tem_par_records(r), inputs, created, out);
    }
    return created;
}

}  // namespace sorvane::output
