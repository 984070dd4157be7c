// ShortString<N>: the reader's string, as a Pascal run time keeps it: a
// length byte and up to N bytes (N at most 255), stored in place. Assigning
// a longer text keeps its first N bytes. Indexes are 1-based, as in the
// rest of the reader; no operation allocates.
#pragma once

#include <cstdint>
#include <cstring>

namespace viewer {

template <unsigned N = 255>
class ShortString {
    static_assert(N >= 1 && N <= 255, "a short string holds 1 to 255 bytes");

public:
    static constexpr unsigned capacity = N;

    constexpr ShortString() = default;
    constexpr ShortString(const char* text) { assign(text); }  // NOLINT: literals convert
    template <unsigned M>
    constexpr ShortString(const ShortString<M>& other) {  // NOLINT: strings convert, truncating
        assign(other.data(), other.length());
    }
    template <unsigned M>
    constexpr ShortString& operator=(const ShortString<M>& other) {
        assign(other.data(), other.length());
        return *this;
    }

    constexpr void assign(const char* text) {
        unsigned n = 0;
        while (text[n] != '\0' && n < N) ++n;
        assign(reinterpret_cast<const std::uint8_t*>(text), n);
    }
    constexpr void assign(const std::uint8_t* bytes, unsigned count) {
        len_ = static_cast<std::uint8_t>(count < N ? count : N);
        for (unsigned i = 0; i < len_; ++i) bytes_[i] = bytes[i];
    }

    constexpr std::uint8_t length() const { return len_; }
    constexpr bool empty() const { return len_ == 0; }
    constexpr const std::uint8_t* data() const { return bytes_; }

    // Byte at 1-based index i (1..length); 0 outside.
    constexpr std::uint8_t at(unsigned i) const { return i >= 1 && i <= len_ ? bytes_[i - 1] : 0; }
    constexpr void setAt(unsigned i, std::uint8_t b) {
        if (i >= 1 && i <= len_) bytes_[i - 1] = b;
    }

    constexpr void clear() { len_ = 0; }
    // Appends a byte; a full string stays as it is.
    constexpr void append(std::uint8_t b) {
        if (len_ < N) bytes_[len_++] = b;
    }
    template <unsigned M>
    constexpr void append(const ShortString<M>& other) {
        for (unsigned i = 1; i <= other.length(); ++i) append(other.at(i));
    }
    constexpr void append(const char* text) {
        for (unsigned i = 0; text[i] != '\0'; ++i) append(static_cast<std::uint8_t>(text[i]));
    }
    // Inserts b before index i (1..length+1); a full string drops its last byte.
    constexpr void insert(unsigned i, std::uint8_t b) {
        if (i < 1 || i > static_cast<unsigned>(len_) + 1 || i > N) return;
        unsigned last = len_ < N ? len_ : N - 1;
        for (unsigned k = last; k >= i; --k) bytes_[k] = bytes_[k - 1];
        bytes_[i - 1] = b;
        if (len_ < N) ++len_;
    }
    // Removes the byte at index i; nothing when i is past the end.
    constexpr void erase(unsigned i) {
        if (i < 1 || i > len_) return;
        for (unsigned k = i; k < len_; ++k) bytes_[k - 1] = bytes_[k];
        --len_;
    }
    // Keeps the first n bytes.
    constexpr void truncate(unsigned n) {
        if (n < len_) len_ = static_cast<std::uint8_t>(n);
    }

    template <unsigned M>
    constexpr bool operator==(const ShortString<M>& other) const {
        if (len_ != other.length()) return false;
        for (unsigned i = 0; i < len_; ++i) {
            if (bytes_[i] != other.data()[i]) return false;
        }
        return true;
    }
    constexpr bool operator==(const char* text) const { return *this == ShortString<255>(text); }

private:
    std::uint8_t len_ = 0;
    std::uint8_t bytes_[N] = {};
};

using String = ShortString<255>;

}  // namespace viewer
