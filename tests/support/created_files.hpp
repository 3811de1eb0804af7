#pragma once
// The files a traced run asked the system to create: the open, openat and creat calls with
// O_CREAT in a trace that strace wrote (-f -o), each with the name and the permission bits it
// asked for, so that a test can tell which mode a working file was made with.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace tem_test {

// One creating open of a trace.
struct CreatingOpen {
    std::string call;  // "open", "openat" or "creat"
    std::string path;  // as the run named it (strace's escapes undone)
    std::string flags;
    int mode = -1;  // the permission bits asked for (-1: strace showed none)
    std::string line;  // the whole call as traced, for messages
};

namespace created_detail {

// The quoted string that starts at text[at] ('"'), its escapes undone; at is left after it.
inline std::string quoted(const std::string& text, std::size_t& at) {
    std::string s;
    for (++at; at < text.size() && text[at] != '"'; ++at) {
        if (text[at] != '\\' || at + 1 >= text.size()) {
            s += text[at];
            continue;
        }
        const char c = text[++at];
        if (c == 'x' && at + 2 < text.size()) {
            s += char(std::strtol(text.substr(at + 1, 2).c_str(), nullptr, 16));
            at += 2;
        } else if (c >= '0' && c <= '7') {
            std::size_t n = 1;
            while (n < 3 && at + n < text.size() && text[at + n] >= '0' && text[at + n] <= '7') ++n;
            s += char(std::strtol(text.substr(at, n).c_str(), nullptr, 8));
            at += n - 1;
        } else {
            s += c == 'n' ? '\n' : c == 't' ? '\t' : c;
        }
    }
    ++at;  // the closing quote
    return s;
}

// The arguments of a call "name(a, b, ...) = r": the words between its parentheses split at
// the commas that are outside quotes, a quoted word unquoted.
inline std::vector<std::string> arguments(const std::string& call) {
    std::vector<std::string> args;
    std::size_t at = call.find('(');
    if (at == std::string::npos) return args;
    std::string word;
    for (++at; at < call.size();) {
        const char c = call[at];
        if (c == '"') {
            word += quoted(call, at);
            if (call.compare(at, 3, "...") == 0) at += 3;  // a string strace cut short
            continue;
        }
        if (c == ',' || c == ')') {
            const std::size_t first = word.find_first_not_of(' ');
            args.push_back(first == std::string::npos ? std::string() : word.substr(first));
            word.clear();
            if (c == ')') break;
            ++at;
            continue;
        }
        word += c;
        ++at;
    }
    return args;
}

}  // namespace created_detail

// The creating opens of a trace, in the order traced. A call that another thread interrupted
// ("<unfinished ...>", then "<... name resumed>") is joined again.
inline std::vector<CreatingOpen> creating_opens(const std::filesystem::path& trace) {
    std::vector<CreatingOpen> found;
    std::map<std::string, std::string> unfinished;  // by process: the start of its call
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) {
        const std::size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        const std::string pid = line.substr(0, space);
        std::string call = line.substr(line.find_first_not_of(' ', space));
        if (call.rfind("<... ", 0) == 0) {
            const std::size_t resumed = call.find(" resumed>");
            if (resumed == std::string::npos) continue;
            call = unfinished[pid] + call.substr(resumed + 9);
            unfinished.erase(pid);
        }
        if (const std::size_t cut = call.find(" <unfinished ...>"); cut != std::string::npos) {
            unfinished[pid] = call.substr(0, cut);
            continue;
        }
        const std::size_t paren = call.find('(');
        if (paren == std::string::npos) continue;
        const std::string name = call.substr(0, paren);
        if (name != "open" && name != "openat" && name != "creat") continue;
        const std::vector<std::string> args = created_detail::arguments(call);
        CreatingOpen o;
        o.call = name;
        o.line = call;
        std::size_t pathAt = name == "openat" ? 1 : 0;
        if (args.size() <= pathAt) continue;
        o.path = args[pathAt];
        std::string mode;
        if (name == "creat") {
            o.flags = "O_CREAT|O_WRONLY|O_TRUNC";
            if (args.size() > 1) mode = args[1];
        } else {
            if (args.size() <= pathAt + 1) continue;
            o.flags = args[pathAt + 1];
            if (args.size() > pathAt + 2) mode = args[pathAt + 2];
        }
        if (o.flags.find("O_CREAT") == std::string::npos) continue;
        if (!mode.empty()) o.mode = int(std::strtol(mode.c_str(), nullptr, 8));
        found.push_back(o);
    }
    return found;
}

// Permission bits as a mode is written ("0600"); "none" for -1.
inline std::string octal_mode(int mode) {
    if (mode < 0) return "none";
    char text[16];
    std::snprintf(text, sizeof text, "0%o", unsigned(mode));
    return text;
}

// The creating opens of the file named path (the name as the run gave it, or its last
// component when byName is set).
inline std::vector<CreatingOpen> creating_opens_of(const std::vector<CreatingOpen>& all, const std::string& path,
                                                   bool byName = false) {
    std::vector<CreatingOpen> of;
    for (const auto& o : all) {
        const std::string named = byName ? std::filesystem::path(o.path).filename().string() : o.path;
        if (named == path) of.push_back(o);
    }
    return of;
}

}  // namespace tem_test
