/*
 * SETDATAMASKS pairs up the entries of the three station arrays that describe the same station,
 * and writes that pairing into MASK. It counts the present components first: with none it gives an
 * empty 3 x 0 mask, and with one it gives an identity mask. Otherwise each present array is sorted
 * once for membership tests. An entry is kept when its value occurs in every other present array.
 * Kept entries are then paired by value, led by the first present component. Last, every entry
 * that was not kept is set to NaN. The two helpers in the anonymous namespace exist only to serve
 * this membership test.
 */
#include "pelgrin/tem_file/station_masks.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <vector>

#include "pelgrin/tem_file/reader_text.hpp"

namespace pelgrin::tem_file {

namespace {

// Sorted station values of one array, NaN left out; -0.0 and 0.0 compare equal.
std::vector<double> sorted_values(const common::Array1<double>& a) {
    // The copy is sorted so that occurs can use a binary search; NaN values are dropped because
    // they have no place in an ordering.
    std::vector<double> v;
    v.reserve(std::size_t(a.size()));
    for (double x : a)
        if (!std::isnan(x)) v.push_back(x);
    std::sort(v.begin(), v.end());
    return v;
}

// The sorted vector must come from sorted_values. A NaN station is never found, even in an array
// that holds NaN.
bool occurs(const std::vector<double>& sorted, double x) {
    return !std::isnan(x) && std::binary_search(sorted.begin(), sorted.end(), x);
}

}  // namespace

void SETDATAMASKS(bool XPRESENT, bool YPRESENT, bool ZPRESENT, common::Array1<double>& STNX,
                  common::Array1<double>& STNY, common::Array1<double>& STNZ,
                  common::Array2<int>& MASK) {
    // Any previous contents of MASK are discarded before it is sized again.
    MASK.release();
    common::Array1<double>* stn[3] = {&STNX, &STNY, &STNZ};
    const bool present[3] = {XPRESENT, YPRESENT, ZPRESENT};
    int npresent = 0;
    for (bool p : present) npresent += p;
    // No component is present: the mask has three rows and no columns, and the station arrays are
    // left untouched.
    if (npresent == 0) {
        MASK.resize(3, 0);
        return;
    }

    // One component is present: column i holds i in that component's row and 0 elsewhere, and no
    // entry becomes NaN. For example, only Z with 4 entries gives row 3 = 1, 2, 3, 4.
    if (npresent == 1) {
        const int c = present[0] ? 0 : (present[1] ? 1 : 2);
        const std::ptrdiff_t n = stn[c]->size();
        MASK.resize(3, n, 0);
        for (std::ptrdiff_t i = 1; i <= n; ++i) MASK(c + 1, i) = int(i);
        return;
    }

    // Retained entries: the station value occurs in every other present component.
    std::vector<double> sorted[3];
    // Sorting once keeps each later test at a logarithmic cost. Example: X = {1, 2, 3} and Y = {2,
    // 3, 4} retain X indices 2 and 3 and Y indices 1 and 2.
    for (int c = 0; c < 3; ++c)
        if (present[c]) sorted[c] = sorted_values(*stn[c]);
    std::vector<int> retained[3];
    for (int c = 0; c < 3; ++c) {
        if (!present[c]) continue;
        for (std::ptrdiff_t i = 1; i <= stn[c]->size(); ++i) {
            const double x = (*stn[c])(i);
            // A NaN entry is never retained, so it is also set to NaN again at the end.
            bool keep = !std::isnan(x);
            for (int o = 0; o < 3 && keep; ++o)
                if (o != c && present[o]) keep = occurs(sorted[o], x);
            if (keep) retained[c].push_back(int(i));
        }
    }

    // Pairing by value: the retained entries of every other component, per station value, in
    // order of occurrence; each is used once.
    const int first = present[0] ? 0 : 1;
    // For each non-leading component, byValue lists the retained indices per station value in
    // order of occurrence. used counts how many of those indices are already paired. The double
    // keys compare with <, so -0.0 and 0.0 share a key.
    std::map<double, std::vector<int>> byValue[3];
    std::map<double, std::size_t> used[3];
    for (int c = 0; c < 3; ++c)
        if (present[c] && c != first)
            for (int i : retained[c]) byValue[c][(*stn[c])(i)].push_back(i);

    std::vector<std::array<int, 3>> columns;
    // The leading component's retained entries are walked in order, which fixes the column order.
    for (int i : retained[first]) {
        const double x = (*stn[first])(i);
        std::array<int, 3> col = {0, 0, 0};
        col[std::size_t(first)] = i;
        bool complete = true;
        for (int c = 0; c < 3 && complete; ++c) {
            if (!present[c] || c == first) continue;
            auto it = byValue[c].find(x);
            // operator[] creates a zero count the first time a value is asked for.
            std::size_t& next = used[c][x];
            // Example: X holds the value 5 twice and Y holds it once. The first X entry takes the
            // Y entry; for the second, next = 1 is not below size 1, so it gets no column.
            if (it == byValue[c].end() || next >= it->second.size()) {
                complete = false;
                break;
            }
            col[std::size_t(c)] = it->second[next];
        }
        if (!complete) continue;
        // The counters advance only after every component has matched, so a partial match uses up
        // nothing.
        for (int c = 0; c < 3; ++c)
            if (present[c] && c != first) ++used[c][x];
        columns.push_back(col);
    }
    // Columns are written 1-based. With X = {1, 2, 3} and Y = {2, 3, 4} they are (2, 1, 0) and (3,
    // 2, 0).
    MASK.resize(3, std::ptrdiff_t(columns.size()), 0);
    for (std::size_t k = 0; k < columns.size(); ++k)
        for (int r = 0; r < 3; ++r) MASK(r + 1, std::ptrdiff_t(k) + 1) = columns[k][std::size_t(r)];

    // Entries that are not retained become missing.
    for (int c = 0; c < 3; ++c) {
        if (!present[c]) continue;
        // keep is indexed from 1 like the arrays, so slot 0 is never used.
        std::vector<char> keep(std::size_t(stn[c]->size()) + 1, 0);
        for (int i : retained[c]) keep[std::size_t(i)] = 1;
        // Only entries that were not retained become NaN. An entry that was retained but left
        // unpaired, because its value occurs more often in its own component, keeps its value and
        // stands in no column.
        for (std::ptrdiff_t i = 1; i <= stn[c]->size(); ++i)
            if (!keep[std::size_t(i)]) (*stn[c])(i) = txt::SETNAN();
    }
}

}  // namespace pelgrin::tem_file
