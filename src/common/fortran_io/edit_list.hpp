#pragma once
// Implementation detail of the edit-list writer and reader: an edit list parsed into a
// flat list of descriptors (groups as matching open/close entries).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace common::fio::detail {

enum class K : uint8_t { Open, Close, Lit, X, Slash, A, I, F, E, D, ES };

struct Node {
    K kind;
    int rep = 1;
    int w = -1;  // A without width: -1
    int d = 0;
    int m = -1;  // Iw.m; -1 when absent
    std::size_t lit = 0, litLen = 0;
    std::size_t match = 0;  // Open: its Close; Close: its Open
};

struct Format {
    std::vector<Node> nodes;
    std::string lits;
    std::size_t reversion = 0;  // where the edit list starts again when items remain
};

// The parsed edit list of this text (parsed once per distinct text; throws
// FormatError on a malformed list).
const Format& lookupEditList(std::string_view text);

}  // namespace common::fio::detail
