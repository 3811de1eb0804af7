/*
 * Turns edit-list text into a Format: a flat vector of Nodes in which each group is an Open entry
 * and a Close entry that point at each other, with quoted literals copied into one shared lits
 * string. Parser walks the text once with a cursor, recursing into list for each parenthesised
 * group, and throws FormatError at the first problem it finds. lookupEditList first checks a small
 * per-thread list of recent texts, then the mutex-guarded FormatCache, which parses each new text
 * once. The cache owns every Format through a unique_ptr, so rehashing the map does not move it
 * and the references handed out stay valid.
 */
#include "common/fortran_io/edit_list.hpp"

#include <memory>
#include <mutex>
#include <unordered_map>

#include "common/fortran_io/edit_format.hpp"

namespace common::fio::detail {

namespace {

class Parser {
public:
    Parser(std::string_view t, Format& f) : t_(t), f_(f) {}

    void parse() {
        skipBlanks();
        if (!eat('(')) fail("edit list must start with '('");
        list();
        if (!eat(')')) fail("missing ')'");
        skipBlanks();
        if (i_ != t_.size()) fail("text after the closing ')'");
        // Reversion: the last top-level group, with its repeat count, or the start.
        for (std::size_t k = 0; k < f_.nodes.size(); ++k) {
            if (f_.nodes[k].kind == K::Open) {
                f_.reversion = k;
                k = f_.nodes[k].match;
            }
        }
    }

private:
    [[noreturn]] void fail(const char* why) {
        throw FormatError("bad edit list \"" + std::string(t_) + "\": " + why);
    }
    void skipBlanks() {
        while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\t')) ++i_;
    }
    bool eat(char c) {
        skipBlanks();
        if (i_ < t_.size() && t_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    char peekUpper() {
        skipBlanks();
        if (i_ >= t_.size()) return 0;
        char c = t_[i_];
        return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    }
    // The digits are capped at 100000000 so a long run of digits fails instead of overflowing the
    // int it returns.
    int number() {  // -1 when no digits
        skipBlanks();
        if (i_ >= t_.size() || t_[i_] < '0' || t_[i_] > '9') return -1;
        long v = 0;
        while (i_ < t_.size() && t_[i_] >= '0' && t_[i_] <= '9') {
            v = v * 10 + (t_[i_++] - '0');
            if (v > 100000000) fail("number too large");
        }
        return int(v);
    }
    int required() {
        int v = number();
        if (v < 0) fail("missing width or digit count");
        return v;
    }
    void wd(Node& n) {
        n.w = required();
        if (!eat('.')) fail("missing '.d'");
        n.d = required();
    }

    void list() {
        for (;;) {
            char c = peekUpper();
            if (c == 0) fail("missing ')'");
            if (c == ')') return;
            if (c == ',') {
                ++i_;
                continue;
            }
            if (c == '\'' || c == '"') {
                literal(c);
                continue;
            }
            // A repeat count is optional (-1 means none, and rep then becomes 1), but an explicit
            // 0 is rejected before the descriptor is read.
            int r = number();
            if (r == 0) fail("repeat count 0");
            c = peekUpper();
            if (c == 0) fail("missing ')'");
            // The character that peekUpper returned is consumed here; every case below reads its
            // widths after it.
            ++i_;
            Node n{K::Lit};
            n.rep = r < 0 ? 1 : r;
            switch (c) {
                case '(': {
                    // depth_ counts open groups on the current path and is decremented when the
                    // group closes, so only nesting deeper than 32 fails.
                    if (++depth_ > 32) fail("groups nested too deep");
                    n.kind = K::Open;
                    std::size_t open = f_.nodes.size();
                    f_.nodes.push_back(n);
                    list();
                    if (!eat(')')) fail("missing ')'");
                    Node close{K::Close};
                    close.match = open;
                    // The Open learns its Close's index only after the inner list is parsed,
                    // because the Close is not pushed until then.
                    f_.nodes[open].match = f_.nodes.size();
                    f_.nodes.push_back(close);
                    --depth_;
                    continue;
                }
                case 'X': n.kind = K::X; break;
                case '/': n.kind = K::Slash; break;
                case 'A':
                    n.kind = K::A;
                    // A's width is optional: number gives -1 when no digits follow, and the writer
                    // then writes the text as it stands.
                    n.w = number();
                    if (n.w == 0) fail("A0");
                    break;
                case 'I':
                    n.kind = K::I;
                    n.w = required();
                    // Without ".m" the m of Iw stays -1, so fieldI adds no leading zeros.
                    if (eat('.')) n.m = required();
                    break;
                case 'F':
                    n.kind = K::F;
                    wd(n);
                    break;
                case 'E':
                    if (peekUpper() == 'S') {
                        ++i_;
                        n.kind = K::ES;
                    } else {
                        n.kind = K::E;
                    }
                    wd(n);
                    if (n.kind == K::E && n.d == 0) fail("E with no digits");
                    break;
                case 'D':
                    n.kind = K::D;
                    wd(n);
                    if (n.d == 0) fail("D with no digits");
                    break;
                default: fail("unsupported edit descriptor");
            }
            if (r >= 0 && n.kind == K::X) n.rep = r;
            f_.nodes.push_back(n);
        }
    }

    void literal(char q) {
        ++i_;
        Node n{K::Lit};
        n.lit = f_.lits.size();
        for (;;) {
            if (i_ >= t_.size()) fail("unterminated literal");
            char c = t_[i_++];
            if (c == q) {
                // A doubled quote inside a literal stores one quote and keeps reading, so 'it''s'
                // gives it's.
                if (i_ < t_.size() && t_[i_] == q) {
                    f_.lits += q;
                    ++i_;
                    continue;
                }
                break;
            }
            f_.lits += c;
        }
        n.litLen = f_.lits.size() - n.lit;
        f_.nodes.push_back(n);
    }

    std::string_view t_;
    Format& f_;
    std::size_t i_ = 0;
    int depth_ = 0;
};

// Edit lists are parsed once per distinct text. The shared table is guarded by a
// mutex; each thread keeps its last few look-ups so a hot loop takes no lock.
class FormatCache {
public:
    const Format& get(std::string_view text) {
        // The lock covers both the lookup and the parse, so two threads asking for the same new
        // text parse it only once.
        std::lock_guard<std::mutex> g(m_);
        auto it = map_.find(std::string(text));
        if (it != map_.end()) return *it->second;
        auto f = std::make_unique<Format>();
        Parser(text, *f).parse();
        const Format& ref = *f;
        map_.emplace(std::string(text), std::move(f));
        return ref;
    }

private:
    std::mutex m_;
    std::unordered_map<std::string, std::unique_ptr<Format>> map_;
};

FormatCache& cache() {
    static FormatCache c;
    return c;
}

}  // namespace

const Format& lookupEditList(std::string_view text) {
    struct Entry {
        std::string text;
        const Format* f = nullptr;
    };
    // Eight slots per thread, reused round-robin through nextSlot % 8; a hit compares only the
    // text and never takes the cache's lock.
    thread_local Entry recent[8];
    thread_local unsigned nextSlot = 0;
    for (auto& e : recent)
        if (e.f && e.text == text) return *e.f;
    const Format& f = cache().get(text);
    Entry& e = recent[nextSlot++ % 8];
    e.text.assign(text);
    e.f = &f;
    return f;
}


}  // namespace common::fio::detail
