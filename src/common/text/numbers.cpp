/*
 * Reads numbers from text through the shared list-directed reader.
 */
#include "common/text/numbers.hpp"

#include "common/fortran_io/list_reader.hpp"

namespace common::text {

void CHAR2REALSCALAR(std::string_view TEXT, double& VALUE, int& STATUS) {
    // The reader's result becomes the status code as it is.
    STATUS = static_cast<int>(common::fio::listRead(TEXT, VALUE));
}

void CHAR2REALARRAY(const Array2<std::string>& CHAR_IN, Array2<double>& REAL_OUT) {
    REAL_OUT.resize(CHAR_IN.size1(), CHAR_IN.size2(), -999999.0);
    // The loops run from 1 through each extent, the indexing Array2 is used with here.
    for (std::ptrdiff_t i = 1; i <= CHAR_IN.size1(); ++i)
        for (std::ptrdiff_t j = 1; j <= CHAR_IN.size2(); ++j)
            common::fio::listRead(std::string_view(CHAR_IN(i, j)), REAL_OUT(i, j));
}

}  // namespace common::text
