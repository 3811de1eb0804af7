/*
 * Implements FormattedReader, which walks a parsed edit list and cuts fixed-width fields out of
 * the current record for each item. begin() takes the first record from a file source. Each item()
 * calls nextData() to reach the next data descriptor, then field() to cut w characters at pos_.
 * nextData keeps the group stack, the node index pc_ and the repeat counter repLeft_ between
 * calls, so the items of one statement must be read in order. A text source holds exactly one
 * record, and any request for another gives End.
 */
#include "common/fortran_io/formatted_read.hpp"

#include "common/fortran_io/edit_format.hpp"
#include "common/fortran_io/edit_list.hpp"
#include "common/fortran_io/number_parse.hpp"

namespace common::fio {

using detail::K;
using detail::Node;

// f_ points at the Format that detail::lookupEditList returns for the text. editList_ is only a
// view, so the caller's edit list must outlive the reader.
FormattedReader::FormattedReader(RecordSource& src, std::string_view editList)
    : src_(&src), editList_(editList), f_(&detail::lookupEditList(editList)) {}

// The text is read in place and must outlive the reader; with src_ null there is no further record
// to take.
FormattedReader::FormattedReader(std::string_view record, std::string_view editList)
    : rec_(record), editList_(editList), f_(&detail::lookupEditList(editList)) {}

// A text read starts with its record already in rec_. A file read gives AfterEnd if the source is
// already in its end-of-file state, otherwise End or Ok from taking the first record.
Status FormattedReader::begin() {
    if (!src_) return Ok;
    if (src_->atEndFlag()) return AfterEnd;
    return nextRecord();
}

// pos_ is reset first, so every record, including the empty view left at End, is read from its
// first character.
Status FormattedReader::nextRecord() {
    pos_ = 0;
    if (!src_) {
        rec_ = std::string_view();
        return End;  // a text read has one record
    }
    std::string_view r;
    if (!src_->peekRecord(r)) {
        // The flag makes a later begin() on the same source report AfterEnd.
        src_->setEndFlag();
        return End;
    }
    src_->advance();
    rec_ = r;
    return Ok;
}

// Walks the edit list to the next data descriptor: X moves the position, "/" and a
// reversion at the final ")" take the next record.
Status FormattedReader::nextData(const Node*& out) {
    const auto& nodes = f_->nodes;
    for (;;) {
        // A descriptor with repeat count r hands itself out r times, and pc_ passes it only on the
        // last one: 3I5 yields three I5 items before the next node is looked at.
        if (repLeft_ > 0) {
            --repLeft_;
            out = &nodes[pc_];
            if (repLeft_ == 0) ++pc_;
            dataSinceReversion_ = true;
            return Ok;
        }
        // At the end of the list, if no data descriptor was used since the last reversion, going
        // back would loop without end, so it throws. Otherwise control returns to f_->reversion
        // and a new record is taken.
        if (pc_ == nodes.size()) {
            if (!dataSinceReversion_) throw FormatError("edit list \"" + std::string(editList_) + "\" has no data edit descriptor");
            dataSinceReversion_ = false;
            pc_ = f_->reversion;
            Status s = nextRecord();
            if (s != Ok) return s;
            continue;
        }
        const Node& n = nodes[pc_];
        switch (n.kind) {
            case K::Open:
                // The frame records where the group opened and how many passes remain; Close pops
                // it after the last pass.
                stack_[depth_++] = Frame{pc_, n.rep};
                ++pc_;
                break;
            case K::Close:
                // For 2(A4,1X) the count starts at 2, so the first Close jumps back to the node
                // after Open and the second Close pops the frame.
                if (--stack_[depth_ - 1].left > 0) {
                    pc_ = stack_[depth_ - 1].open + 1;
                } else {
                    --depth_;
                    ++pc_;
                }
                break;
            case K::X:
                // X only moves pos_. Past the record end, later fields then read as blanks.
                pos_ += std::size_t(n.rep);
                ++pc_;
                break;
            case K::Slash:
                // nS slashes take n records, each resetting pos_. End or AfterEnd from any of them
                // ends the item.
                for (int k = 0; k < n.rep; ++k) {
                    Status s = nextRecord();
                    if (s != Ok) return s;
                }
                ++pc_;
                break;
            case K::Lit:
                throw FormatError("edit list \"" + std::string(editList_) + "\": a literal in an input edit list");
            default:
                // A data descriptor: loading its repeat count lets the branch at the top of the
                // loop hand it out.
                repLeft_ = n.rep;
                break;
        }
    }
}

std::string_view FormattedReader::field(int w) {
    // pos_ always advances by w, even past the end, so every later field of a short record reads
    // as all blanks.
    std::size_t a = pos_;
    pos_ += std::size_t(w);
    if (a + std::size_t(w) <= rec_.size()) return rec_.substr(a, std::size_t(w));
    // Short records read as if padded with blanks.
    pad_.assign(a < rec_.size() ? rec_.substr(a) : std::string_view());
    pad_.resize(std::size_t(w), ' ');
    return pad_;
}

Status FormattedReader::item(std::string& v) {
    const Node* n = nullptr;
    Status s = nextData(n);
    if (s != Ok) return s;
    if (n->kind != K::A) throw FormatError("edit list \"" + std::string(editList_) + "\": text item needs A");
    if (n->w < 0) {  // A with no declared length: the rest of the record
        std::string_view f = pos_ < rec_.size() ? rec_.substr(pos_) : std::string_view();
        pos_ = rec_.size();
        v.assign(f);
    } else {
        // Aw stores exactly w characters, blank-padded past the record end.
        v.assign(field(n->w));
    }
    return Ok;
}

Status FormattedReader::item(Chars v) {
    const Node* n = nullptr;
    Status s = nextData(n);
    if (s != Ok) return s;
    if (n->kind != K::A) throw FormatError("edit list \"" + std::string(editList_) + "\": text item needs A");
    // With A8 into a length-4 variable, the rightmost 4 of the 8 characters are kept. With A2, the
    // 2 characters are followed by 2 blanks. Plain A uses the declared length as its width.
    std::size_t len = v.len;
    std::size_t w = n->w < 0 ? len : std::size_t(n->w);
    std::string_view f = field(int(w));
    if (w >= len) {
        v.s->assign(f.substr(w - len));  // the rightmost len characters
    } else {
        v.s->assign(f);
        v.s->append(len - w, ' ');
    }
    return Ok;
}

namespace {

// The field without its blanks (blanks are ignored; an all-blank field is zero).
std::string_view squeeze(std::string_view f, std::string& tmp) {
    // With no blank or TAB, the field view itself is returned. Otherwise the result lives in tmp,
    // which must outlive the returned view.
    if (f.find(' ') == std::string_view::npos && f.find('\t') == std::string_view::npos) return f;
    tmp.clear();
    for (char c : f)
        if (c != ' ' && c != '\t') tmp += c;
    return tmp;
}

}  // namespace

// An all-blank field squeezes to empty and stores the zero in x instead of failing. A width of 0
// or less is rejected along with a descriptor of the wrong kind. On BadValue, v is left unchanged.
#define TEM_FORMATTED_NUMBER(TYPE, PARSE, OK_KIND)                                                  \
    Status FormattedReader::item(TYPE& v) {                                                          \
        const Node* n = nullptr;                                                                     \
        Status s = nextData(n);                                                                      \
        if (s != Ok) return s;                                                                       \
        if (!(OK_KIND) || n->w <= 0)                                                                 \
            throw FormatError("edit list \"" + std::string(editList_) + "\": descriptor does not fit the item"); \
        std::string tmp;                                                                             \
        std::string_view t = squeeze(field(n->w), tmp);                                              \
        TYPE x{};                                                                                    \
        if (!t.empty() && !PARSE(t, x)) return BadValue;                                            \
        v = x;                                                                                       \
        return Ok;                                                                                   \
    }

TEM_FORMATTED_NUMBER(int32_t, detail::parseInt, n->kind == K::I)
TEM_FORMATTED_NUMBER(int64_t, detail::parseInt, n->kind == K::I)
// Fw.d, Ew.d and Dw.d read the field as an ordinary number: a value without a written
// point is not scaled by 10^-d (the files hold plain numbers such as loop vertices).
TEM_FORMATTED_NUMBER(double, detail::parseReal, n->kind == K::F || n->kind == K::E || n->kind == K::D || n->kind == K::ES)
TEM_FORMATTED_NUMBER(float, detail::parseReal, n->kind == K::F || n->kind == K::E || n->kind == K::D || n->kind == K::ES)
#undef TEM_FORMATTED_NUMBER

}  // namespace common::fio
