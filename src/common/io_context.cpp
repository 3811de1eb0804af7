#include "common/io_context.hpp"

#include <iostream>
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

void StreamSink::line(std::string_view text) {
    std::lock_guard<std::mutex> g(m_);
    std::fwrite(text.data(), 1, text.size(), f_);
    std::fputc('\n', f_);
}
void StreamSink::flush() {
    std::lock_guard<std::mutex> g(m_);
    std::fflush(f_);
}

FileSink::~FileSink() { close(); }
bool FileSink::open(const std::string& path, bool append) {
    std::lock_guard<std::mutex> g(m_);
    if (f_) std::fclose(f_);
    f_ = std::fopen(path.c_str(), append ? "ab" : "wb");
    path_ = f_ ? path : std::string();
    if (f_ && holding_) {
        for (const auto& l : held_) {
            std::fwrite(l.data(), 1, l.size(), f_);
            std::fputc('\n', f_);
        }
        held_.clear();
        holding_ = false;
    }
    return f_ != nullptr;
}
void FileSink::close() {
    std::lock_guard<std::mutex> g(m_);
    if (f_) std::fclose(f_);
    f_ = nullptr;
}
bool FileSink::isOpen() const {
    std::lock_guard<std::mutex> g(m_);
    return f_ != nullptr;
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
    if (!f_) {
        if (holding_) held_.emplace_back(text);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), f_);
    std::fputc('\n', f_);
}
void FileSink::flush() {
    std::lock_guard<std::mutex> g(m_);
    if (f_) std::fflush(f_);
}

bool CheckedFileSink::open(const std::string& path) {
    close();
    failed_ = false;
    f_ = std::fopen(path.c_str(), "wb");
    return f_ != nullptr;
}
void CheckedFileSink::line(std::string_view text) {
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
    if (ctx.stdinIsTerminal && ctx.stdinIsTerminal()) {
        ctx.console.flush();
        if (ctx.readLine) ctx.readLine();
    }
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

ProcessIo::ProcessIo() {
    ctx.stdinIsTerminal = [] { return ::isatty(0) != 0; };
    ctx.readLine = []() -> std::optional<std::string> {
        std::string s;
        if (!std::getline(std::cin, s)) return std::nullopt;
        if (!s.empty() && s.back() == '\r') s.pop_back();
        return s;
    };
    // The prompt goes straight to standard output after the lines already written.
    ctx.prompt = [this](std::string_view text) {
        console.flush();
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    };
}

}  // namespace common
