#pragma once
// Implementation detail; include the public header instead.
#include <array>

#include "common/fortran_io/out_item.hpp"

namespace common::fio {
namespace detail {

// Writes the records of one output statement to out, each followed by '\n'; when
// ends is given, the offset just past each record's '\n' is pushed to it.
void formatInto(std::string& out, std::vector<std::size_t>* ends, Overflow mode, std::string_view editList,
                const OutItem* items, std::size_t count);

template <class... T>
void formatItems(std::string& out, std::vector<std::size_t>* ends, Overflow mode, std::string_view editList,
                 const T&... items) {
    if constexpr (sizeof...(T) == 0) {
        formatInto(out, ends, mode, editList, nullptr, 0);
    } else {
        const std::array<OutItem, sizeof...(T)> a{makeOut(items)...};
        formatInto(out, ends, mode, editList, a.data(), a.size());
    }
}

std::vector<std::string> splitRecords(const std::string& out, const std::vector<std::size_t>& ends);

}  // namespace detail

template <class... T>
std::vector<std::string> format(Overflow mode, std::string_view editList, const T&... items) {
    std::string out;
    std::vector<std::size_t> ends;
    detail::formatItems(out, &ends, mode, editList, items...);
    return detail::splitRecords(out, ends);
}

template <class... T>
std::vector<std::string> format(std::string_view editList, const T&... items) {
    return format(Overflow::Asterisks, editList, items...);
}

template <class... T>
std::string formatLine(Overflow mode, std::string_view editList, const T&... items) {
    std::string out;
    detail::formatItems(out, nullptr, mode, editList, items...);
    if (!out.empty()) out.pop_back();  // the last record's '\n'
    return out;
}

template <class... T>
std::string formatLine(std::string_view editList, const T&... items) {
    return formatLine(Overflow::Asterisks, editList, items...);
}

template <class... T>
void formatAppend(std::string& out, Overflow mode, std::string_view editList, const T&... items) {
    detail::formatItems(out, nullptr, mode, editList, items...);
}

}  // namespace common::fio
