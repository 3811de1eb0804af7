#pragma once
// The index sort of Kalvor: orders an index list by a real key, largest key first,
// without moving the keys. Equal keys keep their input order.
#include <span>

#include "common/arrays.hpp"
#include "common/io_context.hpp"

namespace kalvor::model_file {

// Fills IY (resized to N = Y.size()) so that Y(IY(1)) >= Y(IY(2)) >= ... >= Y(IY(N)),
// Y given 0-based as a span (Y(i) is Y[i - 1]). The defining algorithm is an exchange
// sort limited to N + 1 passes; a key that is not a number is exchanged with its
// neighbour in every pass, so the limit is reached. Then the flag is 1, IY holds the
// order of the last pass, and the pass-limit message (two empty records and
// " ***", the pass count in I6, " CYCLES INSUFFICIENT: SUBR. ISORT ***") goes to the
// log and then to the console. Returns the flag: 0 when sorted.
int ISORT(std::span<const double> Y, common::Array1<int>& IY, common::IoContext& ctx);

}  // namespace kalvor::model_file
