#pragma once
// 1-based, column-major arrays. The numerical routines index from 1 as the
// system's documents do; storage order is observable (some files are read
// "in storage order"), so Array2 keeps (i,j) at (i-1) + n1*(j-1).
#include <cassert>
#include <cstddef>
#include <vector>

namespace common {

template <class T>
class Array1 {
public:
    Array1() = default;
    explicit Array1(std::ptrdiff_t n, const T& v = T()) : d_(n > 0 ? std::size_t(n) : 0, v) {}

    // Creates the array again with n entries; the old contents are released.
    void resize(std::ptrdiff_t n, const T& v = T()) {
        std::vector<T> fresh(n > 0 ? std::size_t(n) : 0, v);
        d_.swap(fresh);
    }
    void release() { std::vector<T>().swap(d_); }
    void fill(const T& v) { for (auto& x : d_) x = v; }

    T& operator()(std::ptrdiff_t i) {
        assert(i >= 1 && std::size_t(i) <= d_.size());
        return d_[std::size_t(i - 1)];
    }
    const T& operator()(std::ptrdiff_t i) const {
        assert(i >= 1 && std::size_t(i) <= d_.size());
        return d_[std::size_t(i - 1)];
    }
    std::ptrdiff_t size() const { return std::ptrdiff_t(d_.size()); }
    bool empty() const { return d_.empty(); }
    T* data() { return d_.data(); }
    const T* data() const { return d_.data(); }
    auto begin() { return d_.begin(); }
    auto end() { return d_.end(); }
    auto begin() const { return d_.begin(); }
    auto end() const { return d_.end(); }
    std::vector<T>& vec() { return d_; }
    const std::vector<T>& vec() const { return d_; }

private:
    std::vector<T> d_;
};

template <class T>
class Array2 {
public:
    Array2() = default;
    Array2(std::ptrdiff_t n1, std::ptrdiff_t n2, const T& v = T()) { resize(n1, n2, v); }

    void resize(std::ptrdiff_t n1, std::ptrdiff_t n2, const T& v = T()) {
        n1_ = n1 > 0 ? n1 : 0;
        n2_ = n2 > 0 ? n2 : 0;
        std::vector<T> fresh(std::size_t(n1_) * std::size_t(n2_), v);
        d_.swap(fresh);
    }
    void release() { n1_ = n2_ = 0; std::vector<T>().swap(d_); }
    void fill(const T& v) { for (auto& x : d_) x = v; }

    T& operator()(std::ptrdiff_t i, std::ptrdiff_t j) {
        assert(i >= 1 && i <= n1_ && j >= 1 && j <= n2_);
        return d_[std::size_t((i - 1) + n1_ * (j - 1))];
    }
    const T& operator()(std::ptrdiff_t i, std::ptrdiff_t j) const {
        assert(i >= 1 && i <= n1_ && j >= 1 && j <= n2_);
        return d_[std::size_t((i - 1) + n1_ * (j - 1))];
    }
    std::ptrdiff_t size1() const { return n1_; }
    std::ptrdiff_t size2() const { return n2_; }
    std::ptrdiff_t size() const { return std::ptrdiff_t(d_.size()); }
    bool empty() const { return d_.empty(); }
    T* data() { return d_.data(); }
    const T* data() const { return d_.data(); }
    // Column j as a contiguous block of size1() entries.
    T* column(std::ptrdiff_t j) { return d_.data() + n1_ * (j - 1); }
    const T* column(std::ptrdiff_t j) const { return d_.data() + n1_ * (j - 1); }

private:
    std::ptrdiff_t n1_ = 0, n2_ = 0;
    std::vector<T> d_;
};

}  // namespace common
