// The console sink on a C stream keeps the first write, flush or close that fails (a full
// disk) with its error number, and drops the lines after it; checkConsole flushes the console
// and stops a run whose console failed, writing nothing more.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "common/io_context.hpp"

namespace {

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Lines, a prompt and more lines reach the file as written, and the close reports success.
TEST(StreamSink, WritesLinesAndPromptsInOrder) {
    const std::string path = ::testing::TempDir() + "stream_sink_" + std::to_string(::getpid()) + ".txt";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    common::StreamSink sink(f);
    sink.line("one");
    sink.prompt(" Name [x] :");
    sink.line("two");
    sink.flush();
    EXPECT_FALSE(sink.failed());
    EXPECT_TRUE(sink.close());
    EXPECT_EQ(sink.error(), 0);
    sink.line("after the close");  // dropped: the stream is gone
    EXPECT_EQ(read_all(path), "one\n Name [x] :two\n");
    std::remove(path.c_str());
}

// On /dev/full every write that reaches the device fails with ENOSPC: the failure is kept
// from the step that first meets it, whichever that is, and the close reports it.
TEST(StreamSink, KeepsTheFirstFailureOnAFullDevice) {
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    struct Case {
        std::string what;
        std::function<void(common::StreamSink&, std::FILE*)> write;
        bool failedBeforeClose;
    };
    const std::vector<Case> cases = {
        {"a short line, still buffered", [](common::StreamSink& s, std::FILE*) { s.line("lost"); }, false},
        {"a short line, flushed",
         [](common::StreamSink& s, std::FILE*) {
             s.line("lost");
             s.flush();
         },
         true},
        {"a line longer than the buffer", [](common::StreamSink& s, std::FILE*) { s.line(std::string(100000, 'x')); },
         true},
        {"a prompt", [](common::StreamSink& s, std::FILE*) { s.prompt("Name :"); }, true},
        // A write past the sink straight to the stream is seen at the close too.
        {"a write past the sink",
         [](common::StreamSink&, std::FILE* f) {
             std::fputs("past the sink\n", f);
             std::fflush(f);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::FILE* f = std::fopen("/dev/full", "wb");
        ASSERT_NE(f, nullptr);
        common::StreamSink sink(f);
        c.write(sink, f);
        EXPECT_EQ(sink.failed(), c.failedBeforeClose);
        if (c.failedBeforeClose) {
            EXPECT_EQ(sink.error(), ENOSPC);
        }
        sink.line("dropped");
        EXPECT_FALSE(sink.close());
        EXPECT_TRUE(sink.failed());
        EXPECT_EQ(sink.error(), ENOSPC);
    }
}

// checkConsole flushes the console: a console in memory or on a file that takes the lines
// never stops the run, one on a full device stops it with status 1 and writes nothing to
// the log (the program's main names the console on standard error).
TEST(CheckConsole, StopsOnlyAConsoleThatCannotBeWritten) {
    {
        common::StringSink con, log;
        common::IoContext ctx{con, log};
        con.line("kept");
        EXPECT_NO_THROW(common::checkConsole(ctx));
        EXPECT_EQ(con.lines(), std::vector<std::string>{"kept"});
    }
    {
        const std::string path = ::testing::TempDir() + "check_console_" + std::to_string(::getpid()) + ".txt";
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        common::StreamSink con(f);
        common::StringSink log;
        common::IoContext ctx{con, log};
        con.line("on disk");
        EXPECT_NO_THROW(common::checkConsole(ctx));
        EXPECT_EQ(read_all(path), "on disk\n");  // flushed before the close
        EXPECT_TRUE(con.close());
        std::remove(path.c_str());
    }
    if (::access("/dev/full", W_OK) == 0) {
        std::FILE* f = std::fopen("/dev/full", "wb");
        ASSERT_NE(f, nullptr);
        common::StreamSink con(f);
        common::StringSink log;
        common::IoContext ctx{con, log};
        con.line("lost");
        try {
            common::checkConsole(ctx);
            ADD_FAILURE() << "no stop";
        } catch (const common::FatalStop& stop) {
            EXPECT_EQ(stop.status(), 1);
        }
        EXPECT_TRUE(log.lines().empty());
        EXPECT_EQ(con.error(), ENOSPC);
        EXPECT_FALSE(con.close());
    }
}

}  // namespace
