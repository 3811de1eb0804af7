#pragma once
// Console and log output as line sinks, so that library code can be tested with
// in-memory sinks, and the typed fatal stop that each program's main turns into
// exit status 1.
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace common {

// A destination of whole lines. Line-atomic and safe to call from several threads.
class LineSink {
public:
    virtual ~LineSink() = default;
    virtual void line(std::string_view text) = 0;
    virtual void flush() {}
    // True once a write, flush or close has failed (a full disk), for the sinks that keep
    // such a failure: files and the console. Sinks in memory never fail.
    virtual bool failed() const { return false; }
};

// Collects lines in memory (tests).
class StringSink : public LineSink {
public:
    void line(std::string_view text) override;
    std::vector<std::string> lines() const;
    std::string text() const;  // lines joined with '\n', each line ended by '\n'
    std::vector<std::string> take();  // the lines, leaving none
    void clear();

private:
    mutable std::mutex m_;
    std::vector<std::string> lines_;
};

// Writes to a C stream (stdout for the console). The first write, flush or close that fails
// (a full disk, a descriptor that is not open) is kept with its error number, and the lines
// after it are dropped, so that the stream holds a whole beginning of the output and no later
// lines after a gap. The sink never stops the run itself: the program asks failed() where it
// can stop, and at its end.
class StreamSink : public LineSink {
public:
    explicit StreamSink(std::FILE* f) : f_(f) {}
    void line(std::string_view text) override;
    // Text that the reply is typed after: written as it stands (no line end) and flushed.
    void prompt(std::string_view text);
    void flush() override;
    // Flushes and closes the stream (the sink writes nothing after it); false when this or an
    // earlier write failed. A close that finds no open descriptor, once everything was
    // flushed, loses nothing and is no failure.
    bool close();
    bool failed() const override;
    // The error number of the first failure, 0 while there is none.
    int error() const;
    // Takes the stream as failed with errorNumber before anything was written to it (a
    // standard output that was closed when the program started): every line is dropped.
    void refuse(int errorNumber);

private:
    void fail(int errorNumber);  // keeps the first failure, m_ held

    mutable std::mutex m_;
    std::FILE* f_;
    int error_ = 0;
};

// A log file that can be opened, closed and opened again under another name.
// Lines written while no file is open are dropped, unless the sink holds them.
// A write, flush or close that fails (a full disk) is kept: failed() stays true until the
// next open(), and the lines after it are dropped, so that the file holds a whole beginning
// of the log and no later lines after a gap. The sink never stops the run itself, as it
// is written from worker threads too: the program asks failed() where it can stop.
class FileSink : public LineSink {
public:
    FileSink() = default;
    ~FileSink() override;
    // Opens the file; held lines are written to it first. False (and the lines still
    // held) when it cannot be opened.
    bool open(const std::string& path, bool append = false);
    // Closes the file; false when the close or an earlier write or flush failed.
    bool close();
    bool isOpen() const;
    bool failed() const override;
    // Until the next successful open(), lines written while no file is open are kept in
    // memory instead of dropped: a log whose file may be created only once it is known not
    // to be one of the inputs. hold(false) drops the lines held.
    void hold(bool on = true);
    bool holding() const;
    const std::string& path() const { return path_; }
    void line(std::string_view text) override;
    void flush() override;

private:
    void put(std::string_view text);  // one line to the open file, m_ held

    mutable std::mutex m_;
    std::FILE* f_ = nullptr;
    std::string path_;
    bool holding_ = false;
    bool failed_ = false;
    std::vector<std::string> held_;
};

// An output file written record by record (so that a stop leaves what was written), which
// remembers a failed write or close (a full disk) for the caller to report.
class CheckedFileSink : public LineSink {
public:
    CheckedFileSink() = default;
    CheckedFileSink(const CheckedFileSink&) = delete;
    CheckedFileSink& operator=(const CheckedFileSink&) = delete;
    ~CheckedFileSink() override { close(); }
    // Creates or rewrites the file; false when it cannot be opened.
    bool open(const std::string& path);
    bool isOpen() const { return f_ != nullptr; }
    void line(std::string_view text) override;
    // Bytes as they stand (records already ended by LF).
    void write(std::string_view bytes);
    void flush() override;
    // False when a write or the close failed.
    bool close();
    bool failed() const override { return failed_; }

private:
    std::FILE* f_ = nullptr;
    bool failed_ = false;
};

// Discards everything.
class NullSink : public LineSink {
public:
    void line(std::string_view) override {}
};

// What a program's library code needs of its surroundings.
struct IoContext {
    LineSink& console;
    LineSink& log;
    // True when standard input is a terminal (the wait for Enter happens only then).
    std::function<bool()> stdinIsTerminal = [] { return false; };
    // Reads one line of standard input; no value at end of input.
    std::function<std::optional<std::string>()> readLine = [] { return std::optional<std::string>(); };
    // Writes a prompt that the reply is typed after, without ending the line. Left empty,
    // writePrompt() gives the text as a console line (tests read it there).
    std::function<void(std::string_view)> prompt = nullptr;
};

// The prompt through ctx.prompt, or as a console line when the context has none.
void writePrompt(IoContext& ctx, std::string_view text);

// The one typed fatal stop. Thrown after the message lines were written.
class FatalStop : public std::runtime_error {
public:
    explicit FatalStop(int status = 1) : std::runtime_error("fatal stop"), status_(status) {}
    int status() const { return status_; }

private:
    int status_;
};

// Writes consoleLines to the console, then logLines to the log, waits for Enter
// when asked to and standard input is a terminal, then throws FatalStop.
[[noreturn]] void fatalStop(IoContext& ctx, const std::vector<std::string>& consoleLines,
                            const std::vector<std::string>& logLines = {}, bool waitForEnter = false);

// Waits for the operator to press Enter, only when standard input is a terminal.
void waitForEnter(IoContext& ctx);

// Flushes the console and stops the run (FatalStop, status 1) when it could not be written.
// The stop writes no lines, as the console is what failed: the program's main names the
// console on standard error (ProcessIo::finish). A console in memory never stops the run.
void checkConsole(IoContext& ctx);

// Which of the standard descriptors 0, 1 and 2 were closed when the program started.
struct StandardDescriptors {
    bool closed[3] = {false, false, false};
    // The error number of an open of /dev/null that failed, leaving a closed descriptor
    // closed; 0 when every closed descriptor is held.
    int error = 0;
};

// Opens /dev/null, for reading and writing, on each of descriptors 0, 1 and 2 that is closed,
// so that no file the program opens later takes one of them: console lines would be written
// into that file, or a reply read from it. Called before the program opens anything.
StandardDescriptors holdStandardDescriptors();

// The context of a real program run: stdout console, a log file sink, stdin.
struct ProcessIo {
    // First of all, so that the standard descriptors are held before any file is opened. A
    // standard output that was closed is a console that cannot be written: the run ends as
    // on a full disk, with status 1 and the line on standard error (finish), which is then
    // /dev/null when standard error was closed too.
    const StandardDescriptors standard = holdStandardDescriptors();
    StreamSink console{stdout};
    FileSink log;
    IoContext ctx{console, log, nullptr, nullptr};
    ProcessIo();
    // The end of a run that ended with status: the console flushed and standard output closed
    // (a close can report a write the system had delayed). When standard output could not be
    // written, one line on standard error names it with the system's error text, and a status
    // of 0 becomes 1. Returns the program's exit status.
    int finish(int status);
};

}  // namespace common
