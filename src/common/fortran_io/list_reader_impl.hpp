#pragma once
// Implementation detail; include the public header instead.
#include <array>
#include <type_traits>
#include <vector>

#include "common/arrays.hpp"

namespace common::fio {

// One list-directed READ statement in progress: the current record, the position in
// it, and a pending repeat count. Items are converted one by one; a null value leaves
// its item unchanged.
class ListReader {
public:
    explicit ListReader(RecordSource& src) : src_(&src) {}
    explicit ListReader(std::string_view text) : rec_(text) {}

    // Starts the statement: a file read takes its first record here.
    Status begin();
    // True once a slash ended the statement (the remaining items stay unchanged).
    bool stopped() const { return stopped_; }

    Status item(int32_t& v);
    Status item(int64_t& v);
    Status item(double& v);
    Status item(float& v);
    Status item(std::string& v);
    Status item(Chars v);
    Status item(Skip);

private:
    enum class Tok { Value, Null, Slash, End };
    Tok next(std::string_view& value, bool& quoted);
    bool loadNext();  // next record of a file source; false at end of file
    void afterValue();

    RecordSource* src_ = nullptr;
    std::string_view rec_;
    std::size_t pos_ = 0;
    bool atStart_ = true;
    bool afterComma_ = false;
    bool stopped_ = false;
    int repeatLeft_ = 0;
    bool repeatNull_ = false;
    bool repeatQuoted_ = false;
    std::string_view repeatValue_;
    std::string scratch_;  // a quoted value with its doubled quotes undone
};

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
template <class T, std::size_t N>
struct IsVector<std::array<T, N>> : std::true_type {};

template <class Reader, class T>
Status readListItem(Reader& r, T&& item) {
    using U = std::remove_cvref_t<T>;
    if constexpr (IsSpan<U>::value || IsArray1<U>::value || IsVector<U>::value) {
        // An array item stands for all its elements in storage order.
        for (auto& e : item) {
            if (r.stopped()) return Ok;
            Status s = r.item(e);
            if (s != Ok) return s;
        }
        return Ok;
    } else {
        return r.item(item);
    }
}

template <class... T>
Status listReadAll(ListReader& r, T&&... items) {
    Status s = r.begin();
    if (s != Ok) return s;
    ((s == Ok && !r.stopped() ? (void)(s = readListItem(r, std::forward<T>(items))) : (void)0), ...);
    return s;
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
