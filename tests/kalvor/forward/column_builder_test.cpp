// Building the column arrays from the model state: layer counts, heterogeneous cells, the
// projected inducing field, inactive columns, the basement, face charges and the base.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/io_context.hpp"
#include "kalvor/forward/column_builder.hpp"
#include "model_fixture.hpp"

namespace kalvor::forward {
namespace {

using testing::SmallModel;

// Sets NLYR equal to NUNITS before every call, so each test runs the layer-count rule with
// matching unit and layer counts; returns build_column's layer count.
int build(SmallModel& m, int LIX, COLUMN_ARRAYS& col, double& base, common::LineSink& log) {
    m.settings.NLYR = m.settings.NUNITS;
    return build_column(LIX, m.grid, m.units, m.het, m.fields, m.settings, col, base, log);
}

TEST(ColumnBuilder, LayerCountRule) {
    struct Case {
        int NUNITS, NLYR, NC, N;
    };
    // Worked cases from the table: a single unit gives 1 whatever NC is; positive NC is kept (4
    // gives 4); 0 and -1 both give 0; a negative NC below -1 gives one less than its magnitude (-3
    // gives 2, -352 gives 351).
    for (const Case& c : {Case{1, 1, 7, 1}, Case{3, 3, 4, 4}, Case{3, 3, 0, 0}, Case{3, 3, -1, 0},
                          Case{3, 3, -3, 2}, Case{5, 5, -352, 351}})
        EXPECT_EQ(column_layer_count(c.NUNITS, c.NLYR, c.NC), c.N) << c.NUNITS << " " << c.NC;
}

TEST(ColumnBuilder, ActiveColumnFromUnitsAndCellFields) {
    SmallModel m;
    common::StringSink log;
    COLUMN_ARRAYS col{};
    double base = 0.0;
    const int LIX = 14, IC = m.grid.IC(LIX);
    ASSERT_EQ(build(m, LIX, col, base, log), 3);
    // Column 14 of the default model has three layers, and layer k takes unit k. Each JNOW
    // component is that unit's JMAG component scaled by the matching inducing-field component of
    // cell IC+k.
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(col.ZLAYER(k), m.grid.ZL(LIX, k));
        const int u = k;  // units 1, 2, then the basement unit NUNITS = 3
        EXPECT_EQ(col.SUSC(k), m.units.DENS(u));
        EXPECT_EQ(col.JNOW(1, k), m.units.JMAG(1, u) * m.fields.DHX(IC + k));
        EXPECT_EQ(col.JNOW(2, k), m.units.JMAG(2, u) * m.fields.DHY(IC + k));
        EXPECT_EQ(col.JNOW(3, k), m.units.JMAG(3, u) * m.fields.DHZ(IC + k));
    }
    // DSUSC(k) is the jump in SUSC*JNOW(3) across the top face of layer k. Slot 4 below the last
    // layer gets only minus layer 3's term, because JNOW(3,4) is zero.
    EXPECT_EQ(col.DSUSC(1), col.SUSC(1) * col.JNOW(3, 1));
    EXPECT_EQ(col.DSUSC(2), col.SUSC(2) * col.JNOW(3, 2) - col.SUSC(1) * col.JNOW(3, 1));
    EXPECT_EQ(col.DSUSC(4), -col.SUSC(3) * col.JNOW(3, 3));
    EXPECT_EQ(col.JNOW(3, 4), 0.0);
    EXPECT_EQ(base, m.settings.ZMIN);
    EXPECT_TRUE(log.lines().empty());
}

TEST(ColumnBuilder, HeterogeneousCellProjectionBasementAndBase) {
    SmallModel m;
    common::StringSink log;
    COLUMN_ARRAYS col{};
    double base = 0.0;
    const int LIX = 22, IC = m.grid.IC(LIX);
    // Layer 1 is heterogeneous cell 2 of unit 2 (flag digit 1); unit 2 follows its own direction.
    m.het.PHET.resize(2);
    m.het.PFLAG.resize(2);
    m.het.PHET(2) = 7.5;
    m.het.PFLAG(2) = 2.1;
    // INDD of -2 makes layer 1 draw its property from heterogeneous cell 2, so SUSC(1) becomes
    // PHET(2) = 7.5.
    m.grid.INDD(LIX, 1) = -2;
    m.units.Q(2) = -1.0;
    m.settings.ISTYLE = -3;
    ASSERT_EQ(build(m, LIX, col, base, log), 3);
    EXPECT_EQ(col.SUSC(1), 7.5);
    // p is the dot product of the cell's inducing field with unit 2's JMAG. Each JNOW component is
    // then JMAG times p, not a componentwise product.
    const double p = m.fields.DHX(IC + 1) * m.units.JMAG(1, 2) + m.fields.DHY(IC + 1) * m.units.JMAG(2, 2) +
                     m.fields.DHZ(IC + 1) * m.units.JMAG(3, 2);
    for (int c = 1; c <= 3; ++c) EXPECT_EQ(col.JNOW(c, 1), m.units.JMAG(c, 2) * p);
    // The basement takes the column's own property in style -3, never the projection.
    EXPECT_EQ(col.SUSC(3), m.grid.DENB(LIX));
    EXPECT_EQ(col.JNOW(1, 3), m.units.JMAG(1, 3) * m.fields.DHX(IC + 3));

    // A one-layer column with base mode 3 stands on its own base elevation.
    m.settings.MINEL = 3;
    m.grid.NC(LIX) = 1;
    ASSERT_EQ(build(m, LIX, col, base, log), 1);
    EXPECT_EQ(base, m.grid.ELM(LIX));
    m.grid.NC(LIX) = 2;
    ASSERT_EQ(build(m, LIX, col, base, log), 2);
    EXPECT_EQ(base, m.settings.ZMIN);
}

TEST(ColumnBuilder, InactiveColumnCarriesNoCharge) {
    SmallModel m;
    common::StringSink log;
    COLUMN_ARRAYS col{};
    // Prefilled with 5 so that zeros prove all 351 layers of all three components are cleared, not
    // just the three in use.
    col.jnow_.fill(5.0);
    double base = 0.0;
    // A negative first-cell index marks the column inactive, yet the layer count is still 3.
    m.grid.IC(9) = -1;
    ASSERT_EQ(build(m, 9, col, base, log), 3);
    for (int k = 1; k <= 351; ++k)
        for (int c = 1; c <= 3; ++c) ASSERT_EQ(col.JNOW(c, k), 0.0);
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(col.DSUSC(k), 0.0);
    // A column beyond the first-cell table is outside the model as well.
    m.grid.IC.resize(5);
    ASSERT_EQ(build(m, 9, col, base, log), 3);
    EXPECT_EQ(col.DSUSC(1), 0.0);
}

TEST(ColumnBuilder, InternalContactInBasementIsLoggedAndBadCountsRefused) {
    SmallModel m;
    common::StringSink log;
    COLUMN_ARRAYS col{};
    double base = 0.0;
    m.grid.NC(5) = -3;
    // NC of -3 gives two layers, and it logs a blank line followed by the fixed-width message.
    ASSERT_EQ(build(m, 5, col, base, log), 2);
    const std::vector<std::string> expected = {
        "  ", " *** Internal contact in basement: LIX=           5  NC(LIX)=          -3  NUMLYRL=           2"};
    EXPECT_EQ(log.lines(), expected);

    for (int NC : {-1, 0, 351, 400}) {
        m.grid.NC(6) = NC;
        col.zlayer_.fill(-7.0);
        // Each refused count throws LayerCountError carrying the computed count (-1 maps to 0).
        // ZLAYER(1) keeps its -7 fill, so the throw happens before any column array is written.
        try {
            build(m, 6, col, base, log);
            ADD_FAILURE() << "no error for NC " << NC;
        } catch (const LayerCountError& e) {
            EXPECT_EQ(e.LIX, 6);
            EXPECT_EQ(e.N, NC == -1 ? 0 : NC);
        }
        EXPECT_EQ(col.ZLAYER(1), -7.0);
    }
}

}  // namespace
}  // namespace kalvor::forward
