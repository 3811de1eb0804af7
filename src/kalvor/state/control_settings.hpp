#pragma once
// Run-wide control settings of Kalvor: data type and model style, the counts that
// size the shared arrays, the plan grid and reference frame, field scale and time
// window, inversion selectors and file names. One instance per run, owned by the
// driver and passed by reference. Lengths in metres, times in milliseconds; grid
// coordinates are relative to the origin (X0, Y0), elevations absolute.
//
// Names used elsewhere for the same settings: PROP_DAMP = DEMAG, HOFFSIGN = INLINE_SIGN,
// ICATCH/CATCHDIST = KDIST/RDIST, NHET = NHETU, NIFLTOT = NINTF, NPREG = NPFILE,
// NFIX = NFIXED, NUINV/NUNITINV = KFIN, SCALE = DATA_SCALE; SMINM is the QMAX that the
// model header reader returns (model_file::ModelHeader).
#include <cstdint>
#include <string>

#include "common/arrays.hpp"

namespace kalvor {

struct CONTROL_SETTINGS {
    // --- Data type and run selectors ---
    int IGRAV = 0;        // data type: 4 TEM moments; 1, -1 gravity; 0, -2, -6 magnetic
    int ILINEAR = 0;      // 1 = skip the hybrid time-constant step
    int ISTYLE = 0;       // model style from IREGNL and ILOCAL (-2, 2, -3, 3 or 0)
    int IREGNL = 0;       // regional model selector (positive stored as 3)
    int ILOCAL = 0;       // local model selector (0, 1 or 3)
    int ILD = 0;          // inversion kind: 0 none, 1 unit property, 2 contact geometry, -1 heterogeneous
    int ITMAX = 0;        // maximum inversion iterations; negative: heterogeneous creation/weighting modes
    int IBACKG = 0;       // background mode of the model file's data block
    int MINEL = 0;        // model-base mode
    int FTYPE = 0;        // parameter-file format (1 or 2)
    int IDBDT = 0;        // 1 dB/dt data, 0 B-field
    int IDH = 0;          // downhole / component mode
    int IGRAD = 0;        // first inherited gradient-data flag
    int IGRAD2 = 0;       // second inherited gradient-data flag (1: no TEM background)
    bool DEBUG_FILES = false;

    // --- Counts and sizes ---
    int ND = 0;           // data values
    int NSTAT = 0;        // stations
    int NCH = 1;          // channels per station of a parameter file (at most 40)
    int NCOMP = 1;        // components per station in the response vector
    int NDBT = 0;         // length of BT
    int NTXG = 0;         // transmitter locations
    int NVAR = 0;         // value columns of a data record
    int NVERT = 0;        // vertex count
    int NUNITS = 0;       // units in the unit table (at most 99)
    int NLX = 0, NLY = 0; // columns of the plan grid in x (east) and y (north)
    int NLP = 0;          // NLX * NLY
    int NP = 0;           // column records expected in the model file
    int NPFILE = 0;       // columns of the model body; extent of ELM
    int NFIXED = 0;       // fixed contacts
    int NPACT = 0;        // columns in the scan list (IC has NPACT + 1 entries)
    int NLYRMAX = 0;      // second extent of ZL and INDD
    int NLYR = 0;         // scratch count of the column in hand
    int NINTF = 0;        // interfaces below the tops over all column records (extent of IFL, IS)
    int LDH_SIZE = 0;     // total number of cells of the active columns
    int NHETC = 0;        // heterogeneous cells
    int NHETU = 0;        // heterogeneous units listed in the model header
    int HET_LISTED = 0;   // 1 when the model header lists heterogeneous units
    int NPAR = 0;         // inversion parameters
    int64_t NTA = 0;      // entries of the sparse sensitivity matrix
    int NFREE = 0;        // moveable contacts
    int NCATCH = 0;       // columns inside the derivative catchment
    int NTC = 0;          // cells with a non-zero hybrid field
    int NBDY = 0;         // distinct boundary elevations in ZSF
    int NDHDC = 0;        // cells holding downhole data
    int NLINES = 0;       // survey lines in LINE_ID
    int KFIN = 0;         // last unit the unit-property inversion may change
    int KFIN2 = 0;        // copy of KFIN made by the header reader
    int NUNITS1 = 0;      // NUNITS - 1
    int NDACTIVE = 0;     // units free in the inversion
    int NUMD = 0;         // free units found while the unit table is read

