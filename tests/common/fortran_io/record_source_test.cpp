#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "common/fortran_io/fio.hpp"

using namespace common::fio;

namespace {

// Named by process, so that test runs sharing a machine do not meet in one file.
std::string tempPath(const std::string& leaf) {
    return ::testing::TempDir() + "fio_" + std::to_string(::getpid()) + "_" + leaf;
}
std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}
void spit(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
}

// A file as the system knows it, whatever its name.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FileId&) const = default;
};

std::optional<FileId> fileId(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return FileId{info.st_dev, info.st_ino};
}

// The syncs of the test program, as the fsync below sees them.
struct SyncLog {
    std::mutex lock;
    bool watching = false;
    std::vector<FileId> synced;    // the files synced while watching
    std::optional<FileId> failing;  // its syncs fail with EIO while watching
};

SyncLog& syncLog() {
    static SyncLog log;
    return log;
}

// Notes the files synced while it is open, and makes the syncs of one file fail if told to.
class SyncWatch {
public:
    SyncWatch() { set(true); }
    ~SyncWatch() { set(false); }
    SyncWatch(const SyncWatch&) = delete;
    SyncWatch& operator=(const SyncWatch&) = delete;

    void fail(const std::string& path) {
        const std::optional<FileId> id = fileId(path);
        ASSERT_TRUE(id) << path;
        SyncLog& log = syncLog();
        std::lock_guard<std::mutex> hold(log.lock);
        log.failing = id;
    }
    // Whether the file at path was synced since the watch opened.
    bool synced(const std::string& path) {
        const std::optional<FileId> id = fileId(path);
        SyncLog& log = syncLog();
        std::lock_guard<std::mutex> hold(log.lock);
        return id && std::find(log.synced.begin(), log.synced.end(), *id) != log.synced.end();
    }

private:
    static void set(bool on) {
        SyncLog& log = syncLog();
        std::lock_guard<std::mutex> hold(log.lock);
        log.watching = on;
        log.synced.clear();
        log.failing.reset();
    }
};

}  // namespace

// Every fsync of this test program lands here: the common library is linked into it statically,
// so its calls are bound to this definition, not the C library's. Each call goes on to the
// system call unchanged, except the sync of a file that an open SyncWatch fails.
extern "C" int fsync(int fd) {
    SyncLog& log = syncLog();
    struct stat info {};
    const bool known = ::fstat(fd, &info) == 0;
    const FileId id{info.st_dev, info.st_ino};
    std::lock_guard<std::mutex> hold(log.lock);
    if (log.watching && known && log.failing == id) {
        errno = EIO;
        return -1;
    }
    const int rc = int(::syscall(SYS_fsync, fd));
    if (rc == 0 && log.watching && known) log.synced.push_back(id);
    return rc;
}

