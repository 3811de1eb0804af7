#include "pelgrin/tem_file/reader_state.hpp"

#include "pelgrin/tem_file/reader_text.hpp"

namespace pelgrin::tem_file {

std::string GETTEMVAL(const TEM_HEADER& header, const std::string& name) {
    // The key keeps its leading blanks: a name that begins with a blank matches nothing.
    const std::string key = txt::TOUPPERCASE(name);
    const auto& T = header.text.TEMVALS;
    for (std::ptrdiff_t i = 1; i <= T.size2(); ++i) {
        if (txt::TOUPPERCASE(txt::adjustl_trim(T(1, i))) == key)
            return txt::TOUPPERCASE(txt::adjustl_trim(T(2, i)));
    }
    return std::string();
}

}  // namespace pelgrin::tem_file
