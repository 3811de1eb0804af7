/*
 * The template side of the readers: readListItem expands an array item into its elements and
 * passes a scalar straight to the reader's item(), and read() and the listRead wrappers fold it
 * over the items. Both ListReader and FormattedReader serve as Reader, since each offers stopped()
 * and the item overloads.
 */
#pragma once
// Implementation detail; include the public header instead.
#include <array>
#include <type_traits>
#include <vector>

#include "common/arrays.hpp"

namespace common::fio {

namespace detail {

template <class T>
struct IsSpan : std::false_type {};
template <class T, std::size_t N>
struct IsSpan<std::span<T, N>> : std::true_type {};
template <class T>
struct IsArray1 : std::false_type {};
template <class T>
struct IsArray1<common::Array1<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
// std::array is grouped with vector because the reader only iterates it with a range for.
template <class T, std::size_t N>
struct IsVector<std::array<T, N>> : std::true_type {};

template <class Reader, class T>
Status readListItem(Reader& r, T&& item) {
    using U = std::remove_cvref_t<T>;
    if constexpr (IsSpan<U>::value || IsArray1<U>::value || IsVector<U>::value) {
        // An array item stands for all its elements in storage order.
        for (auto& e : item) {
            // A slash met partway through an array leaves its remaining elements unchanged and
            // still gives Ok.
            if (r.stopped()) return Ok;
            Status s = r.item(e);
            if (s != Ok) return s;
        }
        return Ok;
    } else {
        return r.item(item);
    }
}

}  // namespace detail

template <class... T>
Status ListReader::read(T&&... items) {
    Status s = Ok;
    ((s == Ok && !stopped() ? (void)(s = detail::readListItem(*this, std::forward<T>(items))) : (void)0), ...);
    return s;
}

namespace detail {
template <class... T>
Status listReadAll(ListReader& r, T&&... items) {
    // A status from begin() other than Ok, such as End on an empty file, leaves every item
    // unchanged.
    Status s = r.begin();
    if (s != Ok) return s;
    return r.read(std::forward<T>(items)...);
}
}  // namespace detail

template <class... T>
Status listRead(RecordSource& src, T&&... items) {
    ListReader r(src);
    return detail::listReadAll(r, std::forward<T>(items)...);
}

template <class... T>
Status listRead(std::string_view text, T&&... items) {
    ListReader r(text);
    return detail::listReadAll(r, std::forward<T>(items)...);
}

}  // namespace common::fio
