/*
 * Provides the line sinks declared in the header and the helpers that stop, prompt and end a run.
 * StringSink keeps lines in memory. StreamSink writes the console to a C stream. FileSink is a log
 * that can be reopened and can hold lines until its file opens. CheckedFileSink writes output
 * files. StreamSink and FileSink take their mutex in every public method, and their private fail()
 * and put() expect it held. After their first failure they drop later lines and purge buffered
 * bytes, so the output is an unbroken beginning. ProcessIo wires stdout and stdin into an
 * IoContext, and finish() reports a console that could not be written.
 */
#include "common/io_context.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <stdio_ext.h>
#include <unistd.h>

namespace common {

void StringSink::line(std::string_view text) {
    std::lock_guard<std::mutex> g(m_);
    lines_.emplace_back(text);
}
std::vector<std::string> StringSink::lines() const {
    std::lock_guard<std::mutex> g(m_);
    return lines_;
}
std::string StringSink::text() const {
    std::lock_guard<std::mutex> g(m_);
    std::string out;
    for (const auto& l : lines_) { out += l; out += '\n'; }
    return out;
}
std::vector<std::string> StringSink::take() {
    std::lock_guard<std::mutex> g(m_);
    std::vector<std::string> out;
    out.swap(lines_);
    return out;
}
void StringSink::clear() {
    std::lock_guard<std::mutex> g(m_);
    lines_.clear();
}

void StreamSink::fail(int errorNumber) {
    // Only the first failure is kept; later calls return here, so error() names the original
    // cause.
    if (error_ != 0) return;
    // A failure whose cause the C library did not give is reported as an input/output error.
    error_ = errorNumber != 0 ? errorNumber : EIO;
    // The bytes still buffered would be written by a later flush, after the lines lost.
    if (f_) __fpurge(f_);
}
void StreamSink::line(std::string_view text) {
    std::lock_guard<std::mutex> g(m_);
    if (!f_ || error_ != 0) return;
    // Cleared so that a write failing without setting errno leaves 0, which fail() turns into EIO.
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), f_) != text.size() || std::fputc('\n', f_) == EOF) fail(errno);
}
void StreamSink::prompt(std::string_view text) {
    std::lock_guard<std::mutex> g(m_);
    if (!f_ || error_ != 0) return;
    errno = 0;
    // Flushed at once so the text is visible before a read blocks on standard input.
    if (std::fwrite(text.data(), 1, text.size(), f_) != text.size() || std::fflush(f_) != 0) fail(errno);
}
void StreamSink::flush() {
    std::lock_guard<std::mutex> g(m_);
    if (!f_ || error_ != 0) return;
    errno = 0;
    if (std::fflush(f_) != 0) fail(errno);
}
bool StreamSink::close() {
    std::lock_guard<std::mutex> g(m_);
    // Already closed: only the kept failure is reported, so a second close is harmless.
    if (!f_) return error_ == 0;
    // The stream's own error flag also catches a failed write that did not pass through the sink.
    errno = 0;
    if (error_ == 0 && (std::fflush(f_) != 0 || std::ferror(f_))) fail(errno);
    errno = 0;
    const bool closeFailed = std::fclose(f_) != 0;
    // Taken straight after fclose, before any other call can change errno.
    const int closeError = errno;
    // The stream cannot be used after fclose even when it failed, so the pointer goes in every
    // case.
    f_ = nullptr;
    if (closeFailed && closeError != EBADF) fail(closeError);
    return error_ == 0;
}
bool StreamSink::failed() const {
    std::lock_guard<std::mutex> g(m_);
    return error_ != 0;
}
int StreamSink::error() const {
    std::lock_guard<std::mutex> g(m_);
    return error_;
}
// Locks here because fail() expects m_ to be held by its caller.
void StreamSink::refuse(int errorNumber) {
    std::lock_guard<std::mutex> g(m_);
    fail(errorNumber);
}

// Closing on destruction writes the lines still buffered to the file.
FileSink::~FileSink() { close(); }
void FileSink::put(std::string_view text) {
    if (failed_) return;
    if (std::fwrite(text.data(), 1, text.size(), f_) != text.size() || std::fputc('\n', f_) == EOF) {
        failed_ = true;
        // The bytes still buffered would be written by the close, after the lines lost.
        __fpurge(f_);
    }
}
bool FileSink::open(const std::string& path, bool append) {
    std::lock_guard<std::mutex> g(m_);
    // The earlier file's close result is not checked, and failed_ is reset, so its failure is
    // forgotten.
    if (f_) std::fclose(f_);
    failed_ = false;
    f_ = std::fopen(path.c_str(), append ? "ab" : "wb");
    path_ = f_ ? path : std::string();
    // Held lines go out in order before any new line, since m_ is held; a failed open keeps them
    // held.
    if (f_ && holding_) {
        for (const auto& l : held_) put(l);
        held_.clear();
        holding_ = false;
    }
    return f_ != nullptr;
}
bool FileSink::close() {
    std::lock_guard<std::mutex> g(m_);
    if (f_ && std::fclose(f_) != 0) failed_ = true;
    f_ = nullptr;
    return !failed_;
}
bool FileSink::isOpen() const {
    std::lock_guard<std::mutex> g(m_);
    return f_ != nullptr;
}
bool FileSink::failed() const {
    std::lock_guard<std::mutex> g(m_);
    return failed_;
}
void FileSink::hold(bool on) {
    std::lock_guard<std::mutex> g(m_);
    holding_ = on;
    if (!on) held_.clear();
}
bool FileSink::holding() const {
    std::lock_guard<std::mutex> g(m_);
    return holding_;
}
void FileSink::line(std::string_view text) {
    std::lock_guard<std::mutex> g(m_);
    // With no file, a line is kept only while holding and is dropped otherwise.
    if (!f_) {
        if (holding_) held_.emplace_back(text);
        return;
    }
    put(text);
}
void FileSink::flush() {
    std::lock_guard<std::mutex> g(m_);
    // Skipped after a failure, since the buffer was purged then.
    if (f_ && !failed_ && std::fflush(f_) != 0) {
        failed_ = true;
        __fpurge(f_);
    }
}

