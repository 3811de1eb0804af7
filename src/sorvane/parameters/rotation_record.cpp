/*
 * Reads the optional rotation record and turns it into ROTATION_SETTINGS. A record whose first
 * eight characters are "#ROTATE#" is list-read either for the bearing alone, when it rounds to
 * -999 and data pass 1 must supply bearing and origin, or for bearing, origin and IADD, whose sine
 * and cosine are then computed. Any other record leaves the settings at no rotation. SINREF and
 * COSREF end as single-precision copies of SINB and COSB on every path.
 */
#include "sorvane/parameters/rotation_record.hpp"

#include <cmath>

#include "common/fortran_io/conversions.hpp"
#include "common/fortran_io/edit_format.hpp"
#include "common/fortran_io/free_form.hpp"
#include "common/fortran_io/list_reader.hpp"
#include "sorvane/parameters/record_reading.hpp"

namespace sorvane::parameters {

using common::fio::Ok;

void READROTATIONRECORD(common::IoContext& ctx, common::fio::RecordSource& par, ROTATION_SETTINGS& ROT) {
    // Resetting first means every field not set below keeps its default, including after a failed
    // read.
    ROT = ROTATION_SETTINGS{};
    std::string rec;
    if (par.read(rec) == Ok) {
        ROT.ROTKEY = rec.substr(0, std::min<std::size_t>(8, rec.size()));
        // Padding to eight blanks lets a record shorter than the keyword compare as eight
        // characters and fail the test.
        ROT.ROTKEY.resize(8, ' ');
    }
    ctx.log.line(common::fio::freeLine("ROTLOC=" + ROT.ROTKEY));
    if (ROT.ROTKEY != "#ROTATE#") {
        ROT.ROTKEY = "NO_ROT  ";
    } else {
        const char* what = "rotation record: #ROTATE#, bearing, x and y of the local origin, IADD";
        std::string key;
        common::fio::Status s = common::fio::listRead(rec, common::fio::chars(key, 8), ROT.BEARING);
        if (s == Ok) s = common::fio::require_finite(ROT.BEARING);
        if (s == common::fio::BadValue) unreadable_value(ctx, par, what);
        if (s != Ok) too_few_values(ctx, par, what);
        // Any bearing that rounds to -999, such as -998.6, selects the first-line case; origin and
        // IADD are not read then.
        if (common::fio::nint_checked(double(ROT.BEARING)) == -999) {
            ROT.IDEF = 1;  // bearing and origin from the first line (data pass 1)
        } else {
            // The same record is read again, now for all four values after the eight-character
            // key.
            s = common::fio::listRead(rec, common::fio::chars(key, 8), ROT.BEARING, ROT.XORIG, ROT.YORIG, ROT.IADD);
            if (s == Ok) s = common::fio::require_finite(ROT.XORIG, ROT.YORIG);
            if (s == common::fio::BadValue) unreadable_value(ctx, par, what);
            if (s != Ok) too_few_values(ctx, par, what);
            ctx.console.line(common::fio::freeLine(" "));
            ctx.console.line(common::fio::formatLine("(A,F7.2,A)", "/Flight line orientation: ", ROT.BEARING, " (deg)"));
            ctx.console.line(common::fio::formatLine("(A,F11.2,A,F11.2,A)", "/Local coord origin: (", ROT.XORIG, ",",
                                                     ROT.YORIG, ")"));
            ROT.ADDLOCAL = ROT.IADD == 1 ? "Y" : "N";
            // Degrees to radians in single precision; a bearing of 90 gives about 1.5708, so SINB
            // is about 1 and COSB about 0.
            const float angle = ROT.BEARING * 0.017453292f;
            ROT.SINB = double(std::sin(angle));
            ROT.COSB = double(std::cos(angle));
        }
    }
    // The no-rotation and -999 paths reach this too, copying whatever SINB and COSB hold after the
    // reset.
    ROT.SINREF = float(ROT.SINB);
    ROT.COSREF = float(ROT.COSB);
}

}  // namespace sorvane::parameters
