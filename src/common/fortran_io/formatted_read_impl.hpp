#pragma once
// Implementation detail; include the public header instead.
#include <cstdint>
#include <string>

namespace common::fio {
namespace detail {
struct Format;
struct Node;
}  // namespace detail

// One formatted READ statement in progress: the record, the position in it, and the
// place in the edit list. A "/" or a reversion takes the next record (file reads).
class FormattedReader {
public:
    FormattedReader(RecordSource& src, std::string_view editList);
    FormattedReader(std::string_view record, std::string_view editList);

    Status begin();
    bool stopped() const { return false; }
    Status item(std::string& v);
    Status item(Chars v);
    Status item(int32_t& v);
    Status item(int64_t& v);
    Status item(double& v);
    Status item(float& v);

private:
    Status nextData(const detail::Node*& n);
    Status nextRecord();
    std::string_view field(int w);  // the next w characters, blank-padded past the end

    RecordSource* src_ = nullptr;
    std::string_view rec_;
    std::string_view editList_;
    const detail::Format* f_ = nullptr;
    std::size_t pos_ = 0;
    std::string pad_;
    struct Frame {
        std::size_t open;
        int left;
    };
    Frame stack_[64];
    int depth_ = 0;
    std::size_t pc_ = 0;
    int repLeft_ = 0;        // remaining repeats of the data descriptor at pc_
    bool dataSinceReversion_ = false;
};

namespace detail {
template <class... T>
Status readFormattedAll(FormattedReader& r, T&&... items) {
    Status s = r.begin();
    if (s != Ok) return s;
    ((s == Ok ? (void)(s = readListItem(r, std::forward<T>(items))) : (void)0), ...);
    return s;
}
}  // namespace detail

template <class... T>
Status readFormatted(RecordSource& src, std::string_view editList, T&&... items) {
    FormattedReader r(src, editList);
    return detail::readFormattedAll(r, std::forward<T>(items)...);
}

template <class... T>
Status readFormatted(std::string_view record, std::string_view editList, T&&... items) {
    FormattedReader r(record, editList);
    return detail::readFormattedAll(r, std::forward<T>(items)...);
}

}  // namespace common::fio
