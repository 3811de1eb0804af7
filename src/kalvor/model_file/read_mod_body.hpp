#pragma once
// Internal to the model body reader: the state of one READ_MOD call shared by its
// phases, and the stops they have in common.
#include <cmath>
#include <string>
#include <vector>

#include "common/arrays.hpp"
#include "common/fortran_io/conversions.hpp"
#include "kalvor/model_file/read_mod.hpp"
#include "kalvor/model_file/station_buckets.hpp"

namespace kalvor::model_file::detail {

inline constexpr const char* STOP_READ_MOD = "**** STOP called from subroutine READ_MOD ****";

// One column record as read, and as the creation mode rewrites it. Index k = 1..NLYR.
struct ColumnRecord {
    double XPND = 0, YPND = 0;  // absolute centre as read
    int NLYR = 0;               // interface count (top included)
    int NC = 0;                 // NLYR, negative when the last interface carries flag -1
    common::Array1<double> FLAG = common::Array1<double>(MAX_ZLAYER);
    common::Array1<int> IFLAG = common::Array1<int>(MAX_ZLAYER);
    common::Array1<int> INDDTMP = common::Array1<int>(MAX_ZLAYER);  // unit of cell k
};

struct BodyReader {
    BodyReader(common::fio::RecordSource& src_, ModelBody& body_, CONTROL_SETTINGS& s_,
               UNIT_TABLE& units_, COLUMN_GRID& grid_, HET_UNITS& het_, DRIVER_TABLES& tables_,
               DATA_POINTS& data_, OBS_DATA& obs_, MODEL_RESPONSE& resp_, SENS_MATRIX& sens_,
               common::fio::UnformattedFile* fixedCells_, common::IoContext& ctx_)
        : src(src_), body(body_), s(s_), units(units_), grid(grid_), het(het_), tables(tables_),
          data(data_), obs(obs_), resp(resp_), sens(sens_), fixedCells(fixedCells_), ctx(ctx_) {}

    common::fio::RecordSource& src;
    ModelBody& body;
    CONTROL_SETTINGS& s;
    UNIT_TABLE& units;
    COLUMN_GRID& grid;
    HET_UNITS& het;
    DRIVER_TABLES& tables;
    DATA_POINTS& data;
    OBS_DATA& obs;
    MODEL_RESPONSE& resp;
    SENS_MATRIX& sens;
    common::fio::UnformattedFile* fixedCells;
    common::IoContext& ctx;

    std::string fileName;      // trimmed, for messages
    common::Array1<int> LSCAN; // record number of each column, 0 = no record yet
    std::vector<char> basementSeen;  // columns named by a basement record
    int NSTN = 0;              // stations the column checks visit
    StationBuckets buckets;
    std::vector<int> near;     // scratch: stations over one column

    int N = 0;                 // accepted column records
    int NB = 0;                // accepted basement records
    int OFF = 0;               // interfaces below the tops numbered so far
    int NIS = 0;               // entries of IS in use
    int NSUBTOT = 0;           // cells produced by sub-celling (creation mode)
    int NHETDONE = 0;          // heterogeneous cells numbered (creation mode)
    int sections = 0;          // heterogeneous sections found

    bool creation() const { return s.ITMAX == -1 || s.ITMAX / 10 == -1; }
    // Capacity of the heterogeneous-cell tables: NHETC, within the arrays' own size.
    int het_capacity() const;

    // Stops shared by the phases. x, y: the record's absolute position as read.
    [[noreturn]] void column_twice(double x, double y);
    [[noreturn]] void column_out_of_limits(double x, double y);
    // A number that is not finite where a coordinate, elevation, flag or property stands.
    [[noreturn]] void bad_value(const std::string& item, double x, double y);
    void check_finite(double v, const char* item, double x, double y) {
        if (common::fio::require_finite(v) != common::fio::Ok) bad_value(item, x, y);
    }
    // The same for a value that has no position (a trailer).
    [[noreturn]] void bad_value(const std::string& item);
    // The data block cannot be read: code 565 (no parameter file) or 872, at station L.
    [[noreturn]] void data_block_error(int code, int L);

    // The phases, in order.
    void set_up();
    void column_section();
    void basement_section();
    void basement_tops_under_stations(int LIX);
    void core_and_outside();
    void het_sections();
    void data_block();
    void trailers();
    void hand_over();

    // Column records, step by step.
    bool read_column(ColumnRecord& rec);
    void decode_units(ColumnRecord& rec);
    void compact(ColumnRecord& rec);
    void subcell(ColumnRecord& rec);
    void number_het_cells(ColumnRecord& rec);
    void store_column(ColumnRecord& rec, int LIX);
};

}  // namespace kalvor::model_file::detail
