#pragma once
// COLUMN_GRID: the plan grid of vertical prism columns, their interfaces and cells.
// Column LIX = (iy - 1) * NLX + ix; interfaces of a column run top down (K = 1 is the
// top); cell K lies between interfaces K and K + 1, the last (basement) cell between
// the last interface and the model base. Coordinates relative to the origin, in metres.
#include "common/arrays.hpp"
#include "kalvor/state/limits.hpp"

namespace kalvor {

struct COLUMN_GRID {
    common::Array1<double> XP, YP;   // (NLP + 1) column centre x and y
    common::Array1<int> NC;          // (NLP) interface count n (top included); -n when the
                                     // last interface carries flag -1 (n - 1 cells)
    common::Array2<double> ZL;       // (NLP + 1, NLYRMAX) interface elevations
    common::Array2<int> INDD;        // (NLP, NLYRMAX) unit of each cell, or -h for heterogeneous cell h
    common::Array1<int> IDSCAN;      // (NLP) column of the L-th column record (scan order)
    common::Array1<double> DENB;     // (NLP + 1 when ISTYLE is 3 or -3, else 1) basement property
    common::Array1<double> ELM;      // (NPFILE when MINEL = 3, else 1) per-column base elevation
    common::Array1<int> IFL;         // (NINTF, at least 1) flag of every interface below the tops
    common::Array1<int> IS;          // (NINTF, at least 1) running numbers of the fixed interfaces
    common::Array1<int> IC;          // (NPACT + 1, and at least NLP: the cell and window routines look
                                     // up every column 1..NLP) cell offset of each column; -1 = not
                                     // in the model
    common::Array1<double> ZLAYER = common::Array1<double>(MAX_ZLAYER);  // scratch elevations of one record
};

}  // namespace kalvor
