#include "pelgrin/driver/station_moments.hpp"

#include <unordered_map>

#include "common/fortran_io/fio.hpp"
#include "common/text/missing_value.hpp"
#include "pelgrin/moments/moments.hpp"
#include "pelgrin/output/console_lines.hpp"

namespace pelgrin::driver {

namespace fio = common::fio;
using common::Array1;
using common::Array2;

namespace {

// Component column (1..3) of an averaged reading from the first character of its name.
int component_column(const std::string& name) {
    if (name.empty()) return 0;
    switch (name[0]) {
        case 'X': case 'U': return 1;
        case 'Y': case 'V': return 2;
        case 'Z': case 'A': return 3;
        default: return 0;
    }
}

}  // namespace

void STATION_MOMENTS(common::IoContext& ctx, const tem_file::ReaderState& st, const COMPONENT_BLOCK& b,
                     const Array2<int>& MASKSTN, const Array1<double>& STNS, bool UTEM_YN,
                     const Array1<double>& AVGRAWRESLIMEPS, const Array1<std::string>& AVGCOMPONENT,
                     const Array1<double>& AVGSTATION, Array1<double>& MOMX, Array1<double>& MOMY,
                     Array1<double>& MOMZ, Array2<double>& FINALEPS, Array1<double>& FINALSTN,
                     Array1<double>& FINALRESLIMEPS, Array1<std::string>& FINALCOMPONENT,
                     Array1<double>& FINALSTATION, int& NSTATIONSOUT) {
    const int NROW = int(STNS.size());
    const int NCHN = st.header.channels.NCHN;
    Array1<double>* mom[3] = {&MOMX, &MOMY, &MOMZ};
    for (int c = 1; c <= 3; ++c) {
        if (b.present(c)) mom[c - 1]->resize(NROW, common::text::SETNAN());
        else mom[c - 1]->release();
    }

    // Moments; irow(c) ends as the block row of the last output row (the record count
    // when there is no row, 0 for an absent component).
    int irow[3] = {b.NRECX, b.NRECY, b.NRECZ};
    for (int c = 1; c <= 3; ++c)
        if (!b.present(c)) irow[c - 1] = 0;
    Array1<int> VALID(NCHN);
    Array1<double> DAT(NCHN);
    bool anyValid = false;  // a channel reading of some row and component to convert
    for (int I = 1; I <= NROW; ++I) {
        for (int c = 1; c <= 3; ++c)
            if (b.present(c)) irow[c - 1] = MASKSTN(c, I);
        for (int c = 1; c <= 3; ++c) {
            if (!b.present(c)) continue;
            const int r = irow[c - 1];
            for (int m = 1; m <= NCHN; ++m) {
                VALID(m) = b.maskchn(c)(r, m);
                DAT(m) = b.dat(c)(r, m);
                if (VALID(m) > 0) anyValid = true;
            }
            (*mom[c - 1])(I) = moments::MOMENTS(ctx, VALID, DAT, I, st.header.channels.CHNTIMES,
                                                st.header.channels.CHNWDTHS, st.survey.TIMEPOWER);
        }
    }

    // Without a single valid reading every row would be a moment of 0 with an error of 0:
    // a file that looks converted and holds no data.
    if (NROW > 0 && !anyValid)
        console::stopWith(ctx, {"", ">>>>> ERROR (Pelgrin): No valid channel reading to convert: every reading of",
                                "      the channels used is missing (\"*\", not a number or not finite).",
                                "      The moment data file is not written.", "", "Leaving now...", ""});

    // Component check on the block rows of the last output row.
    const int IX = irow[0], IY = irow[1], IZ = irow[2];
    bool same = true;
    if (IX > 0 && IY > 0) same = IX == IY;
    if (IX > 0 && IZ > 0 && IX != IZ) same = false;
    if (IY > 0 && IZ > 0 && IY != IZ) same = false;
    if (!same) {
        console::say(ctx, ">>>>> WARNING : component counts are different.");
        console::say(ctx, "");
    }

    constexpr double UTEMFACTOR = 0.1;
    if (UTEM_YN) {
        for (int c = 1; c <= 3; ++c)
            for (double& v : *mom[c - 1]) v *= UTEMFACTOR;
        ctx.console.line(fio::freeLine(" info: UTEM factor:", UTEMFACTOR));
    }

    FINALRESLIMEPS = AVGRAWRESLIMEPS;
    FINALCOMPONENT = AVGCOMPONENT;
    FINALSTATION = AVGSTATION;
    if (UTEM_YN)
        for (double& v : FINALRESLIMEPS) v *= UTEMFACTOR;

    // Errors per row: the averaged reading of the row's station and component with the
    // largest group number, found through a map keyed on the exact station value.
    std::unordered_map<double, int> lastGroup[3];
    for (int K = 1; K <= FINALSTATION.size(); ++K) {
        const int c = component_column(FINALCOMPONENT(K));
        const double s = FINALSTATION(K);
        if (c == 0 || s != s) continue;  // a NaN station never matches
        lastGroup[c - 1][s] = K;
    }
    // Every output row needs its error row.
    if (FINALEPS.size1() < NROW || FINALEPS.size2() < 3) {
        Array2<double> grown(std::max<std::ptrdiff_t>(NROW, FINALEPS.size1()), 3, 0.0);
        for (std::ptrdiff_t i = 1; i <= FINALEPS.size1(); ++i)
            for (std::ptrdiff_t c = 1; c <= std::min<std::ptrdiff_t>(3, FINALEPS.size2()); ++c)
                grown(i, c) = FINALEPS(i, c);
        FINALEPS = std::move(grown);
    }
    if (FINALSTN.size() < NROW) {
        Array1<double> grown(NROW, 0.0);
        for (std::ptrdiff_t i = 1; i <= FINALSTN.size(); ++i) grown(i) = FINALSTN(i);
        FINALSTN = std::move(grown);
    }
    for (int J = 1; J <= NROW; ++J) {
        int latest = 0;
        for (int c = 1; c <= 3; ++c) {
            const auto it = lastGroup[c - 1].find(STNS(J));
            if (it == lastGroup[c - 1].end()) continue;
            const int K = it->second;
            FINALEPS(J, c) = double(st.ERRFACTOR(c)) * FINALRESLIMEPS(K);
            latest = std::max(latest, K);
        }
        if (latest > 0) FINALSTN(J) = FINALSTATION(latest);
    }

    NSTATIONSOUT = NROW;
}

}  // namespace pelgrin::driver
