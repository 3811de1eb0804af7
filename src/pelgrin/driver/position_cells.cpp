#include "pelgrin/driver/position_cells.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/text/text_basics.hpp"

namespace pelgrin::driver {

namespace {

using common::text::trim_right;

bool neighbours(const READING_TABLE& t, const RUN_SETTINGS& s, bool byComponent, int64_t i, int64_t j) {
    return (!byComponent || trim_right(t.TMPCOMPONENT(j)) == trim_right(t.TMPCOMPONENT(i))) &&
           within_tolerances(t, s, i, j);
}

// The direct numbering of one run [a, b]: each unnumbered reading takes the next number and
// passes it on to the unnumbered later readings of the run that are its neighbours.
void scan_run(const READING_TABLE& t, const RUN_SETTINGS& s, bool byComponent, common::Array1<int32_t>& id,
              int64_t a, int64_t b, int32_t& next) {
    for (int64_t i = a; i <= b; ++i) {
        if (id(i) < 0) id(i) = ++next;
        for (int64_t j = i + 1; j <= b; ++j)
            if (id(j) < 0 && neighbours(t, s, byComponent, i, j)) id(j) = id(i);
    }
}

// A cell of one run: the component (0 when components are not compared) and the cell index
// along each axis.
struct CellKey {
    std::array<int64_t, 3> k{};
    int32_t comp = 0;
    bool operator==(const CellKey&) const = default;
    auto operator<=>(const CellKey&) const = default;
};

uint64_t hash_of(const CellKey& c) {
    uint64_t h = uint64_t(c.comp) * 0x9E3779B97F4A7C15ull;
    for (const int64_t v : c.k) h = (h ^ uint64_t(v)) * 0xBF58476D1CE4E5B9ull + 0x94D049BB133111EBull;
    return h ^ (h >> 31);
}

// The readings of one run grouped by cell, each cell's readings in reading order, with an
// open-addressing table from cell to its group.
class CellIndex {
public:
    struct Entry {
        CellKey key;
        int64_t reading;
    };

    void build(std::vector<Entry>& entries) {
        std::sort(entries.begin(), entries.end(), [](const Entry& x, const Entry& y) {
            return x.key < y.key || (x.key == y.key && x.reading < y.reading);
        });
        entries_ = &entries;
        std::size_t cap = 16;
        while (cap < 2 * entries.size()) cap *= 2;
        slots_.assign(cap, Slot{});
        mask_ = cap - 1;
        for (std::size_t p = 0; p < entries.size();) {
            std::size_t e = p + 1;
            while (e < entries.size() && entries[e].key == entries[p].key) ++e;
            std::size_t h = hash_of(entries[p].key) & mask_;
            while (slots_[h].used) h = (h + 1) & mask_;
            slots_[h] = Slot{entries[p].key, p, e, true};
            p = e;
        }
    }

