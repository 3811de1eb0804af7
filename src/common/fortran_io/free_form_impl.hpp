/*
 * Turns a pack of output items into an array of detail::OutItem, one per item through makeOut, and
 * passes it to the non-template line builders. An empty pack builds no line: freeLine gives an
 * empty string and freeLineInto clears out, rather than writing the single leading blank.
 */
#pragma once
// Implementation detail; include the public header instead.
#include <array>

#include "common/fortran_io/out_item.hpp"

namespace common::fio {
namespace detail {
std::string freeLineOf(const OutItem* items, std::size_t count);
void freeLineInto(std::string& out, const OutItem* items, std::size_t count);
}

template <class... T>
std::string freeLine(const T&... items) {
    if constexpr (sizeof...(T) == 0) {
        return std::string();
    } else {
        const std::array<detail::OutItem, sizeof...(T)> a{detail::makeOut(items)...};
        return detail::freeLineOf(a.data(), a.size());
    }
}

template <class... T>
void freeLineInto(std::string& out, const T&... items) {
    if constexpr (sizeof...(T) == 0) {
        out.clear();
    } else {
        const std::array<detail::OutItem, sizeof...(T)> a{detail::makeOut(items)...};
        detail::freeLineInto(out, a.data(), a.size());
    }
}

}  // namespace common::fio
