#pragma once
// Fixed table sizes of Kalvor's run state. Inputs beyond them are refused with a
// fatal message before anything is stored.
#include <cstdint>

namespace kalvor {

inline constexpr int MAX_UNITS = 99;          // unit table, heterogeneous-unit list, DZSC
inline constexpr int MAX_JMAG_UNITS = 100;    // second extent of JMAG
inline constexpr int MAX_CHANNELS = 40;       // IDCH, NAME_CH, JCH, ECH
inline constexpr int MAX_VALUES = 100;        // VCH: values per data record
inline constexpr int MAX_LOOPS = 1500;        // LOOP_ID (first-pass loop arrays hold one more)
inline constexpr int MAX_VERTICES = 500;      // vertex slots per loop in the first data pass
inline constexpr int MAX_LINES = 500;         // LINE_ID, FIRST_STAT
inline constexpr int MAX_RUNS = 50;           // runs of one heterogeneous column record
inline constexpr int MAX_FLAGS = 350;         // interface flags of one column record
inline constexpr int MAX_ZLAYER = 351;        // interface elevations of one column record
inline constexpr int MAX_PRISMS = 15000000;   // model columns beyond which a warning is given

// Length of the fixed-length texts (held blank-padded to this length).
inline constexpr int STRAT_LEN = 64;
inline constexpr int LOOP_ID_LEN = 128;
inline constexpr int LINE_ID_LEN = 128;
inline constexpr int NAME_CH_LEN = 4;
inline constexpr int FILE_NAME_LEN = 256;

}  // namespace kalvor