TEST(RecordSource, SplitsAtLfAndStripsCr) {
    struct Case {
        std::string text;
        std::vector<std::string> records;
    } cases[] = {
        {"", {}},
        {"\n", {""}},
        {"a\nb", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\n\nb\n", {"a", "", "b"}},
        {"x\ry\r", {"x\ry"}},
        {"one long record with no fixed length " + std::string(300, 'z') + "\n",
         {"one long record with no fixed length " + std::string(300, 'z')}},
    };
    for (const auto& c : cases) {
        auto src = RecordSource::fromText(c.text);
        std::vector<std::string> got;
        std::string r;
        while (src.read(r) == Ok) got.push_back(r);
        EXPECT_EQ(got, c.records) << c.text;
        EXPECT_EQ(src.recordCount(), int(c.records.size()));
    }
}

// The worked sequence of positioning, end-of-file state and conversion errors.
TEST(RecordSource, EndOfFileBackspaceAndConsumedRecords) {
    auto src = RecordSource::fromLines({"1 2", "3 4 5", "L1 1 2", "last"});
    int a = 0, b = 0, c = 0, d = 0;
    std::string r;
    EXPECT_EQ(listRead(src, a, b, c), Ok);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(c, 3);
    EXPECT_EQ(src.cursor(), 3);  // after the last record touched
    src.backspace();
    ASSERT_EQ(src.read(r), Ok);
    EXPECT_EQ(r, "3 4 5");
    EXPECT_EQ(listRead(src, a, b), BadValue);
    EXPECT_EQ(src.cursor(), 4);  // the bad record is consumed
    ASSERT_EQ(src.read(r), Ok);
    EXPECT_EQ(r, "last");
    EXPECT_EQ(src.read(r), End);
    EXPECT_TRUE(src.atEndFlag());
    EXPECT_EQ(src.read(r), AfterEnd);  // reading in the end-of-file state
    src.backspace();
    EXPECT_EQ(src.read(r), End);  // the backspace only cleared the flag
    src.backspace(2);
    ASSERT_EQ(src.read(r), Ok);
    EXPECT_EQ(r, "last");

    src.rewind();
    a = b = c = d = 0;
    double x = -1, y = -1;
    EXPECT_EQ(listRead(src, a, b, c, d, x, y), BadValue);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(c, 3);
    EXPECT_EQ(d, 4);
    EXPECT_EQ(x, 5.0);
    EXPECT_EQ(y, -1.0);
    EXPECT_EQ(src.cursor(), 4);
    EXPECT_EQ(src.lastRecordNumber(), 3);
}

TEST(RecordSource, EmptyFileAndSkip) {
    auto empty = RecordSource::fromText("");
    std::string r;
    EXPECT_EQ(empty.read(r), End);
    empty.backspace();
    EXPECT_EQ(empty.read(r), End);

    auto src = RecordSource::fromLines({"a", "b", "c"});
    EXPECT_EQ(src.skip(2), Ok);
    ASSERT_EQ(src.read(r), Ok);
    EXPECT_EQ(r, "c");
    src.rewind();
    EXPECT_EQ(src.skip(4), End);
    EXPECT_TRUE(src.atEndFlag());
    src.rewind();
    src.backspace();  // nothing before record 1
    EXPECT_EQ(src.cursor(), 1);
    // A list read with no items takes one record.
    EXPECT_EQ(listRead(src), Ok);
    ASSERT_EQ(src.read(r), Ok);
    EXPECT_EQ(r, "b");
}

TEST(RecordSource, WriteEndsTheFileAfterIt) {
    auto src = RecordSource::fromLines({"old1", "old2", "old3"});
    std::string r;
    ASSERT_EQ(src.read(r), Ok);
    src.write("new2");
    EXPECT_EQ(src.text(), "old1\nnew2\n");
    EXPECT_EQ(src.read(r), End);
    src.rewind();
    int n = 0;
    while (src.read(r) == Ok) ++n;
    EXPECT_EQ(n, 2);

    // A last record without LF keeps its own record when one is written after it.
    auto tail = RecordSource::fromText("a\nb");
    tail.skip(2);
    tail.write("c");
    EXPECT_EQ(tail.text(), "a\nb\nc\n");
}

TEST(RecordSource, FileModesAndFlush) {
    const std::string p = tempPath("modes.txt");
    std::remove(p.c_str());
    EXPECT_FALSE(RecordSource::openOld(p).has_value());

    spit(p, "keep1\nkeep2\n");
    {
        // Unknown keeps the content while nothing is written.
        auto f = RecordSource::openForWrite(p, RecordSource::Mode::Unknown);
        ASSERT_TRUE(f.has_value());
    }
    EXPECT_EQ(slurp(p), "keep1\nkeep2\n");
    {
        auto f = RecordSource::openForWrite(p, RecordSource::Mode::Append);
        ASSERT_TRUE(f.has_value());
        f->write("more");
        ASSERT_TRUE(f->flush());
        EXPECT_EQ(slurp(p), "keep1\nkeep2\nmore\n");
        // The same object reads what it wrote after a rewind.
        f->rewind();
        std::string r;
        f->skip(2);
        ASSERT_EQ(f->read(r), Ok);
        EXPECT_EQ(r, "more");
        f->rewind();
        f->write("first");  // ends the file after record 1
    }  // written back when destroyed
    EXPECT_EQ(slurp(p), "first\n");
    {
        auto f = RecordSource::openForWrite(p, RecordSource::Mode::Replace);
        ASSERT_TRUE(f.has_value());
        EXPECT_EQ(slurp(p), "");
        f->write("x");
        f->close();
    }
    EXPECT_EQ(slurp(p), "x\n");
    auto old = RecordSource::openOld(p);
    ASSERT_TRUE(old.has_value());
    EXPECT_EQ(old->name(), p);
    std::remove(p.c_str());
}

// A file whose records cannot be written out (a full device) is never closed as written,
// held or streamed; a file that was written closes true.
TEST(RecordSource, CloseReportsAFailedWrite) {
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    auto held = RecordSource::openForWrite("/dev/full", RecordSource::Mode::Replace);
    auto streamed = RecordSource::openForWriteStreamed("/dev/full", RecordSource::Mode::Replace, 4);
    ASSERT_TRUE(held && streamed);
    for (auto* f : {&*held, &*streamed}) {
        f->write("a record that does not fit");
        EXPECT_FALSE(f->close());
    }
    const std::string p = tempPath("closed.txt");
    auto fine = RecordSource::openForWriteStreamed(p, RecordSource::Mode::Replace);
    ASSERT_TRUE(fine);
    fine->write("x");
    EXPECT_TRUE(fine->close());
    EXPECT_EQ(slurp(p), "x\n");
    std::remove(p.c_str());
}

// An existing output that is not a regular file is never read back: /dev/zero would give
// records without end and a FIFO would wait for a writer. It holds no earlier record, is not
// emptied at the open, and takes the records written to it: /dev/null discards them, /dev/full
// fails the write, a FIFO's reader gets them in order.
TEST(RecordSource, OutputThatIsNoRegularFileIsNotReadBack) {
    for (const auto mode : {RecordSource::Mode::Unknown, RecordSource::Mode::Append}) {
        for (const bool streamed : {false, true}) {
            SCOPED_TRACE(streamed ? "streamed" : "held");
            const auto open = [&](const std::string& p) {
                return streamed ? RecordSource::openForWriteStreamed(p, mode, 8) : RecordSource::openForWrite(p, mode);
            };
            auto zero = open("/dev/zero");
            ASSERT_TRUE(zero);
            EXPECT_EQ(zero->recordCount(), 0);
            std::string r;
            EXPECT_EQ(zero->read(r), End);
            EXPECT_EQ(zero->text(), "");
            auto null = open("/dev/null");
            ASSERT_TRUE(null);
            null->write("a record");
            null->rewind();
            null->write("written again");
            EXPECT_TRUE(null->close());
            if (::access("/dev/full", W_OK) == 0) {
                auto full = open("/dev/full");
                ASSERT_TRUE(full);
                full->write("a record that does not fit");
                EXPECT_FALSE(full->close());
            }
            const std::string fifo = tempPath("fifo");
            std::remove(fifo.c_str());
            ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
            // The reader end is opened first, without waiting, so that the writer's open does not wait.
            const int rd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
            ASSERT_GE(rd, 0);
            {
                auto f = open(fifo);  // returns at once: nothing is read
                ASSERT_TRUE(f);
                f->write("one");
                f->write("two");
                EXPECT_TRUE(f->close());
            }
            char buf[64] = {};
            const ssize_t n = ::read(rd, buf, sizeof buf);
            ::close(rd);
            std::remove(fifo.c_str());
            EXPECT_EQ(std::string(buf, std::size_t(std::max<ssize_t>(n, 0))), "one\ntwo\n");
        }
    }
}

// A file-backed source moved to another name writes its whole content there at its next
// change; the name its messages give can be set apart from the file.
TEST(RecordSource, RelocatedSourceWritesWhereItNowLives) {
    const std::string a = tempPath("reloc_a.txt"), b = tempPath("reloc_b.txt");
    spit(a, "one\ntwo\n");
    spit(b, "stale bytes that are longer than the content\n");
    {
        auto f = RecordSource::openForWrite(a, RecordSource::Mode::Unknown);
        ASSERT_TRUE(f);
        f->relocate(b);
        f->setName("shown.txt");
        EXPECT_EQ(f->name(), "shown.txt");
        EXPECT_TRUE(f->flush());  // nothing changed: nothing written
        EXPECT_EQ(slurp(b), "stale bytes that are longer than the content\n");
        f->skip(2);
        f->write("three");
        EXPECT_TRUE(f->close());
    }
    EXPECT_EQ(slurp(a), "one\ntwo\n");
    EXPECT_EQ(slurp(b), "one\ntwo\nthree\n");
    // A streamed source follows its file to the name it was renamed to.
    auto s = RecordSource::openForWriteStreamed(a, RecordSource::Mode::Replace, 4);
    ASSERT_TRUE(s);
    s->write("r1");
    ASSERT_TRUE(s->flush());
    ASSERT_EQ(std::rename(a.c_str(), b.c_str()), 0);
    s->relocate(b);
    s->write("r2");
    s->rewind();
    std::string r;
    ASSERT_EQ(s->read(r), Ok);
    EXPECT_EQ(r, "r1");
    EXPECT_TRUE(s->close());
    EXPECT_EQ(slurp(b), "r1\nr2\n");
    std::remove(b.c_str());
}

// A folder named where a file is expected cannot be opened in any mode (fopen would open
// it, and its reported size has no storage).
TEST(RecordSource, FolderIsNoFile) {
    const std::string d = tempPath("folder");
    ::rmdir(d.c_str());
    ASSERT_EQ(::mkdir(d.c_str(), 0700), 0);
    EXPECT_FALSE(RecordSource::openOld(d).has_value());
    EXPECT_FALSE(RecordSource::openForWrite(d, RecordSource::Mode::Unknown).has_value());
    EXPECT_FALSE(RecordSource::openForWrite(d, RecordSource::Mode::Append).has_value());
    ::rmdir(d.c_str());
}

// A streamed source gives what a source holding the same file gives, step by step (records,
// status, cursor, flag, record numbers, list reads across records, counts and content), while
// records are read, stepped back over, skipped and written anywhere, for buffers smaller than
// a record, of one byte and large; the two files end byte for byte the same.
TEST(RecordSource, StreamedMatchesHeld) {
    const std::string texts[] = {
        "",
        "1 2\n3 4 5\r\nL1 1 2\n\nlast without LF",
        "x\ry\r",
        [] {
            std::string t;
            for (int i = 1; i <= 40; ++i) t += std::to_string(i) + " " + std::string(std::size_t(i % 9), 'v') + "\n";
            return t;
        }(),
    };
    const std::string held = tempPath("held.txt"), streamed = tempPath("streamed.txt");
    std::mt19937 rng(4711);
    int step = 0;
    for (std::size_t chunk : {std::size_t(1), std::size_t(5), RecordSource::defaultStreamChunk}) {
        for (const std::string& text : texts) {
            for (auto mode : {RecordSource::Mode::Unknown, RecordSource::Mode::Append}) {
                spit(held, text);
                spit(streamed, text);
                {
                    auto a = RecordSource::openForWrite(held, mode);
                    auto b = RecordSource::openForWriteStreamed(streamed, mode, chunk);
                    ASSERT_TRUE(a && b);
                    for (int n = 0; n < 400; ++n, ++step) {
                        const int op = int(rng() % 16);
                        if (op < 5) {
                            std::string ra, rb;
                            const Status sa = a->read(ra), sb = b->read(rb);
                            ASSERT_EQ(sa, sb) << "step " << step;
                            ASSERT_EQ(ra, rb) << "step " << step;
                        } else if (op < 7) {
                            int ia[3] = {-1, -1, -1}, ib[3] = {-1, -1, -1};
                            ASSERT_EQ(listRead(*a, ia[0], ia[1], ia[2]), listRead(*b, ib[0], ib[1], ib[2]))
                                << "step " << step;
                            ASSERT_TRUE(std::equal(ia, ia + 3, ib)) << "step " << step;
                        } else if (op < 10) {
                            const int k = op == 9 ? 1 + int(rng() % 4) : 1;
                            a->backspace(k);
                            b->backspace(k);
                        } else if (op == 10) {
                            a->rewind();
                            b->rewind();
                        } else if (op == 11) {
                            const int k = int(rng() % 3);
                            ASSERT_EQ(a->skip(k), b->skip(k)) << "step " << step;
                        } else if (op < 14) {
                            const std::string r = "w" + std::to_string(step) + std::string(std::size_t(rng() % 7), 'z');
                            a->write(r);
                            b->write(r);
                        } else if (op == 14) {
                            ASSERT_EQ(a->recordCount(), b->recordCount()) << "step " << step;
                        } else {
                            ASSERT_TRUE(a->flush());
                            ASSERT_TRUE(b->flush());
                            ASSERT_EQ(slurp(streamed), slurp(held)) << "step " << step;
                            ASSERT_EQ(b->text(), a->text()) << "step " << step;
                        }
                        ASSERT_EQ(a->cursor(), b->cursor()) << "step " << step;
                        ASSERT_EQ(a->atEndFlag(), b->atEndFlag()) << "step " << step;
                        ASSERT_EQ(a->lastRecordNumber(), b->lastRecordNumber()) << "step " << step;
                    }
                }  // both written back when destroyed
                EXPECT_EQ(slurp(streamed), slurp(held));
            }
        }
    }
    std::remove(held.c_str());
    std::remove(streamed.c_str());
}

// Opening a streamed source: the same files open and fail as for a held one, Replace empties
// the file at once, and the file is written as records come (nothing held back until flush).
TEST(RecordSource, StreamedOpenAndWriteThrough) {
    const std::string p = tempPath("streamed_open.txt");
    std::remove(p.c_str());
    EXPECT_FALSE(RecordSource::openOldStreamed(p).has_value());
    EXPECT_FALSE(RecordSource::openOldStreamed(::testing::TempDir()).has_value());
    EXPECT_FALSE(RecordSource::openForWriteStreamed(::testing::TempDir(), RecordSource::Mode::Unknown).has_value());
    {
        auto f = RecordSource::openForWriteStreamed(p, RecordSource::Mode::Unknown, 8);
        ASSERT_TRUE(f.has_value());
        EXPECT_EQ(slurp(p), "");  // created at the open
        EXPECT_EQ(f->name(), p);
        for (int i = 0; i < 10; ++i) f->write("record " + std::to_string(i));
        EXPECT_GE(slurp(p).size(), 60u);  // most records are in the file before any flush
        ASSERT_TRUE(f->flush());
        EXPECT_EQ(f->recordCount(), 10);
    }
    spit(p, "old\n");
    {
        auto f = RecordSource::openForWriteStreamed(p, RecordSource::Mode::Replace);
        ASSERT_TRUE(f.has_value());
        EXPECT_EQ(slurp(p), "");
        std::string r;
        EXPECT_EQ(f->read(r), End);
    }
    std::remove(p.c_str());
}

// A read error of a streamed file is never its end: it throws naming the file.
TEST(RecordSource, StreamedReadErrorThrows) {
    auto f = RecordSource::openOldStreamed("/proc/self/mem");  // reading offset 0 fails (EIO)
    ASSERT_TRUE(f.has_value());
    std::string r;
    try {
        f->read(r);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("/proc/self/mem"), std::string::npos);
    }
}

