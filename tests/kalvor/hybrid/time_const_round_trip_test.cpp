// TIME_CONST.TMP from writer to reader: the hybrid driver writes its records through the
// file's line sink, the resistive-limit pass reads them back; every field must come back as
// the same double and every record to its own cell.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "common/fortran_io/record_sink.hpp"
#include "common/fortran_io/record_source.hpp"
#include "hybrid_fixture.hpp"
#include "kalvor/forward/tensor_pass.hpp"
#include "kalvor/hybrid/hybrid_driver.hpp"
#include "../forward/scoped_folder.hpp"

namespace kalvor::hybrid {
namespace {

// The file written by INITHYBRIDMOM through a RecordSink, flushed, then opened again by name
// and read record by record with the forward pass's reader: each record must hold the cell's
// fields exactly.
void expect_round_trip(const std::function<void(common::LineSink&)>& write, const CELL_FIELDS& fields, int LDH,
                       int NTC) {
    {
        auto file = common::fio::RecordSource::openForWrite("TIME_CONST.TMP", common::fio::RecordSource::Mode::Replace);
        ASSERT_TRUE(file);
        common::fio::RecordSink sink(*file);
        write(sink);
        sink.flush();
    }
    auto back = common::fio::RecordSource::openOld("TIME_CONST.TMP");
    ASSERT_TRUE(back);
    ASSERT_EQ(back->recordCount(), NTC);
    common::StringSink console, log;
    common::IoContext io{console, log};
    std::string rec;
    int previous = 0;
    for (int L = 1; L <= NTC; ++L) {
        double x = 0, y = 0, z = 0;
        int c = 0;
        forward::read_time_const_record(*back, L, LDH, x, y, z, c, rec, io);
        EXPECT_GT(c, previous);  // increasing cell numbers
        previous = c;
        EXPECT_EQ(std::bit_cast<uint64_t>(x), std::bit_cast<uint64_t>(fields.B0X(c))) << rec;
        EXPECT_EQ(std::bit_cast<uint64_t>(y), std::bit_cast<uint64_t>(fields.B0Y(c))) << rec;
        EXPECT_EQ(std::bit_cast<uint64_t>(z), std::bit_cast<uint64_t>(fields.B0Z(c))) << rec;
    }
}

TEST(TimeConstRoundTrip, AwkwardDoublesComeBackBitForBit) {
    forward::testing::ScopedFolder dir;
    CONTROL_SETTINGS cs;
    HYBRID_WORK hw;
    CELL_FIELDS fields;
    cs.NLX = cs.NLY = 1;
    cs.NPACT = 1;
    cs.NBDY = 2;
    cs.LDH_SIZE = 5;
    for (auto* b : {&fields.B0X, &fields.B0Y, &fields.B0Z}) b->resize(5, 0.0);
    // Accumulations per orientation and cell: x from "YZ", y from "XZ", z from "XY".
    std::map<std::string, std::map<int, double>> adds = {
        {"YZ", {{1, 1.0 / 3}, {2, 0.1}, {3, 1e300}, {4, std::nextafter(1.0, 2.0)}}},
        {"XZ", {{1, -2.0 / 3 * 1e-5}, {3, -123456789.12345679}, {4, -7.0e-7}}},
        {"XY", {{1, 6.02214076e23}, {2, -2.5e-300}, {3, std::numeric_limits<double>::denorm_min()}, {5, 1e-8}}},
    };
    SliceServices services;
    services.INIT_SLICES = [](common::Array1<SLICE_REC>&, int& NDOM, int& NZSI, std::string_view, int, int, int) {
        NDOM = 1;
        NZSI = 2;
    };
    services.GET_DOMAINPARAM = [&](int, int, common::Array1<SLICE_REC>&, common::Array1<DOMAIN_REC>&,
                                   std::string_view PLANE, int, int, std::optional<int>) {
        for (const auto& [c, v] : adds[std::string(PLANE)]) hw.ACCUM_DH(c) += v;
    };
    common::StringSink console, log;
    common::IoContext io{console, log};
    expect_round_trip([&](common::LineSink& sink) { INITHYBRIDMOM(1, 1, cs, hw, fields, io, sink, services); }, fields,
                      5, 4);
    EXPECT_EQ(cs.NTC, 4);  // cell 5 (1e-8 only) is below the threshold
}

TEST(TimeConstRoundTrip, FieldsOfAConductiveBlock) {
    forward::testing::ScopedFolder dir;
    testing::HybridModel m{6, 6};
    for (int iy = 1; iy <= 6; ++iy)
        for (int ix = 1; ix <= 6; ++ix) {
            const bool block = ix >= 2 && ix <= 4 && iy >= 3 && iy <= 5;
            m.column(ix, iy, {100.0, 80.0, 60.0, 40.0}, {1, block ? 3 : 1, block ? 4 : 2, 1});
        }
    m.number_cells();
    m.boundaries({100.0, 80.0, 60.0, 40.0});
    CELL_FIELDS fields;
    for (auto* b : {&fields.B0X, &fields.B0Y, &fields.B0Z}) b->resize(m.cs.LDH_SIZE, 0.0);
    common::StringSink pts;
    expect_round_trip(
        [&](common::LineSink& sink) {
            INITHYBRIDMOM(1, 1, m.grid, m.units, m.het, m.tx, m.cs, m.hw, fields, m.io, sink, pts);
        },
        fields, m.cs.LDH_SIZE, 18);
    EXPECT_EQ(m.cs.NTC, 18);  // two conductive cells in each of the nine block columns
}

}  // namespace
}  // namespace kalvor::hybrid
