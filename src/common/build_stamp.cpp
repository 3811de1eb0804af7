// The build recompiles this file every time (see CMakeLists.txt), so that __DATE__
// and __TIME__ are those of the latest build. GCC honours SOURCE_DATE_EPOCH for
// reproducible builds.
#include "common/build_stamp.hpp"

namespace common {

void GETCOMPILEDATETIME(std::string& COMPILEDATECHAR, std::string& COMPILETIMECHAR) {
    COMPILEDATECHAR = __DATE__;
    COMPILETIMECHAR = __TIME__;
}

}  // namespace common