// A committed working file is on disk whatever closed its writer before the commit: the syncs are
// watched from after its last record was written, so only a sync at a later close counts. A sync
// that fails there makes the commit fail.
TEST(RecordSource, CommittedWorkingFileIsOnDisk) {
    const struct {
        const char* closedBy;  // what closes the writer before the commit
        bool syncFails;
    } cases[] = {{"read", false}, {"relocate", false}, {"read", true}, {"relocate", true}};
    const std::string p = tempPath("commit.TMP"), moved = tempPath("commit_moved.TMP");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.closedBy) + (c.syncFails ? ", the sync fails" : ""));
        const bool relocated = std::string(c.closedBy) == "relocate";
        const std::string at = relocated ? moved : p;
        auto s = RecordSource::createWorkingStreamed(p, {}, 4);
        ASSERT_TRUE(s);
        for (const char* r : {"one", "two", "three"}) s->write(r);
        SyncWatch watch;
        if (c.syncFails) watch.fail(p);
        if (relocated) {
            ASSERT_TRUE(s->flush());
            ASSERT_EQ(std::rename(p.c_str(), moved.c_str()), 0);
            s->relocate(moved);
        } else {
            s->rewind();
            std::string r;
            ASSERT_EQ(s->read(r), Ok);
            EXPECT_EQ(r, "one");
        }
        errno = 0;
        EXPECT_EQ(s->commit(), !c.syncFails);
        if (c.syncFails)
            EXPECT_EQ(errno, EIO);
        else
            EXPECT_TRUE(watch.synced(at));
        EXPECT_EQ(slurp(at), "one\ntwo\nthree\n");
        std::remove(at.c_str());
    }
}
