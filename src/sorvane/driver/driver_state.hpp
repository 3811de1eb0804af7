#pragma once
// The driver's own state: the parameter file the run was given and what is named after
// it, how the program was started, and the dates it writes.
#include <string>

namespace sorvane::driver {

struct DRIVER_STATE {
    std::string PARFILE;          // parameter file as named; every output name is formed from it
    int IDOT = 0;                 // position of the first "." of the name's last path component
    bool VIEWERLAUNCH = false;    // started by the viewer (first argument "tarsel")
    std::string LOGFILE;          // <stem>.LOG
    std::string RUNDATE;          // CCYYMMDD
    std::string COMPILEDATECHAR;  // "Mmm dd yyyy"
    std::string COMPILETIMECHAR;  // "hh:mm:ss"
};

// The build stamp and the run date, fixed by tests for exact text.
struct RUN_STAMP {
    std::string COMPILEDATECHAR;
    std::string COMPILETIMECHAR;
    std::string RUNDATE;
};

}  // namespace sorvane::driver

namespace sorvane::driver {
// The version text of the banner and of the moment data file's first record.
inline constexpr const char* VERSION = "v3.7.2";
}  // namespace sorvane::driver
