#pragma once
// Data pass 2: every (NSKIP+1)-th data record in the windows is a station. Its values,
// flight direction and transmitter and receiver positions (rotated into survey-line
// coordinates) are worked out, its moments computed, and its row written after the
// "Line " record of a new line. Stations that give no row for a missing value or too few
// channels are counted by reason and reported at the end of the run.
#include <array>

#include "common/fortran_io/stream_record_reader.hpp"
#include "common/io_context.hpp"
#include "sorvane/moments/station_moments.hpp"
#include "sorvane/output/moment_file.hpp"
#include "sorvane/parameters/aem_parameters.hpp"
#include "sorvane/passes/data_records.hpp"
#include "sorvane/passes/survey_geometry.hpp"

namespace sorvane::passes {

// Why a station in the line window gave no row (the index into PASS2_STATE::dropped).
enum DROP_REASON : int {
    DROP_POSITION,       // its easting or northing is missing
    DROP_CHANNEL,        // a channel value is missing
    DROP_FEW_CHANNELS,   // a component kept fewer than NTGMIN channels
    DROP_OFFSET,         // its vertical Tx-Rx offset (offset column) is missing
    DROP_TX_ELEVATION,   // its transmitter elevation is missing
    DROP_GROUND,         // its ground elevation, which gives its heights, is missing
    DROP_TX_ALTITUDE,    // its transmitter altitude is missing
    DROP_RX_ALTITUDE,    // its receiver altitude is missing
    DROP_REASONS
};

// The state of pass 2 that outlives it or that tests look at.
struct PASS2_STATE {
    int LINE = 0, LINEQ = 0, STNCOUNT = 0;
    bool FIRSTSTN = true;
    // The first record in range passed the station checks (line, window, no missing
    // position), so that it may serve as the reference position of the first station.
    bool reference = false;
    double XSTN = 0, YSTN = 0, XQ = 0, YQ = 0, X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    double DXLINE = 0, DYLINE = 0, DISTX = 0, DISTY = 0;
    double TXX = 0, TXY = 0, XRX = 0, YRX = 0, XTXL = 0, YTXL = 0, XRXL = 0, YRXL = 0;
    float SQDIST = 0, PR = 0;
    bool haveStep = false;          // the current line has a direction step to fall back on
    double lastDX = 0, lastDY = 0;  // that step
    // Auxiliary values of the station (single-precision values held in double).
    double ALT = 0, RXALT = 0, TXRL = 0, DEM = MISSING;
    float TXCRNT = 0;
    float X0 = 0, DEL0 = 0;  // the offsets of record 13, replaced per station by their columns
    bool DEL0missing = false;
    int stations = 0;  // stations processed (in the windows)
    int rows = 0;      // rows written
    bool nodata = false;  // the file holds nothing but header records
    std::array<int, DROP_REASONS> dropped{};  // stations that gave no row, by reason
};

// Runs pass 2 over data (rewound first). P.NVAR may be raised; LINEREC may be set. The
// labels come from geo.LINELABEL by line number. DB is the 150 by 3 channel array.
void DATA_PASS_2(common::IoContext& ctx, common::fio::StreamRecordReader& data, parameters::AEM_PARAMETERS& P,
                 const parameters::ROTATION_SETTINGS& ROT, const SURVEY_GEOMETRY& geo, bool& LINEREC, DATA_RECORD& r,
                 output::MOMENT_FILE& mom, moments::MOMENT_STATE& M, moments::CHANNEL_VALUES& DB, PASS2_STATE& s);

// The end-of-run count of the stations dropped without a row, by reason, on the console
// and in the log; nothing when none was dropped.
void report_dropped_stations(common::IoContext& ctx, const parameters::AEM_PARAMETERS& P, const PASS2_STATE& s);

// Reads the record after the first station of a line ahead: its position (X2, Y2) and, when
// its line differs, LINE of the single-station line becomes that of the next line. The
// file is left so that the main loop reads that record again, except after a record that
// does not read.
void HANDLEFIRSTSTATION(common::IoContext& ctx, common::fio::StreamRecordReader& data,
                        const parameters::AEM_PARAMETERS& P, int& LINE, double& X2, double& Y2, bool& LINEREC,
                        DATA_RECORD& own);

}  // namespace sorvane::passes