    // --- Grid, origin and model geometry ---
    double X0 = 0.0, Y0 = 0.0;        // origin: west and south limit of the reference frame
    double XR2 = 0.0, YR2 = 0.0;      // absolute east and north limit of the reference frame
    double XRMIN = 0.0, XRMAX = 0.0, YRMIN = 0.0, YRMAX = 0.0;  // reference frame, relative
    double DXR = 0.0, DYR = 0.0;      // column size of the reference frame
    int IXR1 = 0, IXR2 = 0, IYR1 = 0, IYR2 = 0;  // column window of the reference frame
    int64_t NLPR = 0;                 // column count of the reference frame (may exceed 32 bits)
    double X1 = 0.0, X2 = 0.0, Y1 = 0.0, Y2 = 0.0;  // model extents as read (absolute)
    double XPMIN = 0.0, XPMAX = 0.0, YPMIN = 0.0, YPMAX = 0.0;  // extents relative to the origin
    double DX = 0.0, DY = 0.0;        // column size
    double DL = 0.0;                  // column diagonal sqrt(DX^2 + DY^2)
    double TOLZ = 0.0;                // geometric tolerance max(1e-4 DL, 0.01)
    double ZSURF = 0.0;               // surface elevation of every column top
    double BDEN = 0.0;                // property of the enclosing half-space
    int EHSFIX = 0;                   // 1 = half-space property fixed
    double ZSURF_MOD = 0.0, BDEN_MOD = 0.0;  // the model file's own surface record
    int EHSFIX_MOD = 0;
    int NHREC = 0;                    // header records after the unit table
    double HEXT = 0.0;                // vertical extent of the model
    double ZLBASE_MAX = -99999.25, ZLBASE_MIN = -99999.25;  // running column base extremes
    double DEMAG = 0.0;               // property transform factor F of x/(1 + F|x|)
    double ZMIN = 0.0;                // model base elevation
    double SMIN = 0.0;                // conductivity threshold for domaining (mS/m)
    double PROP_MIN = 0.0, PROP_MAX = 0.0;  // property range of the heterogeneous cells
    int LIX_FIRST = 0, LIX_ROWEND = 0, LIX_LAST = 0;  // processed column window

    // --- Field scale, time window and components ---
    double FG = 0.0;                  // field scale of the computed response
    double FG_FACT = -1.0;            // factor on FG from the background fit
    double DATA_SCALE = 1.0;          // scale factor of the data
    common::Array1<double> JIM = common::Array1<double>(3);  // inducing-field / projection unit vector
    double FX = 0.0, FY = 0.0, FZ = 0.0;  // field strength times JIM
    double FG0 = 0.0;                 // reference field scale, set with FG
    double T1 = 1.0, T2 = -1.0;       // integration window (ms); a window only when T2 > T1
    // Factor of the resistive-limit cell currents (the driver's start-up value).
    double RL_FACT = 795.7747154594767 / 3.141592653589793;
    double EHS_STEP = double(0.9f);   // damping of the time-window background fit; only shrinks
    int INLINE_SIGN = 1;              // sign of the horizontal TEM components
    // IDCH (component code per channel) is held in OBS_DATA.

    // --- Inversion and catchment settings ---
    double GERR = 0.0;                // target misfit
    double DELD = 0.0;
    double USER_ROI = 0.0;            // region of influence / proximity-weight mode
    int KDIST = 0;                    // catchment option
    double RDIST = 0.0;               // catchment distance (m)
    double DISTMAX = 0.0;             // catchment radius in units of DL
    double DISTMAX2 = 0.0;            // DISTMAX squared
    int ITER_COUNT = 0;               // inversion iterations done so far
    int IDCFIX = -100;                // DC-shift option (sixth item of control record 1)
    int ROI_RUNTIME = 0;              // 1 = proximity weights assigned at run time (also IRUNWT)
    int IWTSET = 0;                   // weights already written into PFLAG
    int IBACKG0 = 0;                  // IBACKG as the control file gave it
    int IDHWT = 0;                    // downhole-data weight mode in use (also IDPWMODE): 2, 1 or 0
    int NTEMCALL = 0;                 // resistive-limit calls of this forward calculation (also NRESLIM)

    // --- File names (trimmed) ---
    std::string INPUTFILE;            // input model file
    std::string OUTPFILE;             // output model file
    std::string DMF_FILE;             // OUTPFILE followed by ".DMF"
};

}  // namespace kalvor
