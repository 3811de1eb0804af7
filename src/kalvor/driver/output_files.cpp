/*
 * Names the output model and its factor file and lists their names and working names so that other
 * files can be compared against them. It also stops the run before anything is written when a
 * working name is too long or blocked, and removes working files on request. Every function reads
 * st.d.modelFile and st.d.factorFile, which name_published_files fills, so the others follow it.
 */
#include "kalvor/driver/output_files.hpp"

#include <algorithm>

#include "common/fortran_io/fio.hpp"
#include "kalvor/driver/run_frame.hpp"
#include "kalvor/inversion/cell_pointers.hpp"

namespace kalvor::driver {

void name_published_files(RUN_STATE& st) {
    st.d.modelFile = common::published_file(file_path(st.s.OUTPFILE));
    // The factor file's name comes from OUTPFILE through inversion::factor_file_name, and each
    // name is resolved by file_path before it becomes a PUBLISHED_FILE.
    st.d.factorFile = common::published_file(file_path(inversion::factor_file_name(st.s.OUTPFILE)));
    // A regular factor file written in place (other hard links, another user's file, a shared
    // folder) gets a working file all the same: the run keeps its factors there, and copies them
    // into the file only once their model is published, so that it never stands beside another.
    common::stage_in_place(st.d.factorFile);
}

Lines published_file_names(const RUN_STATE& st) {
    Lines names;
    // A file written in place adds only its name, and any other file adds its name followed by its
    // working name, so the list holds two to four entries.
    const auto add = [&names](const PUBLISHED_FILE& f) {
        names.push_back(f.name);
        if (!f.inPlace()) names.push_back(f.working);
    };
    add(st.d.modelFile);
    add(st.d.factorFile);
    return names;
}

Lines working_names(const RUN_STATE& st) {
    Lines names;
    for (const PUBLISHED_FILE* f : {&st.d.modelFile, &st.d.factorFile})
        if (!f->inPlace()) names.push_back(f->working);
    return names;
}

bool is_working_name(const RUN_STATE& st, const std::string& name) {
    const Lines names = working_names(st);
    return std::find(names.begin(), names.end(), name) != names.end();
}

void refuse_name_without_room(const RUN_STATE& st, common::IoContext& io) {
    const PUBLISHED_FILE& f = st.d.factorFile;
    // Only the factor file's flag is tested here; the output model's own working name is checked
    // by refuse_blocked_working_files.
    if (!f.noWorkingName) return;
    using common::fio::freeLine;
    stop_run(io, {freeLine("**** Output model file name is too long for the files written beside it: ", st.d.modelFile.name),
                  freeLine("     the working file of its factor file cannot exist: ",
                           f.target + std::string(common::WORKING_SUFFIX))});
}

std::string working_file_label(const PUBLISHED_FILE& f) {
    return f.working + " (the working file of " + f.name + ")";
}

void refuse_blocked_working_files(const RUN_STATE& st, common::IoContext& io) {
    for (const PUBLISHED_FILE* f : {&st.d.modelFile, &st.d.factorFile}) {
        // An empty problem string means the working name can be made, so that file is passed over.
        const std::string problem = common::working_name_problem(*f);
        if (problem.empty()) continue;
        using common::fio::freeLine;
        const std::string err = freeLine("**** Error opening output file: STOP called ****");
        common::fatalStop(io,
                          {freeLine(" "), err, freeLine("file = \"" + f->working + "\""),
                           freeLine("the working file of " + f->name + ": " + problem)},
                          {freeLine(" "), err});
    }
}

void remove_working_files(const RUN_STATE& st, bool model, bool factors) {
    if (model) common::remove_working_file(st.d.modelFile);
    if (factors) common::remove_working_file(st.d.factorFile);
}

}  // namespace kalvor::driver
