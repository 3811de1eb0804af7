#pragma once
// Kalvor's small vector and clock routines and its plain stop. (Its string routines are the
// shared ones of src/common/text.) They hold no data; 8-byte reals unless said otherwise.
#include <array>
#include <span>
#include <string>
#include <vector>

#include "common/io_context.hpp"

namespace kalvor::utilities {

// Writes to the console, free form: an empty record, then for each real kind its name,
// the value 1.0 in that kind and its size in bytes (r128, r64, r32, fp), and an empty
// record. The 16-byte value is printed as a double (free form has no wider form).
void PRINT_KINDS(common::IoContext& ctx);

// Euclidean length of a vector of any length: the square root of the sum of squares,
// summed in index order without scaling; 0 for an empty vector.
double NORM(std::span<const double> V);

// The 3-vector V x W of vectors of at least 3 elements; further elements are ignored.
std::array<double, 3> CROSSPRODUCT(std::span<const double> V, std::span<const double> W);

// Turns the point (X, Y) clockwise by the angle A (radians) about the origin: its
// coordinates in axes turned counterclockwise by A. When A in degrees, rounded to the
// nearest whole number, is a multiple of 90 (0 included) the point is left unchanged.
void ROTATEXY(double A, double& X, double& Y);

// Seconds since local midnight from the clock's date-and-time values (year, month, day,
// zone offset in minutes, hours, minutes, seconds, milliseconds): only the time of day
// counts.
double WALLTIME(const std::array<int, 8>& values);
// The same from the system clock.
double WALLTIME();

// A stop without a wait: a blank line, the message lines and the stop line, on the console
// and in the log, then common::FatalStop. The message lines are written as they stand; the
// stop line as a record.
[[noreturn]] void stop_run(common::IoContext& io, const std::vector<std::string>& what,
                           const std::string& stopLine = "**** STOP called ****");

// The stop for a file the run writes whose write, flush or close failed (a full disk):
// "**** Error writing " and the file's name, then the stop line, as stop_run gives them.
[[noreturn]] void write_error(common::IoContext& io, const std::string& fileName, const std::string& stopLine);

}  // namespace kalvor::utilities