// Has no mutex, unlike FileSink; reopening closes the earlier file and clears its failure.
bool CheckedFileSink::open(const std::string& path) {
    close();
    failed_ = false;
    f_ = std::fopen(path.c_str(), "wb");
    return f_ != nullptr;
}
void CheckedFileSink::line(std::string_view text) {
    // Later lines are still tried after a failure; failed_ simply stays true.
    if (!f_) return;
    if (std::fwrite(text.data(), 1, text.size(), f_) != text.size() || std::fputc('\n', f_) == EOF) failed_ = true;
}
void CheckedFileSink::write(std::string_view bytes) {
    if (f_ && std::fwrite(bytes.data(), 1, bytes.size(), f_) != bytes.size()) failed_ = true;
}
void CheckedFileSink::flush() {
    if (f_ && std::fflush(f_) != 0) failed_ = true;
}
bool CheckedFileSink::close() {
    if (!f_) return !failed_;
    if (std::fclose(f_) != 0) failed_ = true;
    f_ = nullptr;
    return !failed_;
}

void waitForEnter(IoContext& ctx) {
    // Both checks are needed: calling an empty std::function would throw.
    if (ctx.stdinIsTerminal && ctx.stdinIsTerminal()) {
        ctx.console.flush();
        // The text read is discarded; end of input ends the wait too.
        if (ctx.readLine) ctx.readLine();
    }
}

void checkConsole(IoContext& ctx) {
    ctx.console.flush();
    // Sinks in memory return false here, so only a real console can stop the run.
    if (ctx.console.failed()) throw FatalStop(1);
}

void fatalStop(IoContext& ctx, const std::vector<std::string>& consoleLines,
               const std::vector<std::string>& logLines, bool wait) {
    for (const auto& l : consoleLines) ctx.console.line(l);
    for (const auto& l : logLines) ctx.log.line(l);
    ctx.console.flush();
    ctx.log.flush();
    if (wait) waitForEnter(ctx);
    throw FatalStop(1);
}

void writePrompt(IoContext& ctx, std::string_view text) {
    if (ctx.prompt)
        ctx.prompt(text);
    else
        ctx.console.line(text);
}

StandardDescriptors holdStandardDescriptors() {
    StandardDescriptors held;
    for (int fd = 0; fd <= 2; ++fd) {
        // Only EBADF means closed; with 0 and 1 closed and 2 open, fd 0 gets /dev/null as 0, then
        // fd 1 gets 1.
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        held.closed[fd] = true;
        // The descriptors below fd are open (or the loop has stopped), so an open takes fd,
        // the lowest one free.
        const int got = ::open("/dev/null", O_RDWR);
        if (got == fd) continue;
        // A different descriptor breaks the lowest-free rule: it is given back, EBADF is kept and
        // the later descriptors are left unchecked.
        held.error = got < 0 ? errno : EBADF;
        if (got >= 0) ::close(got);
        break;
    }
    return held;
}

ProcessIo::ProcessIo() {
    // Standard output now writes to /dev/null: the console's lines are lost, as on a full disk.
    if (standard.closed[1]) console.refuse(EBADF);
    ctx.stdinIsTerminal = [] { return ::isatty(0) != 0; };
    ctx.readLine = []() -> std::optional<std::string> {
        std::string s;
        if (!std::getline(std::cin, s)) return std::nullopt;
        // A line ended by CR LF loses its CR.
        if (!s.empty() && s.back() == '\r') s.pop_back();
        return s;
    };
    // The prompt goes straight to standard output after the lines already written.
    ctx.prompt = [this](std::string_view text) { console.prompt(text); };
}

int ProcessIo::finish(int status) {
    if (console.close()) return status;
    const std::string text =
        " **** Error writing standard output: " + std::string(std::strerror(console.error())) + "\n";
    std::fputs(text.c_str(), stderr);
    // A nonzero status stays as it was; 0 becomes 1 so the failed console shows in the exit
    // status.
    return status != 0 ? status : 1;
}

}  // namespace common
