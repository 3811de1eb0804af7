#pragma once
// The date and time at which the program was built, as the compiler reports them,
// so that a run can be traced to its build. Fixed for a build; never computed at
// run time.
#include <string>

namespace common {

// COMPILEDATECHAR: "Mmm dd yyyy" (11 characters; a day below 10 has a leading blank,
// "Jun  5 2019"). COMPILETIMECHAR: "hh:mm:ss" (8 characters, 24-hour clock).
void GETCOMPILEDATETIME(std::string& COMPILEDATECHAR, std::string& COMPILETIMECHAR);

}  // namespace common
