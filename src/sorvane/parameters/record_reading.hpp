#pragma once
// Reading the records of the input parameter file: each record is read whole, then its
// values are taken from it list-directed. The three outcomes of a value read (read, too
// few values, a value that is no number of its type) lead to the record's own handling;
// the stops that the file format leaves without a message of the program's own (the file
// ends before a record it needs, a record holds too few values) get one line naming the
// parameter file, the record's line in it and the record's values.
#include <string>
#include <string_view>
#include <type_traits>

#include "common/fortran_io/conversions.hpp"
#include "common/fortran_io/list_reader.hpp"
#include "common/fortran_io/record_source.hpp"
#include "common/io_context.hpp"

namespace sorvane::parameters {

// The next record; the end of the file stops the run ("... ended before line N (what)").
std::string next_record(common::IoContext& ctx, common::fio::RecordSource& par, std::string_view what);

// The stop for a record of par (the one read last) that holds too few values.
[[noreturn]] void too_few_values(common::IoContext& ctx, const common::fio::RecordSource& par, std::string_view what);

// The stop for a record of par (the one read last) with a value that does not read, where
// the program has no message of its own.
[[noreturn]] void unreadable_value(common::IoContext& ctx, const common::fio::RecordSource& par, std::string_view what);

// A read error of the program's own: the text after a carriage return and a line feed
// (so that an empty line comes first), then the fatal exit.
[[noreturn]] void read_error(common::IoContext& ctx, std::string_view text);

// Ok for a finite real or any integer, BadValue for NaN or an infinity.
template <class T>
common::fio::Status finite_item(const T& v) {
    if constexpr (std::is_floating_point_v<T>)
        return common::fio::require_finite(v);
    else
        return common::fio::Ok;
}

// Reads items from rec: a value that is no number of its type, or a real that is not
// finite ("NaN", "Inf", beyond the type's range), takes read_error(message); too few
// values take too_few_values(what).
template <class... T>
void read_values(common::IoContext& ctx, const common::fio::RecordSource& par, std::string_view rec,
                 std::string_view what, std::string_view message, T&... items) {
    common::fio::Status s = common::fio::listRead(rec, items...);
    if (s == common::fio::Ok) ((s = (s == common::fio::Ok ? finite_item(items) : s)), ...);
    if (s == common::fio::BadValue) read_error(ctx, message);
    if (s != common::fio::Ok) too_few_values(ctx, par, what);
}

}  // namespace sorvane::parameters
