#include <gtest/gtest.h>

#include "common/fortran_io/fio.hpp"
#include "common/io_context.hpp"

namespace {

// Library code that stops on a bad record: the message lines, then the typed stop.
int readCount(common::IoContext& ctx, common::fio::RecordSource& src) {
    int n = 0;
    common::fio::Status s = common::fio::listRead(src, n);
    if (s != common::fio::Ok)
        common::fatalStop(ctx, {" Error reading count", "      IO status is " + std::to_string(int(s))},
                          {" Error reading count"});
    return n;
}

// Stands in for a program's main: a fatal stop becomes exit status 1, nothing more is written.
int fakeMain(common::IoContext& ctx, common::fio::RecordSource& src) {
    try {
        int n = readCount(ctx, src);
        ctx.console.line(" count " + std::to_string(n));
        return 0;
    } catch (const common::FatalStop&) {
        ctx.console.flush();
        return 1;
    }
}

}  // namespace

TEST(FatalStop, ReachesMainWhichExitsOne) {
    common::StringSink con, log;
    common::IoContext ctx{con, log};
    auto bad = common::fio::RecordSource::fromLines({"3.5"});
    EXPECT_EQ(fakeMain(ctx, bad), 1);
    EXPECT_EQ(con.lines(), (std::vector<std::string>{" Error reading count", "      IO status is 5010"}));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{" Error reading count"}));

    con.clear();
    auto good = common::fio::RecordSource::fromLines({"4"});
    EXPECT_EQ(fakeMain(ctx, good), 0);
    EXPECT_EQ(con.lines(), (std::vector<std::string>{" count 4"}));
}
