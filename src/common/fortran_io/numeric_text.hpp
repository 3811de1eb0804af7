#pragma once
// Decimal text of doubles as C printf makes it (exact binary value, ties to even),
// without locales: the building blocks of the edit-list and free-form writers.
#include <cstdint>
#include <string>

namespace common::fio::detail {

// printf("%.*f", d, ax) appended to out (ax finite, not negative).
void appendFixed(std::string& out, double ax, int d);
// printf("%.*e", prec, ax): the prec+1 significant digits (no point) appended to
// digits, the decimal exponent returned (ax finite, not negative).
int scientificDigits(std::string& digits, double ax, int prec);
// The integer's decimal digits (no sign) appended to out.
void appendDigits(std::string& out, uint64_t v);

}  // namespace common::fio::detail