    // The readings of a cell, in reading order (empty when the cell holds none).
    std::pair<const Entry*, const Entry*> cell(const CellKey& key) const {
        for (std::size_t h = hash_of(key) & mask_;; h = (h + 1) & mask_) {
            const Slot& s = slots_[h];
            if (!s.used) return {nullptr, nullptr};
            if (s.key == key) return {entries_->data() + s.begin, entries_->data() + s.end};
        }
    }

private:
    struct Slot {
        CellKey key;
        std::size_t begin = 0, end = 0;
        bool used = false;
    };
    const std::vector<Entry>* entries_ = nullptr;
    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
};

// Numbers the run [a, b] through its cells. False (nothing numbered) when the run holds an
// infinite coordinate or a tolerance is not a finite number of at least 0: such a run takes
// the direct scan.
bool number_run_by_cells(const READING_TABLE& t, const RUN_SETTINGS& s, bool byComponent, common::Array1<int32_t>& id,
                         int64_t a, int64_t b, int32_t& next) {
    const common::Array1<double>* axis[3] = {&t.TMPEAST, &t.TMPNORTH, &t.TMPLEVEL};
    const double tol[3] = {s.TOLE, s.TOLN, s.TOLRL};
    for (const double v : tol)
        if (!(std::isfinite(v) && v >= 0.0)) return false;

    // Cell width per axis: twice the tolerance, widened by 16 units in the last place of the
    // largest coordinate. A neighbour then lies less than half a width away even after the
    // rounding of the bounds (i's coordinate plus or minus the tolerance), and the rounding
    // of the quotients moves it by less than another half: its cell index differs by one at
    // most. With a tolerance of 0 the width is that rounding margin alone.
    double largest[3] = {0.0, 0.0, 0.0};
    for (int64_t r = a; r <= b; ++r)
        for (int x = 0; x < 3; ++x) {
            const double v = (*axis[x])(r);
            if (std::isinf(v)) return false;
            if (std::fabs(v) > largest[x]) largest[x] = std::fabs(v);
        }
    double width[3];
    for (int x = 0; x < 3; ++x) {
        const double ulp = std::nextafter(largest[x], std::numeric_limits<double>::infinity()) - largest[x];
        width[x] = 2.0 * tol[x] + 16.0 * ulp;
    }

    std::unordered_map<std::string_view, int32_t> components;
    std::vector<CellIndex::Entry> entries;
    entries.reserve(std::size_t(b - a + 1));
    std::vector<CellKey> keyOf(std::size_t(b - a + 1));
    std::vector<char> placed(std::size_t(b - a + 1), 0);
    int64_t lo[3] = {INT64_MAX, INT64_MAX, INT64_MAX}, hi[3] = {INT64_MIN, INT64_MIN, INT64_MIN};
    for (int64_t r = a; r <= b; ++r) {
        CellKey key;
        bool valid = true;
        for (int x = 0; x < 3; ++x) {
            const double v = (*axis[x])(r);
            if (std::isnan(v)) {
                valid = false;  // nobody's neighbour
                break;
            }
            key.k[std::size_t(x)] = int64_t(std::floor(v / width[x]));
        }
        if (!valid) continue;
        if (byComponent)
            key.comp = components.emplace(trim_right(t.TMPCOMPONENT(r)), int32_t(components.size())).first->second;
        for (int x = 0; x < 3; ++x) {
            lo[x] = std::min(lo[x], key.k[std::size_t(x)]);
            hi[x] = std::max(hi[x], key.k[std::size_t(x)]);
        }
        keyOf[std::size_t(r - a)] = key;
        placed[std::size_t(r - a)] = 1;
        entries.push_back({key, r});
    }
    CellIndex index;
    index.build(entries);

    // Adjacent cells are looked at only along axes that the run spreads over.
    std::vector<int> offsets[3];
    for (int x = 0; x < 3; ++x)
        offsets[x] = lo[x] < hi[x] ? std::vector<int>{-1, 0, 1} : std::vector<int>{0};

    for (int64_t j = a; j <= b; ++j) {
        if (id(j) >= 0) continue;
        int64_t best = j;  // the earliest neighbour found so far (j: none)
        if (placed[std::size_t(j - a)]) {
            const CellKey& kj = keyOf[std::size_t(j - a)];
            for (const int dx : offsets[0])
                for (const int dy : offsets[1])
                    for (const int dz : offsets[2]) {
                        CellKey key = kj;
                        key.k[0] += dx;
                        key.k[1] += dy;
                        key.k[2] += dz;
                        const auto [first, last] = index.cell(key);
                        for (const auto* e = first; e != last && e->reading < best; ++e)
                            if (within_tolerances(t, s, e->reading, j)) {
                                best = e->reading;
                                break;
                            }
                    }
        }
        id(j) = best < j ? id(best) : ++next;
    }
    return true;
}

// Calls f(a, b) for every run [a, b] of equal line index among readings 1 .. n, in order.
template <class F>
void for_each_run(const READING_TABLE& t, F f) {
    const int64_t n = t.DATAOUTPUTCOUNT;
    for (int64_t a = 1; a <= n;) {
        int64_t b = a;
        while (b < n && t.TMPLINEINDEX(b + 1) == t.TMPLINEINDEX(a)) ++b;
        f(a, b);
        a = b + 1;
    }
}

}  // namespace

void number_by_position_cells(const READING_TABLE& t, const RUN_SETTINGS& s, bool byComponent,
                              common::Array1<int32_t>& id) {
    int32_t next = 0;
    for_each_run(t, [&](int64_t a, int64_t b) {
        if (!number_run_by_cells(t, s, byComponent, id, a, b, next)) scan_run(t, s, byComponent, id, a, b, next);
    });
}

void number_by_scan(const READING_TABLE& t, const RUN_SETTINGS& s, bool byComponent, common::Array1<int32_t>& id) {
    int32_t next = 0;
    for_each_run(t, [&](int64_t a, int64_t b) { scan_run(t, s, byComponent, id, a, b, next); });
}

}  // namespace pelgrin::driver
