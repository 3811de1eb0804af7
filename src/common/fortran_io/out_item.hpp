/*
 * Packs each argument of a formatted write into a type-erased OutItem, chosen at compile time by
 * makeOut: integers are widened to 64 bits and floats to double, while text and arrays are kept as
 * views or pointers into the caller's objects. The non-template formatter then walks the items
 * with ItemCursor, which yields one Scalar per scalar item or array element. Nothing is copied, so
 * the items are valid only while the arguments they were made from live.
 */
#pragma once
// Implementation detail of the writers: the items of one output statement, taken by
// reference into a small array on the stack (no allocation per value) and handed to
// the non-template formatting code.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/arrays.hpp"

namespace common::fio {

// A double written in free form with 17 significant digits, so that it reads back exactly.
struct ReadBack {
    double value;
};

namespace detail {

// Arrays keep their element's exact width and signedness for reading data. Scalars use only I64,
// U64, F64, F32, F64ReadBack and View.
enum class Elem : uint8_t { I8, I16, I32, I64, U8, U16, U32, U64, F64, F32, F64ReadBack, Str, View, CStr };

struct OutItem {
    Elem kind = Elem::I64;
    bool isArray = false;
    // Scalars.
    int64_t i = 0;
    uint64_t u = 0;
    double x = 0;
    std::string_view s;
    // Arrays: n elements of kind at data.
    const void* data = nullptr;
    std::size_t n = 0;
};

// One scalar value as the formatting code sees it.
struct Scalar {
    // Single marks a value that came from a float; x holds it widened, which loses nothing.
    enum Kind : uint8_t { Int, UInt, Real, Single, Text } kind = Int;
    int64_t i = 0;
    uint64_t u = 0;
    double x = 0;          // Single: the float widened exactly
    bool readBack = false;
    std::string_view s;
};

// Maps an array element type to its Elem. Char, bool and any other type fail to compile.
template <class E>
constexpr Elem elemOf() {
    using U = std::remove_cv_t<E>;
    if constexpr (std::is_same_v<U, double>) return Elem::F64;
    else if constexpr (std::is_same_v<U, float>) return Elem::F32;
    else if constexpr (std::is_same_v<U, std::string>) return Elem::Str;
    else if constexpr (std::is_same_v<U, std::string_view>) return Elem::View;
    else if constexpr (std::is_same_v<U, const char*> || std::is_same_v<U, char*>) return Elem::CStr;
    else if constexpr (std::is_integral_v<U> && !std::is_same_v<U, bool> && !std::is_same_v<U, char>) {
        if constexpr (std::is_signed_v<U>) {
            if constexpr (sizeof(U) == 1) return Elem::I8;
            else if constexpr (sizeof(U) == 2) return Elem::I16;
            else if constexpr (sizeof(U) == 4) return Elem::I32;
            else return Elem::I64;
        } else {
            if constexpr (sizeof(U) == 1) return Elem::U8;
            else if constexpr (sizeof(U) == 2) return Elem::U16;
            else if constexpr (sizeof(U) == 4) return Elem::U32;
            else return Elem::U64;
        }
    } else {
        static_assert(sizeof(U) == 0, "unsupported element type for a formatted write");
        return Elem::I64;
    }
}

// Container types accepted as arrays; makeOut reads each one's data() and size().
template <class T>
struct ArrayTraits : std::false_type {};
template <class T, std::size_t N>
struct ArrayTraits<std::span<T, N>> : std::true_type { using elem = T; };
template <class T, class A>
struct ArrayTraits<std::vector<T, A>> : std::true_type { using elem = T; };
template <class T, std::size_t N>
struct ArrayTraits<std::array<T, N>> : std::true_type { using elem = T; };
template <class T>
struct ArrayTraits<common::Array1<T>> : std::true_type { using elem = T; };
template <class T>
struct ArrayTraits<common::Array2<T>> : std::true_type { using elem = T; };

template <class T>
OutItem makeOut(const T& v) {
    using U = std::remove_cvref_t<T>;
    OutItem o;
    if constexpr (std::is_same_v<U, ReadBack>) {
        o.kind = Elem::F64ReadBack;
        o.x = v.value;
    } else if constexpr (std::is_same_v<U, double>) {
        o.kind = Elem::F64;
        o.x = v;
    } else if constexpr (std::is_same_v<U, float>) {
        o.kind = Elem::F32;
        o.x = double(v);
    } else if constexpr (std::is_same_v<U, char>) {
        // A single char is written as text of length one that views the argument itself.
        o.kind = Elem::View;
        o.s = std::string_view(&v, 1);
    } else if constexpr (std::is_same_v<U, bool>) {
        static_assert(sizeof(U) == 0, "logical items are not supported");
    } else if constexpr (std::is_integral_v<U>) {
        // Only 64-bit unsigned values go to u, because values above INT64_MAX do not fit in
        // int64_t. Narrower unsigned types fit and become I64.
        if constexpr (std::is_unsigned_v<U> && sizeof(U) == 8) {
            o.kind = Elem::U64;
            o.u = v;
        } else {
            o.kind = Elem::I64;
            o.i = int64_t(v);
        }
    } else if constexpr (std::is_array_v<U> && std::is_same_v<std::remove_cv_t<std::remove_extent_t<U>>, char>) {
        o.kind = Elem::View;
        // A char array ends at its first NUL or at its full extent: char[8] holding abc gives
        // length 3, and one with no NUL gives 8.
        o.s = std::string_view(v, strnlen(v, std::extent_v<U>));
    } else if constexpr (std::is_convertible_v<const U&, std::string_view>) {
        o.kind = Elem::View;
        o.s = std::string_view(v);
    } else if constexpr (ArrayTraits<U>::value) {
        using E = typename ArrayTraits<U>::elem;
        o.isArray = true;
        o.kind = elemOf<E>();
        // Pointer and count are taken once here, so the container must not change before the item
        // is used.
        o.data = static_cast<const void*>(v.data());
        o.n = std::size_t(v.size());
    } else {
        static_assert(sizeof(U) == 0, "unsupported item type for a formatted write");
    }
    return o;
}

// Walks the items, arrays element by element.
class ItemCursor {
public:
    ItemCursor(const OutItem* items, std::size_t count) : it_(items), n_(count) {}
    bool more() {
        // Steps past every array whose elements are all used, empty ones included, so a
        // zero-length array yields no value.
        while (k_ < n_ && it_[k_].isArray && e_ >= it_[k_].n) {
            ++k_;
            e_ = 0;
        }
        return k_ < n_;
    }
    Scalar next();  // call only after more() gave true

private:
    const OutItem* it_;
    std::size_t n_;
    // k_ indexes the item and e_ the element within the current array.
    std::size_t k_ = 0, e_ = 0;
};

}  // namespace detail
}  // namespace common::fio
