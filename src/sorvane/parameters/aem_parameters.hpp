#pragma once
// The values of Sorvane's input parameter file and the counts derived from them. Records
// 1 to 13 fill the first block, the channel block and the processing records the rest.
// Units after the whole file is read: channel times and widths in seconds, PULSE in
// seconds, PCERR a fraction, SDMIN and Z in converted data units. Single precision where
// the file's values are held in single precision (they round the results).
#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "common/arrays.hpp"

namespace sorvane::parameters {

constexpr int MAXCOL = 500;  // values per data record
constexpr int MAXCHN = 150;  // channels per component block
constexpr int MAXWFM = 200;  // transmitter waveform points

// True when x is finite and within the range of single precision, the precision in which
// the program holds channel values, altitudes, elevations and offsets: a larger value
// (4e38, 1e300) would become an infinity there.
inline bool fits_single(double x) {
    return std::isfinite(x) && std::fabs(x) <= double(std::numeric_limits<float>::max());
}

struct AEM_PARAMETERS {
    // Records 1 to 13.
    bool IDFLAG = false;            // record 1 holds "#KALV#" or "#V3#"
    std::string TITLE;              // 80 characters, blank padded
    std::string DATAFILE;           // airborne data file as named
    int NVAR = 0;                   // values per data record; negative: binary BDB input
    bool BDBINPUT = false;
    int ILINE = 0, IX = 0, IY = 0, IALT = 0, IDATI = 0, IDATF = 0;
    int ITXRL = 0, IOFFX = 0, IOFFZ = 0, ITXCRNT = 0, IDEM = 0, IRXALT = 0;  // 0 = absent
    int IDATI2 = 0, IDATF2 = 0, IDATI3 = 0, IDATF3 = 0;
    int LMIN = 0, LMAX = 0;          // line window
    float XMIN = 0, XMAX = 0, YMIN = 0, YMAX = 0;  // coordinate window, metres
    int IDAT = 0;                    // |IDAT| 1: dB/dt data, 2: B-field data
    double CONVERSIONFACTOR = 1.0;   // applied to every channel value and error
    int NSKIP = 0, POSLAG = 0;
    float TXFREQ = 0, TXMOMI = 0, RXAREA = 0;  // Hz, A.m2, m2
    float PULSE = 0;                 // microseconds as read, seconds after the channel block
    int ISTEP = 0;                   // system type
    int MODE = 0;                    // receiver components
    float X0 = 0, DEL0 = 0, ALT0 = 0;  // horizontal and vertical Tx-Rx offsets, altitude, metres
    // Derived at the end of record 13.
    int ITXTYPE = 3;                 // 2 central loop, 3 vertical dipole
    int OFFSET = 0;                  // horizontal Tx-Rx offset in whole metres
    int NCHNL = 0, NCMPT = 0, NCMPT0 = 0, NTGMIN = 0;
    std::array<int, 3> IDCOL{};      // first channel column of each component block

    // Channel block (index 1 .. NCHNL of 150).
    common::Array1<double> TIMES{MAXCHN}, CHW{MAXCHN}, CONDY{MAXCHN}, Z{MAXCHN};
    bool TWOVALUES = false;
    float DTMIN = 1.0e12f;           // narrowest channel width, s
    double TWINSTART = 0, TWINEND = 0;  // integration window, ms, from the times as read
    float WPULSE = 1.0f;             // pi / PULSE for the half-sine pulse, else 1

    // Processing records.
    int ITMAX = 0;
    float PERT = 0, TOL = 0;
    int IPRINT = 0;
    int ISTEPIN = 0;                 // ISTEP as read (before -3 becomes -1)
    float RXAREAOUT = 0;
    int IINT = 0;
    float DELTA = 0;                 // half-sine sampling interval, s
    float SIG1 = 0, SIG1MAX = 0;
    float PCERR = 0, SDMIN = 0;
    double SDMINABS = 0;
    int ISHARP = 0, ITSHEET = 0, OUTPUTFMT = 0;
    std::string OUTPUTFMTBINARYSTRING;
    bool TEMPARSELECT = false;       // write <stem>_TEM_moment.par
    int IHC = 0;                     // height-correction option
    float RON = 0, ROFF = 0;         // ramp times, microseconds
    double ROFFSEC = 0;

    // Transmitter waveform.
    std::string TXWFM = "EMPTY";
    std::string TXWFMFILE;
    int NWFM = 0;
    common::Array1<double> TTXI{MAXWFM}, TXI{MAXWFM};
};

// The rotation into survey-line coordinates: set by the rotation record, completed from
// the first line by data pass 1 when the record asks for it.
struct ROTATION_SETTINGS {
    std::string ROTKEY = "NO_ROT  ";  // 8 characters: "#ROTATE#" or "NO_ROT"
    float BEARING = 90.0f;            // bearing of local east, degrees clockwise from north
    double XORIG = 0, YORIG = 0;      // local origin
    int IADD = 0;                     // 1: the origin is added back
    int IDEF = 0;                     // 1: bearing and origin from the first line
    std::string ADDLOCAL;             // "Y" or "N"
    double SINB = 1.0, COSB = 0.0;
    float SINREF = 1.0f, COSREF = 0.0f;  // reference direction of data pass 1
    bool rotated() const { return ROTKEY == "#ROTATE#"; }
};

}  // namespace sorvane::parameters
