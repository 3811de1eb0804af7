#include "kalvor/driver/factor_pairing.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "common/fortran_io/fio.hpp"
#include "kalvor/driver/output.hpp"
#include "kalvor/driver/output_files.hpp"
#include "kalvor/inversion/cell_pointers.hpp"
#include "kalvor/model_file/write_mod.hpp"
#include "kalvor/utilities/utilities.hpp"

namespace kalvor::driver {

namespace {

using common::fio::freeLine;
using Mode = common::fio::RecordSource::Mode;

// The stop for a factor file that cannot be opened, emptied or moved: file names the file the
// run could not open (the working file where it was that one).
[[noreturn]] void open_error(common::IoContext& io, const std::string& file) {
    const Lines lines = {freeLine(" "), freeLine("**** Error opening output file: STOP called ****"),
                         freeLine("file = \"" + file + "\"")};
    common::fatalStop(io, lines, lines);
}

[[noreturn]] void open_error(const RUN_STATE& st, common::IoContext& io) {
    open_error(io, inversion::factor_file_name(st.s.OUTPFILE));
}

// Whether a new file can be made at name (no link): its folder may be written.
bool folder_takes_new_files(const std::string& name) {
    const std::string folder = std::filesystem::path(name).parent_path().string();
    return ::access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) == 0;
}

// The line that names the working file which keeps a whole new file that was not published.
std::string kept_line(const PUBLISHED_FILE& f) { return freeLine("     " + common::kept_working_file_text(f)); }

// The run's factors are in the published file: they were published with their model, and no
// calculation has started since.
bool factors_published(const RUN_STATE& st) {
    return st.d.publishedCalc > 0 && st.d.publishedCalc == st.d.factorCalc && st.f.factorOut;
}

// Writes out what the run's factor file holds before it is renamed.
void flush_factors(RUN_STATE& st, common::IoContext& io) {
    if (!st.f.factorOut->flush())
        utilities::write_error(io, st.f.factorOut->name(), model_file::WRITE_MOD_STOP);
}

// The published factor file stops holding any factors: the run's own, which its derivative
// passes may still read, go back to the working file; others are emptied. False when they
// cannot be (the file is then as it was). A factor file copied in is emptied where it is: the
// run's factors are in its working file throughout. One written in place (a device, a folder
// that takes no working file) is the run's own while it is open: the end of the run empties it.
// *moved, where given, tells whether the run's own factors went back to the working file.
bool withdraw_factors(RUN_STATE& st, common::IoContext& io, bool* moved = nullptr) {
    const PUBLISHED_FILE& f = st.d.factorFile;
    if (f.name.empty()) return true;
    if (f.inPlace() && st.f.factorOut) {
        // kept for the run's derivative passes
    } else if (!f.copiedIn && factors_published(st)) {
        flush_factors(st, io);
        if (!common::withdraw_to_working_file(f)) return false;
        st.f.factorOut->relocate(f.working);
        if (moved) *moved = true;
    } else if (!common::empty_regular_file(f.target, false)) {
        return false;
    }
    st.d.publishedCalc = 0;
    return true;
}

// The factors set aside for a save whose model could not be published go back beside the older
// model, whose own they are. Left aside (the model then without factors) where they cannot.
void restore_factors(RUN_STATE& st, int publishedCalc) {
    const PUBLISHED_FILE& f = st.d.factorFile;
    if (!st.f.factorOut || !common::publish_working_file(f)) return;
    st.f.factorOut->relocate(f.target);
    st.d.publishedCalc = publishedCalc;
}

// The run's factors, committed, go beside the model just published, which is their calculation's.
void publish_factors(RUN_STATE& st, common::IoContext& io) {
    const PUBLISHED_FILE& f = st.d.factorFile;
    if (f.copiedIn && st.f.factorOut) {
        if (!common::copy_working_file_in(f)) {
            // Part of a copy would stand beside the model: the file is emptied, and the factors
            // stay whole in their working file.
            common::empty_regular_file(f.target, false);
            st.d.factorsKept = true;
            utilities::stop_run(io, {freeLine("**** Error writing ", f.name), kept_line(f)}, model_file::WRITE_MOD_STOP);
        }
    } else if (!f.inPlace() && st.f.factorOut) {
        if (!common::publish_working_file(f)) {
            // The model is published with no factor record beside it (the older ones were
            // emptied or moved away before it); its factors stay in their working file.
            st.d.factorsKept = true;
            utilities::stop_run(io, {freeLine("**** Error writing ", f.name), kept_line(f)}, model_file::WRITE_MOD_STOP);
        }
        st.f.factorOut->relocate(f.target);
    }
    st.d.publishedCalc = st.d.factorCalc;
}

}  // namespace

bool open_output_model(RUN_STATE& st) {
    const PUBLISHED_FILE& f = st.d.modelFile;
    if (f.inPlace()) {
        // A model written in place that is not there yet is made by the first save, so that a
        // run that stops before leaves none; where it could not be made, the open says so now.
        struct stat info {};
        if (::stat(f.name.c_str(), &info) != 0 && errno == ENOENT && folder_takes_new_files(f.target)) {
            st.f.outModel = common::fio::RecordSource();
            st.f.outModel.relocate(f.name);
            st.f.outModel.setName(f.name);
            return true;
        }
        auto out = common::fio::RecordSource::openForWrite(f.name, Mode::Unknown);
        if (!out) return false;
        st.f.outModel = std::move(*out);
        return true;
    }
    // The working file is made at the first save, once every input is known not to be it.
    auto old = common::fio::RecordSource::openOld(f.target);
    st.f.outModel = old ? std::move(*old) : common::fio::RecordSource();
    st.f.outModel.relocateToWorkingFile(f.working, f.attributes());
    st.f.outModel.setName(f.name);
    return true;
}

