#include "kalvor/model_file/isort.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/fortran_io/edit_format.hpp"

namespace kalvor::model_file {

namespace {

// The exchange sort pass by pass, as defined; used only when a key is not a number,
// since then no comparison sort reproduces its partial order. Returns the pass count
// when the limit was reached, else 0.
int exchange_passes(std::span<const double> Y, common::Array1<int>& IY) {
    const int N = int(Y.size());
    if (N - 1 < 1) return 0;
    int pass = 0;
    while (true) {
        ++pass;
        int exchanges = 0;
        for (int i = 1; i <= N - 1; ++i) {
            if (Y[IY(i) - 1] >= Y[IY(i + 1) - 1]) continue;
            std::swap(IY(i), IY(i + 1));
            ++exchanges;
        }
        if (exchanges == 0) return 0;
        if (pass >= N + 1) return pass;
    }
}

}  // namespace

int ISORT(std::span<const double> Y, common::Array1<int>& IY, common::IoContext& ctx) {
    const int N = int(Y.size());
    IY.resize(N);
    for (int i = 1; i <= N; ++i) IY(i) = i;
    const bool anyNaN = std::any_of(Y.begin(), Y.end(), [](double y) { return std::isnan(y); });
    if (!anyNaN) {
        // Without a NaN the exchange sort is a stable sort by descending key that
        // finishes within N passes: the same permutation in O(N log N).
        std::stable_sort(IY.begin(), IY.end(), [&](int a, int b) { return Y[a - 1] > Y[b - 1]; });
        return 0;
    }
    const int passes = exchange_passes(Y, IY);
    if (passes == 0) return 0;
    const std::string msg =
        common::fio::formatLine("(\" ***\",I6,\" CYCLES INSUFFICIENT: SUBR. ISORT ***\")", passes);
    for (common::LineSink* sink : {&ctx.log, &ctx.console}) {
        sink->line("");
        sink->line("");
        sink->line(msg);
    }
    return 1;
}

}  // namespace kalvor::model_file
