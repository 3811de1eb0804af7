#pragma once
// The working file of survey-line end points (temp_line_endpoints.txt): for every
// survey line of a TEM file, in file order, the easting, northing and level of its
// first and last data records, the azimuth from the first to the last, its index and
// its name. The driver reads it back to describe each line.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/fortran_io/status.hpp"
#include "common/io_context.hpp"
#include "common/text/case_conversion.hpp"

namespace pelgrin::driver {

// The end points gathered record by record, so that the reading pass over the TEM file
// serves for them too. The records are those of the TEM file from the first, each upper-
// cased. The first record holding "LINE:" decides the survey kind: MULTI or MULTIPLE starts
// a multi-line file, whose lines are the line records after it; otherwise the single line
// is named by the "LINE:" key of the second header block, and its data follow the
// column-name record. COLNUMEAST, COLNUMNORTH, COLNUMLEVEL are 1-based item numbers in a
// data record; COLNUMLEVEL 0 means no level column (levels 0.0). Data records whose
// coordinates cannot be read, or are not finite, are passed over.
class line_endpoint_scan {
public:
    line_endpoint_scan(int COLNUMEAST, int COLNUMNORTH, int COLNUMLEVEL);

    void record(std::string_view upper);  // the next record
    void end();                           // after the last record

    // Writes ENDPOINTSFILE (created or replaced): three title records, then one record per
    // line laid out as (6F10.1,F10.2,I10,1X,A); an item too wide for its field is written
    // whole after a blank. A fault the scan met (a single-line file without a line name, a
    // line without any data record) then stops the run, as does a file that cannot be written.
    void write(common::IoContext& ctx, const std::string& ENDPOINTSFILE) const;

private:
    struct Point {
        double east = 0.0, north = 0.0, level = 0.0;
    };
    struct Row {
        Point first, last;
        int index = 0;
        std::string name;
    };
    enum class Fault { None, NoLineName, NoData };
    enum class Phase { Block1, Block2, Columns, Data, SeekLine, First, Rest };

    // The lines found by one reading of the file: as a single-line file (from the first
    // record) or as a multi-line file (after the record that holds the key).
    struct Lines {
        explicit Lines(Phase start) : phase(start) {}
        Phase phase;
        int count = 0;
        std::string name;
        std::optional<Point> first;
        Point last;
        std::vector<Row> rows;
        Fault fault = Fault::None;

        void record(const line_endpoint_scan& scan, std::string_view upper) {
            phase == Phase::SeekLine || phase == Phase::First || phase == Phase::Rest ? multi_record(scan, upper)
                                                                                       : single_record(scan, upper);
        }
        void single_record(const line_endpoint_scan& scan, std::string_view upper);
        void multi_record(const line_endpoint_scan& scan, std::string_view upper);
        void close_line();
        void end();
    };

    std::optional<Point> point(std::string_view upper) const;

    int colEast_, colNorth_, colLevel_;
    bool keyDecided_ = false;
    bool multiLine_ = false;
    Lines single_{Phase::Block1};
    Lines multi_{Phase::SeekLine};
};

// The scan over a whole source (read from its current position, which the caller rewinds,
// to its end), then the file written: the end points in one call.
template <class Source>
void GETSURVEYLINEENDPOINTS(common::IoContext& ctx, Source& INUNIT, const std::string& ENDPOINTSFILE,
                            int /*ITEMLEN*/, int COLNUMEAST, int COLNUMNORTH, int COLNUMLEVEL) {
    line_endpoint_scan scan(COLNUMEAST, COLNUMNORTH, COLNUMLEVEL);
    std::string rec;
    while (INUNIT.read(rec) == common::fio::Ok) scan.record(common::text::TOUPPERCASE(rec));
    scan.end();
    scan.write(ctx, ENDPOINTSFILE);
}

}  // namespace pelgrin::driver