void open_output_factor_file(RUN_STATE& st, common::IoContext& io) {
    st.f.factorOut.reset();
    const PUBLISHED_FILE& f = st.d.factorFile;
    // The working file is made anew, emptied (what stood at its name removed). That of a file
    // copied in is private: the file it stands beside keeps its own owner and permissions.
    const common::FILE_ATTRIBUTES attrs = f.copiedIn ? common::FILE_ATTRIBUTES{0600} : f.attributes();
    auto opened = f.inPlace() ? common::fio::RecordSource::openForWriteStreamed(f.name, Mode::Replace)
                              : common::fio::RecordSource::createWorkingStreamed(f.working, attrs);
    if (!opened) open_error(io, f.written());
    opened->setName(f.name);
    st.f.factorOut = std::move(*opened);
    st.d.factorFileOpened = true;
}

void start_factor_calculation(RUN_STATE& st, common::IoContext& io) {
    DRIVER_VALUES& d = st.d;
    d.modelCalc = ++d.fwdCalcs;
    if (!(d.par.ITX < 2 && st.s.ILINEAR == 0 && st.f.factorOut)) return;
    open_output_factor_file(st, io);
    d.factorCalc = d.fwdCalcs;
}

void model_updated(RUN_STATE& st) { st.d.modelCalc = 0; }

void model_reloaded(RUN_STATE& st) { st.d.modelCalc = std::max(st.d.writtenCalc, 0); }

void write_output_model(RUN_STATE& st, common::IoContext& io, double C, double FGF) {
    DRIVER_VALUES& d = st.d;
    const int m = d.modelCalc;
    const int published = d.publishedCalc;
    const bool ownFactors = m > 0 && m == d.factorCalc && published != m;
    // Factors of another model are set aside before the model is published. Where they cannot
    // be, the pair on disk stays as it was. A model written in place is published by its save
    // itself, so they go first; otherwise the new model is then whole in its working file.
    const bool setAside = published != 0 && published != m;
    bool moved = false;
    const auto set_aside = [&] {
        if (withdraw_factors(st, io, &moved)) return;
        const Lines line = {
            freeLine("**** Error setting aside the factor file of the older model: ", d.factorFile.name)};
        if (d.modelFile.inPlace()) utilities::stop_run(io, line, model_file::WRITE_MOD_STOP);
        d.modelKept = true;
        utilities::stop_run(io, {line[0], kept_line(d.modelFile)}, model_file::WRITE_MOD_STOP);
    };
    if (setAside && d.modelFile.inPlace()) set_aside();
    // The save itself goes to the model's working file: a stop in it changes neither file.
    d.modelSaved = true;
    call_hook(st.hooks.WRITE_MOD, "WRITE_MOD", C, FGF);
    // The model's own factors go beside it: they are whole on disk before either file changes
    // (written out, put on disk and closed, each step checked). Where they cannot be put there
    // (a failed write, sync or close), they are no factors: the model is published all the
    // same, with no factor record beside it, and the run stops.
    const bool factorsWhole = !ownFactors || d.factorFile.inPlace() || st.f.factorOut->commit();
    if (!factorsWhole) d.factorCalc = 0;
    if (setAside && !d.modelFile.inPlace()) set_aside();
    if (!common::publish_working_file(d.modelFile)) {
        d.modelKept = true;
        // The older model stays, with its own factors where they were moved aside for this save.
        if (moved) restore_factors(st, published);
        model_file::model_write_error(io, d.modelFile.name, {kept_line(d.modelFile)});
    }
    d.writtenCalc = m;
    if (!factorsWhole)
        utilities::stop_run(io,
                            {freeLine("**** Error writing ", d.factorFile.name),
                             freeLine("     The new model is published with no factors beside it: ", d.modelFile.name)},
                            model_file::WRITE_MOD_STOP);
    if (ownFactors) publish_factors(st, io);
}

void settle_factor_file(RUN_STATE& st, common::IoContext& io, bool stopping) {
    DRIVER_VALUES& d = st.d;
    // The published factor file ends holding the factors of the model in the output model file
    // or no factor record. A run that opened its factor file leaves it emptied (created when
    // absent) unless the run's factors are the written model's; one that never opened it
    // emptied it at its first save, when it saved a model, and otherwise left it as it was.
    if (!d.factorFileOpened || (d.factorCalc > 0 && d.factorCalc == d.writtenCalc)) return;
    const PUBLISHED_FILE& f = st.d.factorFile;
    if (f.name.empty()) return;  // the run stopped before it named its outputs
    bool done = true;
    try {
        // The run's own factors, if published, go back to its working file; the file is then
        // emptied, or created with the permissions, owner and group of the published file it
        // stands in for.
        done = (!factors_published(st) || withdraw_factors(st, io)) &&
               common::empty_regular_file(f.target, true, f.attributes());
    } catch (...) {
        if (!stopping) throw;
        done = false;
    }
    if (done) d.publishedCalc = 0;
    // A run that is stopping goes on stopping, emptied or not.
    if (!done && !stopping) open_error(st, io);
}

void drop_working_files(RUN_STATE& st, bool ended) {
    // Closed first, so that nothing writes them again (a model save that failed is written out
    // at its close, in vain).
    st.f.outModel.close();
    if (st.f.factorOut) st.f.factorOut->close();
    remove_working_files(st, (ended || st.d.modelSaved) && !st.d.modelKept,
                         (ended || st.d.factorFileOpened) && !st.d.factorsKept);
}

}  // namespace kalvor::driver
